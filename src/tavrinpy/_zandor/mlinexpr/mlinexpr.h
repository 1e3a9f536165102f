// `MLinExpr`, the matrix linear expression: what its members share (the Python-level conveniences
// over numpy and scipy, the element walks over object arrays, the records of `LinExpr`) and the
// members themselves, defined by the files of their concern and assembled in mlinexpr.cpp.
#pragma once

#include "../zandor.h"

#include "../../_core/expr/records.h"

#include <tvr/buffer.h>
#include <tvr/objects.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tavrinpy::zandor::mle {

// ---- Python-level conveniences ------------------------------------------------------------------

tvr::Ref numpy();
tvr::Ref sparse();              // scipy.sparse
tvr::Ref np(const char* name);  // numpy.<name>
tvr::Ref sp(const char* name);  // scipy.sparse.<name>
tvr::Ref integer(Py_ssize_t v);
tvr::Ref real(double v);
tvr::Ref attr(PyObject* o, const char* name);  // o.<name>, the name interned
void set_attr(PyObject* o, const char* name, PyObject* value);
bool equals(PyObject* a, PyObject* b);
bool equals_int(PyObject* a, long v);
bool is_ndarray(PyObject* o);
bool is_sparse(PyObject* o);
bool is_scalar(PyObject* o);  // `_isscalar`
// A number is whatever float() accepts (`_isscalar`): a str such as "2.5", a Fraction or a Decimal as
// well as a float. Every path takes a number by float(): `number` gives that float, or nothing for an
// operand that is no number.
tvr::Ref number(PyObject* o);
tvr::Ref as_float(PyObject* number);
double as_double(PyObject* number);
// -1.0 * o, the subtrahend of a difference; a number is negated as the float it stands for.
tvr::Ref negated(PyObject* o);
bool is_linexpr(PyObject* o);
bool is_quadexpr(PyObject* o);
Py_ssize_t length(PyObject* o);
bool shape_has_zero(PyObject* shape);
tvr::Ref text_of(PyObject* o);  // what an f-string inserts
// list.append(item) for an attribute that should hold a list: another object (None on an expression
// of the other form) fails as Python code would, with AttributeError.
void append(PyObject* list, PyObject* item);
// A numpy.matrix operand as a plain array, so that `*` stays element-wise and shapes follow ndarray
// rules; any other operand as it is.
tvr::Ref plain(PyObject* o);
// A ValueError "<prefix><text of o>".
[[noreturn]] void raise_with_text(PyObject* type, const char* prefix, PyObject* o);

// Raises `type` with the message while the pending exception becomes its context, as a raise inside
// an except block does.
[[noreturn]] void raise_in_handler(PyObject* type, PyObject* message);
// Raises the package's TavrinError(code, message).
[[noreturn]] void raise_tavrin_error(PyObject* code, PyObject* message);

// The invariant checks follow the interpreter's assertion switch, read once.
bool assertions();
void invariant(bool holds);

// `_axis_to_axeslist(axis, ndim)`, its IndexError as TavrinError(-1, "Invalid axis specifications: <axis>").
tvr::Ref axes_list(PyObject* axis, PyObject* ndim);

// numpy's refusal of zero-sized operands, where the element walks refuse them as numpy's iterator does.
void refuse_empty(PyObject* array);

// MNLExpr._from_mlinexpr(self), the road to nonlinear results.
tvr::Ref nonlinear(PyObject* self);
// self as a matrix quadratic expression (MQuadExpr._from_mlinexpr(self)).
tvr::Ref quadratic(PyObject* self);
bool is_scalar_expression(PyObject* o);  // Var, LinExpr, QuadExpr or NLExpr

// ---- the expression's own state ------------------------------------------------------------------

bool compact(PyObject* self);  // `_is_compact`, with its invariant checks
bool keep_compact();           // MLinExpr._keep_compact == 1
bool keep_compact(PyObject* cls);
bool allows_compact(PyObject* shape);
tvr::Ref make_compact(PyObject* cls, PyObject* parts, PyObject* b);  // cls(matmulparts=..., b=...)
tvr::Ref make_full(PyObject* cls, PyObject* learr);                  // cls(learr)
tvr::Ref mlinexpr_class();
tvr::Ref learr_of(PyObject* self);
tvr::Ref to_full(PyObject* self);  // self._to_full()
void convert_to_full(PyObject* self);
tvr::Ref broadcast_shape(PyObject* a, PyObject* b);  // _broadcast_shapes(a, b)
tvr::Ref shape_of(PyObject* o);

// ---- matrix products -----------------------------------------------------------------------------

// The shape of left @ right by `_matmul_shape`, its ValueError raised.
tvr::Ref matmul_shape(PyObject* left, PyObject* right);
Py_ssize_t first_extent(PyObject* o, Py_ssize_t axis);  // o.shape[axis]
// The RuntimeWarning of element-wise matrix products when an extent of an operand exceeds 25.
void warn_if_large(PyObject* self, PyObject* M);

// ---- LinExpr records -----------------------------------------------------------------------------

inline core::LinExprRecord* record(PyObject* le) { return reinterpret_cast<core::LinExprRecord*>(le); }
tvr::Ref new_linexpr();  // LinExpr()
// A new LinExpr over the given lists (references taken), left to reference counting alone when its
// terms are plain numbers and variables, as the core module keeps such expressions.
tvr::Ref linexpr_from(PyObject* coeffs, PyObject* vars, double constant);
// The element's terms times c, in place (its deferred terms settled first).
void scale_in_place(PyObject* element, double c);
// Hands an element and its lists back to the cyclic collector, before it takes other objects.
void track(PyObject* element);
// The element as a LinExpr record: TypeError for any other object (None included).
core::LinExprRecord* checked(PyObject* element);
void replace_field(PyObject*& field, PyObject* value);  // takes a new reference

// Float objects for runs of coefficients: an equal value (bit for bit) reuses the last object, as
// coefficient lists of models hold long runs of one value.
class Floats {
 public:
  PyObject* make(double v) {
    if (last_ && std::memcmp(&v, &value_, sizeof v) == 0) return Py_NewRef(last_.get());
    PyObject* o = PyFloat_FromDouble(v);
    if (!o) throw tvr::error_already_set{};
    last_ = tvr::Ref::borrow(o);
    value_ = v;
    return o;
  }

 private:
  tvr::Ref last_;
  double value_ = 0.0;
};

// ---- element walks -------------------------------------------------------------------------------

// One array of a walk: the items the walk reads from its memory, and whether the walk changes it
// (stores into it, or changes its elements in place).
struct Operand {
  PyObject* array;
  tvr::Items items;
  tvr::Access access;
};
inline Operand objects(PyObject* a, tvr::Access access = tvr::Access::read) { return {a, tvr::Items::objects, access}; }
inline Operand doubles(PyObject* a, tvr::Access access = tvr::Access::read) { return {a, tvr::Items::doubles, access}; }
using tvr::Access;

// Arrays of one shape walked together in row-major order; each visit gets the address of the
// current item of every array. Every array is checked to hold the items its operand names (and to be
// writable where the walk changes it) before any item is read.
class Arrays {
 public:
  // The arrays are held while the walk runs.
  explicit Arrays(std::initializer_list<Operand> operands);

  template <class F>
  void walk(F&& visit) {
    const Py_buffer& first = views_[0]->view();
    const int ndim = first.ndim;
    for (int d = 0; d < ndim; ++d)
      if (first.shape[d] == 0) return;
    const size_t n = views_.size();
    std::vector<char*> items(n);
    for (size_t k = 0; k < n; ++k) items[k] = static_cast<char*>(views_[k]->view().buf);
    std::vector<Py_ssize_t> index(ndim, 0);
    for (;;) {
      visit(items.data());
      int d = ndim - 1;
      for (; d >= 0; --d) {
        if (++index[d] < first.shape[d]) {
          for (size_t k = 0; k < n; ++k) items[k] += views_[k]->view().strides[d];
          break;
        }
        for (size_t k = 0; k < n; ++k) items[k] -= (first.shape[d] - 1) * views_[k]->view().strides[d];
        index[d] = 0;
      }
      if (d < 0) return;
    }
  }

 private:
  std::vector<tvr::Ref> held_;
  std::vector<std::unique_ptr<tvr::Buffer>> views_;
};

// The object at an item address of an object array, as a new reference (None for an unset slot).
inline tvr::Ref object_at(const char* item) {
  PyObject* o;
  std::memcpy(&o, item, sizeof o);
  return tvr::Ref::borrow(o ? o : Py_None);
}
// Stores a new reference at an item address, dropping the previous object.
inline void store_at(char* item, tvr::Ref value) {
  PyObject* previous;
  std::memcpy(&previous, item, sizeof previous);
  PyObject* stored = value.release();
  std::memcpy(item, &stored, sizeof stored);
  Py_XDECREF(previous);
}
inline double double_at(const char* item) {
  double v;
  std::memcpy(&v, item, sizeof v);
  return v;
}

// numpy.empty(shape, dtype=object)
tvr::Ref empty_objects(PyObject* shape);
// numpy.broadcast_to(asarray(value, float64 by safe casting), shape): TypeError when it does not cast.
// A number that is no array is taken by float() first.
tvr::Ref float_operand(PyObject* value, PyObject* shape);
// numpy.broadcast_to(array, shape) of an object array.
tvr::Ref broadcast_objects(PyObject* array, PyObject* shape);

// The compressed arrays of a float64 CSR or CSC matrix (`indptr`, `indices`, `data`), read natively:
// types and lengths checked when made, each line's bounds when read.
class Compressed {
 public:
  explicit Compressed(PyObject* matrix);
  Py_ssize_t lines() const { return lines_; }
  // The stored entries of line i: positions [start, stop) of `indices` and `data`.
  void line(Py_ssize_t i, Py_ssize_t& start, Py_ssize_t& stop) const {
    if (i < 0 || i >= lines_) tvr::raise(PyExc_IndexError, "a line of a sparse matrix is out of range");
    start = read(*indptr_, i);
    stop = read(*indptr_, i + 1);
    if (start < 0 || stop < start || stop > nnz_)
      tvr::raise(PyExc_ValueError, "the line pointers of a sparse matrix are corrupt");
  }
  // The index at position k, checked against `extent` (IndexError otherwise).
  Py_ssize_t index(Py_ssize_t k, Py_ssize_t extent) const {
    Py_ssize_t v = read(*indices_, k);
    if (v < 0 || v >= extent) tvr::raise(PyExc_IndexError, "an index of a sparse matrix is out of range");
    return v;
  }
  double value(Py_ssize_t k) const {
    double v;
    std::memcpy(&v, static_cast<const char*>(data_->view().buf) + k * data_->view().strides[0], sizeof v);
    return v;
  }
  tvr::Ref values(Py_ssize_t start, Py_ssize_t stop, Floats& floats) const;  // a new list of floats

 private:
  Py_ssize_t read(const tvr::Buffer& b, Py_ssize_t i) const {
    const char* p = static_cast<const char*>(b.view().buf) + i * b.view().strides[0];
    if (wide_) {
      std::int64_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<Py_ssize_t>(v);
    }
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  tvr::Ref data_obj_, indices_obj_, indptr_obj_;
  std::unique_ptr<tvr::Buffer> data_, indices_, indptr_;
  Py_ssize_t lines_ = 0, nnz_ = 0;
  bool wide_ = false;
};

// ---- members -------------------------------------------------------------------------------------

// forms and compact parts (forms.cpp)
PyObject* __init__(PyObject* const* a);
PyObject* _is_compact(PyObject* const* a);
PyObject* _allows_compact(PyObject* const* a);
PyObject* zeros(PyObject* const* a);
PyObject* _zeros_full(PyObject* const* a);
PyObject* _concat_matmulparts(PyObject* const* a);
PyObject* _extract_Axb(PyObject* const* a);
PyObject* _convert_to_full(PyObject* const* a);
PyObject* _to_full(PyObject* const* a);
PyObject* _from_compact_affine_expr(PyObject* const* a);
PyObject* _add_matmul_part(PyObject* const* a);
PyObject* ndim(PyObject* const* a);
PyObject* shape(PyObject* const* a);
PyObject* size(PyObject* const* a);
PyObject* _leading_adim(PyObject* const* a);

// factories (factories.cpp)
PyObject* _from_matmul_right(PyObject* const* a);
PyObject* _from_matmul_left(PyObject* const* a);
PyObject* _from_matmul_right_ndarray(PyObject* const* a);
PyObject* _from_matmul_right_spmatrix(PyObject* const* a);
PyObject* _from_matmul_left_ndarray(PyObject* const* a);
PyObject* _from_matmul_left_spmatrix(PyObject* const* a);
PyObject* _from_mvar(PyObject* const* a);
PyObject* _from_mvar_compact(PyObject* const* a);
PyObject* _from_mvar_full(PyObject* const* a);
PyObject* _from_var(PyObject* const* a);
PyObject* _from_linexpr(PyObject* const* a);
PyObject* _from_linexprs(PyObject* const* a);

// text form, single element, indexing and assignment (access.cpp)
PyObject* __repr__(PyObject* const* a);
PyObject* item(PyObject* const* a);
PyObject* __getitem__(PyObject* const* a);
PyObject* __setitem__(PyObject* const* a);
PyObject* _setitem_linexpr(PyObject* const* a);
PyObject* _setitem_mlinexpr(PyObject* const* a);
PyObject* _setitem_iaddable(PyObject* const* a);

// addition (add.cpp)
PyObject* __add__(PyObject* const* a);
PyObject* _add_compact_mlinexpr(PyObject* const* a);
PyObject* _add_compact_mlinexpr_compact(PyObject* const* a);
PyObject* _add_full_mlinexpr(PyObject* const* a);
PyObject* _add_full_ndarray(PyObject* const* a);
PyObject* __radd__(PyObject* const* a);
PyObject* __iadd__(PyObject* const* a);
PyObject* _iadd_compact_mlinexpr_compact(PyObject* const* a);
PyObject* _iadd_compact_var(PyObject* const* a);
PyObject* _iadd_compact_linexpr(PyObject* const* a);
PyObject* _iadd_compact_mlinexpr(PyObject* const* a);
PyObject* _iadd_full_scalar(PyObject* const* a);
PyObject* _iadd_full_ndarray(PyObject* const* a);
PyObject* _iadd_full_mlinexpr(PyObject* const* a);
PyObject* __sub__(PyObject* const* a);
PyObject* __rsub__(PyObject* const* a);
PyObject* __isub__(PyObject* const* a);

// scaling, products, division (mul.cpp)
PyObject* __itruediv__(PyObject* const* a);
PyObject* __truediv__(PyObject* const* a);
PyObject* __rtruediv__(PyObject* const* a);
PyObject* __imul__(PyObject* const* a);
PyObject* _imul_compact_scalar(PyObject* const* a);
PyObject* _imul_compact_ndarray(PyObject* const* a);
PyObject* _imul_compact_spmatrix(PyObject* const* a);
PyObject* _imul_full_spmatrix(PyObject* const* a);
PyObject* _imul_scalar(PyObject* const* a);
PyObject* _imul_ndarray(PyObject* const* a);
PyObject* __mul__(PyObject* const* a);
PyObject* _mul_compact_ndarray(PyObject* const* a);
PyObject* _mul_ndarray_numpy(PyObject* const* a);
PyObject* _mul_full_mlinexpr_mvar(PyObject* const* a);
PyObject* __rmul__(PyObject* const* a);
PyObject* _split_lin_quad(PyObject* const* a);

// matrix products with numbers (matmul.cpp)
PyObject* __matmul__(PyObject* const* a);
PyObject* _matmul_compact_spmatrix_or_ndarray(PyObject* const* a);
PyObject* _matmul_full_spmatrix_or_ndarray(PyObject* const* a);
PyObject* __rmatmul__(PyObject* const* a);
PyObject* _rmatmul_compact_spmatrix_or_ndarray(PyObject* const* a);
PyObject* _rmatmul_full_spmatrix_or_ndarray(PyObject* const* a);

// matrix products that give quadratic expressions (quadmatmul.cpp)
PyObject* _matmul_compact_mvar(PyObject* const* a);
PyObject* _matmul_full_mvar(PyObject* const* a);
PyObject* _rmatmul_compact_mvar(PyObject* const* a);
PyObject* _rmatmul_full_mvar(PyObject* const* a);
PyObject* _matmul_compact_mlinexpr(PyObject* const* a);
PyObject* _matmul_compact_mlinexpr_compact(PyObject* const* a);
PyObject* _matmul_full_mlinexpr(PyObject* const* a);

// unary operators, power, comparisons (operators.cpp)
PyObject* __pos__(PyObject* const* a);
PyObject* __pow__(PyObject* const* a);
PyObject* __rpow__(PyObject* const* a);
PyObject* __neg__(PyObject* const* a);
PyObject* __le__(PyObject* const* a);
PyObject* __ge__(PyObject* const* a);
PyObject* __eq__(PyObject* const* a);
PyObject* __ne__(PyObject* const* a);

// clear, constants, copies, flatten, normalize, sum, values (elements.cpp)
PyObject* clear(PyObject* const* a);
PyObject* _clear_compact(PyObject* const* a);
PyObject* _clear_full(PyObject* const* a);
PyObject* getConstant(PyObject* const* a);
PyObject* copy(PyObject* const* a);
PyObject* _copy_compact(PyObject* const* a);
PyObject* _copy_full(PyObject* const* a);
PyObject* _flatten(PyObject* const* a);
PyObject* _normalize(PyObject* const* a);
PyObject* sum(PyObject* const* a);
PyObject* getValue(PyObject* const* a);

}  // namespace tavrinpy::zandor::mle
