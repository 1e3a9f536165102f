#include "engine/cbc/thread_memory.hpp"

#include <algorithm>

namespace tvr {
namespace {

// Peak memory a copy adds, by the rows and columns of the model it searches (measured over whole
// searches, node trees included, when CBC still restarted on the reduced model there: air05, 396
// rows and 6,960 columns, about 35 MB a thread; unit commitment of 48 hours and 40 units, 13,167
// rows and 7,450 columns, 225 MB). Searches on several threads no longer restart, so it errs high.
constexpr double kBytesPerRowOrColumn = 10240.0;

// What the copies beyond the first may take together. Past a few threads a large model's search
// gains little (unit commitment 48 x 40: 82 s on eight threads, 54 s on three, 90 s on one, at
// 1.5 GB, 0.7 GB and 0.27 GB), while each copy costs as much as the next.
constexpr double kCopiesBudget = 384.0 * 1024 * 1024;

}  // namespace

int copies_within_memory(const OsiSolverInterface &lp, int wanted) {
  double copy = kBytesPerRowOrColumn * (lp.getNumRows() + lp.getNumCols());
  double extra = copy > 0.0 ? kCopiesBudget / copy : wanted;
  return std::clamp(1 + static_cast<int>(extra), 1, std::max(wanted, 1));
}

}  // namespace tvr
