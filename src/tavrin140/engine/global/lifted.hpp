// A quadratic model in lifted form: each distinct product x_a x_b of the objective and the
// quadratic rows becomes a column of its own, so that the objective and every row are linear in
// the model's columns and the products. The relaxation bounds each product column by envelopes
// over the current bounds of its factors; the search narrows those bounds.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "engine/engine.hpp"

namespace tvr {

struct Product {
  int a, b;                          // factor columns, a <= b (a == b: a square)
  bool under = false, over = false;  // envelopes the relaxation needs: w >= x_a x_b, w <= x_a x_b
};

struct Lifted {
  int numcols = 0;  // the Problem's columns; product k is lifted column numcols + k
  std::vector<Product> products;
  // rows by row: the Problem's linear rows, then the rows of its nonlinear part
  std::vector<int64_t> rowbeg{0};
  std::vector<int> rowind;
  std::vector<double> rowval, rowlb, rowub;
  std::vector<double> obj;           // per lifted column, of the minimised objective
  std::vector<double> collb, colub;  // the Problem's bounds, then the products' over them
  std::vector<char> integer;         // per lifted column
  // the model's own rows and products come first; rows and products it implies follow
  int own_rows = 0;
  size_t own_products = 0;
  bool cut_short = false;  // by a stop or the time limit: the model's columns alone
  int columns() const { return numcols + static_cast<int>(products.size()); }
  int rows() const { return static_cast<int>(rowlb.size()); }
};

// p with a nonlinear part of quadratic rows only (no expression trees). `over` (none: nullptr) is
// asked between chunks of terms; once it holds, the lifting ends with unlifted(p).
Lifted lift(const Problem &p, const std::function<bool()> &over = nullptr);

// p's columns alone, without rows or products, cut short.
Lifted unlifted(const Problem &p);

// Per column: whether the relaxation needs its bounds finite (a factor of a product of two columns,
// or of a square whose upper envelope, the secant, is needed).
std::vector<char> factors_needing_bounds(const Lifted &lifted);

// The range of x y for x in [xl, xu], y in [yl, yu]; a zero bound times an infinite one counts as 0.
void product_range(double xl, double xu, double yl, double yu, double &lower, double &upper);

// The objective of the Problem's columns x (products evaluated), and whether x holds the rows,
// bounds and integrality within the tolerances (SOS constraints are checked apart).
double lifted_objective(const Lifted &lifted, const std::vector<double> &x);
bool satisfies_lifted(const Lifted &lifted, const Limits &limits, const std::vector<double> &x);

// The lifted columns of x: x itself, then each product's value.
std::vector<double> with_products(const Lifted &lifted, const std::vector<double> &x);

}  // namespace tvr
