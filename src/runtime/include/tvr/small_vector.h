// A growable array of plain values that keeps its first N inline: the short term lists of one row
// or column, which most calls build, need no allocation.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace tvr {

// Elements live in inline_ while heap_ is null and in the heap block once it is set. data()
// chooses between the two at each call, so a pointer or reference taken from it goes stale when
// the vector grows or is moved.
template <class T, std::size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>, "values are moved with memcpy");

 public:
  SmallVector() = default;
  SmallVector(const SmallVector&) = delete;
  SmallVector& operator=(const SmallVector&) = delete;
  SmallVector(SmallVector&& other) noexcept { take(other); }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      // take() leaves heap_ alone when other is inline, and a block kept here would make data()
      // pass over the copied elements.
      heap_.reset();
      take(other);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return heap_ ? heap_.get() : inline_; }
  const T* data() const { return heap_ ? heap_.get() : inline_; }
  T& operator[](std::size_t i) { return data()[i]; }

  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    std::unique_ptr<T[]> grown(new T[n]);
    std::memcpy(grown.get(), data(), size_ * sizeof(T));
    heap_ = std::move(grown);
    capacity_ = n;
  }
  void push_back(T value) {
    // With N = 4 the fifth push grows the capacity to 8 and the ninth to 16.
    if (size_ == capacity_) reserve(2 * capacity_);
    data()[size_++] = value;
  }

 private:
  void take(SmallVector& other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.heap_)
      heap_ = std::move(other.heap_);
    else
      std::memcpy(inline_, other.inline_, size_ * sizeof(T));
    other.size_ = 0;
    // Without its block, other is back on inline storage, so its capacity must match.
    other.capacity_ = N;
  }

  T inline_[N];
  std::unique_ptr<T[]> heap_;
  std::size_t size_ = 0, capacity_ = N;
};

}  // namespace tvr
