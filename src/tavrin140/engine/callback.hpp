// Solve callbacks: the engines report where they are; the callback reads values with TVRcbget
// through the cbdata it was given, valid only during that call.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "store/model.hpp"

namespace tvr {

// where codes
enum Where {
  kPolling = 0,
  kSimplex = 2,
  kMip = 3,
  kMipSol = 4,
  kMipNode = 5,
  kMessage = 6,
  kBarrier = 7,
  kMultiObj = 8,
  kIIS = 9
};

// what codes the engines answer (the table of every code is in api/callback_api.cpp)
enum What {
  kSpxItrCnt = 1200,
  kSpxObjVal = 1201,
  kMipObjBst = 1300,  // then MIP_OBJBND, MIP_NODCNT, MIP_SOLCNT
  kMipSolSol = 1400,
  kMipSolObj = 1401,
  kMipSolObjBst = 1402,  // then MIPSOL_OBJBND, MIPSOL_NODCNT
  kMipSolSolCnt = 1405,
  kMipNodeStatus = 1500,
  kMipNodeRel = 1501,
  kMipNodeObjBst = 1502,  // then MIPNODE_OBJBND, MIPNODE_NODCNT, MIPNODE_SOLCNT
  kMsgString = 1600,
  kBarrierItrCnt = 1700,
  kMultiObjObjCnt = 1800,
  kMultiObjSolCnt = 1801,
  kMultiObjSol = 1802,
};

// Answers one what code into out (type and size from the what table); false for a code the
// engine cannot answer here.
using Answer = std::function<bool(int what, void *out)>;
// Takes a solution proposed by the callback (one value per variable, TVR_UNDEFINED for a free
// one) and answers the objective of the incumbent it gave, in the model's sense, or TVR_INFINITY.
using Submit = std::function<double(const double *solution)>;
// A row from the callback, sum val[k] * x[ind[k]] sense rhs over the model's variables (checked).
struct CallbackRow {
  std::vector<int> ind;
  std::vector<double> val;
  char sense;  // '<', '>' or '='
  double rhs;
};
// Takes a cut (lazy false) or a lazy constraint; throws Failure for one the engine cannot take here.
using AddRow = std::function<void(CallbackRow &&row, bool lazy)>;
// Changes a parameter (id, checked value) for the rest of the running solve; false for one the
// running engine cannot change.
using ChangeParam = std::function<bool(int param, double value)>;
// Stops one step (level) of a multi-objective solve; throws Failure for one it cannot stop.
using StopStep = std::function<void(int step)>;

struct CallbackContext {
  int where;
  TVRmodel *model;
  std::chrono::steady_clock::time_point start;
  const Answer *answer;
  const Submit *submit;             // null where the engine takes no solutions
  const AddRow *add_row;            // null where it takes no cuts or lazy constraints
  const ChangeParam *change_param;  // null where the engine changes none
  const StopStep *stop_step;        // null outside a multi-objective solve
  std::string *exception;           // what TVRcbexception names
};

// The context of the callback running on this thread; null outside one.
const CallbackContext *running_callback();

class CallbackChannel {
 public:
  CallbackChannel() = default;
  CallbackChannel(const SolveCallback &cb, TVRmodel *model) : cb_(cb), model_(model) {}
  bool wants(int where) const { return cb_.func && (cb_.wheremask >> where & 1u); }
  bool active() const { return cb_.func != nullptr; }
  // Calls the callback and answers its status; the first non-zero one is kept.
  int report(int where, const Answer &answer, const Submit *submit = nullptr, const AddRow *add_row = nullptr);
  int failure() const { return failure_; }
  // The solve's message for a failed callback: the exception it named, else its status.
  std::string failure_message() const;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ChangeParam change_param;  // set by an engine while it can change parameters
  StopStep stop_step;        // set while a multi-objective solve runs

 private:
  SolveCallback cb_;
  TVRmodel *model_ = nullptr;
  int failure_ = 0;
  std::string exception_;
};

}  // namespace tvr
