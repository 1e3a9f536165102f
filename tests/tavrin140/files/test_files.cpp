// Files: model files that COIN-OR's readers take as the same model, start and parameter files
// round trip, bad paths.
#include <CoinLpIO.hpp>
#include <CoinMpsIO.hpp>
#include <CoinPackedMatrix.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "model_fixture.hpp"

namespace {

// Writes models, starts and parameters to files and checks the result from two sides: COIN-OR's
// readers must find the expected bounds, rows and integrality, and the library must read its own
// model files into a model that writes the same text again. Files::SetUp() builds one small MIP
// that the tests extend as needed before they write it. temp_path() puts the process id into each
// name, so that parallel test processes stay apart. The remaining tests cover refusals: which
// status a bad path, ending, null pointer or file content gives, and that a refused parameter file
// leaves the settings alone.
std::string temp_path(const std::string &name) {
  return ::testing::TempDir() + "tavrin140_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty text and no error, so tests that compare texts
// assert the write first.
std::string read_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A MIP with a two-sided row, free and bounded variables, a quadratic objective and a constant.
class Files : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(TVRsetintparam(TVRgetenv(model), "UpdateMode", 0), 0);  // two-sided row without range variable
    ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, 1.0, 0.0, 4.0, 'I', "x"), 0);
    ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, -2.0, -TVR_INFINITY, TVR_INFINITY, 'C', "y"), 0);
    ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, 0.0, 0.0, 1.0, 'B', "has space"), 0);
    update();
    // The rows share these arrays. With z for the third variable, c0 is x + 2y - z <= 10, r1 takes
    // the first two entries for -1 <= x + 2y <= 5, and e2 starts at the second for 2y = 3. That
    // makes 3 + 2 + 1 = 6 nonzeros, the count expect_same_linear_model() checks.
    int ind[] = {0, 1, 2};
    double val[] = {1.0, 2.0, -1.0};
    ASSERT_EQ(TVRaddconstr(model, 3, ind, val, '<', 10.0, "c0"), 0);
    ASSERT_EQ(TVRaddrangeconstr(model, 2, ind, val, -1.0, 5.0, "r1"), 0);
    ASSERT_EQ(TVRaddconstr(model, 1, ind + 1, val + 1, '=', 3.0, "e2"), 0);
    ASSERT_EQ(TVRsetdblattr(model, "ObjCon", 2.5), 0);
    update();
  }
  // The linear terms and the constant are those of SetUp(), so expect_same_linear_model() holds
  // with the quadratic terms 3 x^2 + 4 x y added.
  void add_quadratic_objective() {
    int lind[] = {0, 1};
    double lval[] = {1.0, -2.0};
    int qrow[] = {0, 0}, qcol[] = {0, 1};
    double qval[] = {3.0, 4.0};
    ASSERT_EQ(TVRsetobjective(model, 1, 2.5, 2, lind, lval, 2, qrow, qcol, qval), 0);
    update();
  }
  // The objective constant: on its own column j, fixed at 1; none on the objective row.
  template <class Reader>
  void expect_constant_column(const Reader &r, int j) {
    // The model's three variables and the constant's column make four. The two COIN-OR readers are
    // separate classes that share these method names, hence the template.
    ASSERT_EQ(r.getNumCols(), 4);
    EXPECT_EQ(std::string(r.columnName(j)), "ObjConstant");
    EXPECT_EQ(r.getColLower()[j], 1.0);
    EXPECT_EQ(r.getColUpper()[j], 1.0);
    EXPECT_EQ(r.getObjCoefficients()[j], 2.5);
    // A constant given here as well as on the column would be counted twice, as 5.0.
    EXPECT_EQ(r.objectiveOffset(), 0.0);
  }
  // The linear content both readers give: bounds, objective, row bounds, matrix, integrality.
  void expect_same_linear_model(const CoinMpsIO &r) {
    expect_constant_column(r, 3);  // the last column
    ASSERT_EQ(r.getNumRows(), 3);
    EXPECT_EQ(std::string(r.columnName(2)), "C2");  // a name with a space has its default name
    EXPECT_EQ(r.getColLower()[0], 0.0);
    EXPECT_EQ(r.getColUpper()[0], 4.0);
    // The reader has its own value for infinity, so the test asks for a bound beyond 1e30 and not
    // for TVR_INFINITY.
    EXPECT_LT(r.getColLower()[1], -1e30);
    EXPECT_GT(r.getColUpper()[1], 1e30);
    EXPECT_EQ(r.getObjCoefficients()[1], -2.0);
    EXPECT_TRUE(r.isInteger(0));
    EXPECT_FALSE(r.isInteger(1));
    // The binary variable comes back as an integer column.
    EXPECT_TRUE(r.isInteger(2));
    EXPECT_EQ(r.getRowUpper()[0], 10.0);
    EXPECT_EQ(r.getRowLower()[1], -1.0);
    EXPECT_EQ(r.getRowUpper()[1], 5.0);
    EXPECT_EQ(r.getRowLower()[2], 3.0);
    EXPECT_EQ(r.getRowUpper()[2], 3.0);
    const CoinPackedMatrix *a = r.getMatrixByRow();
    EXPECT_EQ(a->getNumElements(), 6);
    EXPECT_EQ(a->getCoefficient(0, 2), -1.0);
    EXPECT_EQ(a->getCoefficient(1, 1), 2.0);
  }
};

TEST_F(Files, MpsReadsBackAsTheSameModel) {
  add_quadratic_objective();
  std::string path = temp_path("model.mps");
  ASSERT_EQ(TVRwrite(model, path.c_str()), 0) << message();
  CoinMpsIO reader;
  reader.messageHandler()->setLogLevel(0);
  // The empty extension stops the reader from adding its own to a path that already ends in .mps.
  ASSERT_EQ(reader.readMps(path.c_str(), ""), 0) << read_text(path);
  int *start = nullptr, *column = nullptr;
  double *element = nullptr;
  ASSERT_EQ(reader.readQuadraticMps(nullptr, start, column, element, 2), 0);  // continues the same file
  // The file is needed until the quadratic part has been read. Removing it before the checks means
  // a failed one leaves nothing behind.
  std::remove(path.c_str());
  expect_same_linear_model(reader);
  // 3 x^2 + 4 x y = (1/2) [6 x^2 + 4 x y + 4 y x]
  EXPECT_EQ(start[1] - start[0], 2);
  EXPECT_EQ(column[0], 0);
  EXPECT_EQ(element[0], 6.0);
  EXPECT_EQ(column[1], 1);
  EXPECT_EQ(element[1], 4.0);
  // The reader allocated these arrays with new[] and leaves them to the caller.
  delete[] start;
  delete[] column;
  delete[] element;
}

// Integer columns keep an infinite upper bound and SOS sets keep their members and weights.
TEST_F(Files, MpsIntegerBoundsAndSetsReadBack) {
  // Some MPS readers give an integer column with no stated upper bound the upper bound 1, so the
  // infinite one has to survive the trip. The variable gets index 3.
  ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, 1.0, 2.0, TVR_INFINITY, 'I', "w"), 0);
  update();
  // beg marks where each set starts in ind and weight: the first set has variables 0 and 3 with
  // weights 1 and 2, the second has 0, 1 and 3 with weights 3, 4 and 5.
  int types[] = {TVR_SOS_TYPE1, TVR_SOS_TYPE2}, beg[] = {0, 2}, ind[] = {0, 3, 0, 1, 3};
  double weight[] = {1.0, 2.0, 3.0, 4.0, 5.0};
  ASSERT_EQ(TVRaddsos(model, 2, 5, types, beg, ind, weight), 0);
  update();
  std::string path = temp_path("sets.mps");
  ASSERT_EQ(TVRwrite(model, path.c_str()), 0) << message();
  CoinMpsIO reader;
  reader.messageHandler()->setLogLevel(0);
  int nsets = 0;
  CoinSet **sets = nullptr;
  ASSERT_EQ(reader.readMps(path.c_str(), "", nsets, sets), 0) << read_text(path);
  std::remove(path.c_str());
  ASSERT_EQ(std::string(reader.columnName(3)), "w");
  EXPECT_TRUE(reader.isInteger(3));
  EXPECT_EQ(reader.getColLower()[3], 2.0);
  EXPECT_GT(reader.getColUpper()[3], 1e30);
  ASSERT_EQ(nsets, 2);
  EXPECT_EQ(sets[0]->setType(), 1);
  EXPECT_EQ(sets[1]->setType(), 2);
  ASSERT_EQ(sets[1]->numberEntries(), 3);
  EXPECT_EQ(sets[1]->which()[2], 3);
  EXPECT_EQ(sets[1]->weights()[2], 5.0);
  // Both the sets and the array that holds them belong to the caller after readMps().
  for (int k = 0; k < nsets; ++k) delete sets[k];
  delete[] sets;
}

TEST_F(Files, LpReadsBackAsTheSameModel) {
  std::string path = temp_path("model.lp");
  // The quadratic objective is left out here because CoinLpIO reads linear models.
  ASSERT_EQ(TVRwrite(model, path.c_str()), 0) << message();
  CoinLpIO reader;
  reader.messageHandler()->setLogLevel(0);
  reader.readLp(path.c_str());
  std::remove(path.c_str());
  // this reader numbers columns as they first appear: the objective lists them all in order
  expect_constant_column(reader, 3);
  ASSERT_EQ(reader.getNumRows(), 4);  // the format's two-row form of the two-sided row
  EXPECT_EQ(std::string(reader.columnName(0)), "x");
  // The MPS file replaces this name by C2; the LP file keeps it, with the space coded as ~ and its
  // hexadecimal character code 20.
  EXPECT_EQ(std::string(reader.columnName(2)), "has~20space");
  EXPECT_EQ(reader.getColUpper()[0], 4.0);
  EXPECT_LT(reader.getColLower()[1], -1e30);
  EXPECT_TRUE(reader.isInteger(0));
  EXPECT_TRUE(reader.isInteger(2));
  EXPECT_EQ(reader.getObjCoefficients()[1], -2.0);
  // The rows come as c0, r1, r1_low, e2: r1 carries the upper side 5, r1_low the lower side -1,
  // and e2 moves from index 2 to 3.
  EXPECT_EQ(reader.getRowUpper()[0], 10.0);
  EXPECT_EQ(reader.getRowUpper()[1], 5.0);
  EXPECT_EQ(std::string(reader.rowName(2)), "r1_low");
  EXPECT_EQ(reader.getRowLower()[2], -1.0);
  EXPECT_EQ(reader.getRowLower()[3], 3.0);
  EXPECT_EQ(reader.getRowUpper()[3], 3.0);
  EXPECT_EQ(reader.getMatrixByRow()->getCoefficient(0, 2), -1.0);
}

// The library reads its own model files back as the same model: written again, the same text.
class ReadBack : public Files, public ::testing::WithParamInterface<const char *> {};

TEST_P(ReadBack, WrittenFileReadsBackAsTheSameModel) {
  add_quadratic_objective();
  // The SOS2 set, the semi-continuous variable and the maximization join the quadratic terms, so
  // that one trip covers them all in both formats.
  int types[] = {TVR_SOS_TYPE2}, beg[] = {0}, ind[] = {0, 1, 2};
  double weight[] = {1.0, 2.0, 3.0};
  ASSERT_EQ(TVRaddsos(model, 1, 3, types, beg, ind, weight), 0);
  ASSERT_EQ(TVRaddvar(model, 0, nullptr, nullptr, 0.5, 1.0, 6.0, 'S', "semi"), 0);
  ASSERT_EQ(TVRsetintattr(model, "ModelSense", -1), 0);
  update();
  std::string path = temp_path(std::string("read_back") + GetParam()),
              again = temp_path(std::string("again") + GetParam());
  ASSERT_EQ(TVRwrite(model, path.c_str()), 0) << message();
  TVRmodel *read = nullptr;
  // The error text is taken from env because a failed read leaves no model to ask.
  ASSERT_EQ(TVRreadmodel(env, path.c_str(), &read), 0) << TVRgeterrormsg(env);
  ASSERT_EQ(TVRwrite(read, again.c_str()), 0) << TVRgetmerrormsg(read);
  EXPECT_EQ(read_text(again), read_text(path));
  // Equal texts alone could hide a constant read as an ordinary variable, or a two-sided row read
  // as two, if the second write put out the same lines. The counts rule that out: x, y, "has
  // space" and semi, and the rows c0, r1 and e2.
  int nvars = 0, nconstrs = 0;
  ASSERT_EQ(TVRgetintattr(read, "NumVars", &nvars), 0);
  ASSERT_EQ(TVRgetintattr(read, "NumConstrs", &nconstrs), 0);
  EXPECT_EQ(nvars, 4);     // the objective constant's column is the constant again
  EXPECT_EQ(nconstrs, 3);  // one two-sided row
  TVRfreemodel(read);
  std::remove(path.c_str());
  std::remove(again.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadBack, ::testing::Values(".mps", ".lp"));

TEST_F(Files, ReadModelRefusals) {
  // Starting from a non-null pointer makes it visible that a failed call sets it to null. The
  // model itself is still freed by TearDown().
  TVRmodel *read = model;
  // The ending is refused as an argument, with a different status from the missing .mps file
  // below.
  EXPECT_EQ(TVRreadmodel(env, "model.txt", &read), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(TVRreadmodel(env, "/nonexistent/model.mps", &read), TVR_ERROR_FILE_READ);
  EXPECT_NE(std::string(TVRgeterrormsg(env)).find("no such file"), std::string::npos) << TVRgeterrormsg(env);
  EXPECT_EQ(TVRreadmodel(env, nullptr, &read), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRreadmodel(env, "model.lp", nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRreadmodel(nullptr, "model.lp", &read), TVR_ERROR_NULL_ARGUMENT);
}

TEST_F(Files, StartAndParameterFilesRoundTrip) {
  // Only variables 0 and 2 get a start value; y is left without one.
  int ind[] = {0, 2};
  double start[] = {3.0, 1.0};
  ASSERT_EQ(TVRsetdblattrlist(model, "Start", 2, ind, start), 0);
  ASSERT_EQ(TVRsetdblparam(TVRgetenv(model), "MIPGap", 0.05), 0);
  ASSERT_EQ(TVRsetstrparam(TVRgetenv(model), "LogFile", ""), 0);
  update();
  std::string mst = temp_path("start.mst"), prm = temp_path("settings.prm");
  ASSERT_EQ(TVRwrite(model, mst.c_str()), 0) << message();
  ASSERT_EQ(TVRwrite(model, prm.c_str()), 0) << message();
  // UpdateMode was set in Files::SetUp() and MIPGap above; no other parameter is listed.
  EXPECT_EQ(read_text(prm), "# Parameter settings\nUpdateMode 0\nMIPGap 0.05\n");

  TVRmodel *other = nullptr;
  ASSERT_EQ(TVRcopymodeltoenv(model, env, &other), 0);
  // The reset comes before the reads, so that the start found below is the one from the file.
  ASSERT_EQ(TVRreset(other, 1), 0);
  ASSERT_EQ(TVRread(other, mst.c_str()), 0) << TVRgetmerrormsg(other);
  ASSERT_EQ(TVRread(other, prm.c_str()), 0) << TVRgetmerrormsg(other);
  ASSERT_EQ(TVRupdatemodel(other), 0);
  double got[2], gap = 0;
  ASSERT_EQ(TVRgetdblattrlist(other, "Start", 2, ind, got), 0);
  EXPECT_EQ(got[0], 3.0);
  EXPECT_EQ(got[1], 1.0);
  ASSERT_EQ(TVRgetdblparam(TVRgetenv(other), "MIPGap", &gap), 0);
  EXPECT_EQ(gap, 0.05);
  TVRfreemodel(other);
  std::remove(mst.c_str());
  std::remove(prm.c_str());
}

TEST_F(Files, BadParameterFileChangesNothing) {
  std::string prm = temp_path("bad.prm");
  std::ofstream(prm) << "MIPGap 0.2\nOutputFlag 7\n";
  EXPECT_EQ(TVRread(model, prm.c_str()), TVR_ERROR_FILE_READ);
  EXPECT_NE(message().find("Line 2"), std::string::npos);
  double gap = 0;
  ASSERT_EQ(TVRgetdblparam(TVRgetenv(model), "MIPGap", &gap), 0);
  EXPECT_EQ(gap, 1e-4);
  std::remove(prm.c_str());
}

// One row of the table: write chooses between TVRwrite and TVRread, and status is the code the
// call must return.
struct FileCall {
  const char *name;
  bool write;
  int status;
};

class FileErrors : public Files, public ::testing::WithParamInterface<FileCall> {};

TEST_P(FileErrors, GiveStatusAndMessage) {
  const FileCall &c = GetParam();
  EXPECT_EQ(c.write ? TVRwrite(model, c.name) : TVRread(model, c.name), c.status) << c.name;
  EXPECT_NE(message(), "No error");
}

// model.lp is refused because TVRread does not take model files, which go through TVRreadmodel.
// solution.sol has a valid ending, but the fixture's model has not been solved.
INSTANTIATE_TEST_SUITE_P(Table, FileErrors,
                         ::testing::Values(FileCall{"/nonexistent/dir/m.lp", true, TVR_ERROR_FILE_WRITE},
                                           FileCall{"/nonexistent/start.mst", false, TVR_ERROR_FILE_READ},
                                           FileCall{"model.txt", true, TVR_ERROR_INVALID_ARGUMENT},
                                           FileCall{"model.lp", false, TVR_ERROR_INVALID_ARGUMENT},
                                           FileCall{"solution.sol", true, TVR_ERROR_DATA_NOT_AVAILABLE},
                                           FileCall{"/nonexistent/basis.bas", false, TVR_ERROR_FILE_READ}));

TEST(FileNames, KindsByEnding) {
  EXPECT_TRUE(TVRismodelfile("a.lp"));
  // Endings match in either case.
  EXPECT_TRUE(TVRismodelfile("a.MPS"));
  EXPECT_FALSE(TVRismodelfile("a.mst"));
  EXPECT_FALSE(TVRismodelfile(nullptr));
  EXPECT_TRUE(TVRisattrfile("a.mst"));
  EXPECT_TRUE(TVRisattrfile("a.sol"));
  EXPECT_FALSE(TVRisattrfile("a.prm"));
  // An ending with no name in front of it does not count as a file name.
  EXPECT_FALSE(TVRisattrfile(".mst"));
}

}  // namespace
