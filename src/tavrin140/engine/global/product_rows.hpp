// Rows of products that the model implies (reformulation-linearization): a linear equality
// sum a_i x_i = b times a column v gives sum a_i (x_i v) = b v, linear in the lifted columns. Each
// product x_i v takes envelopes of its own, so the relaxation learns how v spreads over the row's
// terms: for blending models, the quality of a pool times its flow balance.
#pragma once
#include "engine/global/lifted.hpp"

namespace tvr {

// lifted with those rows added after its own, for each linear equality of the model and each column
// that already forms a product with one of the row's columns (new products as needed, within a
// budget tied to the model's size). `over` (none: nullptr) is asked between chunks of products and
// rows; once it holds, the lifting is cut short.
void add_product_rows(Lifted &lifted, const std::function<bool()> &over = nullptr);

}  // namespace tvr
