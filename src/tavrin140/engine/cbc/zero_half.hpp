// Zero-half cuts whose table is mapped fresh on every call.
#pragma once
#include <CglZeroHalf.hpp>

#include <cstddef>

namespace tvr {

// What CglZeroHalf callocs on each call for its list of cuts (ten million pointers), of which it
// touches a few entries.
constexpr std::size_t kZeroHalfTableBytes = 10000000 * sizeof(void *);

// CglZeroHalf, its table kept off freed heap memory. Mapped fresh, the table costs next to nothing;
// taken from a free block of the heap, which a larger model's solve leaves behind for reuse (see
// keep_freed_memory_for_reuse), calloc zeroes all 80 MB, about 9 ms a call: p0033 took 0.11 s
// where it takes 0.012 s in a fresh process. Free blocks of the main heap that could hold the table
// are held for the call's length. Other threads' heaps are smaller than the table.
class FreshTableZeroHalf : public CglZeroHalf {
 public:
  void generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo info = CglTreeInfo()) override;
  CglCutGenerator *clone() const override { return new FreshTableZeroHalf(*this); }
};

}  // namespace tvr
