// A growable array of trivially copyable values that grows with realloc: large blocks move by
// remapping pages instead of copying and faulting them in again, which is most of the cost of
// appending millions of rows one call at a time.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace tvr {

template <class T>
class PodVector {
  // Elements are moved as raw bytes by realloc and memcpy and are dropped without running a
  // destructor, which is valid only for such types.
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodVector() = default;
  PodVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  PodVector(const PodVector &other) { assign(other.begin(), other.end()); }
  PodVector(PodVector &&other) noexcept { swap(other); }
  // Taking the argument by value serves copy and move alike; the old block is freed with the
  // parameter.
  PodVector &operator=(PodVector other) noexcept {
    swap(other);
    return *this;
  }
  ~PodVector() { std::free(data_); }

  T *data() { return data_; }
  const T *data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  const T *begin() const { return data_; }
  const T *end() const { return data_ + size_; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T &back() { return data_[size_ - 1]; }
  const T &back() const { return data_[size_ - 1]; }

  // When realloc fails the old block stays allocated, so the contents survive the exception.
  void reserve(size_t n) {
    if (n <= capacity_) return;
    void *grown = std::realloc(data_, n * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T *>(grown);
    capacity_ = n;
  }
  // Shrinking fills nothing: from size 5 to 3 the range starts and ends at data_ + 3.
  void resize(size_t n, T fill = T()) {
    reserve(n);
    std::fill(data_ + std::min(n, size_), data_ + n, fill);
    size_ = n;
  }
  void assign(size_t n, T fill) {
    size_ = 0;
    resize(n, fill);
  }
  void assign(const T *first, const T *last) {
    size_ = 0;
    append(first, last);
  }
  void clear() { size_ = 0; }
  // The value is a copy, so pushing one of the vector's own elements still works when growth moves
  // the block.
  void push_back(T value) {
    grow_for(1);
    data_[size_++] = value;
  }
  void append(const T *first, const T *last) {
    size_t n = static_cast<size_t>(last - first);
    grow_for(n);
    // memcpy must not be given null pointers, even for zero bytes.
    if (n) std::memcpy(data_ + size_, first, n * sizeof(T));
    size_ += n;
  }
  void swap(PodVector &other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // Doubling keeps single appends cheap: capacity goes 0, 16, 48, 112. A first append of 1000 gets
  // exactly 1000.
  void grow_for(size_t extra) {
    if (size_ + extra > capacity_) reserve(std::max(size_ + extra, capacity_ * 2 + 16));
  }
  T *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace tvr
