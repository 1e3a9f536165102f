// Parameters and the term clean functions.
#include "model_fixture.hpp"

namespace {

// Fixture for reading and setting parameters through two environments: env, which the model was
// created from, and the model's own copy. A value set in one must not show in the other, so each
// test picks the environment deliberately.
class Params : public ModelTest {
 protected:
  TVRenv *own() { return TVRgetenv(model); }
};

TEST_F(Params, TypesAndCaseInsensitiveNames) {
  EXPECT_EQ(TVRgetparamtype(env, "updatemode"), TVR_PARAM_INT);
  EXPECT_EQ(TVRgetparamtype(env, "MIPGAP"), TVR_PARAM_DOUBLE);
  EXPECT_EQ(TVRgetparamtype(env, "logfile"), TVR_PARAM_STRING);
  EXPECT_EQ(TVRgetparamtype(env, "nope"), TVR_PARAM_UNKNOWN);
  // A null environment gives the unknown type, because the return value is a type and not an error
  // code.
  EXPECT_EQ(TVRgetparamtype(nullptr, "MIPGap"), TVR_PARAM_UNKNOWN);
  int value = 0, min = 0, max = 0, def = 0;
  ASSERT_EQ(TVRgetintparaminfo(env, "UpdateMode", &value, &min, &max, &def), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(def, 1);
  EXPECT_EQ(max, 1);
  int n = TVRgetnumparams(env);
  ASSERT_GT(n, 5);
  const char *name = nullptr;
  // A name found by position can be passed back to the lookups by name.
  ASSERT_EQ(TVRgetparamname(env, 0, &name), 0);
  EXPECT_EQ(TVRgetparamtype(env, name), TVR_PARAM_INT);
}

TEST_F(Params, RangeAndTypeChecks) {
  EXPECT_EQ(TVRsetintparam(own(), "OutputFlag", 2), TVR_ERROR_VALUE_OUT_OF_RANGE);
  EXPECT_NE(std::string(TVRgeterrormsg(own())).find("OutputFlag"), std::string::npos);
  EXPECT_EQ(TVRsetdblparam(own(), "MIPGap", -1.0), TVR_ERROR_VALUE_OUT_OF_RANGE);
  // A fraction for an integer parameter counts as a bad value, while text for a numeric one, on
  // the next line, counts as a bad argument.
  EXPECT_EQ(TVRsetdblparam(own(), "UpdateMode", 0.5), TVR_ERROR_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(TVRsetstrparam(own(), "MIPGap", "x"), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TVRsetintparam(own(), "Bogus", 1), TVR_ERROR_UNKNOWN_PARAMETER);
  int i = 0;
  // Types are looser for writing than for reading: an int may be set on a double parameter, as
  // below, but not read from one.
  EXPECT_EQ(TVRgetintparam(own(), "MIPGap", &i), TVR_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(TVRsetintparam(own(), "timelimit", 5), 0);  // an int for a double parameter
  double d = 0;
  ASSERT_EQ(TVRgetdblparam(own(), "TimeLimit", &d), 0);
  EXPECT_EQ(d, 5.0);
  ASSERT_EQ(TVRgetdblparam(env, "TimeLimit", &d), 0);
  EXPECT_EQ(d, TVR_INFINITY);  // the model's environment is a copy
  ASSERT_EQ(TVRresetparams(own()), 0);
  ASSERT_EQ(TVRgetdblparam(own(), "TimeLimit", &d), 0);
  EXPECT_EQ(d, TVR_INFINITY);
}

TEST_F(Params, NewModelsCopyTheCreatingEnvironment) {
  // Set before the model is created, since the copy is taken at that moment.
  ASSERT_EQ(TVRsetintparam(env, "UpdateMode", 0), 0);
  TVRmodel *second = nullptr;
  ASSERT_EQ(TVRnewmodel(env, &second, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  int mode = -1;
  ASSERT_EQ(TVRgetintparam(TVRgetenv(second), "updatemode", &mode), 0);
  EXPECT_EQ(mode, 0);
  // The fixture does not know this model, so the test frees it.
  TVRfreemodel(second);
}

TEST_F(Params, OutputFlagSilencesTheLog) {
  std::vector<std::string> lines;
  // Captures nothing, so that it converts to a plain function pointer; the vector arrives through
  // usrdata instead.
  auto capture = [](char *msg, void *usrdata) {
    static_cast<std::vector<std::string> *>(usrdata)->emplace_back(msg);
    return 0;
  };
  ASSERT_EQ(TVRsetlogcallbackfunc(model, capture, &lines), 0);
  ASSERT_EQ(TVRsetintparam(own(), "OutputFlag", 0), 0);
  ASSERT_EQ(TVRmsg(own(), "hidden\n"), 0);
  // Turning output back on does not replay the hidden message.
  ASSERT_EQ(TVRsetintparam(own(), "OutputFlag", 1), 0);
  ASSERT_EQ(TVRmsg(own(), "shown\n"), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"shown\n"});
}

// Input terms and the terms expected after cleaning.
struct CleanCase {
  std::vector<int> ind;
  std::vector<double> val;
  std::vector<int> want_ind;
  std::vector<double> want_val;
};

class Clean2 : public ::testing::TestWithParam<CleanCase> {};

TEST_P(Clean2, GivesTheNormalFormTheAddersStore) {
  // A copy, because the clean function rewrites the arrays in place.
  CleanCase c = GetParam();
  int len = static_cast<int>(c.ind.size());
  ASSERT_EQ(TVRclean2(&len, c.ind.data(), c.val.data()), 0);
  // len comes back as the number of terms kept; what lies beyond it is not part of the result.
  c.ind.resize(len);
  c.val.resize(len);
  EXPECT_EQ(c.ind, c.want_ind);
  EXPECT_EQ(c.val, c.want_val);
}

// In order: no terms; sorting by index; merging, where index 1 gets 1 + 2 = 3; and dropping zeros,
// where 1 and -1 cancel and the explicit 0 goes too, leaving nothing.
INSTANTIATE_TEST_SUITE_P(Table, Clean2,
                         ::testing::Values(CleanCase{{}, {}, {}, {}}, CleanCase{{2, 0}, {1, 2}, {0, 2}, {2, 1}},
                                           CleanCase{{1, 1, 0}, {1, 2, 5}, {0, 1}, {5, 3}},
                                           CleanCase{{1, 0, 1}, {1, 0, -1}, {}, {}}));

TEST(Clean, TriplesAndNaN) {
  // The entries at (1, 0) merge to 1 + 3 = 4 and sort after (0, 2), so 4 ends up at position 1.
  int len = 3, row[] = {1, 0, 1}, col[] = {0, 2, 0};
  double val[] = {1, 2, 3};
  ASSERT_EQ(TVRclean3(&len, row, col, val), 0);
  ASSERT_EQ(len, 2);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(val[1], 4.0);
  int n = 2, ind[] = {1, 0};
  double nan_val[] = {1, std::nan("")};
  // The NaN sits in the second term, yet the first is not moved either: the check comes before any
  // change.
  EXPECT_EQ(TVRclean2checknan(&n, ind, nan_val), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ind[0], 1);  // untouched
  EXPECT_EQ(TVRclean3checknan(&n, ind, ind, nan_val), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TVRclean2(nullptr, ind, nan_val), TVR_ERROR_NULL_ARGUMENT);
  double ok[] = {1, 1};
  EXPECT_EQ(TVRclean2checknan(&n, ind, ok), 0);
}

}  // namespace
