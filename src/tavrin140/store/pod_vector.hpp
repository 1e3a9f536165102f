// A growable array of trivially copyable values. Large blocks live in their own mapping, asked for
// huge pages, and grow with mremap: pages move instead of being copied and faulted in again. Page
// faults are most of the cost of appending millions of rows one call at a time.
#pragma once
#include <algorithm>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace tvr {

template <class T>
class PodVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodVector() = default;
  PodVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  PodVector(const PodVector &other) { assign(other.begin(), other.end()); }
  PodVector(PodVector &&other) noexcept { swap(other); }
  PodVector &operator=(PodVector other) noexcept {
    swap(other);
    return *this;
  }
  ~PodVector() { release(data_, capacity_); }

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

  void reserve(size_t n) {
    if (n <= capacity_) return;
    size_t bytes = n * sizeof(T), old_bytes = capacity_ * sizeof(T);
    void *grown;
    if (!mapped(bytes)) {
      grown = std::realloc(data_, bytes);
      if (grown == nullptr) throw std::bad_alloc();
    } else if (mapped(old_bytes)) {
      grown = mremap(data_, old_bytes, bytes, MREMAP_MAYMOVE);
      if (grown == MAP_FAILED) throw std::bad_alloc();
    } else {
      grown = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (grown == MAP_FAILED) throw std::bad_alloc();
      if (size_) std::memcpy(grown, data_, size_ * sizeof(T));
      std::free(data_);
    }
    if (mapped(bytes)) madvise(grown, bytes, MADV_HUGEPAGE);  // a hint: failure changes nothing
    data_ = static_cast<T *>(grown);
    capacity_ = n;
  }
  void resize(size_t n, T fill = T()) {
    reserve(n);
    std::fill(data_ + std::min(n, size_), data_ + n, fill);
    size_ = n;
  }
  // New elements are left as they are, for a caller that writes every one of them next: fresh
  // memory is touched once instead of twice.
  void resize_for_overwrite(size_t n) {
    reserve(n);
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
  void push_back(T value) {
    grow_for(1);
    data_[size_++] = value;
  }
  void append_copies(size_t n, T value) {
    grow_for(n);
    std::fill(data_ + size_, data_ + size_ + n, value);
    size_ += n;
  }
  void append(const T *first, const T *last) {
    size_t n = static_cast<size_t>(last - first);
    grow_for(n);
    if (n) std::memcpy(data_ + size_, first, n * sizeof(T));
    size_ += n;
  }
  void swap(PodVector &other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  static constexpr size_t kMappedBytes = size_t(1) << 20;
  static bool mapped(size_t bytes) { return bytes >= kMappedBytes; }
  static void release(T *data, size_t capacity) {
    if (mapped(capacity * sizeof(T))) {
      munmap(data, capacity * sizeof(T));
    } else {
      std::free(data);
    }
  }
  void grow_for(size_t extra) {
    if (size_ + extra > capacity_) reserve(std::max(size_ + extra, capacity_ * 2 + 16));
  }
  T *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace tvr
