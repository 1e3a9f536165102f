// A started environment and an empty model, with short readers for the tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "tavrin140.h"

// Holds one environment and one empty model for the length of a test and wraps the C calls in
// short helpers. SetUp() creates the environment first and the model in it; TearDown() frees them
// in reverse order. The attribute readers record a failed call and let the test go on with a
// filler such as -999. Helpers that change the model use ASSERT, which leaves only the helper, not
// the test that called it.
class ModelTest : public ::testing::Test {
 protected:
  TVRenv *env = nullptr;
  TVRmodel *model = nullptr;

  void SetUp() override {
    ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
    ASSERT_EQ(TVRnewmodel(env, &model, "test", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
  void TearDown() override {
    TVRfreemodel(model);
    TVRfreeenv(env);
  }

  int int_attr(const char *name) {
    int value = -999;
    EXPECT_EQ(TVRgetintattr(model, name, &value), 0) << TVRgetmerrormsg(model);
    return value;
  }
  double dbl_attr(const char *name) {
    double value = -999;
    EXPECT_EQ(TVRgetdblattr(model, name, &value), 0) << TVRgetmerrormsg(model);
    return value;
  }
  std::string var_name(int j) {
    char *name = nullptr;
    EXPECT_EQ(TVRgetstrattrelement(model, "VarName", j, &name), 0) << TVRgetmerrormsg(model);
    // A null name shows up as "<null>", since a std::string cannot be built from a null pointer.
    return name ? name : "<null>";
  }
  std::vector<std::string> var_names() {
    std::vector<std::string> names;
    for (int j = 0, n = int_attr("NumVars"); j < n; ++j) names.push_back(var_name(j));
    return names;
  }
  std::string constr_name(int i) {
    char *name = nullptr;
    EXPECT_EQ(TVRgetstrattrelement(model, "ConstrName", i, &name), 0) << TVRgetmerrormsg(model);
    return name ? name : "<null>";
  }
  void add_var(const char *name, double lb = 0.0, double ub = TVR_INFINITY) {
    ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, 0.0, lb, ub, 'C', name), 0) << TVRgetmerrormsg(model);
  }
  void add_vars(std::initializer_list<const char *> names) {
    for (const char *name : names) add_var(name);
  }
  void update() { ASSERT_EQ(TVRupdatemodel(model), 0) << TVRgetmerrormsg(model); }
  // (column, value) pairs of row i
  std::vector<std::pair<int, double>> row(int i) {
    int nnz = 0, beg = 0;
    // The first call passes no arrays and only asks for the number of nonzeros; the second fills
    // arrays of that size.
    EXPECT_EQ(TVRgetconstrs(model, &nnz, nullptr, nullptr, nullptr, i, 1), 0) << TVRgetmerrormsg(model);
    std::vector<int> ind(nnz);
    std::vector<double> val(nnz);
    EXPECT_EQ(TVRgetconstrs(model, &nnz, &beg, ind.data(), val.data(), i, 1), 0);
    std::vector<std::pair<int, double>> terms;
    for (int k = 0; k < nnz; ++k) terms.emplace_back(ind[k], val[k]);
    return terms;
  }
  std::string message() { return TVRgetmerrormsg(model); }
};

using Terms = std::vector<std::pair<int, double>>;
