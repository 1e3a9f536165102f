#include "tvr/objects.h"

#include <mutex>
#include <unordered_map>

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

}  // namespace tvr
