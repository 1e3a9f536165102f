// Names of one element kind. Unnamed elements cost nothing: texts are stored only up to the last
// named element, so millions of unnamed rows take no memory for names. The texts lie one after
// another in one buffer, each ended by a zero, with one offset per element: a short name costs its
// characters and five bytes instead of a string object of its own.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// Offsets into a text buffer: four bytes each while the buffer is below 4 GiB, eight beyond.
class TextOffsets {
 public:
  size_t size() const { return wide_ ? eight_.size() : four_.size(); }
  bool empty() const { return size() == 0; }
  uint64_t operator[](size_t i) const { return wide_ ? eight_[i] : four_[i]; }
  void set(size_t i, uint64_t offset) {
    if (!wide_ && offset > UINT32_MAX) widen();
    if (wide_) {
      eight_[i] = offset;
    } else {
      four_[i] = static_cast<uint32_t>(offset);
    }
  }
  void resize(size_t n) {
    if (wide_) {
      eight_.resize(n, 0);
    } else {
      four_.resize(n, 0);
    }
  }
  void reserve(size_t n) {
    if (wide_) {
      eight_.reserve(n);
    } else {
      four_.reserve(n);
    }
  }

 private:
  void widen() {
    eight_.assign(four_.begin(), four_.end());
    std::vector<uint32_t>().swap(four_);
    wide_ = true;
  }

  bool wide_ = false;
  std::vector<uint32_t> four_;
  std::vector<uint64_t> eight_;
};

class NameList {
 public:
  size_t size() const { return size_; }
  // Positions up to the last text set; set() may name positions beyond size().
  size_t stored() const { return offsets_.size(); }
  // The text of element i; its data is zero-terminated and valid until the list changes.
  std::string_view operator[](size_t i) const {
    return std::string_view(i < offsets_.size() ? texts_.data() + offsets_[i] : "");
  }
  void set(size_t i, const char *name) {
    bool empty = name == nullptr || *name == '\0';
    if (i >= offsets_.size()) {
      if (empty) return;
      offsets_.resize(i + 1);
    }
    unused_ += (*this)[i].size() + ((*this)[i].empty() ? 0 : 1);
    if (empty) {
      offsets_.set(i, 0);
    } else {
      if (texts_.empty()) texts_.push_back('\0');  // offset 0: the empty text
      offsets_.set(i, texts_.size());
      texts_.append(name);
      texts_.push_back('\0');
    }
    if (unused_ > texts_.size() / 2 && unused_ > kCompactAfter) compact();
  }
  void push_back(const char *name) { set(size_++, name); }
  // Room for names up to element n and for `text_bytes` more characters (zeros included), taken
  // when a batch brings names: the buffer then grows once instead of by doubling.
  void reserve(size_t n, size_t text_bytes) {
    offsets_.reserve(n);
    texts_.reserve(texts_.size() + text_bytes + 1);
  }
  void resize(size_t n) {
    size_ = n;
    if (offsets_.size() > n) {
      offsets_.resize(n);
      compact();
    }
  }
  // Keeps the names whose del[i] is 0, in order.
  void drop_marked(const std::vector<char> &del) {
    size_t out = 0, stored = 0;
    for (size_t i = 0; i < del.size(); ++i) {
      if (del[i]) continue;
      if (i < offsets_.size()) {
        offsets_.set(out, offsets_[i]);
        if (offsets_[out] != 0) stored = out + 1;
      }
      ++out;
    }
    offsets_.resize(std::min(stored, offsets_.size()));
    size_ = out;
    compact();
  }

 private:
  static constexpr size_t kCompactAfter = 4096;  // bytes of replaced texts worth a rebuild

  // Drops the texts that no element refers to any more.
  void compact() {
    std::string kept;
    if (!offsets_.empty()) kept.push_back('\0');
    for (size_t i = 0; i < offsets_.size(); ++i) {
      if (offsets_[i] == 0) continue;
      std::string_view text(texts_.data() + offsets_[i]);
      offsets_.set(i, kept.size());
      kept.append(text);
      kept.push_back('\0');
    }
    texts_.swap(kept);
    unused_ = 0;
  }

  std::string texts_;    // "\0" then the texts, each ended by its zero; empty when none is stored
  TextOffsets offsets_;  // offsets_.size() <= size_; 0 for an unnamed element
  size_t unused_ = 0;    // bytes of texts no element refers to
  size_t size_ = 0;
};

// The name of element i: its own, or prefix + i for an unnamed one.
inline std::string element_name(const NameList &names, size_t i, const char *prefix) {
  std::string_view name = names[i];
  return name.empty() ? prefix + std::to_string(i) : std::string(name);
}

}  // namespace tvr
