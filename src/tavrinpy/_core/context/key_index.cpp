#include "key_index.h"

#include <tvr/function.h>
#include <tvr/objects.h>

#include <limits>

namespace tavrinpy::core::context {
namespace {

struct Tracked {
  std::uint64_t version;            // at the last selection
  std::shared_ptr<KeyIndex> index;  // made at that version, or null
  tvr::Ref weakref;                 // its callback forgets the entry when the dict dies
};

// By the dict's address; lives as long as the process, so that no reference is let go after the
// interpreter's end.
std::unordered_map<PyObject*, Tracked>& tracked() {
  static auto* table = new std::unordered_map<PyObject*, Tracked>();
  return *table;
}

PyObject* forget = nullptr;  // forget(address, weakref), bound to a dict's address per weakref

PyObject* forget_impl(PyObject* const* a) {
  void* address = PyLong_AsVoidPtr(a[0]);
  if (!address && PyErr_Occurred()) throw tvr::error_already_set{};
  tracked().erase(static_cast<PyObject*>(address));
  return Py_NewRef(Py_None);
}

}  // namespace

KeyIndex::KeyIndex(PyObject* dict) : version_(version_of(dict)) {
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    Py_ssize_t length = PyTuple_Check(key) ? PyTuple_GET_SIZE(key) : 1;
    if (length == 0) continue;  // only the empty pattern selects it, and that one scans
    Group& group = groups_[length];
    if (group.positions.empty()) group.positions.resize(length);
    group.keys.push_back(tvr::Ref::borrow(key));
    group.values.push_back(value);
  }
}

void KeyIndex::build(Group& group, Py_ssize_t position) {
  Position& p = group.positions[position];
  tvr::Ref ids = tvr::check(PyDict_New());
  for (std::size_t ordinal = 0; ordinal < group.keys.size(); ++ordinal) {
    PyObject* key = group.keys[ordinal].get();
    PyObject* item = PyTuple_Check(key) ? PyTuple_GET_ITEM(key, position) : key;
    PyObject* id = PyDict_GetItemWithError(ids.get(), item);
    std::size_t number;
    if (id) {
      number = PyLong_AsSize_t(id);
    } else {
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      number = p.members.size();
      tvr::Ref new_id = tvr::check(PyLong_FromSize_t(number));
      tvr::check_status(PyDict_SetItem(ids.get(), item, new_id.get()));
      p.members.emplace_back();
    }
    p.members[number].push_back(static_cast<std::uint32_t>(ordinal));
  }
  p.ids = std::move(ids);
}

bool KeyIndex::lookup(Group& group, Py_ssize_t position, PyObject* item, const std::vector<std::uint32_t>*& found) {
  // A pattern item without a hash is compared with each key's item instead.
  if (PyObject_Hash(item) == -1) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw tvr::error_already_set{};
    PyErr_Clear();
    return false;
  }
  if (!group.positions[position].ids) build(group, position);
  Position& p = group.positions[position];
  PyObject* id = PyDict_GetItemWithError(p.ids.get(), item);
  if (!id && PyErr_Occurred()) throw tvr::error_already_set{};
  found = id ? &p.members[PyLong_AsSize_t(id)] : nullptr;
  return true;
}

std::shared_ptr<KeyIndex> index_for(PyObject* dict) {
#ifdef Py_GIL_DISABLED
  return nullptr;  // the table of indexes is shared without a lock: the GIL serialises it
#endif
  // Ordinals are 32 bits; a dict without weak references cannot tell when it dies.
  if (!PyDict_Check(dict) || !PyType_SUPPORTS_WEAKREFS(Py_TYPE(dict)) ||
      PyDict_GET_SIZE(dict) > std::numeric_limits<std::uint32_t>::max())
    return nullptr;
  std::uint64_t version = version_of(dict);
  auto entry = tracked().find(dict);
  if (entry == tracked().end()) {
    tvr::Ref address = tvr::check(PyLong_FromVoidPtr(dict));
    tvr::Ref callback = tvr::check(PyMethod_New(forget, address.get()));
    tvr::Ref weakref = tvr::check(PyWeakref_NewRef(dict, callback.get()));
    auto index = std::make_shared<KeyIndex>(dict);
    tracked().emplace(dict, Tracked{version, index, std::move(weakref)});
    return index;
  }
  Tracked& t = entry->second;
  if (t.version != version) {
    t.version = version;
    t.index.reset();
    return nullptr;
  }
  if (!t.index) t.index = std::make_shared<KeyIndex>(dict);
  return t.index;
}

void define_key_index(PyObject* module) {
  tvr::Ref f = tvr::make_function({"_forget_key_index", "address, weakref", forget_impl}, PyModule_GetDict(module));
  Py_XSETREF(forget, f.release());
}

}  // namespace tavrinpy::core::context
