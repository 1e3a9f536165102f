// Environments, models, messages and handle safety.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tavrin140.h"

namespace {

// Drives the lifecycle of environments and models directly, without the shared model fixture, so
// each test creates and frees its own handles. An environment has to be started before it can
// create models, and a model owns a separate environment plus any concurrent and multiobjective
// ones made for it. Freed or null handles must give a status and a text. The last tests cover
// batch lookup, log callbacks, and the hooks that inject faults and record calls.
TEST(Environment, LoadStartsAndFrees) {
  TVRenv *env = nullptr;
  ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
  ASSERT_NE(env, nullptr);
  EXPECT_STREQ(TVRgeterrormsg(env), "No error");
  TVRfreeenv(env);
  EXPECT_NE(TVRgeterrormsg(env), nullptr);  // freed handle: still some text
}

TEST(Environment, UnwritableLogFileFailsWithAMessageOnTheEnvironment) {
  TVRenv *env = nullptr;
  EXPECT_EQ(TVRloadenv(&env, "/nonexistent/dir/log.txt"), TVR_ERROR_FILE_WRITE);
  // The load failed but still hands back an environment, since that is where the message is kept.
  // The caller must free it even after a failure.
  ASSERT_NE(env, nullptr);
  EXPECT_NE(std::string(TVRgeterrormsg(env)).find("log file"), std::string::npos);
  TVRmodel *model = nullptr;
  EXPECT_EQ(TVRnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            TVR_ERROR_INVALID_ARGUMENT);  // not started
  TVRfreeenv(env);
}

TEST(Environment, EmptyEnvNeedsStartBeforeModels) {
  TVRenv *env = nullptr;
  ASSERT_EQ(TVRemptyenv(&env), 0);
  TVRmodel *model = nullptr;
  EXPECT_EQ(TVRnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(model, nullptr);
  EXPECT_NE(std::string(TVRgeterrormsg(env)).find("not started"), std::string::npos);
  // The same environment that was refused above works once started; the earlier failure does no
  // lasting harm.
  ASSERT_EQ(TVRstartenv(env), 0);
  ASSERT_EQ(TVRnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  TVRfreemodel(model);
  TVRfreeenv(env);
}

TEST(Environment, ModelHasItsOwnEnvironment) {
  TVRenv *env = nullptr;
  ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
  TVRmodel *model = nullptr;
  ASSERT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  TVRenv *own = TVRgetenv(model);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, env);
  TVRfreeenv(own);  // belongs to the model: ignored
  EXPECT_EQ(TVRgetenv(model), own);
  EXPECT_EQ(TVRfreemodel(model), 0);
  // After the model is freed its old handle is recognized as stale, and asking for its environment
  // gives null.
  EXPECT_EQ(TVRgetenv(model), nullptr);
  TVRfreeenv(env);
}

TEST(Environment, ConcurrentAndMultiobjectiveEnvironmentsBelongToTheModel) {
  TVRenv *env = nullptr;
  ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
  TVRmodel *model = nullptr;
  ASSERT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Set before the concurrent environment is created, because the new one takes its settings from
  // the model's environment; the 7.0 is read back from it below.
  ASSERT_EQ(TVRsetdblparam(TVRgetenv(model), "TimeLimit", 7.0), 0);
  TVRenv *first = TVRgetconcurrentenv(model, 1);
  ASSERT_NE(first, nullptr);
  // The first request for an index creates the environment and later ones return the same handle.
  // Index 1 can be requested without index 0.
  EXPECT_EQ(TVRgetconcurrentenv(model, 1), first);
  EXPECT_NE(TVRgetmultiobjenv(model, 1), first);
  EXPECT_EQ(TVRgetconcurrentenv(model, -1), nullptr);
  EXPECT_EQ(TVRgetconcurrentenv(nullptr, 0), nullptr);
  double limit = 0;
  ASSERT_EQ(TVRgetdblparam(first, "TimeLimit", &limit), 0);
  EXPECT_EQ(limit, 7.0);
  TVRfreeenv(first);  // the model's: ignored
  EXPECT_EQ(TVRgetdblparam(first, "TimeLimit", &limit), 0);
  EXPECT_EQ(TVRdiscardconcurrentenvs(model), 0);
  // Discarding ends the handle's life, so a parameter read that worked a moment ago now gets the
  // status for a null argument.
  EXPECT_EQ(TVRgetdblparam(first, "TimeLimit", &limit), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(TVRdiscardmultiobjenvs(model), 0);
  TVRfreemodel(model);
  TVRfreeenv(env);
}

TEST(NullSafety, NullAndStaleHandlesGiveStatusAndText) {
  EXPECT_EQ(TVRgetenv(nullptr), nullptr);
  EXPECT_NE(TVRgetmerrormsg(nullptr), nullptr);
  EXPECT_NE(TVRgeterrormsg(nullptr), nullptr);
  EXPECT_EQ(TVRfreemodel(nullptr), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_NE(std::string(TVRgetmerrormsg(nullptr)).find("NULL model"), std::string::npos);
  EXPECT_NE(TVRmsg(nullptr, "x\n"), 0);
  EXPECT_EQ(TVRgetbatchenv(nullptr), nullptr);
  EXPECT_NE(TVRfreebatch(nullptr), 0);

  TVRenv *env = nullptr;
  ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
  TVRmodel *model = nullptr;
  ASSERT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(TVRfreemodel(model), 0);
  // Freeing twice returns the same status as a null model. Only the message, checked next, tells a
  // freed handle from a null one.
  EXPECT_EQ(TVRfreemodel(model), TVR_ERROR_NULL_ARGUMENT);
  EXPECT_NE(std::string(TVRgetmerrormsg(model)).find("freed model"), std::string::npos);
  TVRfreeenv(env);
}

TEST(Batch, UnknownIdsAreNotAvailable) {
  TVRenv *env = nullptr;
  ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
  // A writable array is needed, because mkdtemp replaces the X characters in place with the name
  // it created.
  char dir[] = "/tmp/tavrin140-jobs-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The new directory is empty, so no request with the id below can exist in it.
  ASSERT_EQ(TVRsetstrparam(env, "BatchDir", dir), 0);
  // A non-null starting value, so that the null check after the failed lookup proves the output
  // was reset.
  TVRbatch *batch = reinterpret_cast<TVRbatch *>(&env);
  EXPECT_EQ(TVRgetbatch(env, "0123456789abcdef0123456789abcdef", &batch), TVR_ERROR_DATA_NOT_AVAILABLE);
  EXPECT_EQ(batch, nullptr);
  EXPECT_NE(std::string(TVRgeterrormsg(env)).find("No batch request"), std::string::npos);
  TVRfreeenv(env);
  std::filesystem::remove_all(dir);
}

struct LogCapture {
  std::vector<std::string> lines;
  // Static, so that it fits a plain C callback; the capturing object arrives through usrdata. The
  // text is copied into a string and does not depend on msg staying valid.
  static int receive(char *msg, void *usrdata) {
    static_cast<LogCapture *>(usrdata)->lines.emplace_back(msg);
    return 0;
  }
};

TEST(Log, MessagesReachTheModelsCallbackVerbatim) {
  TVRenv *env = nullptr;
  ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
  TVRmodel *model = nullptr;
  ASSERT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The model keeps a pointer to this local object, so it has to outlive the model, which is freed
  // before the test ends.
  LogCapture log;
  ASSERT_EQ(TVRsetlogcallbackfunc(model, &LogCapture::receive, &log), 0);
  // The percent signs must arrive unchanged, which fails if the text is ever used as a format
  // string.
  EXPECT_EQ(TVRmsg(TVRgetenv(model), "100% %s\n"), 0);
  EXPECT_EQ(log.lines, std::vector<std::string>{"100% %s\n"});
  TVRfreemodel(model);
  TVRfreeenv(env);
}

TEST(Faults, NthCallFailsWithGivenStatusAndMessage) {
  TVRenv *env = nullptr;
  ASSERT_EQ(TVRloadenv(&env, nullptr), 0);
  TVRmodel *model = nullptr;
  // Counts calls by function name: the first call passes, the second returns 10009. The byte \xff
  // is not valid UTF-8 and must still come through unaltered in the message.
  ASSERT_EQ(TVRtestinjectfault("TVRnewmodel", 2, 10009, "injected \xff"), 0);
  ASSERT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  TVRfreemodel(model);
  EXPECT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 10009);
  EXPECT_STREQ(TVRgeterrormsg(env), "injected \xff");
  ASSERT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);  // fired once

  TVRtestrecordcalls(1);
  TVRgetenv(model);
  TVRfreemodel(model);
  TVRtestrecordcalls(0);
  // Only the two calls made while recording was on are listed, in call order; the switch itself
  // does not appear.
  EXPECT_STREQ(TVRtestcalljournal(), "TVRgetenv\nTVRfreemodel\n");

  ASSERT_EQ(TVRtestinjectfault("TVRfreemodel", 1, 1, "x"), 0);
  // The fault was set for the very next TVRfreemodel, so the successful free below shows that it
  // was cleared.
  TVRtestclearfaults();
  ASSERT_EQ(TVRnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(TVRfreemodel(model), 0);
  TVRfreeenv(env);
}

}  // namespace
