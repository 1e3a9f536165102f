// General constraints: every family through its adder, update and getter.
#include "model_fixture.hpp"

namespace {

// Fixture for general constraints that are queued by an adder, applied by update() and then read
// back by id. Each test starts with x, y, z and b already applied at positions 0 to 3, so the
// small integers passed to the adders are variable positions. Ids count the accepted constraints
// from 0 in the order they were added, which is why a refused call in the middle must not use one
// up.
class GenConstrs : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    add_vars({"x", "y", "z", "b"});
    update();
  }
  // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void.
  int type_of(int id) {
    int type = -1;
    EXPECT_EQ(TVRgetintattrelement(model, "GenConstrType", id, &type), 0) << message();
    return type;
  }
};

// Operands y and z, shared by the Max, Min, And, Or and Norm calls.
const int kVars[] = {1, 2};

TEST_F(GenConstrs, MaxMinAndOrNormKeepResultVariablesAndConstants) {
  ASSERT_EQ(TVRaddgenconstrMax(model, "max", 0, 2, kVars, 1.5), 0);
  ASSERT_EQ(TVRaddgenconstrMin(model, "min", 0, 2, kVars, -1.5), 0);
  ASSERT_EQ(TVRaddgenconstrAnd(model, "and", 3, 2, kVars), 0);
  ASSERT_EQ(TVRaddgenconstrOr(model, "or", 3, 2, kVars), 0);
  ASSERT_EQ(TVRaddgenconstrNorm(model, "norm", 0, 2, kVars, 2.0), 0);
  // Refused for its norm value. It shares the good call's other arguments and queues nothing, so
  // the count below stays at 5.
  EXPECT_EQ(TVRaddgenconstrNorm(model, "bad", 0, 2, kVars, 3.0), TVR_ERROR_INVALID_ARGUMENT);
  update();
  EXPECT_EQ(int_attr("NumGenConstrs"), 5);
  std::vector<int> expected_types = {TVR_GENCONSTR_MAX, TVR_GENCONSTR_MIN, TVR_GENCONSTR_AND, TVR_GENCONSTR_OR,
                                     TVR_GENCONSTR_NORM};
  for (int id = 0; id < 5; ++id) EXPECT_EQ(type_of(id), expected_types[id]);
  int res = -1, n = -1, vars[2];
  double constant = 0;
  // Null arrays ask for the length only; the second call passes buffers once n is known to fit
  // them.
  ASSERT_EQ(TVRgetgenconstrMin(model, 1, &res, &n, nullptr, nullptr), 0);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(TVRgetgenconstrMin(model, 1, &res, &n, vars, &constant), 0);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(vars[1], 2);
  EXPECT_EQ(constant, -1.5);
  ASSERT_EQ(TVRgetgenconstrOr(model, 3, &res, &n, vars), 0);
  EXPECT_EQ(res, 3);
  double which = 0;
  // Outputs the caller does not want may be null, one by one.
  ASSERT_EQ(TVRgetgenconstrNorm(model, 4, nullptr, nullptr, nullptr, &which), 0);
  EXPECT_EQ(which, 2.0);
  // The getter checks the stored type, and the message names the type found at that id.
  EXPECT_EQ(TVRgetgenconstrMax(model, 1, &res, &n, nullptr, nullptr), TVR_ERROR_INVALID_ARGUMENT);  // a Min
  EXPECT_NE(message().find("Min"), std::string::npos);
  char *name = nullptr;
  ASSERT_EQ(TVRgetstrattrelement(model, "GenConstrName", 2, &name), 0);
  EXPECT_STREQ(name, "and");
}

TEST_F(GenConstrs, IndicatorTermsAreCleaned) {
  // z appears twice and out of order. The stored form is sorted and merged: y with 3.0, then z
  // with 1.0 + 1.0 = 2.0, so three terms become two.
  int ind[] = {2, 1, 2};
  double val[] = {1.0, 3.0, 1.0};
  ASSERT_EQ(TVRaddgenconstrIndicator(model, "ind", 3, 1, 3, ind, val, '<', 7.0), 0) << message();
  // Differs from the accepted call only in the binary value, 2 where that one has 1.
  EXPECT_EQ(TVRaddgenconstrIndicator(model, "bad", 3, 2, 3, ind, val, '<', 7.0), TVR_ERROR_INVALID_ARGUMENT);
  update();
  int binvar = -1, binval = -1, n = -1, got_ind[3];
  double got_val[3], rhs = 0;
  char sense = 0;
  ASSERT_EQ(TVRgetgenconstrIndicator(model, 0, &binvar, &binval, &n, got_ind, got_val, &sense, &rhs), 0);
  EXPECT_EQ(binvar, 3);
  EXPECT_EQ(binval, 1);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(got_ind[0], 1);
  EXPECT_EQ(got_val[1], 2.0);
  EXPECT_EQ(sense, '<');
  EXPECT_EQ(rhs, 7.0);
}

TEST_F(GenConstrs, PwlPolyAndFunctions) {
  // The points (1, 1) and (1, 2) share an x, which makes a jump and is accepted; only a decreasing
  // x is refused below. The zero inside p must keep its place, as got_p[2] shows.
  double xpts[] = {0, 1, 1}, ypts[] = {0, 1, 2}, p[] = {1, 0, -2};
  ASSERT_EQ(TVRaddgenconstrPWL(model, "pwl", 0, 1, 3, xpts, ypts), 0);
  double decreasing[] = {1, 0};
  EXPECT_EQ(TVRaddgenconstrPWL(model, "bad", 0, 1, 2, decreasing, ypts), TVR_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(TVRaddgenconstrPoly(model, "poly", 0, 1, 3, p, "FuncPieces=10"), 0);
  // An option name that is not known refuses the whole constraint.
  EXPECT_EQ(TVRaddgenconstrPoly(model, "bad", 0, 1, 3, p, "Pieces=1"), TVR_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(TVRaddgenconstrExpA(model, "expa", 0, 1, 2.0, nullptr), 0);
  // A logarithm to base 1 does not exist.
  EXPECT_EQ(TVRaddgenconstrLogA(model, "bad", 0, 1, 1.0, nullptr), TVR_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(TVRaddgenconstrCos(model, "cos", 2, 1, ""), 0);
  ASSERT_EQ(TVRaddgenconstrAbs(model, "abs", 0, 2), 0);
  EXPECT_EQ(TVRaddgenconstrSin(model, "bad", 0, 9, nullptr), TVR_ERROR_INDEX_OUT_OF_RANGE);
  update();
  // pwl, poly, expa, cos and abs hold ids 0 to 4; the four refused calls left no gaps.
  EXPECT_EQ(int_attr("NumGenConstrs"), 5);
  int x = -1, y = -1, n = -1;
  double got_x[3], got_y[3];
  ASSERT_EQ(TVRgetgenconstrPWL(model, 0, &x, &y, &n, nullptr, nullptr), 0);
  // Fatal, because the next call fills arrays of exactly three entries.
  ASSERT_EQ(n, 3);
  ASSERT_EQ(TVRgetgenconstrPWL(model, 0, &x, &y, &n, got_x, got_y), 0);
  EXPECT_EQ(got_y[2], 2.0);
  double got_p[3];
  ASSERT_EQ(TVRgetgenconstrPoly(model, 1, &x, &y, &n, got_p), 0);
  EXPECT_EQ(got_p[2], -2.0);
  double a = 0;
  ASSERT_EQ(TVRgetgenconstrExpA(model, 2, &x, &y, &a), 0);
  EXPECT_EQ(a, 2.0);
  // Function constraints give the argument before the result, while Abs gives the result first.
  ASSERT_EQ(TVRgetgenconstrCos(model, 3, &x, &y), 0);
  EXPECT_EQ(x, 2);
  int res = -1, arg = -1;
  ASSERT_EQ(TVRgetgenconstrAbs(model, 4, &res, &arg), 0);
  EXPECT_EQ(arg, 2);
}

TEST_F(GenConstrs, NLFamilyAndRenumberingAfterVariableDeletion) {
  // An expression tree in arrays: node 0 is the square and the root (parent -1), node 1 is its
  // operand, variable 2. Together they state y = z squared.
  int opcode[] = {TVR_OPCODE_SQUARE, TVR_OPCODE_VARIABLE};
  double data[] = {-1, 2};
  int parent[] = {-1, 0};
  ASSERT_EQ(TVRaddgenconstrNL(model, "nl", 1, 2, opcode, data, parent), 0) << message();
  update();
  // Removing x shifts y and z down by one. The variable position inside data is stored as a
  // double, and it has to be renumbered along with the result variable.
  int x = 0;
  ASSERT_EQ(TVRdelvars(model, 1, &x), 0);
  update();
  int res = -1, n = -1, got_op[2], got_parent[2];
  double got_data[2];
  ASSERT_EQ(TVRgetgenconstrNL(model, 0, &res, &n, got_op, got_data, got_parent), 0);
  EXPECT_EQ(res, 0);          // y moved from 1 to 0
  EXPECT_EQ(got_data[1], 1);  // z moved from 2 to 1
  EXPECT_EQ(got_op[0], TVR_OPCODE_SQUARE);
}

}  // namespace
