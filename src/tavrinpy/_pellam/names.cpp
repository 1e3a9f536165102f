// Names of the members of indexed and N-dimensional families: base name, then the index values
// joined by "," inside brackets ("x[1,2]").
#include "pellam.h"

#include <tvr/convert.h>
#include <tvr/name_writer.h>

#include <string>
#include <vector>

namespace tavrinpy::pellam {
namespace {

// Builds the name of one indexed member, or the list of names for a whole shape. A single name is
// written natively when its parts are simple enough, and otherwise goes through Python's text
// conversion and joining. For a shape, the names are appended one by one to a shared list through
// a writer that holds the common head, with a shorter loop when at most one extent differs from 1.
tvr::Ref joined_items(PyObject* index) {
  // PySequence_List makes a new list even from a list, so replacing the items by their texts
  // leaves the caller's key alone.
  tvr::Ref parts = tvr::check(PySequence_List(index));
  Py_ssize_t n = PyList_GET_SIZE(parts.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* text = tvr::check(PyObject_Str(PyList_GET_ITEM(parts.get(), i))).release();
    PyList_SetItem(parts.get(), i, text);
  }
  tvr::Ref comma = tvr::str(",");
  return tvr::check(PyUnicode_Join(comma.get(), parts.get()));
}

// Keys that cannot be iterated, or whose items have no text, are written whole.
tvr::Ref index_text(PyObject* index) {
  // A text is iterable too; without this test "ab" would be written as "a,b".
  if (tvr::truth(tvr::call(global("_isstr"), {index}).get())) return tvr::Ref::borrow(index);
  // What iter() takes; asked first, since most such keys are numbers.
  if (Py_TYPE(index)->tp_iter || PySequence_Check(index)) {
    try {
      return joined_items(index);
    } catch (const tvr::error_already_set&) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw;
      PyErr_Clear();
    }
  }
  return tvr::check(PyObject_Str(index));
}

tvr::Ref numpy_call(const char* function, PyObject* arg) {
  tvr::Ref numpy = tvr::import("numpy");
  return tvr::call_method(numpy.get(), function, {arg});
}

// Appends each name that the writer makes to the list `names`.
class NameList {
 public:
  NameList(PyObject* names, PyObject* head) : names_(names), writer_(head) {}
  // The caller appends the index to the returned text and then calls end(), which stores the
  // finished name; the two calls must come in pairs.
  std::string& begin() { return writer_.begin(); }
  void end() { tvr::check_status(PyList_Append(names_, writer_.end().get())); }

 private:
  // Borrowed: the caller keeps the list alive while names are being added.
  PyObject* names_;
  tvr::NameWriter writer_;
};

// Vectors, and arrays whose other extents are 1: only the running position changes.
void names_along_one_axis(NameList& out, int n, Py_ssize_t axis, Py_ssize_t ndim) {
  // For shape (1, 3, 1) the axis is 1, leading is "0," and trailing is ",0", which gives the
  // indices 0,0,0 then 0,1,0 then 0,2,0.
  std::string leading, trailing;
  for (Py_ssize_t k = 0; k < axis; ++k) leading += "0,";
  for (Py_ssize_t k = axis + 1; k < ndim; ++k) trailing += ",0";
  for (int j = 0; j < n; ++j) {
    std::string& text = out.begin();
    text += leading;
    tvr::NameWriter::append_number(text, j);
    text += trailing;
    out.end();
  }
}

// Every position of the Cartesian product, the last axis fastest.
void names_of_product(NameList& out, PyObject* shape) {
  std::vector<Py_ssize_t> extents;
  tvr::Ref items = tvr::check(PySequence_Tuple(shape));
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(items.get()); ++k) {
    // Accepts integer-like extents such as numpy integers and raises TypeError for floats.
    tvr::Ref extent = tvr::check(PyNumber_Index(PyTuple_GET_ITEM(items.get(), k)));
    Py_ssize_t d = PyLong_AsSsize_t(extent.get());
    if (d == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    extents.push_back(d);
  }
  // The loop below writes a name before it tests for the end, so a shape without positions must
  // not reach it.
  for (Py_ssize_t d : extents)
    if (d <= 0) return;
  std::vector<Py_ssize_t> position(extents.size(), 0);
  while (true) {
    std::string& text = out.begin();
    for (size_t k = 0; k < position.size(); ++k) {
      if (k) text += ',';
      tvr::NameWriter::append_number(text, position[k]);
    }
    out.end();
    // For shape (2, 3) the position 0,2 wraps its last part and becomes 1,0; after 1,2 every part
    // wraps, k reaches 0 and the list is complete.
    size_t k = position.size();
    while (k > 0 && ++position[k - 1] == extents[k - 1]) position[--k] = 0;
    if (k == 0) return;
  }
}

}  // namespace

PyObject* _indexname(PyObject* const* a) {
  PyObject *name = a[0], *index = a[1];
  // A false name, such as None or an empty text, gives an empty text whatever the index is.
  if (!tvr::truth(name)) return tvr::str("").release();
  // Keys of ints and ASCII texts are written natively while `_isstr` is the one imported at load.
  if (PyUnicode_CheckExact(name) && PyUnicode_IS_ASCII(name) && global("_isstr") == state.isstr) {
    // An ASCII str stores one byte per character, so its data and length can be copied as they
    // are.
    std::string text(static_cast<const char*>(PyUnicode_DATA(name)), PyUnicode_GET_LENGTH(name));
    text += '[';
    // When the key is refused, this text is dropped and the general path below starts again from
    // name.
    if (tvr::NameWriter::append_key(text, index)) {
      text += ']';
      return tvr::ascii_text(text).release();
    }
  }
  tvr::Ref text = index_text(index);
  tvr::Ref result = tvr::check(PyObject_Str(name));
  tvr::Ref open = tvr::str("["), close = tvr::str("]");
  for (PyObject* part : {open.get(), text.get(), close.get()}) result = tvr::check(PyNumber_Add(result.get(), part));
  return result.release();
}

// Only a length of one is unwrapped: (5,) becomes 5, while () and (1, 2) come back as they are.
PyObject* simplify_tuple(PyObject* const* a) {
  PyObject* tup = a[0];
  Py_ssize_t n = PyObject_Size(tup);
  if (n < 0) throw tvr::error_already_set{};
  if (n != 1) return Py_NewRef(tup);
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  return tvr::check(PyObject_GetItem(tup, zero.get())).release();
}

PyObject* _nd_indexed_names(PyObject* const* a) {
  PyObject *prefix = a[0], *shape = a[1];
  tvr::Ref scalar_shape = tvr::check(PyTuple_New(0));
  // An empty shape stands for a scalar, named by the bare prefix without brackets. It must be
  // handled first, since max() of an empty shape raises an error.
  int is_scalar = PyObject_RichCompareBool(shape, scalar_shape.get(), Py_EQ);
  tvr::check_status(is_scalar);
  if (is_scalar) return list_of(prefix).release();

  tvr::Ref builtins = tvr::import("builtins");
  tvr::Ref largest = tvr::call(tvr::getattr(builtins.get(), "max").get(), {shape});
  int n = tvr::to_int32(largest.get());
  tvr::Ref count = numpy_call("prod", shape);
  tvr::Ref n_object = tvr::check(PyLong_FromLong(n));
  // For positive extents, the product equals the largest one only if the others are 1: (1, 4, 1)
  // gives 4 and 4, but (2, 3) gives 6 and 3. Shape (0, 0) also matches and yields no names, as n
  // is 0.
  int one_axis = PyObject_RichCompareBool(count.get(), n_object.get(), Py_EQ);
  tvr::check_status(one_axis);

  tvr::Ref bracket = tvr::str("[");
  tvr::Ref head = tvr::check(PyNumber_Add(prefix, bracket.get()));
  // The addition may run the __add__ of the prefix's own type, so its result need not be a str.
  if (!PyUnicode_Check(head.get())) tvr::raise(PyExc_TypeError, "the prefix of the names must be a str");
  tvr::Ref names = tvr::check(PyList_New(0));
  NameList out(names.get(), head.get());
  if (one_axis) {
    // With equal extents argmax takes the first, so (1, 1) runs along axis 0 and gives the single
    // index 0,0.
    Py_ssize_t axis = PyNumber_AsSsize_t(numpy_call("argmax", shape).get(), PyExc_OverflowError);
    if (axis == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    Py_ssize_t ndim = PyObject_Size(shape);
    if (ndim < 0) throw tvr::error_already_set{};
    names_along_one_axis(out, n, axis, ndim);
  } else {
    names_of_product(out, shape);
  }
  return names.release();
}

}  // namespace tavrinpy::pellam
