// Solver parameters: the parameter methods of `Env`, and `ParamClass`, which shows them as
// attributes (`model.Params.TimeLimit = 10`). Name look-up, letter case, types and ranges are the
// library's; its statuses become TavrinError with the environment's message.
#include "context.h"

#include <tvr/tavrin_error.h>
#include <tvr/text.h>

#include <cstring>
#include <string>

namespace tavrinpy::core::context {
namespace {

PyObject* fnmatchcase = nullptr;

std::string param_name(PyObject* name) {
  if (!PyUnicode_Check(name) && !PyBytes_Check(name))
    tvr::raise_format(PyExc_TypeError, "parameter name must be a string, not %.200s", Py_TYPE(name)->tp_name);
  return tvr::library_text(name);
}

void check(int status, PyObject* env) {
  if (status) tvr::raise_tavrin_error(status, env);
}

// A name the library does not know: ask it anyway, for its own status and message.
[[noreturn]] void raise_unknown(TVRenv* h, const std::string& name, PyObject* env) {
  check(TVRgetintparaminfo(h, name.c_str(), nullptr, nullptr, nullptr, nullptr), env);
  tvr::raise_tavrin_error(TVR_ERROR_UNKNOWN_PARAMETER, "Unknown parameter");  // the library knew it after all
}

tvr::Ref text(const char* s) { return tvr::check(PyUnicode_DecodeUTF8(s, std::strlen(s), "replace")); }

struct Info {
  tvr::Ref type, value, min, max, def;
};

Info read_info(PyObject* env, const std::string& name) {
  TVRenv* h = env_handle(env);
  const char* n = name.c_str();
  switch (TVRgetparamtype(h, n)) {
    case TVR_PARAM_INT: {
      int v, lo, hi, d;
      check(TVRgetintparaminfo(h, n, &v, &lo, &hi, &d), env);
      return {tvr::Ref::borrow(reinterpret_cast<PyObject*>(&PyLong_Type)), tvr::check(PyLong_FromLong(v)),
              tvr::check(PyLong_FromLong(lo)), tvr::check(PyLong_FromLong(hi)), tvr::check(PyLong_FromLong(d))};
    }
    case TVR_PARAM_DOUBLE: {
      double v, lo, hi, d;
      check(TVRgetdblparaminfo(h, n, &v, &lo, &hi, &d), env);
      return {tvr::Ref::borrow(reinterpret_cast<PyObject*>(&PyFloat_Type)), tvr::check(PyFloat_FromDouble(v)),
              tvr::check(PyFloat_FromDouble(lo)), tvr::check(PyFloat_FromDouble(hi)),
              tvr::check(PyFloat_FromDouble(d))};
    }
    case TVR_PARAM_STRING: {
      char v[TVR_MAX_STRLEN], d[TVR_MAX_STRLEN];
      check(TVRgetstrparaminfo(h, n, v, d), env);
      return {tvr::Ref::borrow(reinterpret_cast<PyObject*>(&PyUnicode_Type)), text(v), tvr::none(), tvr::none(),
              text(d)};
    }
    default:
      raise_unknown(h, name, env);
  }
}

// float(value) for a numeric parameter; a value that does not convert (a text such as "four") is
// refused naming the parameter, with the conversion's error class.
double numeric_value(PyObject* value, const char* name, const char* expected) {
  PyObject* number = PyNumber_Float(value);
  if (number) return PyFloat_AS_DOUBLE(tvr::Ref::steal(number).get());
  bool text = PyErr_ExceptionMatches(PyExc_ValueError);
  if (!text && !PyErr_ExceptionMatches(PyExc_TypeError)) throw tvr::error_already_set{};
  tvr::Ref cause = tvr::take_exception();
  tvr::Ref given = text ? tvr::check(PyObject_Repr(value)) : tvr::str(Py_TYPE(value)->tp_name);
  tvr::Ref message =
      tvr::check(PyUnicode_FromFormat("value of parameter %s must be %s, not %U", name, expected, given.get()));
  tvr::raise_from(text ? PyExc_ValueError : PyExc_TypeError, message.get(), std::move(cause));
}

void set_param(PyObject* env, PyObject* name_object, PyObject* value) {
  std::string name = param_name(name_object);
  TVRenv* h = env_handle(env);
  const char* n = name.c_str();
  int type = TVRgetparamtype(h, n);
  bool is_text = PyUnicode_Check(value) || PyBytes_Check(value);
  // A name the library does not know goes to the setter of the value's kind, which refuses it.
  if (type == TVR_PARAM_STRING || (type == TVR_PARAM_UNKNOWN && is_text)) {
    if (!is_text)
      tvr::raise_format(PyExc_TypeError, "value of parameter %s must be a string, not %.200s", n,
                        Py_TYPE(value)->tp_name);
    return check(TVRsetstrparam(h, n, param_name(value).c_str()), env);
  }
  if (type == TVR_PARAM_UNKNOWN) raise_unknown(h, name, env);
  // Integers go as they are; anything else as a double, which the library checks against the type.
  if (PyLong_Check(value)) {
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(value, &overflow);
    if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    if (!overflow && v >= INT32_MIN && v <= INT32_MAX) return check(TVRsetintparam(h, n, static_cast<int>(v)), env);
  }
  check(TVRsetdblparam(h, n, numeric_value(value, n, type == TVR_PARAM_INT ? "an integer" : "a number")), env);
}

PyObject* setParam(PyObject* const* a) {
  set_param(a[0], a[1], a[2]);
  return Py_NewRef(Py_None);
}

PyObject* resetParams(PyObject* const* a) {
  check(TVRresetparams(env_handle(a[0])), a[0]);
  return Py_NewRef(Py_None);
}

// Names of the parameters that `name` matches, without regard to case: `*`, `?` and `[...]` are
// wildcards. A name that is no string matches nothing.
PyObject* _paramlist(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1];
  tvr::Ref result = tvr::check(PyList_New(0));
  if (!PyUnicode_Check(name)) return result.release();
  tvr::Ref pattern = tvr::call_method(name, "lower", {});
  TVRenv* h = env_handle(self);
  int count = TVRgetnumparams(h);
  for (int i = 0; i < count; ++i) {
    const char* pname = nullptr;
    check(TVRgetparamname(h, i, &pname), self);
    tvr::Ref candidate = text(pname);
    tvr::Ref lower = tvr::call_method(candidate.get(), "lower", {});
    if (tvr::truth(tvr::call(fnmatchcase, {lower.get(), pattern.get()}).get()))
      tvr::check_status(PyList_Append(result.get(), candidate.get()));
  }
  return result.release();
}

// (name, type, value, minimum, maximum, default); type is int, float or str, and a string
// parameter has no minimum or maximum (None).
PyObject* _getParamInfo(PyObject* const* a) {
  Info info = read_info(a[0], param_name(a[1]));
  return tvr::tuple({a[1], info.type.get(), info.value.get(), info.min.get(), info.max.get(), info.def.get()})
      .release();
}

// ParamClass(env): the parameters of `env` as attributes.
PyObject* params_init(PyObject* const* a) {
  tvr::check_status(PyObject_GenericSetAttr(a[0], tvr::interned("_env"), a[1]));
  return Py_NewRef(Py_None);
}

bool is_private(PyObject* name) {
  return PyUnicode_Check(name) && PyUnicode_GetLength(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
}

PyObject* params_getattr(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1];
  if (is_private(name))
    tvr::raise_format(PyExc_AttributeError, "'%.200s' object has no attribute '%U'", Py_TYPE(self)->tp_name, name);
  tvr::Ref env = tvr::getattr(self, "_env");
  return read_info(env.get(), param_name(name)).value.release();
}

PyObject* params_setattr(PyObject* const* a) {
  PyObject *self = a[0], *name = a[1], *value = a[2];
  if (is_private(name)) {
    tvr::check_status(PyObject_GenericSetAttr(self, name, value));
  } else {
    tvr::Ref env = tvr::getattr(self, "_env");
    set_param(env.get(), name, value);
  }
  return Py_NewRef(Py_None);
}

// "Parameter changes: Name=value, ..." for the parameters away from their defaults, or "... none".
PyObject* _getChangeList(PyObject* const* a) {
  tvr::Ref env = tvr::getattr(a[0], "_env");
  TVRenv* h = env_handle(env.get());
  tvr::Ref changes = tvr::check(PyList_New(0));
  int count = TVRgetnumparams(h);
  for (int i = 0; i < count; ++i) {
    const char* pname = nullptr;
    check(TVRgetparamname(h, i, &pname), env.get());
    Info info = read_info(env.get(), pname);
    int same = PyObject_RichCompareBool(info.value.get(), info.def.get(), Py_EQ);
    tvr::check_status(same);
    if (same) continue;
    tvr::Ref item = tvr::check(PyUnicode_FromFormat("%s=%S", pname, info.value.get()));
    tvr::check_status(PyList_Append(changes.get(), item.get()));
  }
  if (PyList_GET_SIZE(changes.get()) == 0) return tvr::str("Parameter changes: none").release();
  tvr::Ref joined = tvr::check(PyUnicode_Join(tvr::str(", ").get(), changes.get()));
  return PyUnicode_FromFormat("Parameter changes: %U", joined.get());
}

}  // namespace

void add_param_methods(tvr::ClassBuilder& env) {
  fnmatchcase = tvr::import_from("fnmatch", "fnmatchcase").release();
  env.method({"setParam", "self, paramname, value", setParam, "Set a parameter to a new value."})
      .method({"resetParams", "self", resetParams, "Reset all parameters to their default values."})
      .method({"_paramlist", "self, paramname", _paramlist})
      .method({"_getParamInfo", "self, paramname", _getParamInfo});
}

void define_paramclass(PyObject* module) {
  tvr::ClassBuilder params(module, "ParamClass",
                           "The parameters of an environment as attributes: params.TimeLimit = 10 "
                           "(names without regard to case).");
  params.method({"__init__", "self, env", params_init})
      .method({"__getattr__", "self, name", params_getattr})
      .method({"__setattr__", "self, name, value", params_setattr})
      .method({"_getChangeList", "self", _getChangeList});
  params.build();
}

}  // namespace tavrinpy::core::context
