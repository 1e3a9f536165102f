// The race of searches: who ends it, who runs at all, and what a failing search leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/cbc/race.hpp"

namespace {

using std::chrono::milliseconds;
using tvr::first_to_finish;

// Runs until the race is over (or for a minute, a hang the test then shows).
void until_over(const std::atomic<bool> &over) {
  for (int i = 0; i < 60000 && !over; ++i) std::this_thread::sleep_for(milliseconds(1));
}

TEST(Race, TheFirstToSettleEndsItAndTheOthersStop) {
  std::atomic<int> started{0}, stopped{0};
  tvr::RaceOutcome outcome = first_to_finish(4, milliseconds(0), [&](int v, const std::atomic<bool> &over) {
    ++started;
    if (v == 2) {
      while (started < 4) std::this_thread::yield();  // the others would never start once it is over
      return true;
    }
    until_over(over);
    ++stopped;
    return true;
  });
  EXPECT_EQ(outcome.first, 2);
  EXPECT_EQ(outcome.ran, 4);
  EXPECT_EQ(stopped, 3);
}

TEST(Race, OneThatLeavesWaitsForTheOthers) {
  tvr::RaceOutcome outcome = first_to_finish(3, milliseconds(0), [&](int v, const std::atomic<bool> &over) {
    if (v == 1) return false;  // leaves at once
    if (v == 0) {
      std::this_thread::sleep_for(milliseconds(50));
      return true;
    }
    until_over(over);
    return true;
  });
  EXPECT_EQ(outcome.first, 0);
}

TEST(Race, OnceAllHaveLeftTheFirstToLeaveEndsIt) {
  std::atomic<int> calls{0};
  std::atomic<bool> two_left{false};
  tvr::RaceOutcome outcome = first_to_finish(3, milliseconds(0), [&](int v, const std::atomic<bool> &) {
    ++calls;
    if (v == 2) {
      two_left = true;
      return false;
    }
    while (!two_left) std::this_thread::yield();
    return false;
  });
  EXPECT_EQ(outcome.first, 2);
  EXPECT_EQ(calls, 3);
}

TEST(Race, ASearchDoneWithinTheHeadStartRunsAlone) {
  std::atomic<int> calls{0};
  tvr::RaceOutcome outcome = first_to_finish(4, milliseconds(10000), [&](int, const std::atomic<bool> &) {
    ++calls;
    return true;
  });
  EXPECT_EQ(outcome.first, 0);
  EXPECT_EQ(outcome.ran, 1);
  EXPECT_EQ(calls, 1);
}

TEST(Race, TheFailureOfTheSearchThatEndedItIsRethrown) {
  auto race = [](int failing) {
    return first_to_finish(3, milliseconds(0), [failing](int v, const std::atomic<bool> &over) {
      if (v == failing) throw std::runtime_error("no memory");
      until_over(over);
      return true;
    });
  };
  EXPECT_THROW(race(0), std::runtime_error);
  EXPECT_THROW(race(2), std::runtime_error);
}

TEST(Race, ALoserThatFailsLeavesTheWinnersOutcome) {
  tvr::RaceOutcome outcome = first_to_finish(2, milliseconds(0), [](int v, const std::atomic<bool> &over) {
    if (v == 0) return true;
    until_over(over);
    throw std::runtime_error("stopped badly");
  });
  EXPECT_EQ(outcome.first, 0);
}

}  // namespace
