// Solver attributes through the model: `getAttr`, `setAttr` and `prefetchAttr` choose the
// attribute function of `_fesker` and build the index lists it takes; `_attribute_index_list`
// gives the indices of all live elements of one kind.
#include "../adders.h"

#include "../../_core/elements/handle.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>
#include <tvr/types.h>

#include <cstring>

namespace tavrinpy::model {
namespace {

struct AttrInfo {
  tvr::Ref datatype;
  tvr::Ref kind;
  tvr::Ref settable;
  bool model_kind;  // object kind 0
};

AttrInfo attr_info(PyObject* self, PyObject* attrname) {
  tvr::Ref info = tvr::call(global("_getattrinfo"), {self, attrname});
  AttrInfo result;
  result.datatype = tvr::check(PySequence_GetItem(info.get(), 0));
  result.kind = tvr::check(PySequence_GetItem(info.get(), 1));
  result.settable = tvr::check(PySequence_GetItem(info.get(), 2));
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  int r = PyObject_RichCompareBool(result.kind.get(), zero.get(), Py_EQ);
  tvr::check_status(r);
  result.model_kind = r == 1;
  return result;
}

bool is_scalar_or_text(PyObject* value) {
  if (PyUnicode_Check(value)) return true;
  return tvr::truth(tvr::call(global("_isscalar"), {value}).get());
}

tvr::Ref as_list(PyObject* o) { return tvr::check(PySequence_List(o)); }

// A dict or tupledict of the exact class: its keys() and values() are its table's, read in place.
bool plain_dict(PyObject* o) {
  return PyDict_CheckExact(o) || reinterpret_cast<PyObject*>(Py_TYPE(o)) == global("tupledict");
}

[[noreturn]] void raise_changed_size() { tvr::raise(PyExc_RuntimeError, "dictionary changed size during iteration"); }

// tupledict(zip(keys, values)) over the keys of the plain dict `keyed`, given `values` as a list of
// one item per key: a copy of its table whose values are replaced, each under its key's stored hash.
tvr::Ref keyed_like(PyObject* keyed, PyObject* values) {
  tvr::Ref result = tvr::call(global("tupledict"), {});
  tvr::check_status(PyDict_Merge(result.get(), keyed, 1));
  Py_ssize_t pos = 0, i = 0;
  PyObject *key, *value;
  Py_hash_t hash;
  while (_PyDict_Next(keyed, &pos, &key, &value, &hash)) {
    if (i == PyList_GET_SIZE(values)) raise_changed_size();  // a key's comparison ran Python code
    tvr::check_status(_PyDict_SetItem_KnownHash(result.get(), key, PyList_GET_ITEM(values, i++), hash));
  }
  if (i != PyList_GET_SIZE(values)) raise_changed_size();
  return result;
}

// [source[k] for k in the keys of the plain dict `keyed`]; a plain dict `source` is looked up by
// the keys' stored hashes.
tvr::Ref looked_up(PyObject* source, PyObject* keyed) {
  bool plain = plain_dict(source);
  tvr::Ref result = tvr::check(PyList_New(PyDict_GET_SIZE(keyed)));
  Py_ssize_t pos = 0, i = 0;
  PyObject *key, *value;
  Py_hash_t hash;
  while (_PyDict_Next(keyed, &pos, &key, &value, &hash)) {
    if (i == PyList_GET_SIZE(result.get())) raise_changed_size();  // a look-up ran Python code
    PyObject* found = plain ? _PyDict_GetItem_KnownHash(source, key, hash) : nullptr;
    if (PyErr_Occurred()) throw tvr::error_already_set{};
    // A missing key raises as an item look-up does.
    PyList_SET_ITEM(result.get(), i++, found ? Py_NewRef(found) : tvr::check(PyObject_GetItem(source, key)).release());
  }
  if (i != PyList_GET_SIZE(result.get())) raise_changed_size();
  return result;
}

tvr::Ref repeated(PyObject* value, Py_ssize_t n) {
  tvr::Ref list = tvr::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(list.get(), i, Py_NewRef(value));
  return list;
}

Py_ssize_t length(PyObject* o) {
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

// Handles of another kind than the attribute's: `_getattr` on the first raises its error for it.
void check_kinds(PyObject* handles, PyObject* attrname, PyObject* kind) {
  tvr::Ref first;
  tvr::Ref it = tvr::check(PyObject_GetIter(handles));
  while (tvr::Ref handle = tvr::Ref::steal(PyIter_Next(it.get()))) {
    if (!tvr::hasattr(handle.get(), tvr::interned("_typeenum")))
      tvr::raise_format(PyExc_TypeError, "Attribute lists take element handles (Var, Constr, ...), not %.200s",
                        Py_TYPE(handle.get())->tp_name);
    tvr::Ref typeenum = tvr::getattr(handle.get(), "_typeenum");
    int differs = PyObject_RichCompareBool(typeenum.get(), kind, Py_NE);
    tvr::check_status(differs);
    if (differs && !first) first = handle;
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  if (first) tvr::call(global("_getattr"), {first.get(), attrname});
}

void check_owned(PyObject* self, PyObject* handles) {
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  tvr::Ref it = tvr::check(PyObject_GetIter(handles));
  while (tvr::Ref handle = tvr::Ref::steal(PyIter_Next(it.get()))) {
    tvr::Ref owner = tvr::getattr(handle.get(), tvr::interned("_cmodel"));
    int owned = PyObject_RichCompareBool(owner.get(), cmodel.get(), Py_EQ);
    tvr::check_status(owned);
    if (!owned) {
      tvr::Ref type_name = tvr::check(PyType_GetName(Py_TYPE(handle.get())));
      tvr::Ref message = tvr::check(PyUnicode_FromFormat("%U not in model", type_name.get()));
      tvr::Ref code = tvr::getattr(global("TVR"), "ERROR_NOT_IN_MODEL");
      tvr::Ref error = tvr::call(global("TavrinError"), {code.get(), message.get()});
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
      throw tvr::error_already_set{};
    }
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

// Exactly the handle classes, whose records hold what `__cindex__` and `_cmodel` answer; a
// subclass may answer otherwise.
bool has_handle_record(PyTypeObject* type) {
  static PyTypeObject* const types[] = {
      tvr::import_type("tavrinpy._core", "Var", sizeof(core::HandleRecord)),
      tvr::import_type("tavrinpy._core", "Constr", sizeof(core::HandleRecord)),
      tvr::import_type("tavrinpy._core", "QConstr", sizeof(core::HandleRecord)),
      tvr::import_type("tavrinpy._core", "SOS", sizeof(core::HandleRecord)),
      tvr::import_type("tavrinpy._core", "GenConstr", sizeof(core::HandleRecord)),
      tvr::import_type("tavrinpy._core", "NLConstr", sizeof(core::HandleRecord)),
  };
  for (PyTypeObject* t : types)
    if (type == t) return true;
  return false;
}

// [h.__cindex__() for h in handles], `handles` a list.
tvr::Ref index_list(PyObject* handles) {
  Py_ssize_t n = PyList_GET_SIZE(handles);
  tvr::Ref indices = tvr::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n && i < PyList_GET_SIZE(handles); ++i) {
    PyObject* handle = PyList_GET_ITEM(handles, i);
    PyObject* index = has_handle_record(Py_TYPE(handle))
                          ? tvr::check(PyLong_FromLong(core::as_handle(handle)->index)).release()
                          : tvr::call_method(handle, "__cindex__", {}).release();
    PyList_SET_ITEM(indices.get(), i, index);
  }
  return indices;
}

// The indices of n handles, which `each_handle(fn)` hands to fn in order until fn returns false,
// as C ints that the attribute-list functions read in place, when every handle's record answers
// for it: its class is exactly a handle class of the attribute's kind, and it belongs to the
// model. Null otherwise; the checks by call then name the fault.
template <class EachHandle>
tvr::Ref indices_of_records(PyObject* self, Py_ssize_t n, PyObject* kind, EachHandle&& each_handle) {
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  tvr::Ref bytes = tvr::check(PyBytes_FromStringAndSize(nullptr, n * static_cast<Py_ssize_t>(sizeof(int))));
  char* out = PyBytes_AS_STRING(bytes.get());
  PyTypeObject* accepted = nullptr;  // the class of the last handle, once checked
  Py_ssize_t i = 0;
  bool answered = true;
  each_handle([&](PyObject* handle) {
    PyTypeObject* type = Py_TYPE(handle);
    if (type != accepted) {
      if (!has_handle_record(type)) return answered = false;
      tvr::Ref typeenum = tvr::getattr(reinterpret_cast<PyObject*>(type), "_typeenum");
      int same = PyObject_RichCompareBool(typeenum.get(), kind, Py_EQ);
      tvr::check_status(same);
      if (!same) return answered = false;
      accepted = type;
    }
    const core::HandleRecord* record = core::as_handle(handle);
    // Capsules compare by identity.
    if (record->cmodel != cmodel.get()) return answered = false;
    std::memcpy(out + i++ * sizeof(int), &record->index, sizeof(int));
    return true;
  });
  if (!answered || i != n) return {};
  tvr::Ref view = tvr::check(PyMemoryView_FromObject(bytes.get()));
  tvr::Ref format = tvr::str("i");
  return tvr::call_method(view.get(), "cast", {format.get()});
}

// The record indices of `handles`, a list or tuple.
tvr::Ref record_indices(PyObject* self, PyObject* handles, PyObject* kind) {
  if (!PyList_Check(handles) && !PyTuple_Check(handles)) return {};
  Py_ssize_t n = PySequence_Fast_GET_SIZE(handles);
  PyObject** items = PySequence_Fast_ITEMS(handles);
  return indices_of_records(self, n, kind, [&](auto&& fn) {
    for (Py_ssize_t i = 0; i < n; ++i)
      if (!fn(items[i])) return;
  });
}

// The record indices of the values of a plain dict, in its order.
tvr::Ref value_record_indices(PyObject* self, PyObject* dict, PyObject* kind) {
  return indices_of_records(self, PyDict_GET_SIZE(dict), kind, [&](auto&& fn) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value))
      if (!fn(value)) return;
  });
}

// The handles of an element attribute read or write, checked: kinds, then ownership.
tvr::Ref checked_indices(PyObject* self, PyObject* handles, PyObject* attrname, PyObject* kind) {
  if (tvr::Ref indices = record_indices(self, handles, kind)) return indices;
  check_kinds(handles, attrname, kind);
  check_owned(self, handles);
  return index_list(handles);
}

struct KindLists {
  const char* count;   // the model attribute holding the count
  const char* getter;  // the method giving the live handles
};
constexpr KindLists kKindLists[] = {
    {"NumVars", "getVars"},         {"NumConstrs", "getConstrs"},       {"NumSOS", "getSOSs"},
    {"NumQConstrs", "getQConstrs"}, {"NumGenConstrs", "getGenConstrs"}, {"NumNLConstrs", "getNLConstrs"},
};

// The kind code 1 to 6 that `attrsize` equals, or 0.
int kind_code(PyObject* attrsize) {
  for (int k = 1; k <= 6; ++k) {
    tvr::Ref code = tvr::check(PyLong_FromLong(k));
    int r = PyObject_RichCompareBool(attrsize, code.get(), Py_EQ);
    tvr::check_status(r);
    if (r) return k;
  }
  return 0;
}

// The indices of all live elements of the attribute's kind, as `self._attribute_index_list(kind)`
// gives them; for an exact Model with handle lists, read from the handle records.
tvr::Ref element_indices(PyObject* self, PyObject* kind) {
  if (reinterpret_cast<PyObject*>(Py_TYPE(self)) == state.model_class) {
    tvr::Ref vars = tvr::getattr(self, tvr::interned("_internal_vars"));
    int k = kind_code(kind);
    if (vars.get() != Py_None && k) {
      tvr::Ref handles = as_list(tvr::call_method(self, kKindLists[k - 1].getter, {}).get());
      if (tvr::Ref indices = record_indices(self, handles.get(), kind)) return indices;
    }
  }
  return tvr::call_method(self, "_attribute_index_list", {kind});
}

PyObject* getAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1], *objs = a[2];
  require_live(self);
  AttrInfo info = attr_info(self, attrname);
  if (objs == Py_None) {
    if (info.model_kind) return tvr::call(global("_getattr"), {self, attrname, Py_True}).release();
    tvr::call_method(self, "prefetchAttr", {attrname});
    tvr::Ref indices = element_indices(self, info.kind.get());
    return tvr::call(global("_gettypedattrlist"), {self, attrname, info.datatype.get(), indices.get()}).release();
  }
  if (PyDict_Check(objs)) {
    bool plain = plain_dict(objs);
    tvr::Ref keys = plain ? tvr::Ref() : as_list(tvr::call_method(objs, "keys", {}).get());
    tvr::Ref indices = plain ? value_record_indices(self, objs, info.kind.get()) : tvr::Ref();
    if (!indices) {
      tvr::Ref handles = plain ? tvr::check(PyDict_Values(objs)) : as_list(tvr::call_method(objs, "values", {}).get());
      indices = checked_indices(self, handles.get(), attrname, info.kind.get());
    }
    tvr::Ref values = tvr::call(global("_gettypedattrlist"), {self, attrname, info.datatype.get(), indices.get()});
    if (plain && PyList_Check(values.get()) && PyList_GET_SIZE(values.get()) == PyDict_GET_SIZE(objs))
      return keyed_like(objs, values.get()).release();
    if (plain) keys = tvr::check(PyDict_Keys(objs));
    tvr::Ref result = tvr::call(global("tupledict"), {});
    if (PyDict_Check(result.get()) && PyList_Check(values.get()) &&
        PyList_GET_SIZE(values.get()) == PyList_GET_SIZE(keys.get())) {
      // Filled in place: as the pairs of zip(keys, values) would fill it.
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i)
        tvr::check_status(
            PyDict_SetItem(result.get(), PyList_GET_ITEM(keys.get(), i), PyList_GET_ITEM(values.get(), i)));
      return result.release();
    }
    tvr::Ref pairs = tvr::check(
        PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PyZip_Type), keys.get(), values.get(), nullptr));
    return tvr::call(global("tupledict"), {pairs.get()}).release();
  }
  if (tvr::is_instance(objs, global("Iterable"))) {
    // Taken once, so that an iterator gives its handles to every check and to the read.
    tvr::Ref handles = as_list(objs);
    tvr::Ref indices = checked_indices(self, handles.get(), attrname, info.kind.get());
    return tvr::call(global("_gettypedattrlist"), {self, attrname, info.datatype.get(), indices.get()}).release();
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  raise_pair(pairs::getattr_argument);
}

[[noreturn]] void raise_unhandled_value(PyObject* value) {
  tvr::Ref empty = tvr::str("");
  tvr::Ref text = tvr::check(PyObject_Format(value, empty.get()));
  tvr::raise_format(PyExc_ValueError, "Unhandled attribute value %U", text.get());
}

// The values of a write: one value repeated n times, a list or an object with a buffer (a numpy
// array, read in place) as it is, any other iterable as a list.
tvr::Ref write_values(PyObject* value, Py_ssize_t n) {
  if (is_scalar_or_text(value)) return repeated(value, n);
  if (PyList_Check(value) || PyObject_CheckBuffer(value)) return tvr::Ref::borrow(value);
  bool iterable = tvr::is_instance(value, global("Iterable"));
  if (iterable) return as_list(value);
  raise_unhandled_value(value);
}

PyObject* setAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1], *arg1 = a[2], *arg2 = a[3];
  require_live(self);
  AttrInfo info = attr_info(self, attrname);
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  int no_type = PyObject_RichCompareBool(info.datatype.get(), zero.get(), Py_LT);
  tvr::check_status(no_type);
  if (no_type) tvr::raise_format(PyExc_AttributeError, "No attribute named '%U'", attrname);
  if (!tvr::truth(info.settable.get()))
    tvr::raise_format(PyExc_AttributeError, "Attribute '%U' cannot be set", attrname);
  PyObject* settypedattrlist = global("_settypedattrlist");
  if (arg2 == Py_None) {
    if (info.model_kind) {
      tvr::call(global("_setattr"), {self, attrname, arg1, Py_True});
      return Py_NewRef(Py_None);
    }
    tvr::Ref indices = element_indices(self, info.kind.get());
    tvr::Ref values = write_values(arg1, length(indices.get()));
    if (length(values.get()) != length(indices.get()))
      tvr::raise(PyExc_ValueError, "Input argument has incorrect length");
    tvr::call(settypedattrlist, {self, attrname, info.datatype.get(), indices.get(), values.get()});
    return Py_NewRef(Py_None);
  }
  tvr::Ref objects, values;
  if (PyDict_Check(arg1)) {
    bool plain = plain_dict(arg1);
    tvr::Ref keys = plain ? tvr::Ref() : as_list(arg1);
    Py_ssize_t n = plain ? PyDict_GET_SIZE(arg1) : PyList_GET_SIZE(keys.get());
    if (plain) {
      objects = tvr::check(PyDict_Values(arg1));
    } else {
      objects = tvr::check(PyList_New(n));
      for (Py_ssize_t i = 0; i < n; ++i)
        PyList_SET_ITEM(objects.get(), i, tvr::check(PyObject_GetItem(arg1, PyList_GET_ITEM(keys.get(), i))).release());
    }
    if (is_scalar_or_text(arg2)) {
      values = repeated(arg2, n);
    } else if (PyDict_Check(arg2) || tvr::is_instance(arg2, global("Iterable"))) {
      if (plain) {
        values = looked_up(arg2, arg1);
      } else {
        values = tvr::check(PyList_New(n));
        for (Py_ssize_t i = 0; i < n; ++i)
          PyList_SET_ITEM(values.get(), i,
                          tvr::check(PyObject_GetItem(arg2, PyList_GET_ITEM(keys.get(), i))).release());
      }
    } else {
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      tvr::raise_format(PyExc_AttributeError, "Attribute '%U' argument types do not match", attrname);
    }
  } else {
    Py_ssize_t n = PyObject_Length(arg1);
    if (n < 0) {
      // An object without a length, such as one element handle, is one object.
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw tvr::error_already_set{};
      PyErr_Clear();
      objects = tvr::tuple({arg1});
      n = 1;
    } else {
      objects = tvr::Ref::borrow(arg1);
    }
    values = write_values(arg2, n);
    if (length(values.get()) != n)
      tvr::raise_format(PyExc_AttributeError, "Attribute '%U' inconsistent lengths of both arguments", attrname);
  }
  tvr::Ref indices = record_indices(self, objects.get(), info.kind.get());
  if (!indices) {
    // The kind check of getAttr: a handle of another kind would write another element's attribute.
    check_kinds(objects.get(), attrname, info.kind.get());
    check_owned(self, objects.get());
    Py_ssize_t n = length(values.get());
    indices = tvr::check(PyList_New(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      tvr::Ref object = tvr::check(PySequence_GetItem(objects.get(), i));
      PyList_SET_ITEM(indices.get(), i, tvr::call_method(object.get(), "__cindex__", {}).release());
    }
  }
  tvr::call(settypedattrlist, {self, attrname, info.datatype.get(), indices.get(), values.get()});
  return Py_NewRef(Py_None);
}

PyObject* prefetchAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1];
  require_live(self);
  tvr::call(global("_prefetchattr"), {self, attrname, Py_True});
  return Py_NewRef(Py_None);
}

PyObject* _attribute_index_list(PyObject* const* a) {
  PyObject *self = a[0], *attrsize = a[1];
  tvr::Ref vars = tvr::getattr(self, tvr::interned("_internal_vars"));
  bool built = vars.get() != Py_None;
  if (!built) {
    // Read from the counts: no handle objects for a model whose handle lists are not built.
    for (const char* name : {"NumVars", "NumConstrs", "NumSOS", "NumQConstrs", "NumGenConstrs", "NumNLConstrs"}) {
      tvr::Ref text = tvr::str(name);
      tvr::call_method(self, "prefetchAttr", {text.get()});
    }
  }
  int k = kind_code(attrsize);
  if (!k) {
    tvr::Ref text = tvr::check(PyObject_Repr(attrsize));
    tvr::raise_format(PyExc_RuntimeError, "Internal error attrsize=%U", text.get());
  }
  const KindLists& kind = kKindLists[k - 1];
  if (!built) {
    tvr::Ref count = tvr::getattr(self, kind.count);
    tvr::Ref range = tvr::call(reinterpret_cast<PyObject*>(&PyRange_Type), {count.get()});
    return as_list(range.get()).release();
  }
  tvr::Ref handles = as_list(tvr::call_method(self, kind.getter, {}).get());
  return index_list(handles.get()).release();
}

tvr::Ref none_default() { return tvr::tuple({Py_None}); }

constexpr const char* kGetAttrDoc =
    "ROUTINE:\n"
    "  getAttr(attrname, objs=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Get the value of an attribute: of the model, or of a list or dict of model elements.\n"
    "\n"
    "ARGUMENTS:\n"
    "  attrname (string): The name of the attribute.\n"
    "  objs (list or dict): The elements whose values are wanted (default: the model itself\n"
    "    for a model attribute, all elements of the attribute's kind otherwise).\n"
    "\n"
    "RETURN VALUE:\n"
    "  The value of a model attribute; a list of values for a list of elements (or for all\n"
    "  elements); a tupledict keyed like objs for a dict.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(model.getAttr(TVR.Attr.ObjVal))\n"
    "  print(model.getAttr(\"X\", model.getVars()))\n";

constexpr const char* kSetAttrDoc =
    "ROUTINE:\n"
    "  setAttr(attrname, newvalue)\n"
    "  setAttr(attrname, newvalues)\n"
    "  setAttr(attrname, objects, newvalues)\n"
    "\n"
    "PURPOSE:\n"
    "  Set the value of an attribute: of the model, of all elements of the attribute's kind,\n"
    "  or of a list or dict of model elements.\n"
    "\n"
    "ARGUMENTS:\n"
    "  attrname (string): The name of the attribute.\n"
    "  newvalue: The new value of a model attribute, or one value for all elements.\n"
    "  newvalues (list or dict): The new values, one per element.\n"
    "  objects (list or dict): The elements whose values are set.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.setAttr(\"ModelName\", \"production\")\n"
    "  model.setAttr(\"LB\", model.getVars(), [0.0] * model.NumVars)\n"
    "\n"
    "NOTES:\n"
    "  Attribute changes are applied lazily: they become visible after the next update()\n"
    "  or optimize().\n";

RegisterMember index_list_member(Member{{"_attribute_index_list", "self, attrsize", _attribute_index_list}});
RegisterMember getattr_member(Member{
    {"getAttr", "self, attrname, objs", getAttr, kGetAttrDoc}, Member::Kind::Method, none_default});
RegisterMember setattr_member(Member{
    {"setAttr", "self, attrname, arg1, arg2", setAttr, kSetAttrDoc}, Member::Kind::Method, none_default});
RegisterMember prefetch_member(Member{{"prefetchAttr", "self, attrname", prefetchAttr}});

}  // namespace
}  // namespace tavrinpy::model
