// The parameter table as the library reads it: its own parameters by enumerator, so a misspelt
// name does not compile, and users' names by id, where an id outside the table is an error.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/failure.hpp"
#include "store/params.hpp"
#include "tavrin140.h"

namespace {

using tvr::Param;

template <class P>
concept NamesTimeLimit = requires {
  P::TimeLimit;
};
template <class P>
concept NamesMisspeltTimeLimit = requires {
  P::TimeLimt;
};
static_assert(NamesTimeLimit<Param> && !NamesMisspeltTimeLimit<Param>, "an unknown parameter name does not compile");

// A value set through the user's name is the one the enumerator reads.
struct Case {
  const char *name;
  Param param;
  double value;
};

class ByName : public testing::TestWithParam<Case> {};

TEST_P(ByName, ReadsWhatTheUsersNameSet) {
  const Case &c = GetParam();
  tvr::ParamValues values;
  int id = tvr::find_param(c.name);
  ASSERT_GE(id, 0);
  values.set_double(id, c.value);
  EXPECT_EQ(values.get_double(c.param), c.value);
  EXPECT_EQ(tvr::param_def(c.param).name, tvr::param_def(id).name);
}

INSTANTIATE_TEST_SUITE_P(Table, ByName,
                         testing::Values(Case{"updatemode", Param::UpdateMode, 0}, Case{"MIPGap", Param::MIPGap, 0.5},
                                         Case{"threads", Param::Threads, 3},
                                         Case{"FuncPieceError", Param::FuncPieceError, 0.25}));

TEST(ByName, TextReadsWhatTheUsersNameSet) {
  tvr::ParamValues values;
  values.set_text(tvr::find_param("batchserver"), "host:6379");
  EXPECT_EQ(values.get_text(Param::BatchServer), "host:6379");
}

// Every read and write by id refuses one outside the table, as an unknown name is refused.
TEST(ById, OutsideTheTableIsAnUnknownParameter) {
  tvr::ParamValues values;
  const std::function<void(int)> uses[] = {
      [&](int id) { values.number(id); },           [&](int id) { values.text(id); },
      [&](int id) { values.set_int(id, 0); },       [&](int id) { values.set_double(id, 0); },
      [&](int id) { values.set_text(id, "text"); }, [](int id) { tvr::param_def(id); },
  };
  EXPECT_EQ(tvr::find_param("TimeLimt"), -1);
  for (int id : {tvr::find_param("TimeLimt"), tvr::param_count(), -1000}) {
    for (const auto &use : uses) {
      try {
        use(id);
        ADD_FAILURE() << "id " << id << " was taken";
      } catch (const tvr::Failure &f) {
        EXPECT_EQ(f.status, TVR_ERROR_UNKNOWN_PARAMETER);
        EXPECT_EQ(std::string(f.what()), "Unknown parameter id " + std::to_string(id));
      }
    }
  }
}

}  // namespace
