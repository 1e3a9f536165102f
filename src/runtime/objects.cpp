#include "tvr/objects.h"

namespace tvr {

PyObject* interned(const char* s) {
  // The interpreter keeps interned strings alive; one extra reference pins ours for good.
  PyObject* o = PyUnicode_InternFromString(s);
  if (!o) throw error_already_set{};
  return o;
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
