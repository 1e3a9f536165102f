// Small models with known optima for the solve tests.
#pragma once
#include "model_fixture.hpp"

// Public: the model builders below are free functions shared by several tests.
class SolveTest : public ModelTest {
 public:
  using ModelTest::message;
  using ModelTest::model;
  using ModelTest::update;
  void var(double obj, double lb = 0.0, double ub = TVR_INFINITY, char vtype = 'C') {
    ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, obj, lb, ub, vtype, nullptr), 0) << message();
  }
  void constr(std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    ASSERT_EQ(TVRaddconstr(model, static_cast<int>(ind.size()), ind.data(), val.data(), sense, rhs, nullptr), 0)
        << message();
  }
  void maximize() { ASSERT_EQ(TVRsetintattr(model, "ModelSense", -1), 0); }
  void set_int_param(const char *name, int value) { ASSERT_EQ(TVRsetintparam(TVRgetenv(model), name, value), 0); }
  void set_dbl_param(const char *name, double value) { ASSERT_EQ(TVRsetdblparam(TVRgetenv(model), name, value), 0); }
  void optimize() {
    update();
    ASSERT_EQ(TVRoptimize(model), 0) << message();
  }
  std::vector<double> dbl_list(const char *name, int n) {
    std::vector<int> ind(n);
    for (int k = 0; k < n; ++k) ind[k] = k;
    std::vector<double> values(n, -999);
    EXPECT_EQ(TVRgetdblattrlist(model, name, n, ind.data(), values.data()), 0) << message();
    return values;
  }
  std::vector<int> int_list(const char *name, int n) {
    std::vector<int> ind(n);
    for (int k = 0; k < n; ++k) ind[k] = k;
    std::vector<int> values(n, -999);
    EXPECT_EQ(TVRgetintattrlist(model, name, n, ind.data(), values.data()), 0) << message();
    return values;
  }
  int element_status(const char *name) {
    double v = 0;
    int first = 0;
    return TVRgetdblattrlist(model, name, 1, &first, &v);
  }
};

// 2 (x_0 + ... + x_39) = 41 over binaries: infeasible, but only an enumeration shows it, so a solve
// runs until it is stopped.
inline void endless(SolveTest &t) {
  std::vector<int> ind;
  for (int j = 0; j < 40; ++j) {
    t.var(1, 0, 1, 'B');
    ind.push_back(j);
  }
  t.constr(ind, std::vector<double>(40, 2.0), '=', 41);
  t.set_int_param("OutputFlag", 0);
  // bare branch and bound: preprocessing and cuts see at once that the even sum cannot be odd
  t.set_int_param("Presolve", 0);
  t.set_int_param("Cuts", 0);
  t.update();
}

inline void expect_near(const std::vector<double> &got, const std::vector<double> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << "entry " << k;
}
