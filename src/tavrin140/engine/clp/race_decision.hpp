// When the caller of a concurrent LP (concurrent.cpp) takes an answer, and whose.
#pragma once

namespace tvr {

enum class RaceDecision { kUndecided, kWinner, kDual };

// claimed: whether a method has proven an outcome first, and claimed_finished whether its thread has
// ended (it may still write its log); all_ended: whether every method started has ended;
// dual_settles: whether the dual has ended on a stop or a limit that settles the race. A method that
// proves an outcome stops the others: the dual's stop that follows is no answer of its own (taken
// while the winner's thread was still ending, it made a solved LP read as interrupted).
constexpr RaceDecision race_decision(bool claimed, bool claimed_finished, bool all_ended, bool dual_settles) {
  if (claimed) return claimed_finished ? RaceDecision::kWinner : RaceDecision::kUndecided;
  return all_ended || dual_settles ? RaceDecision::kDual : RaceDecision::kUndecided;
}

}  // namespace tvr
