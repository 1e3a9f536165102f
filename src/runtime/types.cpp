/*
 * Imports a Python type and compares its tp_basicsize with the size the C side was built for. A
 * smaller type raises ValueError, as field access could run past the object; a larger one only
 * warns.
 */
#include "tvr/types.h"

#include "tvr/objects.h"

namespace tvr {

PyTypeObject* import_type(const char* module, const char* name, std::size_t expected_size) {
  Ref m = import(module);
  Ref t = getattr(m.get(), name);
  if (!PyType_Check(t.get())) raise_format(PyExc_TypeError, "%.200s.%.200s is not a type object", module, name);
  PyTypeObject* type = reinterpret_cast<PyTypeObject*>(t.get());
  Py_ssize_t size = type->tp_basicsize;
  const char* text =
      "%.200s.%.200s size changed, may indicate binary incompatibility. Expected %zd from C header, got %zd from "
      "PyObject";
  if (static_cast<std::size_t>(size) < expected_size)
    raise_format(PyExc_ValueError, text, module, name, static_cast<Py_ssize_t>(expected_size), size);
  // The status matters because a warnings filter can turn this warning into an exception, which
  // then has to stop the import.
  if (static_cast<std::size_t>(size) > expected_size)
    check_status(
        PyErr_WarnFormat(PyExc_RuntimeWarning, 0, text, module, name, static_cast<Py_ssize_t>(expected_size), size));
  // Held for the life of the importing module, as its state.
  return reinterpret_cast<PyTypeObject*>(t.release());
}

}  // namespace tvr
