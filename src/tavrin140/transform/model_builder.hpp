// A new model put together element by element through the store's checked adders, those of the
// library's own calls, so that what is stored is exactly what those calls store.
#pragma once
#include <string>
#include <vector>

#include "transform/derived_models.hpp"

namespace tvr {

class ModelBuilder {
 public:
  // An empty model named as source, in a copy of source's environment.
  explicit ModelBuilder(const TVRmodel &source);
  // An empty model in a copy of env.
  ModelBuilder(const TVRenv &env, const std::string &name);
  int add_var(double obj, double lb, double ub, char vtype, const std::string &name);
  // lower <= terms <= upper as one row (infinite sides beyond 1e25 in magnitude).
  void add_row(const std::vector<int> &ind, const std::vector<double> &val, double lower, double upper,
               const std::string &name);
  // Linear terms ind/val and quadratic terms q x_i x_j (qi/qj/q), sense '<' '>' '='.
  void add_qconstr(const std::vector<int> &ind, const std::vector<double> &val, const std::vector<int> &qi,
                   const std::vector<int> &qj, const std::vector<double> &q, char sense, double rhs,
                   const std::string &name);
  void add_sos(int type, const std::vector<int> &ind, const std::vector<double> &weight);
  void add_objective_term(int i, int j, double q);  // q x_i x_j
  void set_objective(int sense, double constant);   // the linear objective is the variables' Obj
  OwnedModel finish();                              // applies everything

 private:
  void apply_vars();  // rows may name only applied variables
  OwnedModel model_;
  int update_mode_;
  std::vector<int> obj_ind_;
  std::vector<double> obj_val_;
  std::vector<int> obj_qi_, obj_qj_;
  std::vector<double> obj_q_;
  int sense_ = 1;
  double constant_ = 0.0;
};

}  // namespace tvr
