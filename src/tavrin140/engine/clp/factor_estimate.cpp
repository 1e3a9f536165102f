// A minimum degree elimination on the quotient graph of A A': the rows are its vertices, and each
// column of A is a clique of its rows (an element), so the normal matrix itself is never formed.
// Eliminating a row merges the elements that hold it into one, the factor's column of that row.
// A row's degree is the bound of approximate minimum degree orderings: the rows of the new element
// plus, for each other element that holds the row, its rows outside the new one.
#include "engine/clp/factor_estimate.hpp"

#include <algorithm>

namespace tvr {
namespace {

// Rows left to eliminate, in lists by degree, so that one of least degree is found at once.
class DegreeLists {
 public:
  explicit DegreeLists(int rows) : head_(rows, -1), next_(rows, -1), prev_(rows, -1), degree_(rows, 0) {}
  int degree(int i) const { return degree_[i]; }
  void insert(int i, int degree) {
    degree_[i] = degree;
    prev_[i] = -1;
    next_[i] = head_[degree];
    if (next_[i] >= 0) prev_[next_[i]] = i;
    head_[degree] = i;
    least_ = std::min(least_, degree);
  }
  void remove(int i) {
    if (prev_[i] >= 0)
      next_[prev_[i]] = next_[i];
    else
      head_[degree_[i]] = next_[i];
    if (next_[i] >= 0) prev_[next_[i]] = prev_[i];
  }
  // Only while a row is left.
  int pop_least() {
    while (head_[least_] < 0) ++least_;
    int i = head_[least_];
    remove(i);
    return i;
  }

 private:
  std::vector<int> head_, next_, prev_, degree_;
  int least_ = 0;
};

}  // namespace

FactorEstimate estimate_normal_factor(int rows, int columns, const int64_t *colbeg, const int *colrow, double enough,
                                      double steps, std::vector<int> *order) {
  FactorEstimate estimate;
  if (order) order->clear();
  // Elements 0 .. columns - 1 are A's columns of two rows or more, element columns + i the
  // factor's column of row i once eliminated. A live element holds rows left only: eliminating one
  // of its rows takes it into the new element.
  const int elements = columns + rows;
  std::vector<std::vector<int>> members(elements), holding(rows);
  std::vector<char> live(elements, 0), eliminated(rows, 0);
  std::vector<int> mark(rows, -1);
  double done = columns > 0 ? static_cast<double>(colbeg[columns]) : 0.0;
  for (int j = 0; j < columns; ++j) {
    std::vector<int> &in = members[j];
    for (int64_t k = colbeg[j]; k < colbeg[j + 1]; ++k)
      if (mark[colrow[k]] != j) {
        mark[colrow[k]] = j;
        in.push_back(colrow[k]);
      }
    if (in.size() < 2) {
      std::vector<int>().swap(in);
      continue;
    }
    live[j] = 1;
    for (int i : in) holding[i].push_back(j);
  }
  DegreeLists lists(rows);
  for (int i = 0; i < rows; ++i) {
    int64_t degree = 0;
    for (int e : holding[i]) degree += static_cast<int64_t>(members[e].size()) - 1;
    lists.insert(i, static_cast<int>(std::min<int64_t>(degree, rows - 1)));
  }
  std::fill(mark.begin(), mark.end(), -1);
  std::vector<int> outside(elements), counted_at(elements, -1);
  for (int step = 0; step < rows; ++step) {
    const int p = lists.pop_least();
    eliminated[p] = 1;
    if (order) order->push_back(p);
    std::vector<int> column;
    for (int e : holding[p]) {
      if (!live[e]) continue;
      for (int i : members[e])
        if (!eliminated[i] && mark[i] != step) {
          mark[i] = step;
          column.push_back(i);
        }
      done += static_cast<double>(members[e].size());
      live[e] = 0;
      std::vector<int>().swap(members[e]);
    }
    std::vector<int>().swap(holding[p]);
    const double c = static_cast<double>(column.size());
    estimate.nonzeros += c + 1.0;
    estimate.flops += c * (c + 2.0);
    if (static_cast<int>(column.size()) == rows - step - 1) {
      // every row left is in the column: they form a clique, whose factor is dense in any order
      for (double k = c - 1.0; k >= 0.0; --k) {
        estimate.nonzeros += k + 1.0;
        estimate.flops += k * (k + 2.0);
      }
      if (order) order->insert(order->end(), column.begin(), column.end());
      estimate.outcome = estimate.flops >= enough ? FactorEstimate::kEnough : FactorEstimate::kWhole;
      return estimate;
    }
    // the rows of each other element outside the new one
    for (int i : column) {
      for (int e : holding[i])
        if (live[e]) {
          if (counted_at[e] != step) {
            counted_at[e] = step;
            outside[e] = static_cast<int>(members[e].size());
          }
          --outside[e];
        }
      done += 2.0 * static_cast<double>(holding[i].size());
    }
    const int made = columns + p, others = rows - step - 2;  // others: the rows left beside each
    for (int i : column) {
      std::vector<int> &held = holding[i];
      int64_t degree = static_cast<int64_t>(column.size()) - 1;
      size_t kept = 0;
      for (int e : held) {
        if (!live[e]) continue;
        if (outside[e] == 0) {  // within the new element: taken in
          live[e] = 0;
          std::vector<int>().swap(members[e]);
          continue;
        }
        degree += outside[e];
        held[kept++] = e;
      }
      held.resize(kept);
      held.push_back(made);
      degree = std::min<int64_t>({degree, lists.degree(i) + static_cast<int64_t>(column.size()) - 1, others});
      lists.remove(i);
      lists.insert(i, static_cast<int>(degree));
    }
    if (!column.empty()) {
      members[made] = std::move(column);
      live[made] = 1;
    }
    if (estimate.flops >= enough) {
      estimate.outcome = FactorEstimate::kEnough;
      return estimate;
    }
    if (done > steps) {
      estimate.outcome = FactorEstimate::kTooLong;
      return estimate;
    }
  }
  return estimate;
}

}  // namespace tvr
