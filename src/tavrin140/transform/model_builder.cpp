#include "transform/model_builder.hpp"

#include "store/params.hpp"

namespace tvr {

ModelBuilder::ModelBuilder(const TVRmodel &source) : model_(new_model(*source.env, source.name.c_str())) {
  // two-sided rows stay single rows without range variables while building
  int id = find_param("UpdateMode");
  update_mode_ = static_cast<int>(model_->env->params.number(id));
  model_->env->params.set_int(id, 0);
}

int ModelBuilder::add_var(double obj, double lb, double ub, char vtype, const std::string &name) {
  int j = model_->vars.size();
  expect(TVRaddvar(model_.get(), 0, nullptr, nullptr, 0.0, lb, ub, vtype, name.c_str()), model_.get());
  if (obj != 0.0) {
    obj_ind_.push_back(j);
    obj_val_.push_back(obj);
  }
  return j;
}

void ModelBuilder::add_row(const std::vector<int> &ind, const std::vector<double> &val, double lower, double upper,
                           const std::string &name) {
  if (model_->applied[kVar] != model_->vars.size()) expect(TVRupdatemodel(model_.get()), model_.get());
  int n = static_cast<int>(ind.size());
  auto *i = const_cast<int *>(ind.data());
  auto *v = const_cast<double *>(val.data());
  int status = lower == upper        ? TVRaddconstr(model_.get(), n, i, v, TVR_EQUAL, lower, name.c_str())
               : lower <= -kInfinite ? TVRaddconstr(model_.get(), n, i, v, TVR_LESS_EQUAL, upper, name.c_str())
               : upper >= kInfinite  ? TVRaddconstr(model_.get(), n, i, v, TVR_GREATER_EQUAL, lower, name.c_str())
                                     : TVRaddrangeconstr(model_.get(), n, i, v, lower, upper, name.c_str());
  expect(status, model_.get());
}

void ModelBuilder::set_objective(int sense, double constant) {
  sense_ = sense;
  constant_ = constant;
}

OwnedModel ModelBuilder::finish() {
  TVRmodel *m = model_.get();
  expect(TVRsetobjective(m, sense_, constant_, static_cast<int>(obj_ind_.size()), obj_ind_.data(), obj_val_.data(), 0,
                         nullptr, nullptr, nullptr),
         m);
  expect(TVRupdatemodel(m), m);
  m->env->params.set_int(find_param("UpdateMode"), update_mode_);
  return std::move(model_);
}

}  // namespace tvr
