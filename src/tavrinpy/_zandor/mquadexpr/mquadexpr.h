// `MQuadExpr`, the matrix quadratic expression: what its members share and the members themselves,
// defined by the files of their concern and assembled in mquadexpr.cpp. The Python-level
// conveniences, element walks and `LinExpr` records come from the matrix linear expression.
#pragma once

#include "../mlinexpr/mlinexpr.h"

namespace tavrinpy::zandor::mqe {

using namespace mle;

// ---- the expression's own state ------------------------------------------------------------------

tvr::Ref quad_class();                      // MQuadExpr
bool allows_compact_quad(PyObject* shape);  // at most two dimensions, no extent above 1
// The compact path of an operator: compact and MQuadExpr._keep_compact == 1; otherwise self becomes
// full in place.
bool take_compact_path(PyObject* self);
tvr::Ref make_quad_compact(PyObject* cls, PyObject* parts, PyObject* ndle);  // cls(quadparts=, ndle=)
tvr::Ref make_quad_full(PyObject* cls, PyObject* qearr, PyObject* ndle);     // cls(qearr=, ndle=)
tvr::Ref ndle_of(PyObject* self);
tvr::Ref qearr_of(PyObject* self);
tvr::Ref quadparts_of(PyObject* self);
// An object array in every case: numpy gives a lone element for products of zero-dimensional arrays.
tvr::Ref as_object_array(tvr::Ref result);
inline core::QuadExprRecord* quad_record(PyObject* qe) { return reinterpret_cast<core::QuadExprRecord*>(qe); }
// The element as a QuadExpr record: TypeError for any other object (None included).
core::QuadExprRecord* checked_quad(PyObject* element);
// ---- elements (records.cpp) ----------------------------------------------------------------------

tvr::Ref new_quadexpr();  // QuadExpr()
// A new QuadExpr holding the one term coeff·var1·var2 (none when coeff is null).
tvr::Ref quadexpr_of_term(PyObject* coeff, PyObject* var1, PyObject* var2);
// A new QuadExpr equal to a + b (a copy of a when b is null); TypeError for elements of other types.
tvr::Ref quadratic_sum(PyObject* a, PyObject* b);
tvr::Ref quadexpr_copy(PyObject* qe);  // QuadExpr(qe)
// The element's terms times c, in place.
void scale_quadratic(PyObject* qe, double c);

// ---- compact parts and neighbours (support.cpp) --------------------------------------------------

// A list of the copied parts: empty, or the merged triple of copies (x.copy(), COO copy of Q, y.copy()).
tvr::Ref copy_quadparts(PyObject* self);
// Multiplies the stored values of every part's Q by s, in place.
void scale_parts(PyObject* parts, double s);
// MNLExpr._from_mquadexpr(self), the road to nonlinear results.
tvr::Ref nonlinear_quad(PyObject* self);

// ---- members -------------------------------------------------------------------------------------

// forms and quadratic parts (forms.cpp)
PyObject* __init__(PyObject* const* a);
PyObject* _is_compact(PyObject* const* a);
PyObject* _allows_compact(PyObject* const* a);
PyObject* shape(PyObject* const* a);
PyObject* ndim(PyObject* const* a);
PyObject* size(PyObject* const* a);
PyObject* item(PyObject* const* a);
PyObject* __repr__(PyObject* const* a);
PyObject* _add_quadpart(PyObject* const* a);
PyObject* _concat_quadparts(PyObject* const* a);
PyObject* _extract_xQy(PyObject* const* a);
PyObject* _extract_quadexpr(PyObject* const* a);
PyObject* _to_full(PyObject* const* a);
PyObject* _convert_to_full(PyObject* const* a);

// factories (factories.cpp)
PyObject* zeros(PyObject* const* a);
PyObject* _zeros_full(PyObject* const* a);
PyObject* _from_mvar_times_mvar(PyObject* const* a);
PyObject* _from_quad_expr(PyObject* const* a);
PyObject* _from_quadfun(PyObject* const* a);
PyObject* _from_quadfun_compact(PyObject* const* a);
PyObject* _from_quadfun_full(PyObject* const* a);
PyObject* _from_mlinexpr(PyObject* const* a);

// values, clearing, powers (values.cpp)
PyObject* getValue(PyObject* const* a);
PyObject* _getConstant(PyObject* const* a);
PyObject* clear(PyObject* const* a);
PyObject* _clear_quad_array(PyObject* const* a);
PyObject* __pow__(PyObject* const* a);
PyObject* __rpow__(PyObject* const* a);

// element access (access.cpp)
PyObject* __getitem__(PyObject* const* a);
PyObject* __setitem__(PyObject* const* a);
PyObject* _setitem_linear(PyObject* const* a);
PyObject* _setitem_mquadexpr(PyObject* const* a);

// copies, normalize, flatten, sum (elements.cpp)
PyObject* copy(PyObject* const* a);
PyObject* _copy_compact(PyObject* const* a);
PyObject* _copy_quadparts(PyObject* const* a);
PyObject* _copy_full(PyObject* const* a);
PyObject* _normalize(PyObject* const* a);
PyObject* _flatten(PyObject* const* a);
PyObject* sum(PyObject* const* a);

// addition and subtraction (add.cpp)
PyObject* __add__(PyObject* const* a);
PyObject* __radd__(PyObject* const* a);
PyObject* __sub__(PyObject* const* a);
PyObject* __rsub__(PyObject* const* a);
PyObject* __iadd__(PyObject* const* a);
PyObject* __isub__(PyObject* const* a);
PyObject* _add_compact_mlinexpr(PyObject* const* a);
PyObject* _add_compact_mquadexpr(PyObject* const* a);
PyObject* _add_full_mlinexpr(PyObject* const* a);
PyObject* _add_full_mquadexpr(PyObject* const* a);
PyObject* _iadd_compact_mquadexpr(PyObject* const* a);
PyObject* _iadd_full_mquadexpr(PyObject* const* a);

// multiplication and division (mul.cpp)
PyObject* __imul__(PyObject* const* a);
PyObject* __mul__(PyObject* const* a);
PyObject* __rmul__(PyObject* const* a);
PyObject* _imul_compact_scalar(PyObject* const* a);
PyObject* _imul_compact_ndarray(PyObject* const* a);
PyObject* _imul_full_scalar(PyObject* const* a);
PyObject* _imul_full_ndarray(PyObject* const* a);
PyObject* _mul_compact_ndarray(PyObject* const* a);
PyObject* _mul_full_ndarray(PyObject* const* a);
PyObject* __itruediv__(PyObject* const* a);
PyObject* __truediv__(PyObject* const* a);
PyObject* __rtruediv__(PyObject* const* a);

// matrix products with numeric matrices (matmul.cpp)
PyObject* __matmul__(PyObject* const* a);
PyObject* __rmatmul__(PyObject* const* a);
PyObject* _matmul_compact_ndarray_or_spmatrix(PyObject* const* a);
PyObject* _matmul_full_ndarray_or_spmatrix(PyObject* const* a);
PyObject* _rmatmul_compact_ndarray_or_spmatrix(PyObject* const* a);
PyObject* _rmatmul_full_ndarray_or_spmatrix(PyObject* const* a);

}  // namespace tavrinpy::zandor::mqe
