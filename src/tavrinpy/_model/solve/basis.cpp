// `Model.singularVectors` and `Model.basisHead`: what the library computed about the basis of the
// model's last LP solve, as lists of `numConstrs` entries.
#include "../model.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <algorithm>
#include <vector>

namespace tavrinpy::model {
namespace {

// `numConstrs` read as an ordinary attribute (subclasses and attribute routing apply).
size_t num_constrs(PyObject* self) {
  int n = tvr::to_int32(tvr::getattr(self, "numConstrs").get());
  if (n < 0) throw std::bad_alloc();  // as a buffer of that many entries would fail
  return static_cast<size_t>(n);
}

// Room for what the library writes even when an overridden `numConstrs` says less; the result
// keeps `numConstrs` entries.
size_t room(PyObject* self, size_t n) {
  int written = 0;
  if (TVRgetintattr(model_of(self), "NumConstrs", &written) != 0) return n;
  return std::max(n, static_cast<size_t>(written));
}

template <class T, class Convert>
tvr::Ref list_of(const std::vector<T>& values, Convert convert) {
  tvr::Ref list = tvr::check(PyList_New(static_cast<Py_ssize_t>(values.size())));
  for (size_t k = 0; k < values.size(); ++k)
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), tvr::check(convert(values[k])).release());
  return list;
}

PyObject* singular_vectors(PyObject* const* a) {
  size_t n = num_constrs(a[0]);
  std::vector<double> first(room(a[0], n)), second(first.size());
  if (int status = TVRsingularvectors(model_of(a[0]), first.data(), second.data()))
    tvr::raise_tavrin_error(status, a[0]);
  first.resize(n);
  second.resize(n);
  tvr::Ref one = list_of(first, PyFloat_FromDouble), two = list_of(second, PyFloat_FromDouble);
  return tvr::check(PyTuple_Pack(2, one.get(), two.get())).release();
}

PyObject* basis_head(PyObject* const* a) {
  size_t n = num_constrs(a[0]);
  std::vector<int> head(room(a[0], n));
  if (int status = TVRgetBasisHead(model_of(a[0]), head.data())) tvr::raise_tavrin_error(status, a[0]);
  head.resize(n);
  return list_of(head, [](int v) { return PyLong_FromLong(v); }).release();
}

RegisterMember singular_vectors_member(Member{{"singularVectors", "self", singular_vectors, nullptr}});
RegisterMember basis_head_member(Member{{"basisHead", "self", basis_head, nullptr}});

}  // namespace
}  // namespace tavrinpy::model
