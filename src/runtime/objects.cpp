#include "tvr/objects.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace tvr {

#ifndef Py_GIL_DISABLED
InternedSlot recent_names[512];
#endif

PyObject* interned_uncached(const char* s) {
  // One pinned reference per name, for the life of the module; names are mostly literals, so their
  // address is the key. The GIL serialises the cache; without one, a lock does.
#ifdef Py_GIL_DISABLED
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
#else
  InternedSlot& slot = recent_name_slot(s);
#endif
  static std::unordered_map<const char*, PyObject*> names;
  auto found = names.find(s);
  if (found == names.end()) {
    PyObject* o = PyUnicode_InternFromString(s);
    if (!o) throw error_already_set{};
    found = names.emplace(s, o).first;
  }
#ifndef Py_GIL_DISABLED
  slot = {s, found->second};
#endif
  return found->second;
}

Ref import_from(const char* module, const char* name) {
  Ref m = import(module);
  return getattr(m.get(), name);
}

Ref call_method(PyObject* o, const char* name, std::initializer_list<PyObject*> args) {
  PyObject* small[8];
  size_t n = args.size() + 1;
  if (n > 8) {
    Ref method = getattr(o, name);
    return call(method.get(), args);
  }
  small[0] = o;
  size_t i = 1;
  for (PyObject* a : args) small[i++] = a;
  return check(PyObject_VectorcallMethod(interned(name), small, n, nullptr));
}

Ref call_kw(PyObject* callable, std::initializer_list<PyObject*> args,
            std::initializer_list<std::pair<const char*, PyObject*>> keywords) {
  if (keywords.size() == 0) return call(callable, args);
  std::vector<PyObject*> stack(args.begin(), args.end());
  Ref names = check(PyTuple_New(static_cast<Py_ssize_t>(keywords.size())));
  Py_ssize_t k = 0;
  for (const auto& [name, value] : keywords) {
    PyTuple_SET_ITEM(names.get(), k++, Py_NewRef(interned(name)));
    stack.push_back(value);
  }
  return check(PyObject_Vectorcall(callable, stack.data(), args.size(), names.get()));
}

void scale_floats(PyObject* floats, double factor) {
  if (!PyList_Check(floats))
    raise_format(PyExc_TypeError, "expected a list of floats, got '%s'", Py_TYPE(floats)->tp_name);
  // An item's __float__ may run code that changes the list: the item is held and the length read
  // anew each time.
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(floats); ++k) {
    Ref item = Ref::borrow(PyList_GET_ITEM(floats, k));
    double v = PyFloat_AsDouble(item.get());
    if (v == -1.0 && PyErr_Occurred()) throw error_already_set{};
    if (k >= PyList_GET_SIZE(floats)) break;
    check_status(PyList_SetItem(floats, k, check(PyFloat_FromDouble(v * factor)).release()));
  }
}

}  // namespace tvr
