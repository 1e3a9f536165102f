// The entries of a dict indexed by key position, so that a selection by pattern visits the entries
// whose keys hold its most selective fixed item instead of the whole dict.
#pragma once

#include "pattern.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tavrinpy::core::context {

// Dict version tags change with every change of a dict (keys or values); no two states of any
// dicts share one.
inline std::uint64_t version_of(PyObject* dict) { return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag; }

class KeyIndex {
 public:
  // The entries of `dict` in dict order, grouped by key length; a key that is no tuple counts as
  // one item.
  explicit KeyIndex(PyObject* dict);
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // Calls f(key, value) for each entry of `dict` (the indexed one) whose key matches the non-empty
  // pattern, in dict order. False when a fixed item of the pattern has no hash; then nothing was
  // visited.
  template <class F>
  bool for_matching(PyObject* dict, const Pattern& pattern, F&& f);

 private:
  // Where the items at one position of a group's keys occur: item -> number of its member list.
  struct Position {
    tvr::Ref ids;  // dict, null until the position is first looked up
    std::vector<std::vector<std::uint32_t>> members;
  };
  struct Group {
    std::vector<tvr::Ref> keys;
    std::vector<PyObject*> values;  // borrowed: the dict holds them while its version stays
    std::vector<Position> positions;
  };
  // The ordinals in `group` of the keys holding `item` at `position` (null for none); false when
  // the item has no hash.
  bool lookup(Group& group, Py_ssize_t position, PyObject* item, const std::vector<std::uint32_t>*& found);
  void build(Group& group, Py_ssize_t position);
  // Calls f for the entry if its key matches; `known` is a position known to match.
  template <class F>
  void visit(PyObject* dict, const Group& group, std::uint32_t ordinal, const Pattern& pattern, Py_ssize_t known, F& f);

  std::uint64_t version_;
  std::unordered_map<Py_ssize_t, Group> groups_;
};

template <class F>
void KeyIndex::visit(PyObject* dict, const Group& group, std::uint32_t ordinal, const Pattern& pattern,
                     Py_ssize_t known, F& f) {
  tvr::Ref key = group.keys[ordinal];  // the comparison and f may run Python
  if (!pattern.matches(key.get(), known)) return;
  // An earlier step may have changed the dict: then the value is looked up afresh.
  tvr::Ref value;
  if (version_of(dict) == version_) {
    value = tvr::Ref::borrow(group.values[ordinal]);
  } else {
    value = tvr::Ref::borrow(PyDict_GetItemWithError(dict, key.get()));
    if (!value) {
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      return;
    }
  }
  f(key.get(), value.get());
}

template <class F>
bool KeyIndex::for_matching(PyObject* dict, const Pattern& pattern, F&& f) {
  auto group = groups_.find(pattern.size());
  if (group == groups_.end()) return true;
  Group& g = group->second;
  const std::vector<std::uint32_t>* narrowest = nullptr;
  Py_ssize_t known = -1;
  for (Py_ssize_t k = 0; k < pattern.size(); ++k) {
    if (Pattern::is_wildcard(pattern.item(k))) continue;
    const std::vector<std::uint32_t>* found;
    if (!lookup(g, k, pattern.item(k), found)) return false;
    if (!found) return true;
    if (!narrowest || found->size() < narrowest->size()) {
      narrowest = found;
      known = k;
    }
  }
  if (!narrowest) {
    for (std::uint32_t ordinal = 0; ordinal < g.keys.size(); ++ordinal) visit(dict, g, ordinal, pattern, -1, f);
  } else {
    for (std::uint32_t ordinal : *narrowest) visit(dict, g, ordinal, pattern, known, f);
  }
  return true;
}

// The index that a selection on `dict` (a tupledict) uses now, or null when it scans the dict. The
// index is made at the first selection and kept while the dict does not change. After a change one
// selection scans, and the next makes the index afresh if nothing changed in between: a dict
// changed between all its selections costs what scanning it costs.
std::shared_ptr<KeyIndex> index_for(PyObject* dict);

// The function that lets go of the index of a dict that dies; called once at load.
void define_key_index(PyObject* module);

}  // namespace tavrinpy::core::context
