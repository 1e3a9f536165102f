// Models derived from a model as of its last update: each a new registered model in a copy of the
// model's environment (see the header for what each is), or the model itself made fixed.
#pragma once
#include <memory>

#include "store/model_lifetime.hpp"

namespace tvr {

struct ModelDeleter {
  void operator()(TVRmodel *m) const noexcept { delete_model(m); }
};
using OwnedModel = std::unique_ptr<TVRmodel, ModelDeleter>;

// A copy of m without its queued changes, solution and other results.
OwnedModel applied_copy(const TVRmodel &m);

OwnedModel relaxed_model(const TVRmodel &m);
OwnedModel fixed_model(TVRmodel &m);
OwnedModel presolved_model(const TVRmodel &m);
OwnedModel dual_model(const TVRmodel &m);
OwnedModel feasibility_model(const TVRmodel &m);
OwnedModel linearized_model(const TVRmodel &m);
void convert_to_fixed(TVRmodel &m);
// m takes the elements, objectives and results of from; it keeps its environments and callback.
void adopt_contents(TVRmodel &m, OwnedModel from);

}  // namespace tvr
