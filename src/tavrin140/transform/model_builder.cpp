#include "transform/model_builder.hpp"

#include "store/params.hpp"

namespace tvr {

ModelBuilder::ModelBuilder(const TVRmodel &source) : ModelBuilder(*source.env, source.name) {}

ModelBuilder::ModelBuilder(const TVRenv &env, const std::string &name) : model_(new_model(env, name.c_str())) {
  // two-sided rows stay single rows without range variables while building
  update_mode_ = model_->env->params.get_int(Param::UpdateMode);
  model_->env->params.set_int(Param::UpdateMode, 0);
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

void ModelBuilder::apply_vars() {
  if (model_->applied[kVar] != model_->vars.size()) expect(TVRupdatemodel(model_.get()), model_.get());
}

void ModelBuilder::add_row(const std::vector<int> &ind, const std::vector<double> &val, double lower, double upper,
                           const std::string &name) {
  apply_vars();
  int n = static_cast<int>(ind.size());
  auto *i = const_cast<int *>(ind.data());
  auto *v = const_cast<double *>(val.data());
  int status = lower == upper        ? TVRaddconstr(model_.get(), n, i, v, TVR_EQUAL, lower, name.c_str())
               : lower <= -kInfinite ? TVRaddconstr(model_.get(), n, i, v, TVR_LESS_EQUAL, upper, name.c_str())
               : upper >= kInfinite  ? TVRaddconstr(model_.get(), n, i, v, TVR_GREATER_EQUAL, lower, name.c_str())
                                     : TVRaddrangeconstr(model_.get(), n, i, v, lower, upper, name.c_str());
  expect(status, model_.get());
}

void ModelBuilder::add_qconstr(const std::vector<int> &ind, const std::vector<double> &val, const std::vector<int> &qi,
                               const std::vector<int> &qj, const std::vector<double> &q, char sense, double rhs,
                               const std::string &name) {
  apply_vars();
  expect(TVRaddqconstr(model_.get(), static_cast<int>(ind.size()), const_cast<int *>(ind.data()),
                       const_cast<double *>(val.data()), static_cast<int>(q.size()), const_cast<int *>(qi.data()),
                       const_cast<int *>(qj.data()), const_cast<double *>(q.data()), sense, rhs, name.c_str()),
         model_.get());
}

void ModelBuilder::add_sos(int type, const std::vector<int> &ind, const std::vector<double> &weight) {
  apply_vars();
  int beg = 0;
  expect(TVRaddsos(model_.get(), 1, static_cast<int>(ind.size()), &type, &beg, const_cast<int *>(ind.data()),
                   const_cast<double *>(weight.data())),
         model_.get());
}

void ModelBuilder::add_objective_term(int i, int j, double q) {
  obj_qi_.push_back(i);
  obj_qj_.push_back(j);
  obj_q_.push_back(q);
}

void ModelBuilder::set_objective(int sense, double constant) {
  sense_ = sense;
  constant_ = constant;
}

OwnedModel ModelBuilder::finish() {
  TVRmodel *m = model_.get();
  apply_vars();
  expect(TVRsetobjective(m, sense_, constant_, static_cast<int>(obj_ind_.size()), obj_ind_.data(), obj_val_.data(),
                         static_cast<int>(obj_q_.size()), obj_qi_.data(), obj_qj_.data(), obj_q_.data()),
         m);
  expect(TVRupdatemodel(m), m);
  m->env->params.set_int(Param::UpdateMode, update_mode_);
  return std::move(model_);
}

}  // namespace tvr
