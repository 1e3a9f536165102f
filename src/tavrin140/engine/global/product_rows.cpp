/*
 * Multiplies equality rows by columns that already share a product with one of the row's columns,
 * and appends the results to the lifted model in place. A first pass over the products indexes
 * them by factor pair and collects each column's partners; a second pass over the rows picks
 * multipliers from those partners. The index lets new rows reuse product columns and is extended
 * as new ones are made.
 */
#include "engine/global/product_rows.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tvr {
namespace {

constexpr int64_t kLongestRow = 64;  // a longer equality makes more products than it pays for
constexpr size_t kLeastBudget = 64;  // new products allowed: this or four per product of the model
constexpr int kProductsPerOwn = 4;
constexpr size_t kChunk = 4096;  // products between two looks at `over`

bool finite(double v) { return std::fabs(v) < kNoBound; }

class ProductRows {
 public:
  ProductRows(Lifted &lifted, const std::function<bool()> &over) : lifted_(lifted), over_(over) {
    // Sized before any product is added: 10 products give max(64, 40) = 64, 100 give 400.
    budget_ = std::max(kLeastBudget, kProductsPerOwn * lifted.products.size());
  }

  void add_all() {
    // Counted up front because add_row_times appends rows, and those must not be multiplied in
    // turn.
    int n = lifted_.numcols, own_rows = lifted_.rows();
    std::vector<std::set<int>> partners(n);
    for (size_t k = 0; k < lifted_.products.size(); ++k) {
      if (k % kChunk == 0 && cut_short()) return;
      const Product &pr = lifted_.products[k];
      index_[{pr.a, pr.b}] = static_cast<int>(k);
      if (pr.a != pr.b) {
        partners[pr.a].insert(pr.b);
        partners[pr.b].insert(pr.a);
      }
    }
    for (int i = 0; i < own_rows; ++i) {
      // This test must come first: it rejects product columns, whose numbers lie past the end of
      // partners.
      if (!usable(i)) continue;
      if (cut_short()) return;
      std::set<int> multipliers;
      for (int64_t k = lifted_.rowbeg[i]; k < lifted_.rowbeg[i + 1]; ++k)
        for (int v : partners[lifted_.rowind[k]])
          if (bounded(v)) multipliers.insert(v);
      for (int v : multipliers) add_row_times(i, v);
    }
  }

 private:
  bool cut_short() {
    if (over_ && over_()) lifted_.cut_short = true;
    return lifted_.cut_short;
  }

  bool bounded(int j) const { return finite(lifted_.collb[j]) && finite(lifted_.colub[j]); }

  // A linear equality over the model's own columns, all of them bounded, short enough.
  bool usable(int i) const {
    if (!(lifted_.rowlb[i] == lifted_.rowub[i]) || !finite(lifted_.rowlb[i])) return false;
    if (lifted_.rowbeg[i + 1] - lifted_.rowbeg[i] > kLongestRow) return false;
    for (int64_t k = lifted_.rowbeg[i]; k < lifted_.rowbeg[i + 1]; ++k) {
      int j = lifted_.rowind[k];
      if (j >= lifted_.numcols || !bounded(j)) return false;
    }
    return true;
  }

  void add_row_times(int i, int v) {
    size_t fresh = 0;
    for (int64_t k = lifted_.rowbeg[i]; k < lifted_.rowbeg[i + 1]; ++k)
      if (!index_.count(ordered(lifted_.rowind[k], v))) ++fresh;
    // Checked before anything is made, so a product row is added whole or not at all, and budget_
    // cannot wrap below 0. A later pair needing fewer new products may still fit.
    if (fresh > budget_) return;
    budget_ -= fresh;
    std::map<int, double> terms;
    for (int64_t k = lifted_.rowbeg[i]; k < lifted_.rowbeg[i + 1]; ++k)
      terms[product(lifted_.rowind[k], v)] += lifted_.rowval[k];
    // The right-hand side moves to the left: 2x + v = 5 times v becomes 2xv + v^2 - 5v = 0, hence
    // both bounds 0.
    terms[v] -= lifted_.rowlb[i];
    for (const auto &[col, value] : terms) {
      if (value == 0.0) continue;
      lifted_.rowind.push_back(col);
      lifted_.rowval.push_back(value);
    }
    lifted_.rowbeg.push_back(static_cast<int64_t>(lifted_.rowind.size()));
    lifted_.rowlb.push_back(0.0);
    lifted_.rowub.push_back(0.0);
  }

  static std::pair<int, int> ordered(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

  // The lifted column of x_a x_b, made where new; an equality needs both of its envelopes.
  int product(int a, int b) {
    auto key = ordered(a, b);
    // The size before the push is the new product's number k, and its column is numcols + k, so
    // products and the column arrays must grow in step.
    auto [at, fresh] = index_.try_emplace(key, static_cast<int>(lifted_.products.size()));
    if (fresh) {
      lifted_.products.push_back({key.first, key.second});
      double lower, upper;
      product_range(lifted_.collb[a], lifted_.colub[a], lifted_.collb[b], lifted_.colub[b], lower, upper);
      // For x in [-2, 3], two independent factors could reach -6, but a square stays at 0 or
      // above.
      if (a == b) lower = std::max(lower, 0.0);
      lifted_.collb.push_back(lower);
      lifted_.colub.push_back(upper);
      lifted_.obj.push_back(0.0);
      lifted_.integer.push_back(0);
    }
    Product &pr = lifted_.products[at->second];
    pr.under = pr.over = true;
    return lifted_.numcols + at->second;
  }

  Lifted &lifted_;
  const std::function<bool()> &over_;
  std::map<std::pair<int, int>, int> index_;
  size_t budget_;
};

}  // namespace

void add_product_rows(Lifted &lifted, const std::function<bool()> &over) { ProductRows(lifted, over).add_all(); }

}  // namespace tvr
