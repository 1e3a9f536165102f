// One attribute of many elements in one library call: Python sequences go into flat buffers of
// indices and values, and values come back as one Python list.
#include "fesker.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/sense.h>
#include <tvr/tavrin_error.h>
#include <tvr/text.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tavrinpy::fesker {
namespace {

// The items of a one-dimensional buffer (numpy array, array.array, memoryview) when they are
// numbers or characters read here natively; other objects go through indexing, item by item.
class Items {
 public:
  enum Kind { other, int32, int64, float64, ucs4 };

  Items(PyObject* o, Py_ssize_t count) {
    if (!indexes_its_buffer(o)) return;
    if (PyObject_GetBuffer(o, &view_, PyBUF_STRIDES | PyBUF_FORMAT) < 0) {
      PyErr_Clear();  // no such buffer: indexing decides
      return;
    }
    if (view_.ndim == 1 && view_.shape[0] >= count) kind_ = kind_of(view_.format, view_.itemsize);
    if (kind_ == other) PyBuffer_Release(&view_);
  }
  ~Items() {
    if (kind_ != other) PyBuffer_Release(&view_);
  }
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;

  Kind kind() const { return kind_; }
  template <class T>
  T at(Py_ssize_t i) const {
    T v;
    std::memcpy(&v, static_cast<const char*>(view_.buf) + i * view_.strides[0], sizeof v);
    return v;
  }

 private:
  // Types whose items are exactly their buffer's items; subclasses such as numpy's masked arrays
  // index differently.
  static bool indexes_its_buffer(PyObject* o) {
    PyTypeObject* t = Py_TYPE(o);
    return t == &PyMemoryView_Type || std::strcmp(t->tp_name, "numpy.ndarray") == 0 ||
           std::strcmp(t->tp_name, "array.array") == 0;
  }

  static Kind kind_of(const char* format, Py_ssize_t itemsize) {
    if (!format) return other;
    if (*format == '@' || *format == '=' || (PY_LITTLE_ENDIAN && *format == '<')) ++format;
    std::string_view f(format);
    if (f == "i" && itemsize == 4) return int32;
    if ((f == "l" || f == "q") && itemsize == 8) return int64;
    if (f == "d" && itemsize == 8) return float64;
    if ((f == "w" || f == "1w") && itemsize == 4) return ucs4;
    return other;
  }

  Py_buffer view_{};
  Kind kind_ = other;
};

tvr::Ref item(PyObject* seq, Py_ssize_t i) { return tvr::check(PySequence_GetItem(seq, i)); }

int checked_int32(long long v) {
  if (v < INT_MIN || v > INT_MAX) tvr::raise(PyExc_OverflowError, "value too large to convert to int");
  return static_cast<int>(v);
}

// An index entry: integers only (`__index__`), no float.
int index_entry(PyObject* o) {
  tvr::Ref i = tvr::check(PyNumber_Index(o));
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(i.get(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (overflow) tvr::raise(PyExc_OverflowError, "value too large to convert to int");
  return checked_int32(v);
}

// The integer protocol on a double, as `int(x)` converts a float.
int truncated_int32(double d) {
  if (std::isnan(d)) tvr::raise(PyExc_ValueError, "cannot convert float NaN to integer");
  if (std::isinf(d)) tvr::raise(PyExc_OverflowError, "cannot convert float infinity to integer");
  double t = std::trunc(d);
  if (t < INT_MIN || t > INT_MAX) tvr::raise(PyExc_OverflowError, "value too large to convert to int");
  return static_cast<int>(t);
}

// The list length, which the library takes as a 32-bit count.
int list_length(PyObject* seq) {
  Py_ssize_t n = PyObject_Size(seq);
  if (n < 0) throw tvr::error_already_set{};
  if (n > INT_MAX)
    tvr::raise_format(PyExc_OverflowError, "a list of %zd elements is longer than the library takes (%d)", n, INT_MAX);
  return static_cast<int>(n);
}

std::vector<int> index_buffer(PyObject* seq) {
  int n = list_length(seq);
  std::vector<int> ind(n);
  Items items(seq, n);
  for (int i = 0; i < n; ++i) {
    switch (items.kind()) {
      case Items::int32:
        ind[i] = items.at<std::int32_t>(i);
        break;
      case Items::int64:
        ind[i] = checked_int32(items.at<std::int64_t>(i));
        break;
      default:
        ind[i] = index_entry(item(seq, i).get());
    }
  }
  return ind;
}

// One-character str, bytes or bytearray; for a sense also a longer text that is one of its forms.
char char_entry(PyObject* o, bool sense) {
  Py_ssize_t length;
  if (PyUnicode_Check(o)) {
    length = PyUnicode_GET_LENGTH(o);
    if (length == 1) return tvr::byte_of_code_point(PyUnicode_READ_CHAR(o, 0));
  } else if (PyBytes_Check(o)) {
    length = PyBytes_GET_SIZE(o);
    if (length == 1) return PyBytes_AS_STRING(o)[0];
  } else if (PyByteArray_Check(o)) {
    length = PyByteArray_GET_SIZE(o);
    if (length == 1) return PyByteArray_AS_STRING(o)[0];
  } else {
    tvr::raise_format(PyExc_TypeError, "expected a one-character string, got %.200s", Py_TYPE(o)->tp_name);
  }
  if (sense && length > 1) return tvr::sense_of_text(o);
  tvr::raise_format(PyExc_ValueError, "expected a one-character string, got one of length %zd", length);
}

std::vector<char> char_values(PyObject* seq, int n, bool sense) {
  std::vector<char> values(n);
  Items items(seq, n);
  for (int i = 0; i < n; ++i) {
    if (items.kind() == Items::ucs4) {
      // numpy shows a NUL character of a fixed-width string as the empty string.
      Py_UCS4 cp = items.at<Py_UCS4>(i);
      if (cp == 0) tvr::raise(PyExc_ValueError, "expected a one-character string, got one of length 0");
      values[i] = tvr::byte_of_code_point(cp);
    } else {
      values[i] = char_entry(item(seq, i).get(), sense);
    }
  }
  return values;
}

// The integer protocol: a float truncates (the matrix classes pass floats for scalars).
std::vector<int> int_values(PyObject* seq, int n) {
  std::vector<int> values(n);
  Items items(seq, n);
  for (int i = 0; i < n; ++i) {
    switch (items.kind()) {
      case Items::int32:
        values[i] = items.at<std::int32_t>(i);
        break;
      case Items::int64:
        values[i] = checked_int32(items.at<std::int64_t>(i));
        break;
      case Items::float64:
        values[i] = truncated_int32(items.at<double>(i));
        break;
      default:
        values[i] = tvr::to_int32(item(seq, i).get());
    }
  }
  return values;
}

// Float infinities become TVR.INFINITY. Plain floats and ints convert at once; any other entry is
// compared with both infinities and converted, fetched afresh for each step.
std::vector<double> double_values(PyObject* seq, int n) {
  double infinity = to_double(tvr_constant("INFINITY").get());
  auto mapped = [infinity](double v) { return v == HUGE_VAL ? infinity : v == -HUGE_VAL ? -infinity : v; };
  tvr::Ref positive = tvr::check(PyFloat_FromDouble(HUGE_VAL));
  tvr::Ref negative = tvr::check(PyFloat_FromDouble(-HUGE_VAL));
  auto equals = [](PyObject* o, PyObject* bound) {
    int r = PyObject_RichCompareBool(o, bound, Py_EQ);
    tvr::check_status(r);
    return r == 1;
  };
  std::vector<double> values(n);
  Items items(seq, n);
  for (int i = 0; i < n; ++i) {
    switch (items.kind()) {
      case Items::float64:
        values[i] = mapped(items.at<double>(i));
        continue;
      case Items::int32:
        values[i] = items.at<std::int32_t>(i);
        continue;
      case Items::int64:
        values[i] = static_cast<double>(items.at<std::int64_t>(i));
        continue;
      default:
        break;
    }
    tvr::Ref e = item(seq, i);
    if (PyFloat_CheckExact(e.get()))
      values[i] = mapped(PyFloat_AS_DOUBLE(e.get()));
    else if (PyLong_CheckExact(e.get()))
      values[i] = to_double(e.get());
    else if (equals(e.get(), positive.get()))
      values[i] = infinity;
    else if (equals(item(seq, i).get(), negative.get()))
      values[i] = -infinity;
    else
      values[i] = to_double(item(seq, i).get());
  }
  return values;
}

// Texts of every item of `newval` (the whole iterable), of which the first `n` are written; the
// owners keep the texts alive.
struct Texts {
  std::vector<tvr::Ref> owners;
  std::vector<char*> values;
};

Texts text_values(PyObject* newval, int n) {
  tvr::Ref encode = tvr::Ref::borrow(global("_stringtobytes"));
  bool native = encode.get() == state.stringtobytes;
  Texts texts;
  tvr::Ref it = tvr::check(PyObject_GetIter(newval));
  while (PyObject* next = PyIter_Next(it.get())) {
    tvr::Ref entry = tvr::Ref::steal(next);
    // A str keeps its UTF-8 form, the same text that encoding makes; bytes are their own text.
    tvr::Ref text = native && (PyUnicode_CheckExact(entry.get()) || PyBytes_Check(entry.get()))
                        ? std::move(entry)
                        : encoded(encode.get(), entry.get());
    texts.values.push_back(const_cast<char*>(tvr::library_text(text.get())));
    texts.owners.push_back(std::move(text));
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  if (static_cast<size_t>(n) > texts.values.size()) tvr::raise(PyExc_IndexError, "list index out of range");
  texts.values.resize(n);
  return texts;
}

// The caller's data-type code; the library has calls for 0 to 3 only.
int data_type(PyObject* attrtype) {
  int type = tvr::to_int32(attrtype);
  if (type < TVR_TYPE_CHAR || type > TVR_TYPE_STRING)
    tvr::raise_format(PyExc_ValueError, "Unsupported attribute data type %d", type);
  return type;
}

template <class T, class Convert>
PyObject* read_list(PyObject* obj, const char* key, std::vector<int>& ind,
                    int (*call)(TVRmodel*, const char*, int, int*, T*), Convert convert) {
  int n = static_cast<int>(ind.size());
  std::vector<T> values(n);
  int status = call(model_of(obj), key, n, ind.data(), values.data());
  if (status) tvr::raise_tavrin_error(status, obj);
  tvr::Ref list = tvr::check(PyList_New(n));
  for (int i = 0; i < n; ++i) PyList_SET_ITEM(list.get(), i, convert(values[i]).release());
  return list.release();
}

template <class T>
void write_list(PyObject* obj, const char* key, std::vector<int>& ind, std::vector<T>& values,
                int (*call)(TVRmodel*, const char*, int, int*, T*)) {
  if (call(model_of(obj), key, static_cast<int>(ind.size()), ind.data(), values.data())) raise_library_message(obj);
}

}  // namespace

PyObject* _gettypedattrlist(PyObject* const* a) {
  PyObject *obj = a[0], *attrname = a[1], *inputlist = a[3];
  int type = data_type(a[2]);
  tvr::Ref key = utf8_bytes(attrname);
  const char* name = PyBytes_AS_STRING(key.get());
  std::vector<int> ind = index_buffer(inputlist);
  switch (type) {
    case TVR_TYPE_CHAR:
      return read_list<char>(obj, name, ind, TVRgetcharattrlist, [](char v) { return tvr::check(char_value(v)); });
    case TVR_TYPE_INT:
      return read_list<int>(obj, name, ind, TVRgetintattrlist, [](int v) { return tvr::check(PyLong_FromLong(v)); });
    case TVR_TYPE_DOUBLE: {
      double infinity = to_double(tvr_constant("INFINITY").get());
      double undefined = to_double(tvr_constant("UNDEFINED").get());
      return read_list<double>(obj, name, ind, TVRgetdblattrlist, [=](double v) {
        if (v != undefined) {
          if (v >= infinity)
            v = HUGE_VAL;
          else if (v <= -infinity)
            v = -HUGE_VAL;
        }
        return tvr::check(PyFloat_FromDouble(v));
      });
    }
    default: {
      TextReader text_of;
      return read_list<char*>(obj, name, ind, TVRgetstrattrlist, [&](const char* v) { return text_of(v); });
    }
  }
}

PyObject* _settypedattrlist(PyObject* const* a) {
  PyObject *obj = a[0], *attrname = a[1], *indlist = a[3], *newval = a[4];
  int type = data_type(a[2]);
  tvr::Ref key = utf8_bytes(attrname);
  const char* name = PyBytes_AS_STRING(key.get());
  std::vector<int> ind = index_buffer(indlist);
  int n = static_cast<int>(ind.size());
  switch (type) {
    case TVR_TYPE_CHAR: {
      std::vector<char> values = char_values(newval, n, is_sense_attribute(name));
      write_list(obj, name, ind, values, TVRsetcharattrlist);
      break;
    }
    case TVR_TYPE_INT: {
      std::vector<int> values = int_values(newval, n);
      write_list(obj, name, ind, values, TVRsetintattrlist);
      break;
    }
    case TVR_TYPE_DOUBLE: {
      std::vector<double> values = double_values(newval, n);
      write_list(obj, name, ind, values, TVRsetdblattrlist);
      break;
    }
    default: {
      Texts texts = text_values(newval, n);
      write_list(obj, name, ind, texts.values, TVRsetstrattrlist);
    }
  }
  return Py_NewRef(Py_None);
}

}  // namespace tavrinpy::fesker
