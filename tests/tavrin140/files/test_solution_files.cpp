// The solution as files: .sol read back by COIN-OR's solution reader, and the JSON text.
#include <CbcMipStartIO.hpp>
#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "solve_fixture.hpp"

namespace {

// Solves one small integer program and checks its solution as a .sol file, as a JSON string and as
// a JSON file. The optimum has objective 5 * 4 + 4 * 0 = 20 and slacks 24 - 24 = 0 and 6 - 4 = 2,
// the numbers the expected texts contain. The second variable's name has a space and quotes: the
// .sol file uses the default name C1 instead, while JSON keeps the name with its quotes escaped.
class SolutionFiles : public SolveTest {
 protected:
  // max 5a + 4b  s.t.  6a + 4b <= 24,  a + 2b <= 6,  a, b integer: a = 4, b = 0
  void solve() {
    ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, 5, 0, TVR_INFINITY, 'I', "a"), 0);
    ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, 4, 0, TVR_INFINITY, 'I', "b \"odd\""), 0);
    constr({0, 1}, {6, 4}, '<', 24);
    constr({0, 1}, {1, 2}, '<', 6);
    maximize();
    set_int_param("OutputFlag", 0);
    optimize();
  }
  std::string path(const char *suffix) { return ::testing::TempDir() + "tavrin140_solution" + suffix; }
};

TEST_F(SolutionFiles, NothingToWriteBeforeASolve) {
  var(1);
  update();
  for (const char *suffix : {".sol", ".json"})
    EXPECT_EQ(TVRwrite(model, path(suffix).c_str()), TVR_ERROR_DATA_NOT_AVAILABLE);
  char *json = nullptr;
  EXPECT_EQ(TVRgetjsonsolution(model, &json), TVR_ERROR_DATA_NOT_AVAILABLE);
  // The refused call leaves the pointer null, so there is nothing to free.
  EXPECT_EQ(json, nullptr);
}

TEST_F(SolutionFiles, SolFileReadsBackAsTheSameSolution) {
  solve();
  std::string file = path(".sol");
  ASSERT_EQ(TVRwrite(model, file.c_str()), 0) << message();
  OsiClpSolverInterface lp;
  // The solver model stays empty, as the reader returns names and values in the list.
  CbcModel cbc(lp);
  cbc.messageHandler()->setLogLevel(0);
  std::vector<std::pair<std::string, double>> values;
  double obj = 0;
  ASSERT_EQ(readMIPStart(&cbc, file.c_str(), values, obj), 0);
  EXPECT_EQ(values, (std::vector<std::pair<std::string, double>>{{"a", 4.0}, {"C1", 0.0}}));
  std::ifstream in(file);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(second, "# Objective value = 2e+01");  // shortest text that reads back the same
  std::remove(file.c_str());
}

TEST_F(SolutionFiles, JsonTextAndFile) {
  solve();
  char *json = nullptr;
  ASSERT_EQ(TVRgetjsonsolution(model, &json), 0) << message();
  std::string text = json;
  // The library allocated the string, so it goes back through TVRfree, after text has its copy.
  TVRfree(json);
  // The comparison stops before the run time, which differs between runs.
  EXPECT_EQ(text.substr(0, 40), "{\"SolutionInfo\": {\"Status\": 2, \"Runtime\"");
  EXPECT_NE(text.find("\"ObjVal\": 2e+01, "), std::string::npos) << text;
  EXPECT_NE(text.find("\"Vars\": [{\"VarName\": \"a\", \"X\": 4}, {\"VarName\": \"b \\\"odd\\\"\", \"X\": 0}]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Constrs\": [{\"ConstrName\": \"\", \"Slack\": 0}, {\"ConstrName\": \"\", \"Slack\": 2}]"),
            std::string::npos)
      << text;
  std::string file = path(".json");
  ASSERT_EQ(TVRwrite(model, file.c_str()), 0) << message();
  std::stringstream written;
  written << std::ifstream(file).rdbuf();
  EXPECT_EQ(written.str(), text);
  std::remove(file.c_str());
}

}  // namespace
