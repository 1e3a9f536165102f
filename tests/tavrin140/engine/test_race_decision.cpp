// When the caller of a concurrent LP takes an answer: a method that proved its outcome stops the
// others, and the dual's stop that follows is no answer.
#include <gtest/gtest.h>

#include "engine/clp/race_decision.hpp"

namespace {

using tvr::RaceDecision;

struct Case {
  const char *what;
  bool claimed, claimed_finished, all_ended, dual_settles;
  RaceDecision decision;
};

TEST(RaceDecision, AProvenOutcomeStandsOverTheStopItCaused) {
  const Case cases[] = {
      {"the dual stopped by the winner, whose thread is ending", true, false, false, true, RaceDecision::kUndecided},
      {"the winner ended", true, true, false, true, RaceDecision::kWinner},
      {"every method ended, one proven", true, true, true, true, RaceDecision::kWinner},
      {"the dual stopped by the caller or its time limit", false, false, false, true, RaceDecision::kDual},
      {"every method ended without a proof", false, false, true, false, RaceDecision::kDual},
      {"still at work", false, false, false, false, RaceDecision::kUndecided},
  };
  for (const Case &c : cases)
    EXPECT_EQ(tvr::race_decision(c.claimed, c.claimed_finished, c.all_ended, c.dual_settles), c.decision) << c.what;
}

}  // namespace
