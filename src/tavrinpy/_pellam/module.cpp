// Start-up of `tavrinpy._pellam` and the small helpers its functions share.
#include "pellam.h"

#include "../_core/expr/records.h"

#include <tvr/function.h>
#include <tvr/module.h>
#include <tvr/types.h>

#include <initializer_list>

namespace tavrinpy::pellam {

// Sets up the module's dictionary at import and provides the lookups, error raising and unpacking
// that the module's functions share. The start-up routine first records the dictionary here,
// because global lookups and name imports go through it, then takes in the names, and adds the
// functions last. The helpers report a failure by leaving a Python error set and throwing
// tvr::error_already_set.
State state;

// The name is looked up on each call, so a name rebound in the module's dictionary takes effect at
// the next use. Callers treat the result as borrowed.
PyObject* global(const char* name) { return tvr::lookup_global(state.globals, name); }

tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), tvr::interned(name)); }

// The instance is built from the code and the text before it is set, so Python code catching it
// receives both. PyErr_SetObject takes its own reference, so the local one may go when the throw
// unwinds.
void raise_tavrin_error(PyObject* code, const char* message) {
  PyObject* error_type = global("TavrinError");
  tvr::Ref text = tvr::str(message);
  tvr::Ref error = tvr::call(error_type, {code, text.get()});
  PyErr_SetObject(error_type, error.get());
  throw tvr::error_already_set{};
}

namespace {

[[noreturn]] void raise_too_few(Py_ssize_t found) {
  // The precision in %.1s prints at most one character of the suffix: 1 gives "1 value", while 0
  // and 2 give "0 values" and "2 values".
  tvr::raise_format(PyExc_ValueError, "need more than %zd value%.1s to unpack", found, found == 1 ? "" : "s");
}

[[noreturn]] void raise_too_many(Py_ssize_t expected) {
  tvr::raise_format(PyExc_ValueError, "too many values to unpack (expected %zd)", expected);
}

}  // namespace

// The caller provides room for n references. For an exact tuple or list the size is checked before
// anything is written; with other iterables, the slots filled before a failure stay filled.
void unpack(PyObject* o, Py_ssize_t n, tvr::Ref* out) {
  // Subclasses take the iterator path below, since they may define their own iteration.
  if (PyTuple_CheckExact(o) || PyList_CheckExact(o)) {
    Py_ssize_t size = PySequence_Fast_GET_SIZE(o);
    if (size > n) raise_too_many(n);
    if (size < n) raise_too_few(size);
    for (Py_ssize_t i = 0; i < n; ++i) out[i] = tvr::Ref::borrow(PySequence_Fast_GET_ITEM(o, i));
    return;
  }
  tvr::Ref it = tvr::check(PyObject_GetIter(o));
  for (Py_ssize_t i = 0; i < n; ++i) {
    out[i] = tvr::Ref::steal(PyIter_Next(it.get()));
    // Null means either the end or an error, so the error flag is read before i is reported as the
    // number of items found.
    if (!out[i]) {
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      raise_too_few(i);
    }
  }
  // Only asking for one more item shows whether the iterable is too long, so with n = 2 a third
  // item is consumed.
  tvr::Ref extra = tvr::Ref::steal(PyIter_Next(it.get()));
  if (extra) raise_too_many(n);
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

tvr::Ref list_of(PyObject* item) {
  tvr::Ref list = tvr::check(PyList_New(1));
  // PyList_SET_ITEM takes over a reference, and item is only borrowed, hence the new one.
  PyList_SET_ITEM(list.get(), 0, Py_NewRef(item));
  return list;
}

// Goes through the type's own __format__, as an f-string does, so the text can differ from that of
// str().
tvr::Ref text_of(PyObject* o) {
  tvr::Ref empty = tvr::str("");
  return tvr::check(PyObject_Format(o, empty.get()));
}

namespace {

constexpr const char* kDoc =
    "\nUtility functions that are *only* used by the Model class.\nFree to depend on tavrinpy classes.\n";

void import_module(PyObject* module, const char* name) {
  tvr::Ref m = tvr::import(name);
  tvr::setattr(module, name, m.get());
}

// `from <from> import <names>`: each name is stored right after it is taken.
void import_names(const char* from, std::initializer_list<const char*> names) {
  tvr::Ref source = tvr::import(from);
  for (const char* name : names) {
    tvr::Ref key = tvr::str(name);
    PyObject* value = PyObject_GetAttr(source.get(), key.get());
    if (!value) {
      // Only a missing attribute becomes an ImportError, as in Python's import statement; other
      // errors from the lookup pass unchanged.
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw tvr::error_already_set{};
      PyErr_Clear();
      tvr::raise_format(PyExc_ImportError, "cannot import name %S", key.get());
    }
    tvr::Ref v = tvr::Ref::steal(value);
    tvr::check_status(PyDict_SetItem(state.globals, key.get(), v.get()));
  }
}

void body(PyObject* module) {
  // This must come first: import_names stores into this dictionary, and global reads from it.
  state.globals = PyModule_GetDict(module);
  state.linexpr = tvr::import_type("tavrinpy._core", "LinExpr", sizeof(core::LinExprRecord));
  state.quadexpr = tvr::import_type("tavrinpy._core", "QuadExpr", sizeof(core::QuadExprRecord));

  for (const char* name : {"dis", "functools", "itertools", "operator"}) import_module(module, name);
  import_names("collections.abc", {"Iterable"});
  import_names("tavrinpy._core",
               {"Constr", "TavrinError", "QConstr", "Var", "SOS", "GenConstr", "NLExpr", "_isscalar", "tupledict"});
  import_names("tavrinpy._tvr", {"TVR"});
  import_names("tavrinpy._zandor", {"MConstr", "MLinExpr", "MQConstr", "MQuadExpr", "MVar", "MGenConstr", "MNLExpr"});
  import_names("tavrinpy._util", {"_isstr"});
  // _indexname compares the current `_isstr` with this pointer to notice a replacement. Holding a
  // reference keeps the object alive after a rebinding, so its address cannot be reused by another
  // object and match by accident.
  Py_XSETREF(state.isstr, Py_NewRef(global("_isstr")));

  // Python matches defaults to the last parameters, so this one makes an omitted model or dtype
  // None, and for the extraction functions that turns the ownership test off.
  tvr::Ref none_default = tvr::tuple({Py_None});
  tvr::add_function(module, {"_simpleexpr", "arg", _simpleexpr});
  tvr::add_function(module, {"_extract_varlike_cindex", "source, model", _extract_varlike_cindex}, none_default.get());
  tvr::add_function(module, {"_extract_constrlike_cindex", "source, model", _extract_constrlike_cindex},
                    none_default.get());
  tvr::add_function(module, {"_extract_qconstrlike_cindex", "source, model", _extract_qconstrlike_cindex},
                    none_default.get());
  tvr::add_function(module, {"_extract_genconstrlike_cindex", "source, model", _extract_genconstrlike_cindex},
                    none_default.get());
  tvr::add_function(module, {"_extract_soslike_cindex", "source, model", _extract_soslike_cindex}, none_default.get());
  tvr::add_function(module, {"_convert_mle_to_predvar_predval", "mle", _convert_mle_to_predvar_predval});
  tvr::add_function(module, {"_indexname", "name, index", _indexname});
  tvr::add_function(module, {"simplify_tuple", "tup", simplify_tuple});
  tvr::add_function(module, {"_instruction_argvals", "c", _instruction_argvals});
  tvr::add_function(module, {"_genexpr_key", "x", _genexpr_key});
  tvr::add_function(module, {"_nd_indexed_names", "prefix, shape", _nd_indexed_names});
  tvr::add_function(module, {"_map_coldata_to_vars", "coldata, v, dtype", _map_coldata_to_vars}, none_default.get());
  build_listify(module);
  tvr::add_function(module, {"_wheres_bitvector", "wheres", _wheres_bitvector});
  tvr::add_function(module, {"_coerce_into_nlexpr", "nle", _coerce_into_nlexpr});
  tvr::add_function(module, {"_unpack_minus", "nle", _unpack_minus});
  tvr::add_function(module, {"_quadexpr_to_qarrays", "cmodel, quadexpr", _quadexpr_to_qarrays});
}

}  // namespace
}  // namespace tavrinpy::pellam

// Written out instead of TVR_MODULE so that the definition carries the module's docstring.
PyMODINIT_FUNC PyInit__pellam() {
  // Static, because Python goes on using the definition after this function returns.
  static tvr::ModuleInfo info = tvr::module_info("_pellam", "tavrinpy._pellam", tavrinpy::pellam::body);
  PyObject* def = tvr::module_init(info);
  info.def.m_doc = tavrinpy::pellam::kDoc;
  return def;
}
