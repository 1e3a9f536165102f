// The solver's attribute catalogue: what an attribute name is, the names of an object kind, the
// prefetch request, and the errors that name an attribute or carry the library's message.
#include "fesker.h"

#include <tvr/objects.h>

namespace tavrinpy::fesker {

void raise_no_attribute(PyObject* obj, PyObject* attrname) {
  tvr::Ref type_name = tvr::getattr(obj, tvr::interned("_typename"));
  tvr::raise_format(PyExc_AttributeError, "'tavrinpy.%S' object has no attribute '%S'", type_name.get(), attrname);
}

namespace {

tvr::Ref geterrormsg(PyObject* obj) {
  if (tvr::hasattr(obj, tvr::interned("_cmodel"))) {
    tvr::Ref cmodel = tvr::getattr(obj, tvr::interned("_cmodel"));
    return tvr::check(state.model_message(handle_of(cmodel.get())));
  }
  if (tvr::hasattr(obj, tvr::interned("_cenv"))) {
    tvr::Ref cenv = tvr::getattr(obj, tvr::interned("_cenv"));
    return tvr::check(state.env_message(handle_of(cenv.get())));
  }
  return tvr::str("");
}

}  // namespace

void raise_library_message(PyObject* obj) {
  tvr::Ref message = geterrormsg(obj);
  PyErr_SetObject(PyExc_AttributeError, message.get());
  throw tvr::error_already_set{};
}

AttrInfo attrinfo(PyObject* obj, PyObject* attrname, const char* key) {
  AttrInfo info{};
  if (TVRgetattrinfo(model_of(obj), key, &info.type, &info.kind, &info.settable)) raise_no_attribute(obj, attrname);
  return info;
}

void check_kind(PyObject* obj, PyObject* attrname, const AttrInfo& info) {
  tvr::Ref kind = tvr::check(PyLong_FromLong(info.kind));
  tvr::Ref typeenum = tvr::getattr(obj, tvr::interned("_typeenum"));
  int differs = PyObject_RichCompareBool(kind.get(), typeenum.get(), Py_NE);
  tvr::check_status(differs);
  if (differs) raise_no_attribute(obj, attrname);
}

PyObject* _geterrormsg(PyObject* const* a) { return geterrormsg(a[0]).release(); }

PyObject* _getattrinfo(PyObject* const* a) {
  PyObject *obj = a[0], *attrname = a[1];
  tvr::Ref key = utf8_bytes(attrname);
  AttrInfo info = attrinfo(obj, attrname, PyBytes_AS_STRING(key.get()));
  return Py_BuildValue("(iii)", info.type, info.kind, info.settable);
}

PyObject* _prefetchattr(PyObject* const* a) {
  PyObject *obj = a[0], *attrname = a[1];
  bool is_model = tvr::truth(a[2]);
  tvr::Ref key = utf8_bytes(attrname);
  const char* name = PyBytes_AS_STRING(key.get());
  AttrInfo info = attrinfo(obj, attrname, name);
  if (!is_model) check_kind(obj, attrname, info);
  if (TVRprefetchattr(model_of(obj), name)) raise_library_message(obj);
  return Py_NewRef(Py_None);
}

// Names of one object kind in catalogue order. A position whose name or kind the library does not
// give is left out rather than read from an unset pointer.
PyObject* _attrlist(PyObject* const* a) {
  PyObject *cmodel = a[0], *type = a[1];
  tvr::Ref names = tvr::check(PyList_New(0));
  TextReader text_of;
  int count = TVRgetnumattributes(static_cast<TVRmodel*>(handle_of(cmodel)));
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    if (TVRgetattrname(static_cast<TVRmodel*>(handle_of(cmodel)), i, &name) || !name) continue;
    tvr::Ref key = tvr::check(PyBytes_FromString(name));  // the library's text lasts until its next call
    tvr::Ref text = text_of(PyBytes_AS_STRING(key.get()));
    int kind = 0;
    if (TVRgetattrinfo(static_cast<TVRmodel*>(handle_of(cmodel)), PyBytes_AS_STRING(key.get()), nullptr, &kind,
                       nullptr))
      continue;
    tvr::Ref kind_value = tvr::check(PyLong_FromLong(kind));
    int same = PyObject_RichCompareBool(kind_value.get(), type, Py_EQ);
    tvr::check_status(same);
    if (same) tvr::check_status(PyList_Append(names.get(), text.get()));
  }
  return names.release();
}

}  // namespace tavrinpy::fesker
