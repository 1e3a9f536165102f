// The operators + - * / ** and unary minus of Var, LinExpr and QuadExpr, and their in-place forms.
// Operands they do not know (matrix objects, nonlinear expressions) give NotImplemented, so
// that the other operand's reflected operator serves them.
#include "operand.h"
#include "spares.h"
#include "terms.h"
#include "tracking.h"

#include <utility>
#include <vector>

namespace tavrinpy::core::expr {
namespace {

// A number, a Var or a LinExpr (or the linear part of a QuadExpr) as a constant plus terms.
struct Affine {
  double constant = 0;
  PyObject* var = nullptr;        // a lone variable with coefficient 1
  LinExprRecord* expr = nullptr;  // the terms of a LinExpr
};

Affine affine(const Operand& o) {
  switch (o.kind) {
    case Kind::Number:
      return {o.number};
    case Kind::Var:
      return {0.0, o.object};
    case Kind::Linear:
      return {as_lin(o.object)->constant, nullptr, as_lin(o.object)};
    case Kind::Quadratic: {
      LinExprRecord* lin = linear_part(as_quad(o.object));
      return {lin->constant, nullptr, lin};
    }
    default:
      tvr::raise(PyExc_SystemError, "not an affine operand");
  }
}

bool is_linear(Kind k) { return k == Kind::Number || k == Kind::Var || k == Kind::Linear; }
bool is_algebraic(Kind k) { return is_linear(k) || k == Kind::Quadratic; }

// `factor` is the number object that gave the scale, kept as the coefficient of a lone variable.
void append(TermBuilder& b, const Affine& a, Scale s = {}, PyObject* factor = nullptr) {
  if (a.var) {
    if (s.identity())
      b.append(constants.one, a.var);
    else if (factor && PyFloat_CheckExact(factor) && !s.divide)
      b.append(factor, a.var);
    else
      b.append(s.apply(1.0), a.var);
  }
  if (a.expr) b.append(linear_terms(a.expr), s);
}

// Fills the empty linear expression `target` with a + s*b.
void combine(LinExprRecord* target, const Affine& a, const Affine& b, Scale s) {
  TermBuilder terms(2);
  append(terms, a);
  append(terms, b, s);
  terms.store(linear_terms(target));
  target->constant = a.constant + s.apply_constant(b.constant);
}

// A number, a Var or a LinExpr without deferred terms whose coefficients are floats: its terms are
// copied straight from its lists, without running Python code.
struct Flat {
  double constant = 0;
  PyObject* var = nullptr;
  PyObject* coeffs = nullptr;
  PyObject* vars = nullptr;
  Py_ssize_t size() const { return var ? 1 : coeffs ? PyList_GET_SIZE(coeffs) : 0; }
};

bool as_flat(const Operand& o, Flat& f) {
  if (o.kind == Kind::Number)
    f.constant = o.number;
  else if (o.kind == Kind::Var)
    f.var = o.object;
  else if (o.kind != Kind::Linear)
    return false;
  else {
    LinExprRecord* e = as_lin(o.object);
    if (e->deferred != Py_None || !PyList_CheckExact(e->coeffs) || !PyList_CheckExact(e->vars) ||
        PyList_GET_SIZE(e->coeffs) != PyList_GET_SIZE(e->vars))
      return false;
    f = {e->constant, nullptr, e->coeffs, e->vars};
  }
  return true;
}

// Writes the terms of `f`, coefficients scaled, into the new lists from position `at`; false
// at a coefficient that is no float (the lists then hold gaps, which their release skips).
// `exact_vars` turns false at a variable that is no exact Var.
bool copy_terms(const Flat& f, Scale s, PyObject* coeffs, PyObject* vars, Py_ssize_t at, bool& exact_vars) {
  if (f.var) {
    PyList_SET_ITEM(coeffs, at, s.identity() ? Py_NewRef(constants.one) : float_object(s.apply(1.0)).release());
    PyList_SET_ITEM(vars, at, Py_NewRef(f.var));
    exact_vars = exact_vars && Py_TYPE(f.var) == types.var;
    return true;
  }
  for (Py_ssize_t i = 0; i < f.size(); ++i) {
    PyObject *c = PyList_GET_ITEM(f.coeffs, i), *v = PyList_GET_ITEM(f.vars, i);
    if (!PyFloat_CheckExact(c)) return false;
    PyList_SET_ITEM(coeffs, at + i,
                    s.identity() ? Py_NewRef(c) : float_object(s.apply(PyFloat_AS_DOUBLE(c))).release());
    PyList_SET_ITEM(vars, at + i, Py_NewRef(v));
    exact_vars = exact_vars && Py_TYPE(v) == types.var;
  }
  return true;
}

// Leaves a new expression of floats and exact Vars to reference counting; tracks it otherwise.
tvr::Ref settled(tvr::Ref result, double constant, bool exact_vars) {
  as_lin(result.get())->constant = constant;
  if (!exact_vars) track_fully(as_lin(result.get()));
  return result;
}

// a + sign*b for few terms of flat operands, in lists made at their final size; null otherwise.
tvr::Ref small_sum(const Operand& a, const Operand& b, double sign) {
  Flat x, y;
  if (!as_flat(a, x) || !as_flat(b, y) || x.size() + y.size() > kFewTerms) return {};
  tvr::Ref result = linexpr_with_room(x.size() + y.size());
  LinExprRecord* e = as_lin(result.get());
  bool exact_vars = true;
  if (!copy_terms(x, {}, e->coeffs, e->vars, 0, exact_vars) ||
      !copy_terms(y, {sign}, e->coeffs, e->vars, x.size(), exact_vars))
    return {};
  return settled(std::move(result), x.constant + sign * y.constant, exact_vars);
}

// a + sign*b for a running sum a, all of whose terms wait deferred at the end of their buffer, and
// a flat b: the result extends a's buffer; null when that does not apply.
tvr::Ref running_sum(const Operand& a, const Operand& b, double sign) {
  Flat y;
  if (a.kind != Kind::Linear || !as_flat(b, y)) return {};
  Py_ssize_t n = y.size();
  PyObject* const* coeffs = y.var      ? &constants.one
                            : y.coeffs ? reinterpret_cast<PyListObject*>(y.coeffs)->ob_item
                                       : nullptr;
  PyObject* const* vars = y.var ? &y.var : y.vars ? reinterpret_cast<PyListObject*>(y.vars)->ob_item : nullptr;
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!PyFloat_CheckExact(coeffs[i])) return {};
  LinExprRecord* e = as_lin(a.object);
  tvr::Ref deferred = extend_deferred(linear_terms(e), coeffs, vars, n, sign);
  if (!deferred) return {};
  tvr::Ref result = linexpr_with_room(0);
  LinExprRecord* r = as_lin(result.get());
  Py_SETREF(r->deferred, deferred.release());
  r->constant = e->constant + sign * y.constant;
  PyObject_GC_Track(result.get());  // its lists are empty
  return result;
}

tvr::Ref sum(const Operand& a, const Operand& b, double sign) {
  if (tvr::Ref quick = small_sum(a, b, sign)) return quick;
  if (tvr::Ref quick = running_sum(a, b, sign)) return quick;
  Scale s{sign};
  if (a.kind != Kind::Quadratic && b.kind != Kind::Quadratic) {
    tvr::Ref result = new_linexpr();
    combine(as_lin(result.get()), affine(a), affine(b), s);
    untrack_if_atomic(result.get());
    return result;
  }
  tvr::Ref result = new_quadexpr(false);
  QuadExprRecord* q = as_quad(result.get());
  combine(linear_part(q), affine(a), affine(b), s);
  TermBuilder terms(3);
  if (a.kind == Kind::Quadratic) terms.append(quadratic_terms(as_quad(a.object)));
  if (b.kind == Kind::Quadratic) terms.append(quadratic_terms(as_quad(b.object)), s);
  terms.store(quadratic_terms(q));
  return result;
}

// s*a for few terms of a flat operand, in lists made at their final size; null otherwise. A lone
// variable takes the float that gave the scale as its coefficient.
tvr::Ref small_scaled(const Operand& a, Scale s, PyObject* factor) {
  Flat x;
  if (!as_flat(a, x) || x.size() > kFewTerms) return {};
  tvr::Ref result = linexpr_with_room(x.size());
  LinExprRecord* e = as_lin(result.get());
  bool exact_vars = true;
  if (x.var && factor && PyFloat_CheckExact(factor) && !s.divide) {
    PyList_SET_ITEM(e->coeffs, 0, Py_NewRef(factor));
    PyList_SET_ITEM(e->vars, 0, Py_NewRef(x.var));
    exact_vars = Py_TYPE(x.var) == types.var;
  } else if (!copy_terms(x, s, e->coeffs, e->vars, 0, exact_vars)) {
    return {};
  }
  return settled(std::move(result), s.apply_constant(x.constant), exact_vars);
}

tvr::Ref scaled(const Operand& a, Scale s, PyObject* factor = nullptr) {
  if (tvr::Ref quick = small_scaled(a, s, factor)) return quick;
  if (a.kind != Kind::Quadratic) {
    tvr::Ref result = new_linexpr();
    LinExprRecord* e = as_lin(result.get());
    Affine x = affine(a);
    TermBuilder terms(2);
    append(terms, x, s, factor);
    terms.store(linear_terms(e));
    e->constant = s.apply_constant(x.constant);
    untrack_if_atomic(result.get());
    return result;
  }
  tvr::Ref result = new_quadexpr(false);
  QuadExprRecord* q = as_quad(result.get());
  LinExprRecord* lin = linear_part(q);
  Affine x = affine(a);
  TermBuilder linear(2), quadratic(3);
  append(linear, x, s);
  linear.store(linear_terms(lin));
  lin->constant = s.apply_constant(x.constant);
  quadratic.append(quadratic_terms(as_quad(a.object)), s);
  quadratic.store(quadratic_terms(q));
  return result;
}

struct LinearTerm {
  double coeff;
  tvr::Ref var;
};

std::vector<LinearTerm> linear_terms_of(const Affine& a) {
  std::vector<LinearTerm> terms;
  if (a.var) terms.push_back({1.0, tvr::Ref::borrow(a.var)});
  if (a.expr)
    for_each_term(linear_terms(a.expr), [&](PyObject* c, PyObject* v, PyObject*) {
      terms.push_back({coefficient(c), tvr::Ref::borrow(v)});
    });
  return terms;
}

// (a0 + sum a_i x_i)(b0 + sum b_j y_j): the products of the terms, then b0 times a's terms, a0
// times b's terms and a0 b0 in the linear part. Zero constants add no terms.
tvr::Ref product(const Operand& a, const Operand& b) {
  Affine x = affine(a), y = affine(b);
  std::vector<LinearTerm> xs = linear_terms_of(x), ys = linear_terms_of(y);
  tvr::Ref result = new_quadexpr(false);
  QuadExprRecord* q = as_quad(result.get());
  TermBuilder quadratic(3);
  for (const LinearTerm& s : xs)
    for (const LinearTerm& t : ys) quadratic.append(s.coeff * t.coeff, s.var.get(), t.var.get());
  quadratic.store(quadratic_terms(q));
  LinExprRecord* lin = linear_part(q);
  TermBuilder linear(2);
  if (y.constant != 0.0)
    for (const LinearTerm& s : xs) linear.append(s.coeff * y.constant, s.var.get());
  if (x.constant != 0.0)
    for (const LinearTerm& t : ys) linear.append(t.coeff * x.constant, t.var.get());
  linear.store(linear_terms(lin));
  lin->constant = x.constant == 0.0 || y.constant == 0.0 ? 0.0 : x.constant * y.constant;
  return result;
}

double divisor(const Operand& o) {
  if (o.number == 0.0) tvr::raise(PyExc_ZeroDivisionError, "float division by zero");
  return o.number;
}

// e += s*a appended straight to e's lists, when a's terms all lie in its lists with float
// coefficients (a may be e itself: only its first terms are read); false, with e unchanged, otherwise.
bool append_flat_in_place(LinExprRecord* e, const Affine& a, Scale s) {
  if (s.divide || !PyList_CheckExact(e->coeffs) || !PyList_CheckExact(e->vars) ||
      PyList_GET_SIZE(e->coeffs) != PyList_GET_SIZE(e->vars))
    return false;
  LinExprRecord* x = a.expr;
  if (x && (x->deferred != Py_None || !PyList_CheckExact(x->coeffs) || !PyList_CheckExact(x->vars) ||
            PyList_GET_SIZE(x->coeffs) != PyList_GET_SIZE(x->vars)))
    return false;
  Py_ssize_t n = x ? PyList_GET_SIZE(x->coeffs) : a.var ? 1 : 0;
  auto coeff = [&](Py_ssize_t i) { return x ? PyList_GET_ITEM(x->coeffs, i) : constants.one; };
  auto var = [&](Py_ssize_t i) { return x ? PyList_GET_ITEM(x->vars, i) : a.var; };
  bool atomic = true;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!PyFloat_CheckExact(coeff(i))) return false;
    atomic = atomic && Py_TYPE(var(i)) == types.var;
  }
  if (!atomic) track_fully(e);
  Py_ssize_t start = PyList_GET_SIZE(e->coeffs);
  try {
    for (Py_ssize_t i = 0; i < n; ++i) {
      tvr::Ref c = s.identity() ? tvr::Ref::borrow(coeff(i)) : float_object(s.apply(PyFloat_AS_DOUBLE(coeff(i))));
      tvr::check_status(PyList_Append(e->coeffs, c.get()));
      tvr::check_status(PyList_Append(e->vars, var(i)));
    }
  } catch (const tvr::error_already_set&) {
    // All or nothing: the lists go back to their terms before.
    PyList_SetSlice(e->coeffs, start, PY_SSIZE_T_MAX, nullptr);
    PyList_SetSlice(e->vars, start, PY_SSIZE_T_MAX, nullptr);
    throw;
  }
  e->constant += s.apply(a.constant);
  return true;
}

// e += s*a, after e's terms (the terms are taken first, so e may be a itself).
void append_in_place(LinExprRecord* e, const Affine& a, Scale s) {
  if (append_flat_in_place(e, a, s)) return;
  track_fully(e);
  TermBuilder terms(2, true);
  append(terms, a, s);
  terms.extend(linear_terms(e));
  e->constant += s.apply(a.constant);
}

PyObject* in_place_sum(PyObject* self, PyObject* other, double sign) {
  if (add_in_place(self, other, sign)) return Py_NewRef(self);
  Operand x = classify(self), y = classify(other);
  if (!is_algebraic(x.kind) || !is_algebraic(y.kind)) Py_RETURN_NOTIMPLEMENTED;
  return sum(x, y, sign).release();
}

PyObject* multiply(PyObject* a, PyObject* b) {
  Operand x = classify(a), y = classify(b);
  if (!is_algebraic(x.kind) || !is_algebraic(y.kind)) Py_RETURN_NOTIMPLEMENTED;
  if (x.kind == Kind::Number) return scaled(y, {x.number}, a).release();
  if (y.kind == Kind::Number) return scaled(x, {y.number}, b).release();
  if (x.kind == Kind::Quadratic || y.kind == Kind::Quadratic) Py_RETURN_NOTIMPLEMENTED;  // not quadratic
  return product(x, y).release();
}

PyObject* divide(PyObject* a, PyObject* b) {
  Operand x = classify(a), y = classify(b);
  if (!is_expression(x.kind) || y.kind != Kind::Number) Py_RETURN_NOTIMPLEMENTED;
  return scaled(x, {divisor(y), true}).release();
}

}  // namespace

bool add_in_place(PyObject* self, PyObject* other, double mult) {
  Operand x = classify(self), y = classify(other);
  if (x.kind == Kind::Linear && is_linear(y.kind)) {
    append_in_place(as_lin(self), affine(y), {mult});
    return true;
  }
  if (x.kind != Kind::Quadratic || !is_algebraic(y.kind)) return false;
  QuadExprRecord* q = as_quad(self);
  append_in_place(linear_part(q), affine(y), {mult});
  if (y.kind == Kind::Quadratic) {
    TermBuilder terms(3, true);
    terms.append(quadratic_terms(as_quad(other)), {mult});
    terms.extend(quadratic_terms(q));
  }
  return true;
}

void scale_in_place(PyObject* self, double factor, bool divide) {
  Scale s{factor, divide};
  LinExprRecord* lin = is_linexpr(self) ? as_lin(self) : linear_part(as_quad(self));
  if (is_quadexpr(self)) scale_in_place(quadratic_terms(as_quad(self)), s);
  scale_in_place(linear_terms(lin), s);
  lin->constant = s.apply_constant(lin->constant);
}

PyObject* nb_add(PyObject* a, PyObject* b) {
  return tvr::guarded([&]() -> PyObject* {
    Operand x = classify(a), y = classify(b);
    if (!is_algebraic(x.kind) || !is_algebraic(y.kind)) Py_RETURN_NOTIMPLEMENTED;
    return sum(x, y, 1.0).release();
  });
}

PyObject* nb_subtract(PyObject* a, PyObject* b) {
  return tvr::guarded([&]() -> PyObject* {
    Operand x = classify(a), y = classify(b);
    if (!is_algebraic(x.kind) || !is_algebraic(y.kind)) Py_RETURN_NOTIMPLEMENTED;
    return sum(x, y, -1.0).release();
  });
}

PyObject* nb_multiply(PyObject* a, PyObject* b) {
  return tvr::guarded([&] { return multiply(a, b); });
}

PyObject* nb_true_divide(PyObject* a, PyObject* b) {
  return tvr::guarded([&] { return divide(a, b); });
}

// Only the square, and only of linear operands.
PyObject* nb_power(PyObject* a, PyObject* b, PyObject* mod) {
  return tvr::guarded([&]() -> PyObject* {
    if (mod != Py_None) Py_RETURN_NOTIMPLEMENTED;
    Operand x = classify(a), y = classify(b);
    if (x.kind != Kind::Var && x.kind != Kind::Linear) Py_RETURN_NOTIMPLEMENTED;
    if (y.kind != Kind::Number || y.number != 2.0) Py_RETURN_NOTIMPLEMENTED;
    return product(x, x).release();
  });
}

PyObject* nb_negative(PyObject* a) {
  return tvr::guarded([&] { return scaled(classify(a), {-1.0}).release(); });
}

PyObject* nb_inplace_add(PyObject* a, PyObject* b) {
  return tvr::guarded([&] { return in_place_sum(a, b, 1.0); });
}

PyObject* nb_inplace_subtract(PyObject* a, PyObject* b) {
  return tvr::guarded([&] { return in_place_sum(a, b, -1.0); });
}

PyObject* nb_inplace_multiply(PyObject* a, PyObject* b) {
  return tvr::guarded([&]() -> PyObject* {
    Operand x = classify(a), y = classify(b);
    if ((x.kind != Kind::Linear && x.kind != Kind::Quadratic) || y.kind != Kind::Number) return multiply(a, b);
    scale_in_place(a, y.number, false);
    return Py_NewRef(a);
  });
}

PyObject* nb_inplace_true_divide(PyObject* a, PyObject* b) {
  return tvr::guarded([&]() -> PyObject* {
    Operand x = classify(a), y = classify(b);
    if ((x.kind != Kind::Linear && x.kind != Kind::Quadratic) || y.kind != Kind::Number) return divide(a, b);
    scale_in_place(a, divisor(y), true);
    return Py_NewRef(a);
  });
}

std::vector<PyType_Slot> with_arithmetic(std::initializer_list<PyType_Slot> own, bool in_place) {
  std::vector<PyType_Slot> slots(own);
  slots.insert(slots.end(), {
                                {Py_nb_add, reinterpret_cast<void*>(nb_add)},
                                {Py_nb_subtract, reinterpret_cast<void*>(nb_subtract)},
                                {Py_nb_multiply, reinterpret_cast<void*>(nb_multiply)},
                                {Py_nb_true_divide, reinterpret_cast<void*>(nb_true_divide)},
                                {Py_nb_power, reinterpret_cast<void*>(nb_power)},
                                {Py_nb_negative, reinterpret_cast<void*>(nb_negative)},
                            });
  if (in_place) {
    slots.insert(slots.end(), {
                                  {Py_nb_inplace_add, reinterpret_cast<void*>(nb_inplace_add)},
                                  {Py_nb_inplace_subtract, reinterpret_cast<void*>(nb_inplace_subtract)},
                                  {Py_nb_inplace_multiply, reinterpret_cast<void*>(nb_inplace_multiply)},
                                  {Py_nb_inplace_true_divide, reinterpret_cast<void*>(nb_inplace_true_divide)},
                              });
  }
  slots.push_back({0, nullptr});
  return slots;
}

}  // namespace tavrinpy::core::expr
