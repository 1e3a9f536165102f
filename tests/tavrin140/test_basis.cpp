// The basis head, the singular vectors of the basis matrix and basis files after an LP solve.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "solve_fixture.hpp"

namespace {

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
    std::vector<int> head(3);
    return TVRgetBasisHead(model, head.data());
  }
};

TEST_F(Basis, HeadListsBasicColumnsThenSlacks) {
  lp(true);
  std::vector<int> head(3, -999);
  ASSERT_EQ(TVRgetBasisHead(model, head.data()), 0) << message();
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
    TearDown();
    SetUp();
    lp(c.with_slack);
    std::vector<double> v1(c.v1.size(), -999), v2(c.v2.size(), -999);
    ASSERT_EQ(TVRsingularvectors(model, v1.data(), v2.data()), 0) << message();
    expect_near(v1, c.v1);
    expect_near(v2, c.v2);
  }
}

TEST_F(Basis, WithoutConstraintsNothingIsWritten) {
  var(1);
  set_int_param("OutputFlag", 0);
  optimize();
  EXPECT_EQ(TVRgetBasisHead(model, nullptr), 0) << message();
  EXPECT_EQ(TVRsingularvectors(model, nullptr, nullptr), 0) << message();
}

TEST_F(Basis, RefusedWithoutAnLpBasis) {
  lp(false);
  EXPECT_EQ(TVRgetBasisHead(model, nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRsingularvectors(model, nullptr, nullptr), TVR_ERROR_NULL_ARGUMENT);
  ASSERT_EQ(TVRsetdblattrelement(model, "Obj", 0, 2.0), 0) << message();
  update();  // the change drops the solution
  EXPECT_EQ(head_status(), TVR_ERROR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(message(), "TVRgetBasisHead: No LP basis available: solve the model as an LP first");
  ASSERT_EQ(TVRsetcharattrelement(model, "VType", 0, 'I'), 0) << message();
  optimize();  // a MIP has no basis
  EXPECT_EQ(head_status(), TVR_ERROR_DATA_NOT_AVAILABLE);
  std::vector<double> v1(2), v2(2);
  EXPECT_EQ(TVRsingularvectors(model, v1.data(), v2.data()), TVR_ERROR_DATA_NOT_AVAILABLE);
}

TEST_F(Basis, FilePairsBasicVariablesWithNonbasicRows) {
  maximize();
  var(1);
  var(1);
  var(1, 0, 1);  // in no row: rests at its upper bound
  constr({0, 1}, {1, 2}, '<', 4);
  constr({0, 1}, {3, 1}, '<', 6);
  constr({0, 1}, {1, 1}, '>', -10);
  set_int_param("OutputFlag", 0);
  const std::string path = ::testing::TempDir() + "basis_test.bas";
  std::remove(path.c_str());
  update();
  EXPECT_EQ(TVRwrite(model, path.c_str()), TVR_ERROR_DATA_NOT_AVAILABLE);
  EXPECT_FALSE(std::ifstream(path).good());  // a refusal leaves no file
  optimize();
  ASSERT_EQ(TVRwrite(model, path.c_str()), 0) << message();
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "NAME test\n XU C0 R0\n XU C1 R1\n UL C2\nENDATA\n");
  std::remove(path.c_str());
}

}  // namespace
