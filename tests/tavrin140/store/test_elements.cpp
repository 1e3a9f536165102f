// Round trips of every element kind through add, update and get.
#include "model_fixture.hpp"

#include <cmath>

namespace {

// Adds elements of each kind to a model with four variables, applies them with update() and reads
// them back, comparing with values worked out by hand. Stored data is normalized on the way:
// repeated entries are summed, explicit zeros in rows are dropped and terms come back in index
// order. Variable-length reads mostly take two calls, the first with null arrays to learn the size
// and the second to fill buffers of that size. Bad input is mixed in, followed by an update and a
// count to show that nothing was kept. The later tests cover whole models: loading, copying and
// lookup by name.
class Elements : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    add_vars({"x0", "x1", "x2", "x3"});
    update();
  }
};

TEST_F(Elements, VariablesKeepEveryValue) {
  int rows_none = 0;
  // The column has no entries, so the value array may be null. The fixture already holds variables
  // 0 to 3, which gives this one index 4 in the reads below.
  ASSERT_EQ(TVRaddvar(model, 0, &rows_none, nullptr, 2.5, -1.0, TVR_INFINITY, 'I', "v"), 0);
  update();
  double obj = 0, lb = 0, ub = 0;
  char vtype = 0;
  ASSERT_EQ(TVRgetdblattrelement(model, "Obj", 4, &obj), 0);
  ASSERT_EQ(TVRgetdblattrelement(model, "lb", 4, &lb), 0);
  ASSERT_EQ(TVRgetdblattrelement(model, "UB", 4, &ub), 0);
  ASSERT_EQ(TVRgetcharattrelement(model, "VType", 4, &vtype), 0);
  EXPECT_EQ(obj, 2.5);
  EXPECT_EQ(lb, -1.0);
  EXPECT_EQ(ub, TVR_INFINITY);
  EXPECT_EQ(vtype, 'I');
  EXPECT_EQ(var_name(4), "v");
  // Exactly one integer variable means the fixture's four are not counted, and this single one is
  // enough to make the model a MIP.
  EXPECT_EQ(int_attr("NumIntVars"), 1);
  EXPECT_EQ(int_attr("IsMIP"), 1);
}

TEST_F(Elements, AddVarsIsAllOrNothing) {
  // Only the second variable is bad, so a call that added variables one at a time would leave the
  // first behind and the final count would be 5.
  double lb[] = {0.0, std::nan("")};
  EXPECT_EQ(TVRaddvars(model, 2, 0, nullptr, nullptr, nullptr, nullptr, lb, nullptr, nullptr, nullptr),
            TVR_ERROR_INVALID_ARGUMENT);
  char vtype[] = {'C', 'X'};
  EXPECT_EQ(TVRaddvars(model, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, vtype, nullptr),
            TVR_ERROR_INVALID_ARGUMENT);
  int beg[] = {0, 1}, ind[] = {0, 5};
  double val[] = {1.0, 1.0};
  EXPECT_EQ(TVRaddvars(model, 2, 2, beg, ind, val, nullptr, nullptr, nullptr, nullptr, nullptr),
            TVR_ERROR_INDEX_OUT_OF_RANGE);  // there is no row 0
  update();
  EXPECT_EQ(int_attr("NumVars"), 4);
}

TEST_F(Elements, RowsAreStoredInNormalFormAndReadBackByRowAndColumn) {
  // Out of order, with column 3 twice and an explicit zero for column 2. Stored, this becomes 2.0
  // for column 1 and 1.0 + 4.0 = 5.0 for column 3.
  int ind[] = {3, 1, 3, 2};
  double val[] = {1.0, 2.0, 4.0, 0.0};
  ASSERT_EQ(TVRaddconstr(model, 4, ind, val, '>', -1.5, "c"), 0);
  int ind2[] = {1};
  double val2[] = {-1.0};
  ASSERT_EQ(TVRaddconstr(model, 1, ind2, val2, '=', 0.0, nullptr), 0);
  update();
  EXPECT_EQ(row(0), (Terms{{1, 2.0}, {3, 5.0}}));
  double coef = 0;
  ASSERT_EQ(TVRgetcoeff(model, 0, 3, &coef), 0);
  EXPECT_EQ(coef, 5.0);
  // Row 1 has no entry in column 3. That is an ordinary answer of 0 with a success status, unlike
  // a row index out of range.
  ASSERT_EQ(TVRgetcoeff(model, 1, 3, &coef), 0);
  EXPECT_EQ(coef, 0.0);
  size_t nnz = 0, beg[1];
  // With null arrays the call only reports the number of entries, here for one column starting at
  // column 1. The buffers below are sized from that.
  ASSERT_EQ(TVRXgetvars(model, &nnz, nullptr, nullptr, nullptr, 1, 1), 0);
  ASSERT_EQ(nnz, 2u);
  int rows[2];
  double vals[2];
  ASSERT_EQ(TVRXgetvars(model, &nnz, beg, rows, vals, 1, 1), 0);
  // Column 1 gathers its entries across rows: 2.0 from row 0 and -1.0 from row 1.
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(vals[0], 2.0);
  EXPECT_EQ(rows[1], 1);
  EXPECT_EQ(vals[1], -1.0);
  char sense = 0;
  double rhs = 0;
  ASSERT_EQ(TVRgetcharattrelement(model, "sense", 0, &sense), 0);
  ASSERT_EQ(TVRgetdblattrelement(model, "RHS", 0, &rhs), 0);
  EXPECT_EQ(sense, '>');
  EXPECT_EQ(rhs, -1.5);
  // The row was added with a null name, which reads back as an empty string and not as an error.
  EXPECT_EQ(constr_name(1), "");
  EXPECT_EQ(TVRgetcoeff(model, 2, 0, &coef), TVR_ERROR_INDEX_OUT_OF_RANGE);
}

TEST_F(Elements, ColumnReadsFollowEveryUpdate) {
  int ind[] = {1};
  double val[] = {2.0};
  ASSERT_EQ(TVRaddconstr(model, 1, ind, val, '<', 1.0, "c"), 0);
  update();
  auto column_nnz = [&](int j) {
    // Starting from 99 makes an unwritten output visible. The check inside has to be EXPECT,
    // because ASSERT returns without a value and this lambda returns one.
    size_t nnz = 99;
    EXPECT_EQ(TVRXgetvars(model, &nnz, nullptr, nullptr, nullptr, j, 1), 0) << message();
    return nnz;
  };
  // Reading columns before the change is part of the test: any column data built for these reads
  // must not be reused after the next update.
  EXPECT_EQ(column_nnz(1), 1u);
  EXPECT_EQ(column_nnz(0), 0u);
  int rows[] = {0};
  int cols[] = {0};
  // Puts 2.0 at row 0, column 0, where there was no entry, so the count for column 0 has to go
  // from 0 to 1.
  ASSERT_EQ(TVRchgcoeffs(model, 1, rows, cols, val), 0);
  update();
  EXPECT_EQ(column_nnz(0), 1u);
  size_t nnz = 0;
  // The range covers columns 3 and 4, but 3 is the last one. A start that is valid by itself is
  // not enough.
  EXPECT_EQ(TVRXgetvars(model, &nnz, nullptr, nullptr, nullptr, 3, 2), TVR_ERROR_INDEX_OUT_OF_RANGE);
}

TEST_F(Elements, RowAddersRefuseBadInput) {
  // Columns run from 0 to 3, so 4 is the first bad one. Each call below has a single flaw, which
  // ties the returned status to that flaw.
  int bad_col[] = {4};
  int ok_col[] = {0};
  double one[] = {1.0}, nan[] = {std::nan("")};
  EXPECT_EQ(TVRaddconstr(model, 1, bad_col, one, '<', 1.0, "c"), TVR_ERROR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TVRaddconstr(model, 1, ok_col, nan, '<', 1.0, "c"), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TVRaddconstr(model, 1, ok_col, one, 'x', 1.0, "c"), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TVRaddconstr(model, 1, ok_col, one, '<', std::nan(""), "c"), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TVRaddconstr(model, 1, nullptr, one, '<', 1.0, "c"), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRaddconstr(model, -1, ok_col, one, '<', 1.0, "c"), TVR_ERROR_INVALID_ARGUMENT);
  update();
  EXPECT_EQ(int_attr("NumConstrs"), 0);
}

TEST_F(Elements, QuadraticConstraintsTwoCallRead) {
  int lind[] = {0};
  double lval[] = {1.0};
  // The entry (1,1) appears twice, with 2.0 and 1.0, and (0,2) once. Stored in order that is (0,2)
  // = 3.0 followed by (1,1) = 3.0.
  int qrow[] = {1, 0, 1}, qcol[] = {1, 2, 1};
  double qval[] = {2.0, 3.0, 1.0};
  ASSERT_EQ(TVRaddqconstr(model, 1, lind, lval, 3, qrow, qcol, qval, '<', 4.0, "q"), 0);
  update();
  EXPECT_EQ(int_attr("NumQConstrs"), 1);
  // The count is taken after merging, so three entries passed in give 2.
  EXPECT_EQ(int_attr("NumQCNZs"), 2);
  int nlin = -1, nq = -1;
  ASSERT_EQ(TVRgetqconstr(model, 0, &nlin, nullptr, nullptr, &nq, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(nlin, 1);
  ASSERT_EQ(nq, 2);
  int li[1], qr[2], qc[2];
  double lv[1], qv[2];
  ASSERT_EQ(TVRgetqconstr(model, 0, &nlin, li, lv, &nq, qr, qc, qv), 0);
  EXPECT_EQ(qr[0], 0);
  EXPECT_EQ(qc[0], 2);
  EXPECT_EQ(qv[0], 3.0);
  EXPECT_EQ(qr[1], 1);
  EXPECT_EQ(qc[1], 1);
  EXPECT_EQ(qv[1], 3.0);  // (1,1) merged
  char *name = nullptr;
  ASSERT_EQ(TVRgetstrattrelement(model, "QCName", 0, &name), 0);
  EXPECT_STREQ(name, "q");
  EXPECT_EQ(TVRgetqconstr(model, 1, &nlin, nullptr, nullptr, &nq, nullptr, nullptr, nullptr),
            TVR_ERROR_INDEX_OUT_OF_RANGE);
}

TEST_F(Elements, SosConstraints) {
  // The first set has variables 0 and 1, the second variables 1, 2 and 3. A variable may belong to
  // more than one set.
  int types[] = {TVR_SOS_TYPE1, TVR_SOS_TYPE2}, beg[] = {0, 2}, ind[] = {0, 1, 1, 2, 3};
  double weight[] = {1, 2, 1, 2, 3};
  ASSERT_EQ(TVRaddsos(model, 2, 5, types, beg, ind, weight), 0) << message();
  update();
  EXPECT_EQ(int_attr("NumSOS"), 2);
  int n = 0, t[1], b[1], members[3];
  double w[3];
  // Asks for one set starting at set 1, so the count is that set's 3 members and not all 5.
  ASSERT_EQ(TVRgetsos(model, &n, nullptr, nullptr, nullptr, nullptr, 1, 1), 0);
  ASSERT_EQ(n, 3);
  ASSERT_EQ(TVRgetsos(model, &n, t, b, members, w, 1, 1), 0);
  EXPECT_EQ(t[0], TVR_SOS_TYPE2);
  EXPECT_EQ(members[2], 3);
  EXPECT_EQ(w[2], 3.0);
  int bad_type[] = {3}, dup[] = {0, 0};
  // Here the type is invalid and the members repeat as well; the type is what gets reported. The
  // next call has a valid type, which leaves the duplicate member as the cause.
  EXPECT_EQ(TVRaddsos(model, 1, 2, bad_type, beg, dup, weight), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TVRaddsos(model, 1, 2, types, beg, dup, weight), TVR_ERROR_DUPLICATES);
}

TEST_F(Elements, ObjectiveLinearQuadraticAndConstant) {
  int lind[] = {0, 2};
  double lval[] = {1.0, -2.0};
  int qrow[] = {0, 1}, qcol[] = {0, 0};
  double qval[] = {1.0, 4.0};
  ASSERT_EQ(TVRsetobjective(model, -1, 3.5, 2, lind, lval, 2, qrow, qcol, qval), 0);
  EXPECT_EQ(int_attr("NumQNZs"), 0);  // queued
  update();
  EXPECT_EQ(int_attr("ModelSense"), -1);
  EXPECT_EQ(dbl_attr("ObjCon"), 3.5);
  EXPECT_EQ(int_attr("NumQNZs"), 2);
  EXPECT_EQ(int_attr("IsQP"), 1);
  int n = 0;
  int r[2], c[2];
  double v[2];
  ASSERT_EQ(TVRgetq(model, &n, r, c, v), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(v[1], 4.0);
  // Adds only the first product, (0,0) with 1.0, on top of the stored 1.0, which gives the 2.0
  // checked below.
  ASSERT_EQ(TVRaddqpterms(model, 1, qrow, qcol, qval), 0);
  update();
  ASSERT_EQ(TVRgetq(model, &n, r, c, v), 0);
  EXPECT_EQ(v[0], 2.0);  // merged with the existing (0,0)
  // Just variable 0 is listed this time, so the -2.0 set earlier on variable 2 must disappear.
  ASSERT_EQ(TVRsetobjective(model, 0, 0.0, 1, lind, lval, 0, qrow, qcol, qval), 0);
  ASSERT_EQ(TVRdelq(model), 0);
  update();
  EXPECT_EQ(int_attr("ModelSense"), -1);  // sense 0 keeps it
  EXPECT_EQ(int_attr("NumQNZs"), 0);
  // Starts at 1 so that the expected 0 has to come from the call.
  double obj2 = 1;
  ASSERT_EQ(TVRgetdblattrelement(model, "Obj", 2, &obj2), 0);
  EXPECT_EQ(obj2, 0.0);  // unlisted coefficients become 0
}

// Terms over most variables wait for the update as one value per variable: duplicates still sum,
// a zero sum still reads 0, and variables added before the update take 0.
TEST_F(Elements, ObjectiveOverMostVariables) {
  int first_ind[] = {0, 1, 2, 3};
  // These values are queued and then replaced before any update, so a 9.0 in the result would mean
  // that the first call leaked into the second.
  double first_val[] = {9.0, 9.0, 9.0, 9.0};
  ASSERT_EQ(TVRsetobjective(model, 0, 0.0, 4, first_ind, first_val, 0, nullptr, nullptr, nullptr), 0);
  // Variable 3 sums to 1.5 + 2.0 = 3.5, variable 1 to 4.0 - 4.0 = 0, variable 0 keeps -2.0 and
  // variable 2 gets a negative zero.
  int ind[] = {3, 0, 3, 1, 1, 2};
  double val[] = {1.5, -2.0, 2.0, 4.0, -4.0, -0.0};
  ASSERT_EQ(TVRsetobjective(model, 0, 0.0, 6, ind, val, 0, nullptr, nullptr, nullptr), 0);
  add_var("later");
  update();
  const double expected[] = {-2.0, 0.0, 0.0, 3.5, 0.0};
  for (int j = 0; j < 5; ++j) {
    double obj = -1;
    ASSERT_EQ(TVRgetdblattrelement(model, "Obj", j, &obj), 0);
    EXPECT_EQ(obj, expected[j]) << "variable " << j;
    if (obj == 0.0) {
      // Negative zero compares equal to 0.0, so the comparison above cannot tell them apart; only
      // the sign bit shows that it was turned into a plain zero.
      EXPECT_FALSE(std::signbit(obj)) << "variable " << j;
    }
  }
}

TEST_F(Elements, MultipleObjectivesReadThroughObjNumber) {
  int ind[] = {1};
  double val[] = {7.0};
  ASSERT_EQ(TVRsetobjectiven(model, 1, 2, 0.5, 0.1, 0.01, "second", 4.0, 1, ind, val), 0) << message();
  // The ObjN attributes refer to whichever objective this parameter selects. It is set on the
  // model's own environment, and takes effect without an update.
  ASSERT_EQ(TVRsetintparam(TVRgetenv(model), "ObjNumber", 1), 0);
  ASSERT_EQ(TVRsetdblattr(model, "ObjNWeight", 0.25), 0) << message();  // refers to the queued objective 1
  update();
  // Objective 0 exists already, so adding index 1 makes two.
  EXPECT_EQ(int_attr("NumObj"), 2);
  EXPECT_EQ(dbl_attr("ObjNCon"), 4.0);
  EXPECT_EQ(dbl_attr("ObjNWeight"), 0.25);
  EXPECT_EQ(int_attr("ObjNPriority"), 2);
  double objn = 0;
  ASSERT_EQ(TVRgetdblattrelement(model, "ObjN", 1, &objn), 0);
  EXPECT_EQ(objn, 7.0);
  // Selecting a missing objective is accepted here; the error appears when an attribute is then
  // read or written through it.
  ASSERT_EQ(TVRsetintparam(TVRgetenv(model), "ObjNumber", 5), 0);
  double dummy = 0;
  EXPECT_EQ(TVRgetdblattr(model, "ObjNCon", &dummy), TVR_ERROR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TVRsetdblattr(model, "ObjNCon", 1.0), TVR_ERROR_INDEX_OUT_OF_RANGE);
}

TEST_F(Elements, PiecewiseLinearObjective) {
  double x[] = {0, 1, 2}, y[] = {0, 1, 4}, bad_x[] = {1, 0};
  ASSERT_EQ(TVRsetpwlobj(model, 2, 3, x, y), 0);
  // The x values decrease from 1 to 0. The refused call must also leave the queued function of the
  // same variable alone, which the three points read back below confirm.
  EXPECT_EQ(TVRsetpwlobj(model, 2, 2, bad_x, y), TVR_ERROR_INVALID_PIECEWISE_OBJ);
  update();
  EXPECT_EQ(int_attr("NumPWLObjVars"), 1);
  int n = -1;
  double rx[3], ry[3];
  ASSERT_EQ(TVRgetpwlobj(model, 2, &n, nullptr, nullptr), 0);
  ASSERT_EQ(n, 3);
  ASSERT_EQ(TVRgetpwlobj(model, 2, &n, rx, ry), 0);
  EXPECT_EQ(ry[2], 4.0);
  // A variable without a piecewise function reports 0 points with a success status.
  ASSERT_EQ(TVRgetpwlobj(model, 1, &n, nullptr, nullptr), 0);
  EXPECT_EQ(n, 0);
}

// x1 * sin(x0) + 2
const int kOpcode[] = {TVR_OPCODE_PLUS, TVR_OPCODE_MULTIPLY, TVR_OPCODE_VARIABLE,
                       TVR_OPCODE_SIN,  TVR_OPCODE_VARIABLE, TVR_OPCODE_CONSTANT};
// Operator nodes carry -1, variable nodes the variable's index (1 for x1, 0 for x0) and the
// constant node its value.
const double kData[] = {-1, -1, 1, -1, 0, 2.0};
// Node 0 is the sum and the root. The product (1) and the constant (5) belong to it, x1 (2) and
// the sine (3) to the product, and x0 (4) to the sine.
const int kParent[] = {-1, 0, 1, 1, 3, 0};

TEST_F(Elements, NonlinearConstraintsAndObjectiveKeepTheirTrees) {
  ASSERT_EQ(TVRaddnlconstr(model, 6, const_cast<int *>(kOpcode), const_cast<double *>(kData),
                           const_cast<int *>(kParent), '<', 3.0, "nl"),
            0)
      << message();
  ASSERT_EQ(TVRsetnlobj(model, 6, const_cast<int *>(kOpcode), const_cast<double *>(kData), const_cast<int *>(kParent)),
            0);
  update();
  EXPECT_EQ(int_attr("NumNLConstrs"), 1);
  EXPECT_EQ(int_attr("IsNLP"), 1);
  int n = 0, opcode[6], parent[6];
  double data[6];
  ASSERT_EQ(TVRgetnlconstr(model, 0, &n, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(n, 6);
  ASSERT_EQ(TVRgetnlconstr(model, 0, &n, opcode, data, parent), 0);
  // The trees are compared node by node in the order given, so storing an equivalent but
  // rearranged tree would fail.
  EXPECT_EQ(std::vector<int>(opcode, opcode + 6), std::vector<int>(kOpcode, kOpcode + 6));
  EXPECT_EQ(std::vector<double>(data, data + 6), std::vector<double>(kData, kData + 6));
  ASSERT_EQ(TVRgetnlobj(model, &n, opcode, data, parent), 0);
  EXPECT_EQ(std::vector<int>(parent, parent + 6), std::vector<int>(kParent, kParent + 6));
  ASSERT_EQ(TVRdelnlobj(model), 0);
  update();
  // n still holds 6 from the read above, so the 0 shows that a removed objective is reported as an
  // empty tree and not as an error.
  ASSERT_EQ(TVRgetnlobj(model, &n, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(TVRgetnlconstr(model, -1, &n, nullptr, nullptr, nullptr), TVR_ERROR_INDEX_OUT_OF_RANGE);
}

struct BadTree {
  const char *what;
  std::vector<int> opcode;
  std::vector<double> data;
  std::vector<int> parent;
};

class BadTrees : public Elements, public ::testing::WithParamInterface<BadTree> {};

TEST_P(BadTrees, AreRefused) {
  // Works on a copy because the parameter is const and the call takes pointers to non-const data.
  BadTree t = GetParam();
  EXPECT_NE(TVRaddnlconstr(model, static_cast<int>(t.opcode.size()), t.opcode.data(), t.data.data(), t.parent.data(),
                           '<', 0.0, "bad"),
            0)
      << t.what;
  update();
  EXPECT_EQ(int_attr("NumNLConstrs"), 0);
}

// Each row breaks one rule of a valid tree. For example, the division has one operand where it
// needs two, and variable 9 does not exist among 0 to 3. In "parent after child", node 1 names
// node 2 as its parent, although parents must come first.
INSTANTIATE_TEST_SUITE_P(
    Table, BadTrees,
    ::testing::Values(BadTree{"empty", {}, {}, {}}, BadTree{"unknown opcode", {99}, {0}, {-1}},
                      BadTree{"two roots", {TVR_OPCODE_PLUS, TVR_OPCODE_CONSTANT}, {0, 1}, {-1, -1}},
                      BadTree{"parent after child", {TVR_OPCODE_UMINUS, TVR_OPCODE_CONSTANT}, {0, 1}, {-1, 2}},
                      BadTree{"variable out of range", {TVR_OPCODE_VARIABLE}, {9}, {-1}},
                      BadTree{"missing operand", {TVR_OPCODE_DIVIDE, TVR_OPCODE_CONSTANT}, {0, 1}, {-1, 0}},
                      BadTree{"NaN constant", {TVR_OPCODE_CONSTANT}, {std::nan("")}, {-1}}));

TEST_F(Elements, LoadModelBuildsRowsFromColumns) {
  TVRmodel *loaded = nullptr;
  double obj[] = {1, 2};
  char sense[] = {'<', '='};
  double rhs[] = {4, 1};
  // Column 0 takes two entries from position 0, row 0 with 1.0 and row 1 with 3.0; column 1 takes
  // one from position 2, row 0 with 2.0. As rows that is x0 + 2 x1 < 4 and 3 x0 = 1.
  size_t vbeg[] = {0, 2};
  int vlen[] = {2, 1}, vind[] = {0, 1, 0};
  double vval[] = {1.0, 3.0, 2.0};
  ASSERT_EQ(TVRXloadmodel(env, &loaded, "loaded", 2, 2, -1, 5.0, obj, sense, rhs, vbeg, vlen, vind, vval, nullptr,
                          nullptr, nullptr, nullptr, nullptr),
            0)
      << TVRgeterrormsg(env);
  int n = 0;
  // A loaded model can be read at once, without an update.
  ASSERT_EQ(TVRgetintattr(loaded, "NumConstrs", &n), 0);
  EXPECT_EQ(n, 2);
  double c = 0;
  ASSERT_EQ(TVRgetcoeff(loaded, 0, 1, &c), 0);
  EXPECT_EQ(c, 2.0);
  ASSERT_EQ(TVRgetintattr(loaded, "ModelSense", &n), 0);
  EXPECT_EQ(n, -1);
  TVRfreemodel(loaded);
  // The second entry names row 2, but the model has only rows 0 and 1.
  int bad_ind[] = {0, 2, 0};
  EXPECT_EQ(TVRXloadmodel(env, &loaded, "bad", 2, 2, 1, 0.0, nullptr, sense, rhs, vbeg, vlen, bad_ind, vval, nullptr,
                          nullptr, nullptr, nullptr, nullptr),
            TVR_ERROR_INDEX_OUT_OF_RANGE);
  // The variable still held the handle freed above, so null here means that the failing call reset
  // it.
  EXPECT_EQ(loaded, nullptr);
}

TEST_F(Elements, CopyIsIndependentAndIncludesQueuedChanges) {
  // Left in the queue on purpose of the test: the copy must take the pending variable along, while
  // the original still shows 4 until its own update.
  add_var("queued");
  TVRmodel *copy = nullptr;
  ASSERT_EQ(TVRcopymodeltoenv(model, nullptr, &copy), 0) << message();
  ASSERT_EQ(TVRupdatemodel(copy), 0);
  int n = 0;
  ASSERT_EQ(TVRgetintattr(copy, "NumVars", &n), 0);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(int_attr("NumVars"), 4);
  // With a null target environment the copy gets one of its own, separate from the original's.
  EXPECT_NE(TVRgetenv(copy), TVRgetenv(model));
  TVRfreemodel(copy);
  update();
  EXPECT_EQ(int_attr("NumVars"), 5);
  // A live handle of the wrong kind is turned down with the same status as a null one.
  EXPECT_EQ(TVRcopymodeltoenv(model, reinterpret_cast<TVRenv *>(model), &copy), TVR_ERROR_NULL_ARGUMENT);
}

TEST_F(Elements, LookupByName) {
  int index = 0;
  ASSERT_EQ(TVRgetvarbyname(model, "x2", &index), 0);
  EXPECT_EQ(index, 2);
  // An unknown name is not an error: the status is 0 and the negative index says that nothing was
  // found. Callers have to test the index.
  ASSERT_EQ(TVRgetvarbyname(model, "nope", &index), 0);
  EXPECT_LT(index, 0);
  // Variable and constraint names are looked up separately, so the variable "x2" must not turn up
  // here.
  ASSERT_EQ(TVRgetconstrbyname(model, "x2", &index), 0);
  EXPECT_LT(index, 0);
  EXPECT_EQ(TVRgetvarbyname(nullptr, "x2", &index), TVR_ERROR_NULL_ARGUMENT);
  // Any non-null pointer will do. It lets the last check show that the failing call set the output
  // to null.
  char *json = reinterpret_cast<char *>(&index);
  EXPECT_EQ(TVRgetjsonsolution(model, &json), TVR_ERROR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(json, nullptr);
}

}  // namespace
