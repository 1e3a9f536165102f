// The variables' start values. Most models never set one, so nothing is stored until a value is
// set: a million variables then cost no start array at all. An unstored value is TVR_UNDEFINED.
#pragma once
#include <vector>

#include "store/pod_vector.hpp"
#include "tavrin140.h"

namespace tvr {

class StartValues {
 public:
  size_t size() const { return size_; }
  double operator[](size_t j) const { return j < stored_.size() ? stored_[j] : TVR_UNDEFINED; }
  void set(size_t j, double value) {
    if (stored_.size() <= j) {
      if (value == TVR_UNDEFINED) return;
      stored_.resize(size_, TVR_UNDEFINED);
    }
    stored_[j] = value;
  }
  // Every value of `n` given in order (a read model's), kept only when one is set.
  void assign(size_t n, const double *values) {
    stored_ = PodVector<double>();
    size_ = n;
    for (size_t j = 0; j < n; ++j) set(j, values[j]);
  }
  void append_undefined(size_t n) { resize(size_ + n); }
  void resize(size_t n) {
    size_ = n;
    if (!stored_.empty()) stored_.resize(n, TVR_UNDEFINED);
  }
  void clear() { stored_ = PodVector<double>(); }  // every value undefined again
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
  PodVector<double> stored_;  // empty, or one value per variable
  size_t size_ = 0;
};

}  // namespace tvr
