// One value per variable that most models leave at its default (objective coefficients, bounds,
// start values): nothing is stored until some value differs from the default, so a million
// variables with default bounds and no start cost no arrays for them.
#pragma once
#include <cmath>
#include <vector>

#include "store/pod_vector.hpp"

namespace tvr {

class DefaultedValues {
 public:
  explicit DefaultedValues(double preset) : preset_(preset) {}

  size_t size() const { return size_; }
  double operator[](size_t j) const { return j < stored_.size() ? stored_[j] : preset_; }
  void set(size_t j, double value) {
    if (stored_.size() <= j) {
      if (is_preset(value)) return;
      stored_.resize(size_, preset_);
    }
    stored_[j] = value;
  }
  // n more values, all the default when `values` is null.
  void append(size_t n, const double *values) {
    size_t first = size_;
    resize(size_ + n);
    if (values)
      for (size_t k = 0; k < n; ++k) set(first + k, values[k]);
  }
  // Every value of `n` given in order (a read model's).
  void assign(size_t n, const double *values) {
    clear();
    size_ = 0;
    append(n, values);
  }
  void reserve(size_t n) {
    if (!stored_.empty()) stored_.reserve(n);
  }
  void resize(size_t n) {
    size_ = n;
    if (!stored_.empty()) stored_.resize(n, preset_);
  }
  void clear() { stored_ = PodVector<double>(); }  // every value the default again
  // Keeps the values whose del[j] is 0, in order.
  void drop_marked(const std::vector<char> &del) {
    size_t out = 0;
    for (size_t j = 0; j < del.size(); ++j) {
      if (del[j]) continue;
      if (!stored_.empty()) stored_[out] = stored_[j];
      ++out;
    }
    resize(out);
  }

 private:
  // The default itself, with its sign: a bound of -0.0 is kept as given.
  bool is_preset(double value) const { return value == preset_ && std::signbit(value) == std::signbit(preset_); }

  double preset_;
  PodVector<double> stored_;  // empty, or one value per variable
  size_t size_ = 0;
};

}  // namespace tvr
