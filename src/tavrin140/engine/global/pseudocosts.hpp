// What splitting a column gained the relaxation's bound before, per unit of the violation that
// chose it, on each side: the search's estimate of what a split will gain, reliable once each side
// has a few records (until then the search solves the two boxes to see).
#pragma once
#include <vector>

namespace tvr {

class Pseudocosts {
 public:
  static constexpr int kReliable = 3;  // records per side

  explicit Pseudocosts(int columns) : sum_(2 * columns, 0.0), count_(2 * columns, 0) {}

  void record(int j, bool up, double gain, double violation) {
    if (!(violation > 0.0) || !(gain >= 0.0)) return;
    sum_[2 * j + up] += gain / violation;
    ++count_[2 * j + up];
  }
  bool reliable(int j) const { return count_[2 * j] >= kReliable && count_[2 * j + 1] >= kReliable; }
  double estimate(int j, bool up, double violation) const {
    int at = 2 * j + up;
    return count_[at] == 0 ? 0.0 : sum_[at] / count_[at] * violation;
  }

 private:
  std::vector<double> sum_;
  std::vector<int> count_;
};

}  // namespace tvr
