// One attribute value of the model or of one element handle: reads, writes, and the checks they
// share (element still in a live model, kind, settable, value type, infinities).
#include "fesker.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/sense.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::fesker {
namespace {

[[noreturn]] void raise_element_error(PyObject* obj, const char* what) {
  tvr::Ref type_name = tvr::getattr(obj, tvr::interned("_typename"));
  tvr::Ref message = tvr::check(PyUnicode_FromFormat("%S%s", type_name.get(), what));
  tvr::raise_tavrin_error(0, message.get());
}

// The element's index, once it is known to stand for an element of a live model; -1 while the
// element waits for the model's update.
int element_index(PyObject* obj) {
  tvr::Ref cindex = tvr::check(PyObject_CallMethodNoArgs(obj, tvr::interned("__cindex__")));
  int index = tvr::to_int32(cindex.get());
  if (index < -1) raise_element_error(obj, " was removed from the model");
  if (tvr::getattr(obj, tvr::interned("_cmodel")).get() == Py_None)
    tvr::raise_tavrin_error(0, "Model has already been freed");
  return index;
}

// The attribute of an element: a name that is no attribute of its kind is AttributeError whatever
// the element's state (so that hasattr answers), one of a waiting element TavrinError.
AttrInfo element_attribute(PyObject* obj, PyObject* attrname, const char* key, int index) {
  AttrInfo info = attrinfo(obj, attrname, key);
  check_kind(obj, attrname, info);
  if (index == -1) raise_element_error(obj, " has not yet been added to the model");
  return info;
}

[[noreturn]] void raise_value_type(PyObject* attrname, const char* noun) {
  tvr::raise_format(PyExc_AttributeError, "Attribute '%S' takes %s value", attrname, noun);
}

// A data type with no library call at this level: the library has no model-level char calls.
[[noreturn]] void raise_no_access(PyObject* attrname, const AttrInfo& info, const char* verb) {
  tvr::raise_format(PyExc_AttributeError, "Attribute '%S' of data type %d cannot be %s", attrname, info.type, verb);
}

// Infinities as the library writes them; TVR.UNDEFINED passes, even above TVR.INFINITY.
tvr::Ref double_value(double v) {
  tvr::Ref value = tvr::check(PyFloat_FromDouble(v));
  tvr::Ref undefined = tvr_constant("UNDEFINED");
  tvr::Ref infinity = tvr_constant("INFINITY");
  auto holds = [&](PyObject* bound, int op) {
    int r = PyObject_RichCompareBool(value.get(), bound, op);
    tvr::check_status(r);
    return r == 1;
  };
  if (holds(undefined.get(), Py_EQ)) return value;
  if (holds(infinity.get(), Py_GE)) return tvr::check(PyFloat_FromDouble(Py_HUGE_VAL));
  tvr::Ref negated = tvr::check(PyNumber_Negative(infinity.get()));
  if (holds(negated.get(), Py_LE)) return tvr::check(PyFloat_FromDouble(-Py_HUGE_VAL));
  return value;
}

// The double to write: float infinities (and whatever compares equal to them) become TVR.INFINITY.
double library_double(PyObject* newval) {
  auto equals = [&](double inf) {
    tvr::Ref bound = tvr::check(PyFloat_FromDouble(inf));
    int r = PyObject_RichCompareBool(newval, bound.get(), Py_EQ);
    tvr::check_status(r);
    return r == 1;
  };
  if (equals(Py_HUGE_VAL)) return to_double(tvr_constant("INFINITY").get());
  if (equals(-Py_HUGE_VAL)) return -to_double(tvr_constant("INFINITY").get());
  return to_double(newval);
}

// Index of the model path: the model itself rather than one element.
constexpr int kModel = -1;

// Reads fill `value` and return the library's status.
int read_value(PyObject* obj, PyObject* attrname, const char* key, const AttrInfo& info, int index, tvr::Ref& value) {
  bool model = index == kModel;
  int status;
  switch (info.type) {
    case TVR_TYPE_CHAR: {
      if (model) break;
      char v = 0;
      status = TVRgetcharattrelement(model_of(obj), key, index, &v);
      value = tvr::check(char_value(v));
      return status;
    }
    case TVR_TYPE_INT: {
      int v = 0;
      status = model ? TVRgetintattr(model_of(obj), key, &v) : TVRgetintattrelement(model_of(obj), key, index, &v);
      value = tvr::check(PyLong_FromLong(v));
      return status;
    }
    case TVR_TYPE_DOUBLE: {
      double v = 0.0;
      status = model ? TVRgetdblattr(model_of(obj), key, &v) : TVRgetdblattrelement(model_of(obj), key, index, &v);
      value = double_value(v);
      return status;
    }
    case TVR_TYPE_STRING: {
      char* v = nullptr;
      status = model ? TVRgetstrattr(model_of(obj), key, &v) : TVRgetstrattrelement(model_of(obj), key, index, &v);
      value = TextReader()(status ? nullptr : v);
      return status;
    }
  }
  raise_no_access(attrname, info, model ? "queried through the model" : "queried");
}

// Writes of one value. Every type test comes before the first conversion and the library call.
int write_value(PyObject* obj, PyObject* attrname, const char* key, const AttrInfo& info, int index, PyObject* newval) {
  bool model = index == kModel;
  switch (info.type) {
    case TVR_TYPE_CHAR: {
      if (model) break;
      if (!PyUnicode_Check(newval)) raise_value_type(attrname, "character");
      if (PyUnicode_GET_LENGTH(newval) == 0) tvr::raise(PyExc_IndexError, "string index out of range");
      bool form = is_sense_attribute(key) && PyUnicode_GET_LENGTH(newval) > 1;
      char v = form ? tvr::sense_of_text(newval) : tvr::byte_of_code_point(PyUnicode_READ_CHAR(newval, 0));
      return TVRsetcharattrelement(model_of(obj), key, index, v);
    }
    case TVR_TYPE_INT: {
      if (!PyLong_Check(newval)) raise_value_type(attrname, "integer");
      int v = tvr::to_int32(newval);
      return model ? TVRsetintattr(model_of(obj), key, v) : TVRsetintattrelement(model_of(obj), key, index, v);
    }
    case TVR_TYPE_DOUBLE: {
      if (!tvr::truth(tvr::call(global("_isscalar"), {newval}).get())) raise_value_type(attrname, "double");
      double v = library_double(newval);
      return model ? TVRsetdblattr(model_of(obj), key, v) : TVRsetdblattrelement(model_of(obj), key, index, v);
    }
    case TVR_TYPE_STRING: {
      if (!PyUnicode_Check(newval)) raise_value_type(attrname, "string");
      tvr::Ref text = utf8_bytes(newval);
      const char* v = PyBytes_AS_STRING(text.get());
      return model ? TVRsetstrattr(model_of(obj), key, v) : TVRsetstrattrelement(model_of(obj), key, index, v);
    }
  }
  raise_no_access(attrname, info, model ? "set through the model" : "set");
}

}  // namespace

PyObject* _getattr(PyObject* const* a) {
  PyObject *obj = a[0], *attrname = a[1];
  bool is_model = tvr::truth(a[2]);
  tvr::Ref key = utf8_bytes(attrname);
  const char* name = PyBytes_AS_STRING(key.get());
  tvr::Ref value;
  int status;
  if (is_model) {
    status = read_value(obj, attrname, name, attrinfo(obj, attrname, name), kModel, value);
  } else {
    int index = element_index(obj);
    AttrInfo info = element_attribute(obj, attrname, name, index);
    status = read_value(obj, attrname, name, info, index, value);
  }
  if (status) {
    tvr::Ref code = tvr::check(PyLong_FromLong(status));
    int busy = PyObject_RichCompareBool(code.get(), tvr_error_code("OPTIMIZATION_IN_PROGRESS").get(), Py_EQ);
    tvr::check_status(busy);
    if (busy)
      tvr::raise_format(PyExc_AttributeError, "Attribute '%S' cannot be queried while optimization is in progress",
                        attrname);
    raise_library_message(obj);
  }
  return value.release();
}

PyObject* _setattr(PyObject* const* a) {
  PyObject *obj = a[0], *attrname = a[1], *newval = a[2];
  bool is_model = tvr::truth(a[3]);
  tvr::Ref key = utf8_bytes(attrname);
  const char* name = PyBytes_AS_STRING(key.get());
  int status;
  if (is_model) {
    status = write_value(obj, attrname, name, attrinfo(obj, attrname, name), kModel, newval);
  } else {
    int index = element_index(obj);
    AttrInfo info = element_attribute(obj, attrname, name, index);
    if (!info.settable) tvr::raise_format(PyExc_AttributeError, "Attribute '%S' cannot be set", attrname);
    status = write_value(obj, attrname, name, info, index, newval);
  }
  if (status) raise_library_message(obj);
  return Py_NewRef(Py_None);
}

}  // namespace tavrinpy::fesker
