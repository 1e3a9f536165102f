// Queued changes and the numbering rules of TVRupdatemodel.
#include "model_fixture.hpp"

namespace {

using Update = ModelTest;

TEST_F(Update, AdditionsWaitForTheUpdate) {
  add_vars({"x", "y"});
  EXPECT_EQ(int_attr("NumVars"), 0);
  int ind[] = {0, 1};
  double val[] = {1.0, 2.0};
  // The row uses x and y at positions 0 and 1 while both are still queued, which update mode 1
  // allows.
  ASSERT_EQ(TVRaddconstr(model, 2, ind, val, '<', 4.0, "c0"), 0) << message();
  EXPECT_EQ(int_attr("NumConstrs"), 0);
  int nnz = -1;
  // Queries see the applied model only, and it has no row 0 yet.
  EXPECT_EQ(TVRgetconstrs(model, &nnz, nullptr, nullptr, nullptr, 0, 1), TVR_ERROR_INDEX_OUT_OF_RANGE);
  update();
  EXPECT_EQ(int_attr("NumVars"), 2);
  EXPECT_EQ(int_attr("NumConstrs"), 1);
  EXPECT_EQ(int_attr("NumNZs"), 2);
  EXPECT_EQ(row(0), (Terms{{0, 1.0}, {1, 2.0}}));
  update();  // nothing pending
  EXPECT_EQ(int_attr("NumVars"), 2);
}

// Worked example: x1 and x3 removed, x4 appended, one range variable.
TEST_F(Update, SurvivorsKeepOrderThenAdditionsThenRangeVariables) {
  add_vars({"x0", "x1", "x2", "x3"});
  update();
  int ind[] = {2};
  double val[] = {1.0};
  // Stored as x2 minus a new variable that is bounded by 1 and 2, which is where the -1.0 term and
  // the bounds checked below come from.
  ASSERT_EQ(TVRaddrangeconstr(model, 1, ind, val, 1.0, 2.0, "r"), 0) << message();
  // Queued after the range row but numbered before its variable: the update gives x0, x2, x4 and
  // then the unnamed range variable at 3.
  add_var("x4");
  int del1 = 1, del3 = 3;
  ASSERT_EQ(TVRdelvars(model, 1, &del1), 0);
  ASSERT_EQ(TVRdelvars(model, 1, &del3), 0);  // old position: not shifted by the first deletion
  update();
  EXPECT_EQ(var_names(), (std::vector<std::string>{"x0", "x2", "x4", ""}));
  double lb = 0, ub = 0;
  ASSERT_EQ(TVRgetdblattrelement(model, "LB", 3, &lb), 0);
  ASSERT_EQ(TVRgetdblattrelement(model, "UB", 3, &ub), 0);
  EXPECT_EQ(lb, 1.0);
  EXPECT_EQ(ub, 2.0);
  EXPECT_EQ(row(0), (Terms{{1, 1.0}, {3, -1.0}}));  // x2 renumbered, range variable at -1
}

TEST_F(Update, RangeRowRemovedBeforeTheUpdateStillLeavesItsVariable) {
  add_vars({"x"});
  update();
  int ind[] = {0};
  double val[] = {1.0};
  ASSERT_EQ(TVRaddrangeconstr(model, 1, ind, val, 0.0, 1.0, "r"), 0);
  // Row 0 exists only in the queue at this point.
  int row = 0;
  ASSERT_EQ(TVRdelconstrs(model, 1, &row), 0);
  update();
  EXPECT_EQ(int_attr("NumConstrs"), 0);
  EXPECT_EQ(int_attr("NumVars"), 2);  // the caller made a handle for it
}

TEST_F(Update, DeletionsAndAdditionsOfEveryKindInterleave) {
  add_vars({"a", "b", "c"});
  update();
  for (const char *name : {"r0", "r1", "r2"}) {
    int ind[] = {0, 1, 2};
    double val[] = {1.0, 2.0, 3.0};
    ASSERT_EQ(TVRaddconstr(model, 3, ind, val, '=', 1.0, name), 0);
  }
  update();
  // Both are applied positions, fixed until the update: r1 among the rows, b among the columns.
  int r1 = 1, b = 1;
  ASSERT_EQ(TVRdelconstrs(model, 1, &r1), 0);
  int ind[] = {0};
  double val[] = {5.0};
  // Queued between the two deletions, and it still lands behind the surviving rows as row 2.
  ASSERT_EQ(TVRaddconstr(model, 1, ind, val, '>', 0.0, "r3"), 0);
  ASSERT_EQ(TVRdelvars(model, 1, &b), 0);
  update();
  EXPECT_EQ(int_attr("NumConstrs"), 3);
  EXPECT_EQ(constr_name(0), "r0");
  EXPECT_EQ(constr_name(1), "r2");
  EXPECT_EQ(constr_name(2), "r3");
  EXPECT_EQ(row(1), (Terms{{0, 1.0}, {1, 3.0}}));  // b's term dropped, c renumbered
  // r0 and r2 keep two terms each after losing b, and r3 brings one: 2 + 2 + 1 = 5.
  EXPECT_EQ(int_attr("NumNZs"), 5);
}

TEST_F(Update, UpdateModeOneAddressesQueuedElementsAtTheirFuturePositions) {
  add_vars({"x0"});
  update();
  add_var("x1");  // future position 1
  int ind[] = {1};
  double val[] = {2.0};
  ASSERT_EQ(TVRaddconstr(model, 1, ind, val, '<', 1.0, "c"), 0) << message();  // uses x1 at once
  int rows[] = {0};
  double coef[] = {7.0};
  ASSERT_EQ(TVRaddvar(model, 1, rows, coef, 0.0, 0.0, 1.0, 'B', "x2"), 0) << message();  // column in the new row
  // Position 1 is the queued x1. Its new bound must follow it when it moves.
  ASSERT_EQ(TVRsetdblattrelement(model, "UB", 1, 3.0), 0) << message();
  // Deleting x0 comes last, after the queue already refers to positions 0 and 1. The update moves
  // x1 to 0 and x2 to 1, and the row's terms and the bound of 3.0 move with them.
  int x0 = 0;
  ASSERT_EQ(TVRdelvars(model, 1, &x0), 0);
  update();
  EXPECT_EQ(var_names(), (std::vector<std::string>{"x1", "x2"}));
  EXPECT_EQ(row(0), (Terms{{0, 2.0}, {1, 7.0}}));
  double ub = 0;
  ASSERT_EQ(TVRgetdblattrelement(model, "UB", 0, &ub), 0);
  EXPECT_EQ(ub, 3.0);
}

TEST_F(Update, NamesStayWithTheirElementsWhenSomeAreUnnamed) {
  // Only one of the four starts with a name, so the name changes and the deletion have to stay
  // aligned with positions, not with the names that exist.
  add_vars({nullptr, nullptr, "c", nullptr});
  update();
  ASSERT_EQ(TVRsetstrattrelement(model, "VarName", 3, "d"), 0);
  ASSERT_EQ(TVRsetstrattrelement(model, "VarName", 2, ""), 0);
  int first = 0;
  ASSERT_EQ(TVRdelvars(model, 1, &first), 0);
  update();
  EXPECT_EQ(var_names(), (std::vector<std::string>{"", "", "d"}));
  int index = -1;
  // Lookup by name gives the new position: d was at 3 and the deletion of the first variable moved
  // it to 2.
  ASSERT_EQ(TVRgetvarbyname(model, "d", &index), 0);
  EXPECT_EQ(index, 2);
}

TEST_F(Update, QueuedElementCanBeRemovedBeforeTheUpdate) {
  add_vars({"x0", "x1", "x2"});
  // The future position of x1, which is never applied; x2 closes the gap.
  int queued = 1;
  ASSERT_EQ(TVRdelvars(model, 1, &queued), 0) << message();
  update();
  EXPECT_EQ(var_names(), (std::vector<std::string>{"x0", "x2"}));
}

TEST_F(Update, UpdateModeZeroRefusesQueuedElements) {
  // Set while nothing is pending, because the mode cannot change once something is queued, as
  // tested below.
  ASSERT_EQ(TVRsetintparam(TVRgetenv(model), "updatemode", 0), 0);
  add_var("x0");
  int ind[] = {0};
  double val[] = {1.0};
  EXPECT_EQ(TVRaddconstr(model, 1, ind, val, '<', 1.0, "c"), TVR_ERROR_INDEX_OUT_OF_RANGE);
  EXPECT_NE(message().find("out of range"), std::string::npos);
  EXPECT_EQ(TVRsetintparam(TVRgetenv(model), "UpdateMode", 1), TVR_ERROR_UPDATEMODE_CHANGE);
  update();
  // The same call as the refused one; only the update in between makes x0 usable.
  EXPECT_EQ(TVRaddconstr(model, 1, ind, val, '<', 1.0, "c"), 0);
}

// The range variable exists exactly where the caller counts one: update mode 1 and both bounds
// finite or both infinite.
struct RangeCase {
  // The mode set before the range row is added. It decides whether a variable is made at all.
  int update_mode;
  // A magnitude of 1e30 stands for an infinite bound in these cases.
  double lower, upper;
  // How many variables the range row adds to the single x.
  int new_vars;
  char sense;
};

// Takes the parameter interface and not TestWithParam, which would bring in gtest's Test base a
// second time next to the one from ModelTest.
class RangeVariables : public ModelTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeVariables, AddedOnlyWhereTheCallerMakesAHandle) {
  const RangeCase &c = GetParam();
  add_var("x");
  // Applied first, since a mode change with x still pending would be refused.
  update();
  ASSERT_EQ(TVRsetintparam(TVRgetenv(model), "UpdateMode", c.update_mode), 0);
  int ind[] = {0};
  double val[] = {1.0};
  ASSERT_EQ(TVRaddrangeconstr(model, 1, ind, val, c.lower, c.upper, "r"), 0) << message();
  update();
  EXPECT_EQ(int_attr("NumVars"), 1 + c.new_vars);
  char sense = 0;
  ASSERT_EQ(TVRgetcharattrelement(model, "Sense", 0, &sense), 0);
  EXPECT_EQ(sense, c.sense);
}

// In mode 1, two finite or two infinite bounds give an equality with one extra variable, and a
// single finite bound gives a plain '<' or '>' row. In mode 0 no variable is added, even for the
// same bounds.
INSTANTIATE_TEST_SUITE_P(Table, RangeVariables,
                         ::testing::Values(RangeCase{1, 1.0, 2.0, 1, '='}, RangeCase{1, -1e30, 1e30, 1, '='},
                                           RangeCase{1, -1e30, 2.0, 0, '<'}, RangeCase{1, 1.0, 1e30, 0, '>'},
                                           RangeCase{0, 1.0, 2.0, 0, '<'}, RangeCase{0, -1e30, 1e30, 0, '<'}));

TEST_F(Update, GeneralConstraintStillUsingADeletedVariableFailsWithNothingChanged) {
  add_vars({"x", "y"});
  update();
  ASSERT_EQ(TVRaddgenconstrAbs(model, "abs", 0, 1), 0) << message();
  update();
  int y = 1;
  // Accepted here although abs still uses y; the conflict is only found by the update, when the
  // whole queue is known.
  ASSERT_EQ(TVRdelvars(model, 1, &y), 0);
  EXPECT_EQ(TVRupdatemodel(model), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_NE(message().find("General constraint 0"), std::string::npos);
  EXPECT_EQ(int_attr("NumVars"), 2);
  int g = 0;
  // The failed update kept the deletion of y in the queue. Removing the constraint as well is
  // therefore enough, and the next update applies both.
  ASSERT_EQ(TVRdelgenconstrs(model, 1, &g), 0);  // removed together: fine
  update();
  EXPECT_EQ(int_attr("NumVars"), 1);
  EXPECT_EQ(int_attr("NumGenConstrs"), 0);
}

TEST_F(Update, CoefficientChangesApplyInOrder) {
  add_vars({"x", "y"});
  int ind[] = {0};
  double val[] = {1.0};
  ASSERT_EQ(TVRaddconstr(model, 1, ind, val, '<', 1.0, "c"), 0);
  update();
  // Two changes hit the coefficient of y, 4.0 and then 5.0, and the later one wins. The 0.0 for x
  // removes its term from the row instead of storing a zero.
  int rows[] = {0, 0, 0};
  int cols[] = {1, 1, 0};
  double vals[] = {4.0, 5.0, 0.0};
  ASSERT_EQ(TVRchgcoeffs(model, 3, rows, cols, vals), 0) << message();
  double coef = -1;
  ASSERT_EQ(TVRgetcoeff(model, 0, 1, &coef), 0);
  EXPECT_EQ(coef, 0.0);  // not yet
  update();
  EXPECT_EQ(row(0), (Terms{{1, 5.0}}));
}

TEST_F(Update, BadDeletionIndicesAreRefused) {
  add_vars({"x"});
  update();
  // With one variable, 1 is the first position past the end. There are no rows, so every index is
  // out of range for them.
  for (int bad : {-1, 1, -3}) {
    EXPECT_EQ(TVRdelvars(model, 1, &bad), TVR_ERROR_INDEX_OUT_OF_RANGE) << bad;
    EXPECT_EQ(TVRdelconstrs(model, 1, &bad), TVR_ERROR_INDEX_OUT_OF_RANGE) << bad;
  }
  EXPECT_EQ(TVRdelvars(model, 1, nullptr), TVR_ERROR_NULL_ARGUMENT);
  // Shows that the refused calls left nothing in the queue.
  update();
  EXPECT_EQ(int_attr("NumVars"), 1);
}

}  // namespace
