// Shared declarations of the expression classes: records, types and constructors of new objects.
#pragma once

#include "../elements/handle.h"
#include "records.h"

#include <tvr/ref.h>

#include <initializer_list>
#include <vector>

namespace tavrinpy::core::expr {

// A Var is an element handle: the model's handle wrapper and the column.
using VarRecord = HandleRecord;

struct TempConstrRecord {
  PyObject_HEAD PyObject* lhs;
  PyObject* sense;
  PyObject* rhs;
  bool same_sides;   // both sides were one object as written (before a Var became a LinExpr)
  bool truth_taken;  // its truth value was asked for: a link of a chained comparison, never to be added
};

// The types, made once at load and kept for the life of the process.
struct Types {
  PyTypeObject* var = nullptr;
  PyTypeObject* linexpr = nullptr;
  PyTypeObject* quadexpr = nullptr;
  PyTypeObject* tempconstr = nullptr;
  PyTypeObject* buffer = nullptr;    // storage of deferred terms
  PyTypeObject* deferred = nullptr;  // a prefix of such storage
};
extern Types types;

// Values read once at load.
struct Constants {
  PyObject* module = nullptr;  // tavrinpy._core
  PyObject* one = nullptr;     // the float 1.0, shared as a coefficient
  PyObject* less_equal = nullptr;
  PyObject* greater_equal = nullptr;
  PyObject* equal = nullptr;
  PyObject* indicator = nullptr;  // "I"
};
extern Constants constants;

inline bool is_var(PyObject* o) { return PyObject_TypeCheck(o, types.var); }
inline bool is_linexpr(PyObject* o) { return PyObject_TypeCheck(o, types.linexpr); }
inline bool is_quadexpr(PyObject* o) { return PyObject_TypeCheck(o, types.quadexpr); }

inline LinExprRecord* as_lin(PyObject* o) { return reinterpret_cast<LinExprRecord*>(o); }
inline QuadExprRecord* as_quad(PyObject* o) { return reinterpret_cast<QuadExprRecord*>(o); }
inline VarRecord* as_var(PyObject* o) { return reinterpret_cast<VarRecord*>(o); }

// New empty expressions (no terms, constant 0), tracked with their lists; a new QuadExpr gets a
// new empty linear part. Without lists, a QuadExpr's list fields stay null until a TermBuilder
// stores the terms.
tvr::Ref new_linexpr();
tvr::Ref new_quadexpr(bool lists = true);
tvr::Ref linexpr_of_var(PyObject* var);  // 1.0 var
tvr::Ref new_tempconstr(PyObject* lhs, PyObject* sense, PyObject* rhs);

// The linear part of a QuadExpr, which must be a LinExpr.
LinExprRecord* linear_part(QuadExprRecord* q);

// Text of a variable in expressions and in its repr: its name, else its state or index.
tvr::Ref var_label(PyObject* var);

// self += mult * other for a LinExpr or QuadExpr self; false when other cannot be added in place.
bool add_in_place(PyObject* self, PyObject* other, double mult);
// Multiplies (or divides) a LinExpr or QuadExpr in place.
void scale_in_place(PyObject* self, double factor, bool divide);

// Slots shared by Var, LinExpr and QuadExpr (arithmetic.cpp, compare.cpp).
PyObject* nb_add(PyObject* a, PyObject* b);
PyObject* nb_subtract(PyObject* a, PyObject* b);
PyObject* nb_multiply(PyObject* a, PyObject* b);
PyObject* nb_true_divide(PyObject* a, PyObject* b);
PyObject* nb_power(PyObject* a, PyObject* b, PyObject* mod);
PyObject* nb_negative(PyObject* a);
PyObject* nb_inplace_add(PyObject* a, PyObject* b);
PyObject* nb_inplace_subtract(PyObject* a, PyObject* b);
PyObject* nb_inplace_multiply(PyObject* a, PyObject* b);
PyObject* nb_inplace_true_divide(PyObject* a, PyObject* b);
PyObject* richcompare(PyObject* a, PyObject* b, int op);
// A type's own slots followed by the shared arithmetic ones (with the in-place forms for the
// expressions that change in place) and the closing sentinel.
std::vector<PyType_Slot> with_arithmetic(std::initializer_list<PyType_Slot> own, bool in_place);

// Each part of the expression classes adds its types to the module.
void define_terms(PyObject* module);
void define_var(PyObject* module);
void define_linexpr(PyObject* module);
void define_quadexpr(PyObject* module);
void define_tempconstr(PyObject* module);

}  // namespace tavrinpy::core::expr
