// Names of one element kind. Unnamed elements cost nothing: texts are stored only up to the last
// named element, so millions of unnamed rows take no memory for names.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

namespace tvr {

class NameList {
 public:
  size_t size() const { return size_; }
  // Positions up to the last text set; set() may name positions beyond size().
  size_t stored() const { return texts_.size(); }
  const std::string &operator[](size_t i) const { return i < texts_.size() ? texts_[i] : empty(); }
  void set(size_t i, const char *name) {
    if (i >= texts_.size()) {
      if (name == nullptr || *name == '\0') return;
      if (i == texts_.size()) {  // the usual next name: made in place
        texts_.emplace_back(name);
        return;
      }
      texts_.resize(i + 1);
    }
    texts_[i] = name ? name : "";
  }
  void push_back(const char *name) { set(size_++, name); }
  // Room for names up to element n, taken when a batch brings names.
  void reserve(size_t n) { texts_.reserve(n); }
  void resize(size_t n) {
    size_ = n;
    if (texts_.size() > n) texts_.resize(n);
  }
  // Keeps the names whose del[i] is 0, in order.
  void drop_marked(const std::vector<char> &del) {
    size_t out = 0, stored = 0;
    for (size_t i = 0; i < del.size(); ++i) {
      if (del[i]) continue;
      if (i < texts_.size()) {
        if (out != i) texts_[out] = std::move(texts_[i]);
        if (!texts_[out].empty()) stored = out + 1;
      }
      ++out;
    }
    texts_.resize(std::min(stored, texts_.size()));
    size_ = out;
  }

 private:
  static const std::string &empty() {
    static const std::string none;
    return none;
  }
  std::vector<std::string> texts_;  // texts_.size() <= size_
  size_t size_ = 0;
};

// The name of element i: its own, or prefix + i for an unnamed one.
inline std::string element_name(const NameList &names, size_t i, const char *prefix) {
  const std::string &name = names[i];
  return name.empty() ? prefix + std::to_string(i) : name;
}

}  // namespace tvr
