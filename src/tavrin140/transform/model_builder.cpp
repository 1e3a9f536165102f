/*
 * Builds a model in stages: variables are queued on a fresh model, and the first row, quadratic
 * constraint or SOS set after them applies them so that it can name their indices. Objective terms
 * are only gathered meanwhile, in vectors beside the model. The last call must be finish, which
 * stores the whole objective, applies what is pending and moves the model out of the builder.
 */
#include "transform/model_builder.hpp"

#include "store/constrs.hpp"
#include "store/objective.hpp"
#include "store/params.hpp"
#include "store/update.hpp"
#include "store/vars.hpp"

namespace tvr {

ModelBuilder::ModelBuilder(const TVRmodel &source) : ModelBuilder(*source.env, source.name) {}

ModelBuilder::ModelBuilder(const TVRenv &env, const std::string &name) : model_(new_model(env, name.c_str())) {
  // two-sided rows stay single rows without range variables while building
  update_mode_ = model_->env->params.get_int(Param::UpdateMode);
  // The mode read above is kept for finish, which puts it back after its last update.
  model_->env->params.set_int(Param::UpdateMode, 0);
}

int ModelBuilder::add_var(double obj, double lb, double ub, char vtype, const std::string &name) {
  // The table size counts variables still pending, so with 3 variables present the new one gets
  // index 3.
  int j = model_->vars.size();
  tvr::add_var(*model_, 0, nullptr, nullptr, 0.0, lb, ub, vtype, name.c_str());
  // The store gets 0.0 as the coefficient; a nonzero one waits here for finish.
  if (obj != 0.0) {
    obj_ind_.push_back(j);
    obj_val_.push_back(obj);
  }
  return j;
}

void ModelBuilder::apply_vars() {
  if (model_->applied[kVar] != model_->vars.size()) apply_pending(*model_);
}

void ModelBuilder::add_row(const std::vector<int> &ind, const std::vector<double> &val, double lower, double upper,
                           const std::string &name) {
  apply_vars();
  TVRmodel &m = *model_;
  int n = static_cast<int>(ind.size());
  const char *text = name.c_str();
  // Equality is tested first, so 2 and 2 give = 2, while -infinity and 5 give <= 5, and 1 and 4
  // give a range row. A row with both sides infinite takes the second branch.
  if (lower == upper)
    append_row(m, n, ind.data(), val.data(), TVR_EQUAL, lower, -TVR_INFINITY, text);
  else if (lower <= -kInfinite)
    append_row(m, n, ind.data(), val.data(), TVR_LESS_EQUAL, upper, -TVR_INFINITY, text);
  else if (upper >= kInfinite)
    append_row(m, n, ind.data(), val.data(), TVR_GREATER_EQUAL, lower, -TVR_INFINITY, text);
  else
    append_range_row(m, n, ind.data(), val.data(), lower, upper, text);
}

void ModelBuilder::add_qconstr(const std::vector<int> &ind, const std::vector<double> &val, const std::vector<int> &qi,
                               const std::vector<int> &qj, const std::vector<double> &q, char sense, double rhs,
                               const std::string &name) {
  apply_vars();
  append_qconstr(*model_, static_cast<int>(ind.size()), ind.data(), val.data(), static_cast<int>(q.size()), qi.data(),
                 qj.data(), q.data(), sense, rhs, name.c_str());
}

void ModelBuilder::add_sos(int type, const std::vector<int> &ind, const std::vector<double> &weight) {
  apply_vars();
  int beg = 0;
  append_sos(*model_, 1, static_cast<int>(ind.size()), &type, &beg, ind.data(), weight.data());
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
  TVRmodel &m = *model_;
  apply_vars();
  tvr::set_objective(m, sense_, constant_, static_cast<int>(obj_ind_.size()), obj_ind_.data(), obj_val_.data(),
                     static_cast<int>(obj_q_.size()), obj_qi_.data(), obj_qj_.data(), obj_q_.data());
  apply_pending(m);
  m.env->params.set_int(Param::UpdateMode, update_mode_);
  return std::move(model_);
}

}  // namespace tvr
