// Searches that race: the same search run several times at once, each on its own thread and with
// its own random choices, where the first to finish gives the answer. A tree's size swings with
// those choices (ten teams: 70 to 4,743 nodes), and the luckiest of a few settles it sooner.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>

namespace tvr {

struct RaceOutcome {
  int first = 0;  // the search that ended the race
  int ran = 1;    // how many searches ran
};

// Runs search(v, over) for v = 0 .. count - 1, v = 0 at once on the calling thread, the others on
// threads of their own once it has run for head_start. A search returns true where its result
// settles the race, false where it only leaves it. The race ends at the first that settles it (or
// throws), or once all have left it (then the first to leave counts as ending it): `over` is set,
// the others must return soon after, and those not started never start. Where no thread is to be
// had, the race goes on with those that run. Where the search that ended the race threw, its
// exception is rethrown once all have returned.
RaceOutcome first_to_finish(int count, std::chrono::milliseconds head_start,
                            const std::function<bool(int v, const std::atomic<bool> &over)> &search);

}  // namespace tvr
