// Zero-half cuts with their table kept off the heap's free blocks, where a larger solve left them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/cbc/zero_half.hpp"
#include "engine/engine.hpp"

namespace {

// Under the address sanitizer malloc is the sanitizer's own: there is no main heap to leave free blocks in.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif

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

// How many tables the main heap's free blocks hold.
int tables_in_heap() {
  std::vector<void *> tables;
  for (;;) {
    void *table = std::malloc(tvr::kZeroHalfTableBytes);
    if (table == nullptr || !below_break(table)) {
      std::free(table);
      break;
    }
    tables.push_back(table);
  }
  int count = static_cast<int>(tables.size());
  for (void *table : tables) std::free(table);
  return count;
}

// Free blocks of the main heap kept from being handed back by a live one above them, as a larger
// model's solve leaves: `parts` blocks of `megabytes` each, freed side by side into one.
class FreeBlockInHeap {
 public:
  explicit FreeBlockInHeap(int parts = 4, int megabytes = 30) {
    tvr::keep_freed_memory_for_reuse();
    std::vector<void *> blocks;
    for (int k = 0; k < parts; ++k) blocks.push_back(std::malloc(static_cast<std::size_t>(megabytes) << 20));
    above_ = std::malloc(64);
    for (void *block : blocks) {
      in_heap_ = in_heap_ && below_break(block);
      std::free(block);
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
  ASSERT_TRUE(!kGlibcHeap || free_block.in_heap());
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
  if (!kGlibcHeap) GTEST_SKIP() << "no main heap under the address sanitizer";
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

// Draws: TAVRINPY_FUZZ_STEPS (30 by default) from TAVRINPY_FUZZ_SEED (1).
int from_environment(const char *name, int otherwise) {
  const char *text = std::getenv(name);
  return text == nullptr ? otherwise : std::stoi(text);
}

// Random rows of small whole coefficients over integer columns of small ranges, beside heaps with
// no free block, or free blocks below, about and above the table's size: the same cuts each time,
// and every block held given back.
TEST(FreshTableZeroHalf, FindsTheSameCutsWhateverTheHeapHolds) {
  if (!kGlibcHeap) GTEST_SKIP() << "no main heap under the address sanitizer";
  const int first = from_environment("TAVRINPY_FUZZ_SEED", 1);
  const int draws = from_environment("TAVRINPY_FUZZ_STEPS", 30);
  int with_cuts = 0;
  for (int seed = first; seed < first + draws; ++seed) {
    std::mt19937 draw(static_cast<unsigned>(seed));
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(draw); };
    OsiClpSolverInterface lp;
    const int n = uniform(3, 12), m = uniform(2, 8);
    for (int j = 0; j < n; ++j) {
      lp.addCol(0, nullptr, nullptr, 0.0, uniform(1, 3), -uniform(1, 5));
      lp.setInteger(j);
    }
    for (int i = 0; i < m; ++i) {
      std::vector<int> columns;
      std::vector<double> values;
      for (int j = 0; j < n; ++j)
        if (int a = uniform(-1, 3); a != 0 && uniform(0, 1)) {
          columns.push_back(j);
          values.push_back(a);
        }
      if (columns.empty()) continue;
      lp.addRow(static_cast<int>(columns.size()), columns.data(), values.data(), -lp.getInfinity(), uniform(1, 7));
    }
    lp.messageHandler()->setLogLevel(0);
    lp.initialSolve();
    if (!lp.isProvenOptimal()) continue;
    OsiCuts plain_cuts, fresh_cuts;
    CglZeroHalf plain;
    plain.refreshSolver(&lp);
    plain.generateCuts(lp, plain_cuts);
    const int parts = seed % 4 == 0 ? 0 : uniform(1, 4);
    FreeBlockInHeap free_blocks(parts, uniform(10, 31));
    ASSERT_TRUE(free_blocks.in_heap()) << "seed " << seed;
    tvr::FreshTableZeroHalf fresh;
    fresh.refreshSolver(&lp);
    const int tables_before = tables_in_heap();
    fresh.generateCuts(lp, fresh_cuts);
    EXPECT_EQ(tables_in_heap(), tables_before) << "seed " << seed;
    EXPECT_EQ(rows_of(fresh_cuts), rows_of(plain_cuts)) << "seed " << seed;
    with_cuts += plain_cuts.sizeRowCuts() > 0;
  }
  EXPECT_GT(with_cuts, 0);
}

}  // namespace
