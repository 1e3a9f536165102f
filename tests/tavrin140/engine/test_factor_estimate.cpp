// The estimate of the barrier's factor of A A': its counts are those of eliminating the normal
// matrix, formed outright, in the order the estimate chose; that order keeps sparse factors sparse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "engine/clp/factor_estimate.hpp"

namespace {

// A pattern by columns, each column a list of rows.
struct Pattern {
  int rows = 0;
  std::vector<std::vector<int>> columns;
  std::vector<int64_t> beg() const {
    std::vector<int64_t> b{0};
    for (const auto &c : columns) b.push_back(b.back() + static_cast<int64_t>(c.size()));
    return b;
  }
  std::vector<int> index() const {
    std::vector<int> r;
    for (const auto &c : columns) r.insert(r.end(), c.begin(), c.end());
    return r;
  }
};

tvr::FactorEstimate estimate(const Pattern &a, std::vector<int> *order = nullptr, double enough = 1e300,
                             double steps = 1e300) {
  std::vector<int64_t> beg = a.beg();
  std::vector<int> index = a.index();
  return tvr::estimate_normal_factor(a.rows, static_cast<int>(a.columns.size()), beg.data(), index.data(), enough,
                                     steps, order);
}

// Nonzeros and flops of eliminating A A', formed as a graph, in `order`.
std::pair<double, double> eliminated_outright(const Pattern &a, const std::vector<int> &order) {
  std::vector<std::set<int>> next(a.rows);
  for (const auto &c : a.columns)
    for (int i : c)
      for (int k : c)
        if (i != k) next[i].insert(k);
  double nonzeros = 0, flops = 0;
  for (int p : order) {
    std::vector<int> column(next[p].begin(), next[p].end());
    double c = static_cast<double>(column.size());
    nonzeros += c + 1;
    flops += c * (c + 2);
    for (int i : column) {
      next[i].erase(p);
      for (int k : column)
        if (k != i) next[i].insert(k);
    }
  }
  return {nonzeros, flops};
}

Pattern random_pattern(int rows, int columns, int most_per_column, unsigned seed) {
  std::mt19937 rng(seed);
  Pattern a;
  a.rows = rows;
  for (int j = 0; j < columns; ++j) {
    int count = 1 + static_cast<int>(rng() % most_per_column);
    std::vector<int> c;
    for (int k = 0; k < count; ++k) c.push_back(static_cast<int>(rng() % rows));  // repeats too
    a.columns.push_back(c);
  }
  return a;
}

// The edges of a side x side grid as columns of two rows: A A' is the grid's own pattern.
Pattern grid(int side) {
  Pattern a;
  a.rows = side * side;
  for (int r = 0; r < side; ++r)
    for (int s = 0; s < side; ++s) {
      if (s + 1 < side) a.columns.push_back({r * side + s, r * side + s + 1});
      if (r + 1 < side) a.columns.push_back({r * side + s, (r + 1) * side + s});
    }
  return a;
}

TEST(FactorEstimate, CountsAreThoseOfTheNormalMatrixEliminatedInItsOrder) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Pattern a = random_pattern(5 + static_cast<int>(seed % 7) * 6, 10 + static_cast<int>(seed) * 2,
                               1 + static_cast<int>(seed % 5), seed);
    std::vector<int> order;
    tvr::FactorEstimate e = estimate(a, &order);
    ASSERT_EQ(e.outcome, tvr::FactorEstimate::kWhole);
    std::vector<int> sorted = order, all(a.rows);
    std::sort(sorted.begin(), sorted.end());
    std::iota(all.begin(), all.end(), 0);
    ASSERT_EQ(sorted, all) << "seed " << seed;
    auto [nonzeros, flops] = eliminated_outright(a, order);
    EXPECT_EQ(e.nonzeros, nonzeros) << "seed " << seed;
    EXPECT_EQ(e.flops, flops) << "seed " << seed;
  }
}

TEST(FactorEstimate, ShapesWithKnownFactors) {
  // a path: each column joins a row to the next; no fill
  Pattern path{200, {}};
  for (int i = 0; i + 1 < path.rows; ++i) path.columns.push_back({i, i + 1});
  EXPECT_EQ(estimate(path).nonzeros, 2 * path.rows - 1);
  // one column in every row: the factor is full
  Pattern dense = path;
  std::vector<int> every(dense.rows);
  std::iota(every.begin(), every.end(), 0);
  dense.columns.push_back(every);
  EXPECT_EQ(estimate(dense).nonzeros, dense.rows * (dense.rows + 1) / 2.0);
  // no columns, or columns of one row: the diagonal alone
  Pattern apart{50, {{3}, {7}, {}}};
  tvr::FactorEstimate e = estimate(apart);
  EXPECT_EQ(e.nonzeros, 50);
  EXPECT_EQ(e.flops, 0);
  EXPECT_EQ(estimate(Pattern{}).nonzeros, 0);
  EXPECT_EQ(tvr::estimate_normal_factor(3, 0, nullptr, nullptr, 1e300, 1e300).nonzeros, 3);
}

TEST(FactorEstimate, AGridFillsFarLessThanInItsNaturalOrder) {
  Pattern a = grid(40);
  std::vector<int> order, natural(a.rows);
  tvr::FactorEstimate e = estimate(a, &order);
  std::iota(natural.begin(), natural.end(), 0);
  auto [banded, banded_flops] = eliminated_outright(a, natural);
  EXPECT_LT(e.nonzeros, 0.6 * banded);
  EXPECT_LT(e.flops, 0.3 * banded_flops);
}

TEST(FactorEstimate, StopsOnceEnoughFlopsOrStepsAreSpent) {
  Pattern a = grid(30);
  tvr::FactorEstimate whole = estimate(a);
  tvr::FactorEstimate part = estimate(a, nullptr, whole.flops / 4);
  EXPECT_EQ(part.outcome, tvr::FactorEstimate::kEnough);
  EXPECT_GE(part.flops, whole.flops / 4);
  EXPECT_LT(part.flops, whole.flops);
  EXPECT_EQ(estimate(a, nullptr, 1e300, 1000.0).outcome, tvr::FactorEstimate::kTooLong);
}

}  // namespace
