// The basis head, the singular vectors of the basis matrix, and basis files: written after an LP
// solve, read back as the start of the next one.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "solve_fixture.hpp"

namespace {

// Checks the basis calls on small LPs with a known or reproducible optimum. Basis solves one model
// and queries it directly. BasisFiles adds a second model, fresh, copied from the solved one and
// reset, so that its behaviour after reading a basis can be measured against model. The iteration
// count is the evidence: SetUp insists that a solve from scratch needs iterations, so a count of
// zero after a read means the basis was used. MixedBasisFiles swaps in a larger model through the
// virtual build(), and BadBasisFiles feeds broken texts to the same copy.
class Basis : public SolveTest {
 protected:
  // max x + y: x + 2y <= 4, 3x + y <= 6 (optimum x = 1.6, y = 1.2, both basic); with_slack adds the
  // loose x + y <= 10, whose slack is basic.
  void lp(bool with_slack) {
    maximize();
    var(1);
    var(1);
    constr({0, 1}, {1, 2}, '<', 4);
    constr({0, 1}, {3, 1}, '<', 6);
    if (with_slack) constr({0, 1}, {1, 1}, '<', 10);
    set_int_param("OutputFlag", 0);
    optimize();
  }
  int head_status() {
    // Three entries cover the larger of the two models lp() builds; callers look only at the
    // status.
    std::vector<int> head(3);
    return TVRgetBasisHead(model, head.data());
  }
};

TEST_F(Basis, HeadListsBasicColumnsThenSlacks) {
  lp(true);
  std::vector<int> head(3, -999);
  ASSERT_EQ(TVRgetBasisHead(model, head.data()), 0) << message();
  // The slack of row i is numbered after the columns, as NumVars + i: the loose third row gives 2
  // + 2 = 4.
  EXPECT_EQ(head, (std::vector<int>{0, 1, 4}));
}

TEST_F(Basis, SingularVectorsOfTheBasisMatrix) {
  struct Case {
    bool with_slack;
    std::vector<double> v1, v2;
  };
  // B = [1 2; 3 1] and B = [1 2 0; 3 1 0; 1 1 1]: left and right vectors of the smallest singular value
  for (const Case &c : {Case{false, {0.85065081, -0.52573111}, {-0.52573111, 0.85065081}},
                        Case{true, {-0.48362753, -0.11445089, 0.86775884}, {0.0455793, -0.23913416, 0.96991617}}}) {
    // lp() adds to whatever model exists, so each case needs an empty one; the TearDown() that
    // gtest runs afterwards frees the last.
    TearDown();
    SetUp();
    lp(c.with_slack);
    std::vector<double> v1(c.v1.size(), -999), v2(c.v2.size(), -999);
    ASSERT_EQ(TVRsingularvectors(model, v1.data(), v2.data()), 0) << message();
    // In the first case B^T v1 = (0.851 - 1.577, 1.701 - 0.526) = (-0.727, 1.176), which is 1.382
    // times v2, and 1.382 is the smaller singular value. Negating both vectors would satisfy the
    // same equation, but the comparison is signed, so a flipped pair fails here.
    expect_near(v1, c.v1);
    expect_near(v2, c.v2);
  }
}

TEST_F(Basis, WithoutConstraintsNothingIsWritten) {
  var(1);
  set_int_param("OutputFlag", 0);
  optimize();
  // With no rows the head and the vectors have length zero, so null is accepted; the next test
  // shows it refused once there are rows.
  EXPECT_EQ(TVRgetBasisHead(model, nullptr), 0) << message();
  EXPECT_EQ(TVRsingularvectors(model, nullptr, nullptr), 0) << message();
}

TEST_F(Basis, RefusedWithoutAnLpBasis) {
  lp(false);
  // An optimal basis exists at this point, so the refusal is about the null pointer alone.
  EXPECT_EQ(TVRgetBasisHead(model, nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRsingularvectors(model, nullptr, nullptr), TVR_ERROR_NULL_ARGUMENT);
  ASSERT_EQ(TVRsetdblattrelement(model, "Obj", 0, 2.0), 0) << message();
  update();  // the change drops the solution
  EXPECT_EQ(head_status(), TVR_ERROR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(message(), "TVRgetBasisHead: No LP basis available: solve the model as an LP first");
  // optimize() calls update() first, so the new type is in force for this solve.
  ASSERT_EQ(TVRsetcharattrelement(model, "VType", 0, 'I'), 0) << message();
  optimize();  // a MIP has no basis
  EXPECT_EQ(head_status(), TVR_ERROR_DATA_NOT_AVAILABLE);
  std::vector<double> v1(2), v2(2);
  EXPECT_EQ(TVRsingularvectors(model, v1.data(), v2.data()), TVR_ERROR_DATA_NOT_AVAILABLE);
}

// The model solved, its basis written, and a copy without a solution: the copy solves from
// scratch or from the file.
class BasisFiles : public Basis {
 protected:
  // The process id keeps test processes that run side by side from overwriting each other's file.
  std::string path = ::testing::TempDir() + "basis_read_" + std::to_string(::getpid()) + ".bas";
  TVRmodel *fresh = nullptr;
  // gtest calls SetUp() on the finished object, so build() reaches the override of a derived
  // fixture. The model has to exist before build() and be solved before the write, since the file
  // is taken from its optimal basis.
  void SetUp() override {
    Basis::SetUp();
    build();
    set_int_param("OutputFlag", 0);
    optimize();
    ASSERT_EQ(int_attr("Status"), TVR_OPTIMAL);
    ASSERT_GT(dbl_attr("IterCount"), 0.0);  // from scratch the solve needs iterations
    ASSERT_EQ(TVRwrite(model, path.c_str()), 0) << message();
    ASSERT_EQ(TVRcopymodeltoenv(model, nullptr, &fresh), 0);
    // From here on the copy has no basis of its own, so a later solve without iterations can only
    // owe that to the file.
    ASSERT_EQ(TVRreset(fresh, 0), 0);
  }
  void TearDown() override {
    TVRfreemodel(fresh);
    std::remove(path.c_str());
    Basis::TearDown();
  }
  // The optimum is x = 1.6, y = 1.2 as in lp(), plus the third variable at 1, for an objective of
  // 3.8. Rows 0 and 1 are tight; row 2 has 2.8 against -10, so its slack is basic.
  virtual void build() {
    maximize();
    var(1);
    var(1);
    var(1, 0, 1);  // in no row: rests at its upper bound
    constr({0, 1}, {1, 2}, '<', 4);
    constr({0, 1}, {3, 1}, '<', 6);
    constr({0, 1}, {1, 1}, '>', -10);
  }
  int read(const std::string &text) {
    std::string bad = path + ".bad.bas";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before TVRread opens it.
    std::ofstream(bad) << text;
    int status = TVRread(fresh, bad.c_str());
    std::remove(bad.c_str());
    return status;
  }
  double fresh_dbl(const char *name) {
    double v = -999;
    EXPECT_EQ(TVRgetdblattr(fresh, name, &v), 0) << TVRgetmerrormsg(fresh);
    return v;
  }
  template <class T>
  std::vector<T> fresh_list(const char *name, int n) {
    std::vector<int> ind(n);
    for (int k = 0; k < n; ++k) ind[k] = k;
    std::vector<T> values(n, -999);
    int status;
    // T is int or double; only the matching branch is compiled, as the other call would not take
    // the pointer type.
    if constexpr (std::is_same_v<T, int>)
      status = TVRgetintattrlist(fresh, name, n, ind.data(), values.data());
    else
      status = TVRgetdblattrlist(fresh, name, n, ind.data(), values.data());
    EXPECT_EQ(status, 0) << TVRgetmerrormsg(fresh);
    return values;
  }
  // The copy reads the file and solves without an iteration to the same solution and basis.
  void expect_warm_start() {
    int n = int_attr("NumVars"), rows = int_attr("NumConstrs");
    ASSERT_EQ(TVRread(fresh, path.c_str()), 0) << TVRgetmerrormsg(fresh);
    ASSERT_EQ(TVRoptimize(fresh), 0) << TVRgetmerrormsg(fresh);
    // The file holds an optimal basis, so the simplex method has nothing left to pivot.
    EXPECT_EQ(fresh_dbl("IterCount"), 0.0);
    EXPECT_NEAR(fresh_dbl("ObjVal"), dbl_attr("ObjVal"), 1e-9);
    expect_near(fresh_list<double>("X", n), dbl_list("X", n));
    EXPECT_EQ(fresh_list<int>("VBasis", n), int_list("VBasis", n));
    EXPECT_EQ(fresh_list<int>("CBasis", rows), int_list("CBasis", rows));
  }
};

TEST_F(BasisFiles, FilePairsBasicVariablesWithNonbasicRows) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  // XU pairs a basic variable with a row that is nonbasic at its upper limit, and UL puts a
  // variable at its upper bound. Unnamed items appear as C or R with their index. R2, whose slack
  // is basic, is not listed.
  EXPECT_EQ(text.str(), "NAME test\n XU C0 R0\n XU C1 R1\n UL C2\nENDATA\n");
  const std::string unsolved = path + ".unsolved.bas";
  EXPECT_EQ(TVRwrite(fresh, unsolved.c_str()), TVR_ERROR_DATA_NOT_AVAILABLE);
  EXPECT_FALSE(std::ifstream(unsolved).good());  // a refusal leaves no file
}

TEST_F(BasisFiles, ReadBasisIsTheStartOfTheNextSolve) { expect_warm_start(); }

TEST_F(BasisFiles, ResetDiscardsTheReadBasis) {
  ASSERT_EQ(TVRread(fresh, path.c_str()), 0) << TVRgetmerrormsg(fresh);
  ASSERT_EQ(TVRreset(fresh, 0), 0);
  ASSERT_EQ(TVRoptimize(fresh), 0) << TVRgetmerrormsg(fresh);
  // Had the read basis survived the reset, the count would be 0, which SetUp() rules out for the
  // solve from scratch.
  EXPECT_EQ(fresh_dbl("IterCount"), dbl_attr("IterCount"));
}

// Rows of each sense, bounded and free variables, named and unnamed ones.
class MixedBasisFiles : public BasisFiles {
 protected:
  void build() override {
    constexpr int n = 12, rows = 9;
    for (int j = 0; j < n; ++j) {
      // Variables 0, 3, 6 and 9 get the upper bounds 2, 5, 8 and 11, and only variable 5 is free;
      // the value 1 lies within the bounds of each.
      double lb = j == 5 ? -TVR_INFINITY : 0.0, ub = j % 3 == 0 ? 2.0 + j : TVR_INFINITY;
      std::string name = "x" + std::to_string(j);
      ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, (j % 4 == 1 ? -1.0 : 1.0) * (1 + j % 5), lb, ub, 'C',
                          j % 2 ? name.c_str() : nullptr),
                0);
    }
    // all ones is feasible
    const char senses[] = {'<', '>', '='};
    const double room[] = {5.0, -5.0, 0.0};
    for (int i = 0; i < rows; ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      double at_ones = 0.0;
      for (int j = 0; j < n; ++j)
        if ((i + 2 * j) % 3 != 0) {
          ind.push_back(j);
          val.push_back(1.0 + (i * j) % 4);
          at_ones += val.back();
        }
      // The right side is the row's value at all ones, moved by 5 to the loose side for
      // inequalities. Row 0 skips j = 0, 3, 6, 9 and has eight coefficients of 1, so it reads <= 8
      // + 5 = 13.
      constr(ind, val, senses[i % 3], at_ones + room[i % 3]);
    }
    maximize();
  }
};

TEST_F(MixedBasisFiles, ReadBasisIsTheStartOfTheNextSolve) { expect_warm_start(); }

struct BadBasis {
  const char *text, *message;
};

class BadBasisFiles : public BasisFiles, public ::testing::WithParamInterface<BadBasis> {};

// The basis read before stays: the next solve still starts from it.
TEST_P(BadBasisFiles, AreRefusedAndChangeNothing) {
  ASSERT_EQ(TVRread(fresh, path.c_str()), 0) << TVRgetmerrormsg(fresh);
  EXPECT_EQ(read(GetParam().text), TVR_ERROR_FILE_READ);
  EXPECT_EQ(std::string(TVRgetmerrormsg(fresh)), std::string("TVRread: ") + GetParam().message);
  ASSERT_EQ(TVRoptimize(fresh), 0) << TVRgetmerrormsg(fresh);
  // Several bad texts open with a valid record; zero iterations show that no such part replaced
  // the good basis.
  EXPECT_EQ(fresh_dbl("IterCount"), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadBasisFiles,
    ::testing::Values(
        BadBasis{"", "The basis file is empty"}, BadBasis{"NAME test\n XU C0 R0\n", "The basis file has no ENDATA"},
        BadBasis{"* comment\n XU C0 R0\nENDATA\n", "Line 2 of the basis file: expected NAME, found 'XU'"},
        BadBasis{"NAME test\n XU C0\nENDATA\n", "Line 2 of the basis file: XU needs a variable and a constraint name"},
        BadBasis{"NAME test\n UL C2 R0\nENDATA\n", "Line 2 of the basis file: UL needs one variable name"},
        BadBasis{"NAME test\n BS C0\nENDATA\n", "Line 2 of the basis file: unknown record 'BS'"},
        BadBasis{"NAME test\n\n UL C7\nENDATA\n", "Line 3 of the basis file: the model has no variable 'C7'"},
        BadBasis{"NAME test\n XL C0 R3\nENDATA\n", "Line 2 of the basis file: the model has no constraint 'R3'"},
        BadBasis{"NAME test\n XU C0 R0\n LL C0\nENDATA\n", "Line 3 of the basis file: variable 'C0' appears twice"},
        BadBasis{"NAME test\n XU C0 R0\n XU C1 R0\nENDATA\n",
                 "Line 3 of the basis file: constraint 'R0' appears twice"}));

}  // namespace
