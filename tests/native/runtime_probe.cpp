// A test-only module that exposes the shared runtime to pytest: argument binding in both wordings,
// the integer protocol, exported-function binding and type import, the start-up rules, and the
// conveniences over the C API that the modules share.
// Built in the build folder, never installed.
#include <tvr/capi.h>
#include <tvr/convert.h>
#include <tvr/function.h>
#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/types.h>

#include <cstdlib>
#include <string>

namespace {

tvr::ModuleInfo* g_info = nullptr;

// Echoes the bound arguments, so tests see what the binder made of a call.
template <int N>
PyObject* echo(PyObject* const* a) {
  tvr::Ref t = tvr::check(PyTuple_New(N));
  for (int i = 0; i < N; ++i) PyTuple_SET_ITEM(t.get(), i, Py_NewRef(a[i]));
  return t.release();
}

PyObject* to_int32(PyObject* const* a) { return PyLong_FromLong(tvr::to_int32(a[0])); }

PyObject* bind(PyObject* const* a) {
  void* fn = tvr::bind_function(PyUnicode_AsUTF8(a[0]), PyUnicode_AsUTF8(a[1]), PyUnicode_AsUTF8(a[2]));
  return PyBool_FromLong(fn != nullptr);
}

PyObject* import_type(PyObject* const* a) {
  Py_ssize_t size = PyLong_AsSsize_t(a[2]);
  if (size == -1 && PyErr_Occurred()) return nullptr;
  PyTypeObject* t = tvr::import_type(PyUnicode_AsUTF8(a[0]), PyUnicode_AsUTF8(a[1]), static_cast<size_t>(size));
  return reinterpret_cast<PyObject*>(t);
}

PyObject* debug_enabled(PyObject* const*) { return PyBool_FromLong(tvr::debug_enabled()); }

PyObject* is_instance(PyObject* const* a) { return PyBool_FromLong(tvr::is_instance(a[0], a[1])); }

// callable(first, second, key=value), or callable(first, second) for a value of None
PyObject* call_kw(PyObject* const* a) {
  if (a[3] == Py_None) return tvr::call_kw(a[0], {a[1], a[2]}, {}).release();
  return tvr::call_kw(a[0], {a[1], a[2]}, {{"key", a[3]}}).release();
}

PyObject* scale_floats(PyObject* const* a) {
  double factor = PyFloat_AsDouble(a[1]);
  if (factor == -1.0 && PyErr_Occurred()) return nullptr;
  tvr::scale_floats(a[0], factor);
  return Py_NewRef(Py_None);
}

// Runs this module's start-up on a second module object.
PyObject* exec_on_new_module(PyObject* const*) {
  tvr::Ref other = tvr::check(PyModule_New("_runtime_probe_copy"));
  tvr::check_status(PyModule_ExecDef(other.get(), &g_info->def));
  return other.release();
}

void body(PyObject* module) {
  // "module:name:signature" makes the load bind that function first, so tests can watch it fail.
  if (const char* request = std::getenv("RUNTIME_PROBE_BIND")) {
    std::string r(request);
    auto first = r.find(':'), second = r.find(':', first + 1);
    tvr::bind_function(r.substr(0, first).c_str(), r.substr(first + 1, second - first - 1).c_str(),
                       r.substr(second + 1).c_str());
  }
  tvr::Ref three = tvr::tuple({tvr::check(PyLong_FromLong(3)).get()});
  tvr::Ref key_default = tvr::check(Py_BuildValue("{s:i}", "key", 7));
  tvr::add_function(module, {"fixed", "a, b, c", echo<3>}, three.get());
  tvr::add_function(module, {"fixed_exact", "self, a", echo<2>});
  tvr::add_function(module, {"interpreter", "a, b, c", echo<3>, nullptr, tvr::Wording::Interpreter}, three.get());
  tvr::add_function(module, {"interpreter_exact", "a, b, c, d", echo<4>, nullptr, tvr::Wording::Interpreter});
  tvr::add_function(module, {"keyword_only", "a, *, key, other", echo<3>, nullptr, tvr::Wording::Interpreter}, nullptr,
                    key_default.get());
  tvr::add_function(module, {"variadic", "a, *args, **kwargs", echo<3>, "Takes anything."});
  tvr::add_function(module, {"to_int32", "value", to_int32});
  tvr::add_function(module, {"bind", "module, name, signature", bind});
  tvr::add_function(module, {"import_type", "module, name, size", import_type});
  tvr::add_function(module, {"debug_enabled", "", debug_enabled});
  tvr::add_function(module, {"is_instance", "o, cls", is_instance});
  tvr::add_function(module, {"call_kw", "callable, first, second, value", call_kw});
  tvr::add_function(module, {"scale_floats", "floats, factor", scale_floats});
  tvr::add_function(module, {"exec_on_new_module", "", exec_on_new_module});
}

}  // namespace

PyMODINIT_FUNC PyInit__runtime_probe() {
  static tvr::ModuleInfo info = tvr::module_info("_runtime_probe", "_runtime_probe", body);
  g_info = &info;
  return tvr::module_init(info);
}
