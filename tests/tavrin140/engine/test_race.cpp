// The race of searches: who ends it, who runs at all, and what a failing search leaves.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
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
  // The first leaves within the head start, before the others are made: the first to leave whatever
  // the load (one that left as another spun on its flag could be counted after that other).
  std::atomic<int> calls{0};
  tvr::RaceOutcome outcome = first_to_finish(3, milliseconds(200), [&](int, const std::atomic<bool> &) {
    ++calls;
    return false;
  });
  EXPECT_EQ(outcome.first, 0);
  EXPECT_EQ(outcome.ran, 3);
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

// The threads of this process.
long threads_now() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return std::distance(begin(tasks), end(tasks));
}

TEST(Race, ASearchDoneWithinTheHeadStartMakesNoThread) {
  auto alone = [](int, const std::atomic<bool> &) { return true; };
  first_to_finish(4, milliseconds(10000), alone);  // what the process keeps for races is made once
  long before = threads_now(), during = 0;
  first_to_finish(4, milliseconds(10000), [&](int, const std::atomic<bool> &) {
    during = threads_now();
    return true;
  });
  EXPECT_EQ(during, before);
  EXPECT_EQ(threads_now(), before);
}

TEST(Race, OneThatLeavesWithinTheHeadStartLeavesItToTheOthers) {
  std::atomic<int> calls{0};
  tvr::RaceOutcome outcome = first_to_finish(3, milliseconds(20), [&](int v, const std::atomic<bool> &) {
    ++calls;
    return v != 0;
  });
  EXPECT_NE(outcome.first, 0);
  EXPECT_GE(outcome.ran, 2);
  EXPECT_EQ(calls, outcome.ran);
}

TEST(Race, AChildOfForkRacesAsItsParent) {
  first_to_finish(2, milliseconds(0), [](int, const std::atomic<bool> &) { return true; });
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    tvr::RaceOutcome outcome = first_to_finish(2, milliseconds(0), [](int v, const std::atomic<bool> &over) {
      if (v == 1) return true;
      until_over(over);
      return true;
    });
    _exit(outcome.first == 1 && outcome.ran == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
