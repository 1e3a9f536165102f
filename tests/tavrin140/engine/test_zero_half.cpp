// Zero-half cuts with their table kept off the heap's free blocks, where a larger solve left them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/cbc/zero_half.hpp"
#include "engine/engine.hpp"

namespace {

// Six binaries under rows of even coefficients but one, with odd sides: halved, their sides round
// down, and the relaxation's optimum (-5) breaks a cut so made.
OsiClpSolverInterface even_rows() {
  OsiClpSolverInterface lp;
  const double costs[] = {-2, -3, -1, -3, -2, -2};
  for (int j = 0; j < 6; ++j) {
    lp.addCol(0, nullptr, nullptr, 0.0, 1.0, costs[j]);
    lp.setInteger(j);
  }
  struct Row {
    std::vector<int> columns;
    std::vector<double> values;
    double upper;
  };
  const std::vector<Row> rows = {{{0, 1, 2, 4}, {2, 2, 2, 2}, 1},
                                 {{0, 1, 5}, {2, 1, 2}, 1},
                                 {{2, 3}, {2, 1}, 1},
                                 {{0, 1, 2, 3, 4}, {2, 2, 1, 2, 2}, 3},
                                 {{0, 2, 4, 5}, {1, 2, 2, 2}, 3}};
  for (const Row &r : rows)
    lp.addRow(static_cast<int>(r.columns.size()), r.columns.data(), r.values.data(), -lp.getInfinity(), r.upper);
  lp.messageHandler()->setLogLevel(0);
  lp.initialSolve();
  return lp;
}

// The cuts' rows, each as its sides and its terms.
std::vector<std::vector<double>> rows_of(const OsiCuts &cuts) {
  std::vector<std::vector<double>> rows;
  for (int k = 0; k < cuts.sizeRowCuts(); ++k) {
    const OsiRowCut &cut = cuts.rowCut(k);
    std::vector<double> row = {cut.lb(), cut.ub()};
    const CoinPackedVector &terms = cut.row();
    for (int e = 0; e < terms.getNumElements(); ++e) {
      row.push_back(terms.getIndices()[e]);
      row.push_back(terms.getElements()[e]);
    }
    rows.push_back(row);
  }
  return rows;
}

bool below_break(const void *block) {
  return reinterpret_cast<std::uintptr_t>(block) < reinterpret_cast<std::uintptr_t>(sbrk(0));
}

// A free block of the main heap larger than the table, kept from being handed back by a live one
// above it, as a larger model's solve leaves.
class FreeBlockInHeap {
 public:
  FreeBlockInHeap() {
    tvr::keep_freed_memory_for_reuse();
    std::vector<void *> parts;
    for (int k = 0; k < 4; ++k) parts.push_back(std::malloc(30 << 20));
    above_ = std::malloc(64);
    for (void *part : parts) {
      in_heap_ = in_heap_ && below_break(part);
      std::free(part);
    }
  }
  ~FreeBlockInHeap() { std::free(above_); }
  bool in_heap() const { return in_heap_; }

 private:
  void *above_ = nullptr;
  bool in_heap_ = true;
};

TEST(FreshTableZeroHalf, FindsTheCutsOfCglZeroHalf) {
  OsiClpSolverInterface lp = even_rows();
  ASSERT_TRUE(lp.isProvenOptimal());
  ASSERT_NEAR(lp.getObjValue(), -5.0, 1e-9);
  OsiCuts plain_cuts, fresh_cuts;
  CglZeroHalf plain;
  plain.refreshSolver(&lp);  // as CBC does before a search
  plain.generateCuts(lp, plain_cuts);
  FreeBlockInHeap free_block;
  ASSERT_TRUE(free_block.in_heap());
  tvr::FreshTableZeroHalf fresh;
  fresh.refreshSolver(&lp);
  fresh.generateCuts(lp, fresh_cuts);
  ASSERT_GT(plain_cuts.sizeRowCuts(), 0);
  EXPECT_EQ(rows_of(fresh_cuts), rows_of(plain_cuts));
  // a copy, as each thread of the search takes, is the same generator
  CglCutGenerator *copy = fresh.clone();
  EXPECT_NE(dynamic_cast<tvr::FreshTableZeroHalf *>(copy), nullptr);
  delete copy;
}

TEST(FreshTableZeroHalf, GivesTheFreeBlocksItHeldBack) {
  OsiClpSolverInterface lp = even_rows();
  FreeBlockInHeap free_block;
  ASSERT_TRUE(free_block.in_heap());
  tvr::FreshTableZeroHalf fresh;
  fresh.refreshSolver(&lp);
  OsiCuts cuts;
  for (int call = 0; call < 3; ++call) fresh.generateCuts(lp, cuts);
  // the free block is the heap's again
  void *table = std::malloc(tvr::kZeroHalfTableBytes);
  EXPECT_TRUE(below_break(table));
  std::free(table);
}

}  // namespace
