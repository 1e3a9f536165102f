// `tavrinpy._exception`: the package's error class `TavrinError` and the native functions that
// fetch the solver library's last message of an environment or a model.
#include <tavrin140.h>

#include <tvr/capi.h>
#include <tvr/klass.h>
#include <tvr/module.h>

#include <cstring>

namespace {

struct State {
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* globals = nullptr;  // the module's dict: the module lives as long as the process
};
State state;

// Library text is kept as it comes: undecodable bytes become U+FFFD rather than an error.
PyObject* decode_message(const char* text) {
  if (!text) text = "";
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace");
}

PyObject* _get_env_errormsg_string(void* env) { return decode_message(TVRgeterrormsg(static_cast<TVRenv*>(env))); }

PyObject* _get_model_errormsg_string(void* model) {
  return decode_message(TVRgetmerrormsg(static_cast<TVRmodel*>(model)));
}

void* handle_of(PyObject* wrapper) {
  void* p = state.ptr(wrapper);
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

// The message of an error made with `argument`: a text as it is, else the last library message of
// the environment, batch or model it stands for.
PyObject* _errormsg_from_object(PyObject* const* a) {
  PyObject* argument = a[0];
  tvr::Ref batch_type = tvr::import_from("tavrinpy._batch", "Batch");
  tvr::Ref env_type = tvr::import_from("tavrinpy._core", "Env");
  if (PyUnicode_Check(argument)) return Py_NewRef(argument);

  bool is_env = tvr::is_instance(argument, env_type.get());
  bool is_batch = !is_env && tvr::is_instance(argument, batch_type.get());
  if (is_env || is_batch) {
    tvr::Ref cenv = tvr::getattr(argument, "_cenv");
    if (cenv.get() == Py_None)
      return tvr::str(is_env ? "Failed to create environment" : "Failed to create batch request").release();
    cenv = tvr::getattr(argument, "_cenv");
    return _get_env_errormsg_string(handle_of(cenv.get()));
  }
  PyObject* cmodel_name = tvr::interned("_cmodel");
  if (tvr::hasattr(argument, cmodel_name)) {
    tvr::Ref cmodel = tvr::getattr(argument, cmodel_name);
    return _get_model_errormsg_string(handle_of(cmodel.get()));
  }
  return tvr::str("").release();
}

PyObject* _get_message(PyObject* const* a) { return tvr::getattr(a[0], "_message").release(); }

PyObject* _set_message(PyObject* const* a) {
  tvr::setattr(a[0], "_message", a[1]);
  return Py_NewRef(Py_None);
}

PyObject* __init__(PyObject* const* a) {
  PyObject *self = a[0], *errno_ = a[1], *argument = a[2];
  // Looked up at each call, so that a replaced module function takes effect.
  tvr::Ref message = tvr::call(tvr::lookup_global(state.globals, "_errormsg_from_object"), {argument});
  tvr::Ref base_init = tvr::getattr(reinterpret_cast<PyObject*>(PyExc_Exception), "__init__");
  tvr::call(base_init.get(), {self, errno_, message.get()});
  tvr::setattr(self, "errno", errno_);
  tvr::setattr(self, "message", message.get());
  return Py_NewRef(Py_None);
}

PyObject* __str__(PyObject* const* a) { return tvr::getattr(a[0], "message").release(); }

void body(PyObject* module) {
  tvr::export_fn(module, "_get_env_errormsg_string", _get_env_errormsg_string, "PyObject *(void *)");
  tvr::export_fn(module, "_get_model_errormsg_string", _get_model_errormsg_string, "PyObject *(void *)");
  tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");
  state.globals = PyModule_GetDict(module);

  tvr::add_function(module, {"_errormsg_from_object", "argument", _errormsg_from_object});

  tvr::ClassBuilder cls(module, "TavrinError", "Tavrin exception class");
  cls.method({"_get_message", "self", _get_message})
      .method({"_set_message", "self, message", _set_message})
      .property_of("message", "_get_message", "_set_message")
      .method({"__init__", "self, errno, argument", __init__})
      .method({"__str__", "self", __str__});
  cls.build({PyExc_Exception});
}

}  // namespace

TVR_MODULE(_exception, body)
