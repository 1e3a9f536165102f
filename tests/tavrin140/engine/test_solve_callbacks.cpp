// The solve callback: where codes, what the callback reads, failures and stops from inside.
#include <map>

#include "solve_fixture.hpp"

namespace {

// Carries both the orders for the record callback and what it observed. A test sets fail_at,
// exception or terminate before the solve and reads the rest afterwards. The object is passed as
// usrdata, so it must live as long as the callback may be called.
struct Seen {
  std::map<int, int> wheres;                   // where -> calls
  std::vector<std::vector<double>> solutions;  // MIPSOL_SOL
  std::vector<double> solution_objs;           // MIPSOL_OBJ
  double last_itercount = -1;
  std::string messages;
  int fail_at = -1;                 // where code at which the callback answers 7
  const char *exception = nullptr;  // named at every call when set
  bool terminate = false;
  void *stale = nullptr;
  int numvars = 0;
};

// Counts the call, reads the data that its where code offers, and then carries out the orders in
// Seen. Each failed read returns its own number from 95 to 99. Any nonzero return stops the solve
// and appears in its error message, so the number tells which read went wrong.
int record(void *model, void *cbdata, int where, void *usrdata) {
  auto &seen = *static_cast<Seen *>(usrdata);
  ++seen.wheres[where];
  // Kept beyond the call on purpose: later tests use the pointer to check that callback data is
  // refused once its callback has returned.
  seen.stale = cbdata;
  double runtime = -1;
  if (TVRcbget(cbdata, where, 1000, &runtime) != 0 || runtime < 0) return 99;
  if (where == 2 && TVRcbget(cbdata, where, 1200, &seen.last_itercount) != 0) return 98;
  if (where == 4) {
    // The solution is written straight into this buffer, one value per variable, so numvars must
    // be set before a MIP is solved. integer_program sets it to 2.
    std::vector<double> x(seen.numvars);
    double obj = 0;
    if (TVRcbget(cbdata, where, 1400, x.data()) != 0 || TVRcbget(cbdata, where, 1401, &obj) != 0) return 97;
    seen.solutions.push_back(x);
    seen.solution_objs.push_back(obj);
  }
  if (where == 6) {
    char *line = nullptr;
    if (TVRcbget(cbdata, where, 1600, &line) != 0) return 96;
    seen.messages += line;
  }
  if (seen.terminate) TVRterminate(static_cast<TVRmodel *>(model));
  // The exception is named before the return value is known. It becomes the solve's message only
  // if this same call then returns an error.
  if (seen.exception && TVRcbexception(cbdata, seen.exception) != 0) return 95;
  return where == seen.fail_at ? 7 : 0;
}

class Callbacks : public SolveTest {
 protected:
  Seen seen;
  // Bit w of the mask lets calls with where code w through: 1u << 6 selects the messages alone,
  // and the default selects every code.
  void watch(unsigned mask = 0xffffffffu) {
    ASSERT_EQ(TVRsetcallbackfuncadv(model, record, &seen, mask), 0) << message();
  }
  // max 5a + 4b  s.t.  6a + 4b <= 24,  a + 2b <= 6,  a, b integer: optimum (4, 0) = 20
  void integer_program() {
    var(5, 0, TVR_INFINITY, 'I');
    var(4, 0, TVR_INFINITY, 'I');
    constr({0, 1}, {6, 4}, '<', 24);
    constr({0, 1}, {1, 2}, '<', 6);
    maximize();
    update();
    seen.numvars = 2;
  }
  void linear_program() {
    var(2);
    var(3);
    constr({0, 1}, {1, 1}, '>', 4);
    constr({0, 1}, {1, 3}, '>', 6);
    update();
  }
};

TEST_F(Callbacks, SimplexIterationsAreReported) {
  linear_program();
  set_int_param("OutputFlag", 0);
  watch();
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_GE(seen.wheres[2], 1);
  EXPECT_GE(seen.last_itercount, 0.0);
  // Looked up with count, because the index operator would insert the missing key. A continuous
  // model must not produce calls for where 3, the MIP code.
  EXPECT_EQ(seen.wheres.count(3), 0u);
}

TEST_F(Callbacks, NewIncumbentsAreReportedWithTheirValues) {
  integer_program();
  set_int_param("OutputFlag", 0);
  watch();
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  ASSERT_FALSE(seen.solutions.empty());
  // The values are compared without a tolerance, so the callback has to deliver exact integers.
  EXPECT_EQ(seen.solutions.back(), (std::vector<double>{4, 0}));
  EXPECT_NEAR(seen.solution_objs.back(), 20.0, 1e-9);  // the model's own sense
  // The model is maximised, so each new incumbent must be strictly better, that is larger, than
  // the one before.
  for (size_t k = 1; k < seen.solution_objs.size(); ++k) EXPECT_GT(seen.solution_objs[k], seen.solution_objs[k - 1]);
}

TEST_F(Callbacks, MaskSelectsWhereCodesAndMessagesCarryTheLogLines) {
  integer_program();
  watch(1u << 6);
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  // With only bit 6 set, a single where code may have been recorded.
  EXPECT_EQ(seen.wheres.size(), 1u);
  EXPECT_NE(seen.messages.find("Cbc"), std::string::npos);
}

TEST_F(Callbacks, FailingCallbackStopsTheSolve) {
  integer_program();
  set_int_param("OutputFlag", 0);
  seen.fail_at = 4;
  watch();
  EXPECT_EQ(TVRoptimize(model), TVR_ERROR_CALLBACK);
  EXPECT_EQ(message(), "TVRoptimize: The callback returned error status 7");
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
  EXPECT_EQ(seen.solutions.size(), 1u);  // not called again after the failure
}

TEST_F(Callbacks, TheExceptionNamedByAFailingCallbackIsTheSolvesMessage) {
  integer_program();
  set_int_param("OutputFlag", 0);
  // The text is named at every call, but only the failing one, at where 4, may turn it into the
  // error message.
  seen.exception = "ValueError: bad value";
  seen.fail_at = 4;
  watch();
  EXPECT_EQ(TVRoptimize(model), TVR_ERROR_CALLBACK);
  EXPECT_EQ(message(), "TVRoptimize: The callback raised ValueError: bad value");
}

TEST_F(Callbacks, AnExceptionNamedWithoutAFailureIsForgotten) {
  integer_program();
  set_int_param("OutputFlag", 0);
  seen.exception = "ValueError: bad value";
  watch();
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  // The solve is over, so the kept pointer no longer belongs to a running callback.
  EXPECT_EQ(TVRcbexception(seen.stale, "late"), TVR_ERROR_INVALID_ARGUMENT);  // outside its callback
}

// The status starts at -1, which is not the expected error, so the test also fails if the callback
// is never reached.
struct Refusal {
  int status = -1;
  std::string message;
};

int ask_node_status_at_a_new_solution(void *model, void *cbdata, int where, void *usrdata) {
  if (where != 4) return 0;
  auto &refusal = *static_cast<Refusal *>(usrdata);
  int type = 0, array = 0;
  refusal.status = TVRgetcbwhatinfo(cbdata, 1500, &type, &array);
  // The text is copied inside the callback, before other calls on the model can replace it.
  // Returning 0 afterwards lets the solve finish normally despite the refused query.
  refusal.message = TVRgetmerrormsg(static_cast<TVRmodel *>(model));
  return 0;
}

TEST_F(Callbacks, WhatInfoNamesTheWhatCodesThatTheWhereOffers) {
  integer_program();
  set_int_param("OutputFlag", 0);
  Refusal refusal;
  ASSERT_EQ(TVRsetcallbackfuncadv(model, ask_node_status_at_a_new_solution, &refusal, 1u << 4), 0);
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(refusal.status, TVR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(refusal.message,
            "TVRgetcbwhatinfo: What code 1500 MIPNODE_STATUS is not offered at where 4 MIPSOL, "
            "which offers 1000 RUNTIME, 1400 MIPSOL_SOL, 1401 MIPSOL_OBJ, 1402 MIPSOL_OBJBST, 1403 "
            "MIPSOL_OBJBND, 1404 MIPSOL_NODCNT, 1405 MIPSOL_SOLCNT");
}

TEST_F(Callbacks, TerminateFromTheCallback) {
  integer_program();
  set_int_param("OutputFlag", 0);
  seen.terminate = true;
  watch(1u << 4);
  // A requested stop is no error: the call returns 0 and only the status tells of the
  // interruption, whereas a failing callback makes it return TVR_ERROR_CALLBACK.
  ASSERT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(int_attr("Status"), TVR_INTERRUPTED);
}

// Answers 0 only if the inner solve is refused with the expected code. Any other result returns 1,
// which makes the outer solve fail and so reaches the test.
int solve_other(void *, void *, int, void *usrdata) {
  auto *other = static_cast<TVRmodel *>(usrdata);
  return TVRoptimize(other) == TVR_ERROR_OPTIMIZATION_IN_PROGRESS ? 0 : 1;
}

TEST_F(Callbacks, NoSolveStartsInsideACallback) {
  linear_program();
  TVRmodel *other = nullptr;
  // The second model is a separate copy that is not being solved, which shows that the refusal
  // depends on the running callback and not on the model.
  ASSERT_EQ(TVRcopymodeltoenv(model, nullptr, &other), 0);
  ASSERT_EQ(TVRsetcallbackfuncadv(model, solve_other, other, 1u << 2), 0);
  EXPECT_EQ(TVRoptimize(model), 0) << message();
  EXPECT_EQ(std::string(TVRgetmerrormsg(other)), "TVRoptimize: A solve cannot start inside a solve callback");
  TVRfreemodel(other);
}

TEST_F(Callbacks, CallbackDataIsOnlyValidDuringItsCall) {
  linear_program();
  watch();
  ASSERT_EQ(TVRoptimize(model), 0);
  double v = 0;
  int type = 0;
  EXPECT_EQ(TVRcbget(seen.stale, 2, 1200, &v), TVR_ERROR_INVALID_ARGUMENT);
  // The message of the refused call is read with a null model, not through the fixture's model.
  EXPECT_STREQ(TVRgetmerrormsg(nullptr), "TVRcbget: Callback data is valid only during its own callback");
  EXPECT_EQ(TVRgetcbwhatinfo(seen.stale, 1400, &type, nullptr), TVR_ERROR_INVALID_ARGUMENT);
}

// Collects failures as text and always returns 0, so one wrong answer neither stops the solve nor
// hides the later ones.
int check_what_codes(void *, void *cbdata, int where, void *usrdata) {
  auto &errors = *static_cast<std::vector<std::string> *>(usrdata);
  int type = 0, array = -1;
  // described only at their own where
  int mipsol_sol = TVRgetcbwhatinfo(cbdata, 1400, &type, &array);
  // At where 4 code 1400 must be described as an array of doubles; at any other where the query
  // itself must be refused. The check on 1303 does the same for a single integer at where 3.
  if (where == 4 ? mipsol_sol != 0 || type != TVR_PARAM_DOUBLE || array != 1 : mipsol_sol != TVR_ERROR_INVALID_ARGUMENT)
    errors.push_back("whatinfo 1400");
  int mip_solcnt = TVRgetcbwhatinfo(cbdata, 1303, &type, &array);
  if (where == 3 ? mip_solcnt != 0 || type != TVR_PARAM_INT || array != 0 : mip_solcnt != TVR_ERROR_INVALID_ARGUMENT)
    errors.push_back("whatinfo 1303");
  if (TVRgetcbwhatinfo(cbdata, 1000, &type, &array) != 0 || type != TVR_PARAM_DOUBLE) errors.push_back("runtime");
  if (TVRgetcbwhatinfo(cbdata, 4242, &type, &array) != TVR_ERROR_INVALID_ARGUMENT) errors.push_back("unknown what");
  double v = 0;
  if (where == 3 && TVRcbget(cbdata, where, 1400, &v) != TVR_ERROR_INVALID_ARGUMENT) errors.push_back("MIPSOL at MIP");
  // Claiming where 4 while the callback runs at where 3 must fail as well, so the argument cannot
  // be used to reach data of another where.
  if (where == 3 && TVRcbget(cbdata, 4, 1400, &v) != TVR_ERROR_INVALID_ARGUMENT) errors.push_back("wrong where");
  return 0;
}

TEST_F(Callbacks, WhatCodesBelongToTheirWhere) {
  integer_program();
  set_int_param("OutputFlag", 0);
  std::vector<std::string> errors;
  ASSERT_EQ(TVRsetcallbackfunc(model, check_what_codes, &errors), 0);
  ASSERT_EQ(TVRoptimize(model), 0);
  EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(Callbacks, RemovedCallbackIsNotCalledAndCopiesHaveNone) {
  linear_program();
  watch();
  TVRmodel *copy = nullptr;
  // The copy is taken while the callback is still set, so its solve would fill seen if callbacks
  // were copied along.
  ASSERT_EQ(TVRcopymodeltoenv(model, nullptr, &copy), 0);
  ASSERT_EQ(TVRoptimize(copy), 0);
  TVRfreemodel(copy);
  ASSERT_EQ(TVRsetcallbackfunc(model, nullptr, nullptr), 0);
  ASSERT_EQ(TVRoptimize(model), 0);
  // One check covers both solves, the copy's and the one after the removal.
  EXPECT_TRUE(seen.wheres.empty());
}

}  // namespace
