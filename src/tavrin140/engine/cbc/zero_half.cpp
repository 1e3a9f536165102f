#include "engine/cbc/zero_half.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tvr {
namespace {

// Where the main heap starts, the program break as the process began (/proc/self/stat's 47th
// field): the heap grows up from it to the break, and no mapping lies between the two. Unread, no
// block counts as main heap, and none is held.
std::uintptr_t heap_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 1));  // past the command's name
  std::string field;
  for (int n = 3; n <= 47 && fields >> field; ++n)
    if (n == 47) return std::strtoull(field.c_str(), nullptr, 10);
  return UINTPTR_MAX;
}

const std::uintptr_t heap_floor = heap_start();

bool in_main_heap(const void *block) {
  auto at = reinterpret_cast<std::uintptr_t>(block);
  return at >= heap_floor && at < reinterpret_cast<std::uintptr_t>(sbrk(0));
}

// Takes, while alive, every free block of the main heap that could hold the table.
// A request the heap cannot meet is mapped fresh: that one is given back at once and ends the hold.
class LargeFreeBlocksHeld {
 public:
  LargeFreeBlocksHeld() {
    // each block held lies apart in the heap as it stands: no more than fit in it
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::size_t most = end > heap_floor ? (end - heap_floor) / kZeroHalfTableBytes : 0;
    while (held_.size() < most) {
      void *block = std::malloc(kZeroHalfTableBytes);
      if (block == nullptr) return;
      if (!in_main_heap(block)) {
        std::free(block);
        return;
      }
      held_.push_back(block);
    }
  }
  ~LargeFreeBlocksHeld() {
    for (void *block : held_) std::free(block);
  }
  LargeFreeBlocksHeld(const LargeFreeBlocksHeld &) = delete;
  LargeFreeBlocksHeld &operator=(const LargeFreeBlocksHeld &) = delete;

 private:
  std::vector<void *> held_;
};

}  // namespace

void FreshTableZeroHalf::generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo info) {
  LargeFreeBlocksHeld held;
  CglZeroHalf::generateCuts(si, cs, info);
}

}  // namespace tvr
