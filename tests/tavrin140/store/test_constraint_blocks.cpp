// TVRaddqconstrs, TVRaddnlconstrs, TVRaddgenconstrIndicators and TVRaddgenconstrNLs: blocks of
// constraints added in one call, all or nothing.
#include "model_fixture.hpp"

namespace {

// Adds several constraints of one kind with a single call, in compressed form where a begin array
// gives the start of each constraint's slice in shared data arrays. Most tests first pass blocks
// with a flaw in the second constraint, confirm through counts() that the valid first one was not
// kept either, and then add a good block and read it back. Variables x, y and z have indices 0, 1
// and 2, so an index from 3 up is out of range.
class ConstraintBlocks : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    add_vars({"x", "y", "z"});
    update();
  }
  // NumQConstrs, NumNLConstrs and NumGenConstrs after an update
  std::vector<int> counts() {
    // Updating first matters for the refusal tests: a constraint that a failed call had left in
    // the queue would be applied here and counted.
    update();
    return {int_attr("NumQConstrs"), int_attr("NumNLConstrs"), int_attr("NumGenConstrs")};
  }
};

TEST_F(ConstraintBlocks, QuadraticConstraintsAreStoredInNormalForm) {
  // Constraint 0 owns linear entries 0 and 1 and no quadratic ones, since both quadratic slices
  // start at 0. Constraint 1 has no linear entries, as its slice starts at the total of 2, and
  // owns all three quadratic ones.
  int lbeg[] = {0, 2}, lind[] = {1, 1}, qbeg[] = {0, 0}, qrow[] = {0, 2, 2}, qcol[] = {0, 1, 1};
  double lval[] = {1.0, 2.0}, qval[] = {1.0, 2.0, 3.0}, rhs[] = {4.0, 5.0};
  char sense[] = {'<', '>'}, a[] = "a";
  char* names[] = {a, nullptr};
  ASSERT_EQ(TVRaddqconstrs(model, 2, 2, lbeg, lind, lval, 3, qbeg, qrow, qcol, qval, sense, rhs, names), 0)
      << message();
  EXPECT_EQ(counts(), (std::vector<int>{2, 0, 0}));
  int numlnz = -1, numqnz = -1, got_lind[2], got_qrow[3], got_qcol[3];
  double got_lval[2], got_qval[3];
  ASSERT_EQ(TVRgetqconstr(model, 0, &numlnz, got_lind, got_lval, &numqnz, got_qrow, got_qcol, got_qval), 0);
  EXPECT_EQ(numlnz, 1);
  // The two entries for y, 1.0 and 2.0, were merged into one term of 3.0.
  EXPECT_EQ(got_lval[0], 3.0);
  EXPECT_EQ(numqnz, 0);
  ASSERT_EQ(TVRgetqconstr(model, 1, &numlnz, got_lind, got_lval, &numqnz, got_qrow, got_qcol, got_qval), 0);
  EXPECT_EQ(numlnz, 0);
  ASSERT_EQ(numqnz, 2);
  // The products (2,1) with 2.0 and 3.0 became one term of 5.0, which leaves two terms from three
  // entries.
  EXPECT_EQ(got_qval[1], 5.0);
  char* name = nullptr;
  ASSERT_EQ(TVRgetstrattrelement(model, "QCName", 0, &name), 0);
  EXPECT_STREQ(name, "a");
}

TEST_F(ConstraintBlocks, AnyRefusedQuadraticConstraintAddsNothing) {
  int lbeg[] = {0, 1}, lind[] = {0, 1}, qbeg[] = {0, 1}, qrow[] = {0, 1}, qcol[] = {0, 1};
  double lval[] = {1.0, 1.0}, qval[] = {1.0, 1.0}, rhs[] = {1.0, 1.0};
  char sense[] = {'<', '<'};
  // The flaw is in the entry of constraint 1; constraint 0 is valid in all four refused calls.
  double infinite[] = {1.0, INFINITY};
  EXPECT_NE(TVRaddqconstrs(model, 2, 2, lbeg, lind, lval, 2, qbeg, qrow, qcol, infinite, sense, rhs, nullptr), 0);
  int bad_col[] = {0, 3};
  EXPECT_NE(TVRaddqconstrs(model, 2, 2, lbeg, lind, lval, 2, qbeg, qrow, bad_col, qval, sense, rhs, nullptr), 0);
  double nan_rhs[] = {1.0, std::nan("")};
  EXPECT_NE(TVRaddqconstrs(model, 2, 2, lbeg, lind, lval, 2, qbeg, qrow, qcol, qval, sense, nan_rhs, nullptr), 0);
  // The second linear slice would start at 3, beyond the 2 entries supplied.
  int bad_beg[] = {0, 3};
  EXPECT_NE(TVRaddqconstrs(model, 2, 2, bad_beg, lind, lval, 2, qbeg, qrow, qcol, qval, sense, rhs, nullptr), 0);
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));
  // A block of zero constraints succeeds, and its arrays may then all be null.
  EXPECT_EQ(TVRaddqconstrs(model, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            0);
}

// sin(x) and a tree whose second constraint holds a NaN constant: exp(y + NaN).
constexpr int kBeg[] = {0, 2};
// With the starts in kBeg, nodes 0 and 1 form the first tree and nodes 2 to 5 the second.
constexpr int kOpcode[] = {TVR_OPCODE_SIN,  TVR_OPCODE_VARIABLE, TVR_OPCODE_EXP,
                           TVR_OPCODE_PLUS, TVR_OPCODE_VARIABLE, TVR_OPCODE_CONSTANT};
// Parents are positions within the constraint's own tree, not in the shared array, and -1 marks
// the root. In the second tree EXP is 0, PLUS is 1, and both the variable and the constant hang
// below 1.
constexpr int kParent[] = {-1, 0, -1, 0, 1, 1};

TEST_F(ConstraintBlocks, NonlinearConstraintsAllOrNothing) {
  // For a variable node the data value is the variable's index, so the 1 at position 4 means y;
  // for the constant node it is the number itself.
  double data[] = {0, 0, 0, 0, 1, 2.0}, rhs[] = {0.5, 3.0};
  char sense[] = {'<', '='}, b[] = "b";
  char* names[] = {nullptr, b};
  auto add = [&](double* d, int* parent) {
    return TVRaddnlconstrs(model, 2, 6, const_cast<int*>(kBeg), const_cast<int*>(kOpcode), d, parent, sense, rhs,
                           names);
  };
  double nan_data[] = {0, 0, 0, 0, 1, std::nan("")};
  EXPECT_NE(add(nan_data, const_cast<int*>(kParent)), 0);
  // The constant's parent is now node 2 of the second tree, which is the variable y and cannot
  // have operands.
  int bad_parent[] = {-1, 0, -1, 0, 1, 2};
  EXPECT_NE(add(data, bad_parent), 0);
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(add(data, const_cast<int*>(kParent)), 0) << message();
  EXPECT_EQ(counts(), (std::vector<int>{0, 2, 0}));
  int n = -1, opcode[4], parent[4];
  double got[4];
  ASSERT_EQ(TVRgetnlconstr(model, 1, &n, opcode, got, parent), 0);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(opcode[3], TVR_OPCODE_CONSTANT);
  // The parent comes back relative to the tree, as it was passed in.
  EXPECT_EQ(parent[3], 1);
  char* name = nullptr;
  ASSERT_EQ(TVRgetstrattrelement(model, "NLConstrName", 1, &name), 0);
  EXPECT_STREQ(name, "b");
}

TEST_F(ConstraintBlocks, IndicatorsAllOrNothing) {
  // The first indicator reads z = 1 implies x + 2x < 7, the second z = 0 implies 4y > 8.
  int binvar[] = {2, 2}, binval[] = {1, 0}, beg[] = {0, 2}, ind[] = {0, 0, 1};
  double val[] = {1.0, 2.0, 4.0}, rhs[] = {7.0, 8.0};
  char sense[] = {'<', '>'};
  // The second trigger value is 2, but an indicator can only wait for 0 or 1.
  int bad_binval[] = {1, 2};
  EXPECT_NE(TVRaddgenconstrIndicators(model, 2, nullptr, binvar, bad_binval, 3, beg, ind, val, sense, rhs), 0);
  double infinite[] = {1.0, 2.0, INFINITY};
  EXPECT_NE(TVRaddgenconstrIndicators(model, 2, nullptr, binvar, binval, 3, beg, ind, infinite, sense, rhs), 0);
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(TVRaddgenconstrIndicators(model, 2, nullptr, binvar, binval, 3, beg, ind, val, sense, rhs), 0) << message();
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 2}));
  int got_binvar = -1, got_binval = -1, n = -1, got_ind[2];
  double got_val[2], got_rhs = 0;
  char got_sense = 0;
  ASSERT_EQ(TVRgetgenconstrIndicator(model, 0, &got_binvar, &got_binval, &n, got_ind, got_val, &got_sense, &got_rhs),
            0);
  EXPECT_EQ(n, 1);
  // The repeated entries for x were summed, 1.0 + 2.0 = 3.0, so one term remains.
  EXPECT_EQ(got_val[0], 3.0);
  ASSERT_EQ(TVRgetgenconstrIndicator(model, 1, &got_binvar, &got_binval, &n, got_ind, got_val, &got_sense, &got_rhs),
            0);
  EXPECT_EQ(got_binval, 0);
  EXPECT_EQ(got_ind[0], 1);
  EXPECT_EQ(got_sense, '>');
  EXPECT_EQ(got_rhs, 8.0);
}

TEST_F(ConstraintBlocks, NLGeneralConstraintsAllOrNothing) {
  // Together with the shared trees this states y = sin(x) and z = exp(y + 2).
  int resvar[] = {1, 2};
  double data[] = {0, 0, 0, 0, 1, 2.0};
  int bad_resvar[] = {1, 5};
  EXPECT_NE(TVRaddgenconstrNLs(model, 2, nullptr, bad_resvar, 6, const_cast<int*>(kBeg), const_cast<int*>(kOpcode),
                               data, const_cast<int*>(kParent)),
            0);
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(TVRaddgenconstrNLs(model, 2, nullptr, resvar, 6, const_cast<int*>(kBeg), const_cast<int*>(kOpcode), data,
                               const_cast<int*>(kParent)),
            0)
      << message();
  // These land in the general constraint count, the third number, and not among the nonlinear
  // constraints, although the trees are the same.
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 2}));
  int res = -1, n = -1, opcode[4], parent[4];
  double got[4];
  ASSERT_EQ(TVRgetgenconstrNL(model, 1, &res, &n, opcode, got, parent), 0);
  EXPECT_EQ(res, 2);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(got[3], 2.0);
  EXPECT_EQ(TVRaddgenconstrNLs(model, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
