// `tavrinpy._fesker`: reading and writing solver attributes of a model, of one element or of many
// elements at once. This file holds the start-up and the small conversions every part shares.
#include "fesker.h"

#include <tvr/capi.h>
#include <tvr/function.h>
#include <tvr/module.h>
#include <tvr/objects.h>

#include <cstring>

namespace tavrinpy::fesker {

State state;

PyObject* global(const char* name) {
  tvr::Ref key = tvr::str(name);
  PyObject* value = PyDict_GetItemWithError(state.globals, key.get());
  if (!value) {
    if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
    throw tvr::error_already_set{};
  }
  return value;
}

tvr::Ref name_bytes(PyObject* attrname) {
  tvr::Ref key = tvr::call(global("_stringtobytes"), {attrname});
  if (!PyBytes_Check(key.get()))
    tvr::raise_format(PyExc_TypeError, "expected bytes, %.200s found", Py_TYPE(key.get())->tp_name);
  return key;
}

tvr::Ref library_text(const char* text) {
  if (!text) return tvr::str("");
  PyObject* decode = global("_bytestostring");
  auto length = static_cast<Py_ssize_t>(std::strlen(text));
  // What the imported conversion does (strict UTF-8), without a bytes object per text.
  if (decode == state.bytestostring) return tvr::check(PyUnicode_DecodeUTF8(text, length, nullptr));
  tvr::Ref bytes = tvr::check(PyBytes_FromStringAndSize(text, length));
  return tvr::call(decode, {bytes.get()});
}

void* handle_of(PyObject* wrapper) {
  void* p = state.ptr(wrapper);
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

TVRmodel* model_of(PyObject* obj) {
  tvr::Ref cmodel = tvr::getattr(obj, state.cmodel_name);
  return static_cast<TVRmodel*>(handle_of(cmodel.get()));
}

tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), name); }

tvr::Ref tvr_error_code(const char* name) {
  tvr::Ref errors = tvr_constant("Error");
  return tvr::getattr(errors.get(), name);
}

// Bytes are unsigned: every value the library can hold reads back.
PyObject* char_value(char c) { return PyUnicode_FromOrdinal(static_cast<unsigned char>(c)); }

// Rather than keep the low 8 bits of a wider character, which would write another one.
char char_of_code_point(Py_UCS4 cp) {
  if (cp > 0xff) tvr::raise_format(PyExc_ValueError, "character U+%04X does not fit in one byte", cp);
  return static_cast<char>(cp);
}

namespace {

void import_into(PyObject* module, const char* from, const char* name) {
  tvr::Ref value = tvr::import_from(from, name);
  tvr::setattr(module, name, value.get());
}

void body(PyObject* module) {
  tvr::bind(state.env_message, "tavrinpy._exception", "_get_env_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.model_message, "tavrinpy._exception", "_get_model_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");
  state.globals = PyModule_GetDict(module);
  state.cmodel_name = tvr::interned("_cmodel");
  state.cenv_name = tvr::interned("_cenv");
  state.typename_name = tvr::interned("_typename");
  state.typeenum_name = tvr::interned("_typeenum");
  state.cindex_name = tvr::interned("__cindex__");

  import_into(module, "tavrinpy._exception", "TavrinError");
  import_into(module, "tavrinpy._tvr", "TVR");
  import_into(module, "tavrinpy._util", "_bytestostring");
  import_into(module, "tavrinpy._util", "_isscalar");
  import_into(module, "tavrinpy._util", "_stringtobytes");
  state.bytestostring = tvr::import_from("tavrinpy._util", "_bytestostring").release();
  state.stringtobytes = tvr::import_from("tavrinpy._util", "_stringtobytes").release();

  tvr::Ref not_model = tvr::tuple({Py_False});
  tvr::add_function(module, {"_geterrormsg", "obj", _geterrormsg});
  tvr::add_function(module, {"_getattrinfo", "obj, attrname", _getattrinfo});
  tvr::add_function(module, {"_getattr", "obj, attrname, is_model", _getattr}, not_model.get());
  tvr::add_function(module, {"_gettypedattrlist", "obj, attrname, attrtype, inputlist", _gettypedattrlist});
  tvr::add_function(module, {"_setattr", "obj, attrname, newval, is_model", _setattr}, not_model.get());
  tvr::add_function(module, {"_settypedattrlist", "obj, attrname, attrtype, indlist, newval", _settypedattrlist});
  tvr::add_function(module, {"_prefetchattr", "obj, attrname, is_model", _prefetchattr}, not_model.get());
  tvr::add_function(module, {"_attrlist", "cmodel, type", _attrlist});
}

}  // namespace
}  // namespace tavrinpy::fesker

TVR_MODULE(_fesker, tavrinpy::fesker::body)
