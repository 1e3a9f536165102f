// A new model put together element by element through the library's own calls, so that what is
// stored is exactly what those calls store.
#pragma once
#include <string>
#include <vector>

#include "transform/derived_models.hpp"

namespace tvr {

class ModelBuilder {
 public:
  // An empty model named as source, in a copy of source's environment.
  explicit ModelBuilder(const TVRmodel &source);
  int add_var(double obj, double lb, double ub, char vtype, const std::string &name);
  // lower <= terms <= upper as one row (infinite sides beyond 1e25 in magnitude).
  void add_row(const std::vector<int> &ind, const std::vector<double> &val, double lower, double upper,
               const std::string &name);
  void set_objective(int sense, double constant);  // the linear objective is the variables' Obj
  OwnedModel finish();                             // applies everything

 private:
  OwnedModel model_;
  int update_mode_;
  std::vector<int> obj_ind_;
  std::vector<double> obj_val_;
  int sense_ = 1;
  double constant_ = 0.0;
};

}  // namespace tvr
