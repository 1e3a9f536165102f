// The checks that run before raw buffers reach the solver library: each failure names the argument.
// They read buffer descriptions and one pass over the column starts and lengths, never the nonzeros.
#include "checks.hpp"

#include <tvr/objects.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "buffers.hpp"

namespace brunok {

namespace {

// A buffer view released on every way out.
struct View {
  // The flag stays false until PyObject_GetBuffer has succeeded, so the destructor does not
  // release a view that was not filled.
  Py_buffer view{};
  bool held = false;
  ~View() {
    if (held) PyBuffer_Release(&view);
  }
};

// Raises `type` with `message`, the exception being handled as its cause.
[[noreturn]] void raise_from_current(PyObject* type, PyObject* message) {
  // The pending error is taken out before the new one is set. The new one is then fetched back as
  // an object, because a context and a cause can be attached only to an exception instance. Each
  // setter consumes one reference, hence new_ref for the first and release for the second.
  tvr::Ref cause = tvr::take_exception();
  PyErr_SetObject(type, message);
  tvr::Ref err = tvr::take_exception();
  PyException_SetContext(err.get(), cause.new_ref());
  PyException_SetCause(err.get(), cause.release());  // both steal
  tvr::restore_exception(std::move(err));
  throw tvr::error_already_set{};
}

// Gives the str() of the type, so a list passed as 'rhs' is reported as type <class 'list'>.
tvr::Ref type_text(PyObject* o) { return tvr::check(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(o)))); }

// The comparison runs on Python objects instead of converting `expected` to a C integer: 3 matches
// 3.0, and a huge int simply differs without overflowing. A failed comparison yields -1 and has to
// be caught before the return, which would read it as "equal".
bool differs(Py_ssize_t actual, PyObject* expected) {
  tvr::Ref n = tvr::check(PyLong_FromSsize_t(actual));
  int r = PyObject_RichCompareBool(n.get(), expected, Py_NE);
  tvr::check_status(r);
  return r == 1;
}

// A count above TVR.MAXINT (read at each call) raises "'<name>' cannot be greater than <MAXINT>".
void check_count(const char* name, PyObject* count, PyObject* tvr_class) {
  tvr::Ref maxint = tvr::getattr(tvr_class, "MAXINT");
  int r = PyObject_RichCompareBool(count, maxint.get(), Py_GT);
  tvr::check_status(r);
  if (r) tvr::raise_format(PyExc_ValueError, "'%s' cannot be greater than %S", name, maxint.get());
}

void check_optional_view(const char* name, PyObject* obj, Kind kind, PyObject* length) {
  if (obj != Py_None) check_view(name, obj, kind, length);
}

}  // namespace

Py_ssize_t check_view(const char* name, PyObject* obj, Kind kind, PyObject* length) {
  View v;
  // The most permissive read-only request: strided and multi-dimensional buffers are granted here,
  // so that the tests below refuse them with a message naming the argument.
  if (PyObject_GetBuffer(obj, &v.view, PyBUF_FULL_RO) < 0) {
    // Only a TypeError, such as an object without buffer support gives, is reworded; any other
    // error passes through unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw tvr::error_already_set{};
    tvr::Ref type = type_text(obj);
    tvr::Ref message = tvr::check(PyUnicode_FromFormat("'%s' (type %U) cannot be cast to a view", name, type.get()));
    raise_from_current(PyExc_TypeError, message.get());
  }
  v.held = true;
  check_kind(name, v.view, kind);
  // Has to come before shape[0] is read, since a zero-dimensional buffer has no shape entry.
  if (v.view.ndim != 1) tvr::raise_format(PyExc_ValueError, "'%s' array must be 1 dimensional", name);
  if (!PyBuffer_IsContiguous(&v.view, 'C'))
    tvr::raise_format(PyExc_ValueError, "'%s' array must be C-contiguous", name);
  Py_ssize_t count = v.view.shape[0];
  if (length != Py_None && differs(count, length))
    tvr::raise_format(PyExc_ValueError, "'%s' array must have length %S", name, length);
  return count;
}

void check_bytes(const char* name, PyObject* obj, PyObject* length) {
  if (!PyBytes_Check(obj) && !PyByteArray_Check(obj)) {
    tvr::Ref type = type_text(obj);
    tvr::raise_format(PyExc_TypeError, "'%s' (type %U) must have type 'bytes'", name, type.get());
  }
  if (differs(PyObject_Length(obj), length))
    tvr::raise_format(PyExc_ValueError, "'%s' must have length %S", name, length);
}

// Both buffers must already be known to be one-dimensional and of equal length: the loop takes its
// count from `vbeg` and indexes `vlen` with it. Starts {0, 2} with lengths {2, 3} end at 1 and 4,
// giving the range {0, 4}.
AccessRange access_range(PyObject* vbeg, PyObject* vlen) {
  View starts, lengths;
  tvr::check_status(PyObject_GetBuffer(vbeg, &starts.view, PyBUF_RECORDS_RO));
  starts.held = true;
  tvr::check_status(PyObject_GetBuffer(vlen, &lengths.view, PyBUF_RECORDS_RO));
  lengths.held = true;
  check_kind("vbeg", starts.view, Kind::uint64);
  check_kind("vlen", lengths.view, Kind::int32);
  // The empty range: without columns upper stays -1, which passes the bounds test even when `vind`
  // has no entries.
  AccessRange range{0, -1};
  const int count = static_cast<int>(starts.view.shape[0]);
  for (int i = 0; i < count; ++i) {
    uint64_t raw_start;
    int32_t length;
    // Copying the bytes out avoids any demand on the alignment of the buffer, and stepping by the
    // stride follows the layout that the exporter reports.
    std::memcpy(&raw_start, static_cast<const char*>(starts.view.buf) + i * starts.view.strides[0], sizeof raw_start);
    std::memcpy(&length, static_cast<const char*>(lengths.view.buf) + i * lengths.view.strides[0], sizeof length);
    const int64_t start = static_cast<int64_t>(raw_start);  // 2^63 and more count as negative
    int64_t end;
    // A column that ends beyond the 64-bit range addresses memory past any buffer.
    if (__builtin_add_overflow(start, static_cast<int64_t>(length) - 1, &end))
      end = std::numeric_limits<int64_t>::max();
    if (start < range.lower) range.lower = start;
    if (end > range.upper) range.upper = end;
  }
  return range;
}

PyObject* load_model_check_args(PyObject* const* a, PyObject* tvr_class) {
  PyObject *numvars = a[0], *numconstrs = a[1], *sense = a[2], *rhs = a[3], *vbeg = a[4], *vlen = a[5], *vind = a[6],
           *vval = a[7], *obj = a[11], *lb = a[12], *ub = a[13], *vtype = a[14];
  // The counts come first because they serve as the expected lengths of the arrays below.
  check_count("numvars", numvars, tvr_class);
  check_count("numconstrs", numconstrs, tvr_class);
  // Optional arguments first: when both kinds are wrong, the optional one is reported.
  check_optional_view("obj", obj, Kind::float64, numvars);
  check_optional_view("lb", lb, Kind::float64, numvars);
  check_optional_view("ub", ub, Kind::float64, numvars);
  if (vtype != Py_None) check_bytes("vtype", vtype, numvars);
  check_view("rhs", rhs, Kind::float64, numconstrs);
  check_view("vbeg", vbeg, Kind::uint64, numvars);
  check_view("vlen", vlen, Kind::int32, numvars);
  check_bytes("sense", sense, numconstrs);
  // No argument states the number of nonzeros, so any length is accepted here and the two arrays
  // are compared with each other instead.
  Py_ssize_t vind_length = check_view("vind", vind, Kind::int32, Py_None);
  Py_ssize_t vval_length = check_view("vval", vval, Kind::float64, Py_None);
  if (vind_length != vval_length) tvr::raise_format(PyExc_ValueError, "'vind' and 'vval' must be the same length");
  AccessRange range = access_range(vbeg, vlen);
  // Upper is the last index used, not one past it: with five entries in `vind`, 4 passes and 5 is
  // refused.
  if (range.lower < 0 || range.upper >= vind_length)
    tvr::raise_format(PyExc_ValueError, "Out of bounds access on 'vind' and/or 'vval'");
  return Py_NewRef(Py_None);
}

PyObject* add_qp_terms_check_args(PyObject* const* a, PyObject* tvr_class) {
  PyObject *numqnz = a[0], *qrow = a[1], *qcol = a[2], *qval = a[3];
  check_count("numqnz", numqnz, tvr_class);
  // The order decides which argument is reported when several are wrong: `qcol` before `qrow`,
  // then `qval`.
  check_view("qcol", qcol, Kind::int32, numqnz);
  check_view("qrow", qrow, Kind::int32, numqnz);
  check_view("qval", qval, Kind::float64, numqnz);
  return Py_NewRef(Py_None);
}

}  // namespace brunok
