// `tavrinpy._fesker`: reading and writing solver attributes of a model, of one element or of many
// elements at once. This file holds the start-up and the small conversions every part shares.
#include "fesker.h"

#include <strings.h>

#include <tvr/capi.h>
#include <tvr/function.h>
#include <tvr/module.h>
#include <tvr/objects.h>
#include <tvr/text.h>

#include <cstring>

namespace tavrinpy::fesker {

// Sets up the state that the attribute functions share and holds their small conversions. At
// import `body` binds three native functions from sibling modules, keeps the module's dict, puts
// the imported Python names into it, then registers the module functions. At call time the helpers
// find those names again through `global`, so a name rebound in the module takes effect.
State state;

PyObject* global(const char* name) { return tvr::lookup_global(state.globals, name); }

tvr::Ref encoded(PyObject* encode, PyObject* text) {
  tvr::Ref bytes = tvr::call(encode, {text});
  if (!PyBytes_Check(bytes.get()))
    tvr::raise_format(PyExc_TypeError, "expected bytes, %.200s found", Py_TYPE(bytes.get())->tp_name);
  // Called only for its check; the result is dropped and the bytes object itself goes back to the
  // caller, who must hold it while using its text.
  tvr::library_text(bytes.get());
  return bytes;
}

tvr::Ref utf8_bytes(PyObject* text) { return encoded(global("_stringtobytes"), text); }

TextReader::TextReader() : decode_(tvr::Ref::borrow(global("_bytestostring"))) {}

tvr::Ref TextReader::operator()(const char* text) const {
  if (!text) return tvr::str("");
  auto length = static_cast<Py_ssize_t>(std::strlen(text));
  // What the imported conversion does (strict UTF-8), without a bytes object per text.
  if (decode_.get() == state.bytestostring) return tvr::check(PyUnicode_DecodeUTF8(text, length, nullptr));
  // A replaced `_bytestostring` takes bytes, so the text is copied into a bytes object first.
  tvr::Ref bytes = tvr::check(PyBytes_FromStringAndSize(text, length));
  return tvr::call(decode_.get(), {bytes.get()});
}

void* handle_of(PyObject* wrapper) {
  void* p = state.ptr(wrapper);
  // Null alone is no failure: without a pending Python error it is passed on as a null handle.
  if (!p && PyErr_Occurred()) throw tvr::error_already_set{};
  return p;
}

TVRmodel* model_of(PyObject* obj) {
  tvr::Ref cmodel = tvr::getattr(obj, tvr::interned("_cmodel"));
  return static_cast<TVRmodel*>(handle_of(cmodel.get()));
}

tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), name); }

tvr::Ref tvr_error_code(const char* name) {
  tvr::Ref errors = tvr_constant("Error");
  return tvr::getattr(errors.get(), name);
}

double to_double(PyObject* o) {
  double d = PyFloat_AsDouble(o);
  // -1.0 is both a valid result and the error mark, so only a pending error makes it a failure: a
  // float of -1.0 returns normally.
  if (d == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
  return d;
}

// Bytes are unsigned: every value the library can hold reads back.
PyObject* char_value(char c) { return PyUnicode_FromOrdinal(static_cast<unsigned char>(c)); }

// `strcasecmp` gives 0 for equal names, hence the negation: "SENSE" matches, "SenseX" does not.
bool is_sense_attribute(const char* key) { return !strcasecmp(key, "Sense") || !strcasecmp(key, "QCSense"); }

namespace {

tvr::Ref import_into(PyObject* module, const char* from, const char* name) {
  tvr::Ref value = tvr::import_from(from, name);
  tvr::setattr(module, name, value.get());
  return value;
}

void body(PyObject* module) {
  tvr::bind(state.env_message, "tavrinpy._exception", "_get_env_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.model_message, "tavrinpy._exception", "_get_model_errormsg_string", "PyObject *(void *)");
  tvr::bind(state.ptr, "tavrinpy._util", "_ptr", "void *(PyObject *)");
  state.globals = PyModule_GetDict(module);

  import_into(module, "tavrinpy._exception", "TavrinError");
  import_into(module, "tavrinpy._tvr", "TVR");
  // The released reference is never given back, so the address stays taken and the pointer
  // comparison in `TextReader` cannot match some later object.
  state.bytestostring = import_into(module, "tavrinpy._util", "_bytestostring").release();
  import_into(module, "tavrinpy._util", "_isscalar");
  state.stringtobytes = import_into(module, "tavrinpy._util", "_stringtobytes").release();

  // Default for the trailing `is_model`: `_prefetchattr(obj, name)` runs with False and therefore
  // checks the attribute's kind against `obj`.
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
