// Solve callbacks: the engines report where they are; the callback reads values with TVRcbget
// through the cbdata it was given, valid only during that call.
#pragma once
#include <chrono>
#include <functional>

#include "model.hpp"

namespace tvr {

// where codes
enum Where { kPolling = 0, kSimplex = 2, kMip = 3, kMipSol = 4, kMessage = 6 };

// Answers one what code into out (type and size from the what table); false for a code the
// engine cannot answer here.
using Answer = std::function<bool(int what, void *out)>;

struct CallbackContext {
  int where;
  TVRmodel *model;
  std::chrono::steady_clock::time_point start;
  const Answer *answer;
};

class CallbackChannel {
 public:
  CallbackChannel() = default;
  CallbackChannel(const SolveCallback &cb, TVRmodel *model) : cb_(cb), model_(model) {}
  bool wants(int where) const { return cb_.func && (cb_.wheremask >> where & 1u); }
  // Calls the callback and answers its status; the first non-zero one is kept.
  int report(int where, const Answer &answer);
  int failure() const { return failure_; }
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

 private:
  SolveCallback cb_;
  TVRmodel *model_ = nullptr;
  int failure_ = 0;
};

}  // namespace tvr
