// `QuadExpr`, a quadratic expression: a linear part plus terms coefficient × variable × variable.
#include "expr.h"
#include "input.h"
#include "operand.h"
#include "terms.h"
#include "text.h"
#include "value.h"

#include <tvr/objects.h>

namespace tavrinpy::core::expr {
namespace {

Family terms_of(PyObject* self) { return quadratic_terms(as_quad(self)); }
Family linear_of(PyObject* self) { return linear_terms(linear_part(as_quad(self))); }

tvr::Ref new_empty(PyTypeObject* type, bool lists = true) {
  tvr::Ref self = tvr::check(type->tp_alloc(type, 0));
  QuadExprRecord* q = as_quad(self.get());
  q->deferred = Py_NewRef(Py_None);
  q->linexpr = new_linexpr().release();
  if (lists) {
    q->coeffs = tvr::check(PyList_New(0)).release();
    q->vars1 = tvr::check(PyList_New(0)).release();
    q->vars2 = tvr::check(PyList_New(0)).release();
  }
  return self;
}

PyObject* quad_new(PyTypeObject* type, PyObject*, PyObject*) {
  return tvr::guarded([&] { return new_empty(type).release(); });
}

// Copies the whole value of `from` (a QuadExpr) into the empty `to`.
void copy_into(PyObject* to, PyObject* from) {
  TermBuilder linear(2), quadratic(3);
  linear.append(linear_of(from));
  quadratic.append(terms_of(from));
  linear.store(linear_of(to));
  quadratic.store(terms_of(to));
  linear_part(as_quad(to))->constant = linear_part(as_quad(from))->constant;
}

// QuadExpr(), QuadExpr(number), QuadExpr(var), QuadExpr(linexpr), QuadExpr(quadexpr) (a copy).
int quad_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  tvr::Ref done = tvr::Ref::steal(tvr::guarded([&] {
    static const char* names[] = {"expr", nullptr};
    PyObject* expr = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:QuadExpr", const_cast<char**>(names), &expr))
      throw tvr::error_already_set{};
    TermBuilder linear(2, true), quadratic(3, true);
    double constant = 0.0;
    if (expr) {
      Operand o = classify(expr);
      if (o.kind == Kind::Number) {
        constant = o.number;
      } else if (o.kind == Kind::Var) {
        linear.append(constants.one, expr);
      } else if (o.kind == Kind::Linear || o.kind == Kind::Quadratic) {
        LinExprRecord* lin = o.kind == Kind::Linear ? as_lin(expr) : linear_part(as_quad(expr));
        linear.append(linear_terms(lin));
        constant = lin->constant;
        if (o.kind == Kind::Quadratic) quadratic.append(terms_of(expr));
      } else {
        tvr::raise_format(PyExc_TypeError, "cannot make a QuadExpr from %.200s", Py_TYPE(expr)->tp_name);
      }
    }
    // The linear part stays the same object.
    clear(linear_of(self));
    clear(terms_of(self));
    linear.store(linear_of(self));
    quadratic.store(terms_of(self));
    linear_part(as_quad(self))->constant = constant;
    return Py_NewRef(Py_None);
  }));
  return done ? 0 : -1;
}

void quad_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  QuadExprRecord* q = as_quad(self);
  Py_XDECREF(q->linexpr);
  Py_XDECREF(q->coeffs);
  Py_XDECREF(q->vars1);
  Py_XDECREF(q->vars2);
  Py_XDECREF(q->deferred);
  type->tp_free(self);
  Py_DECREF(type);
}

int quad_traverse(PyObject* self, visitproc visit, void* arg) {
  QuadExprRecord* q = as_quad(self);
  Py_VISIT(q->linexpr);
  Py_VISIT(q->coeffs);
  Py_VISIT(q->vars1);
  Py_VISIT(q->vars2);
  Py_VISIT(q->deferred);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

PyObject* quad_str(PyObject* self) {
  return tvr::guarded([&] { return expression_text(self).release(); });
}

PyObject* quad_repr(PyObject* self) {
  return tvr::guarded([&] {
    tvr::Ref text = expression_text(self);
    return PyUnicode_FromFormat("<tavrinpy.QuadExpr: %U>", text.get());
  });
}

PyObject* size(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    flatten(terms_of(self));
    return PyLong_FromSsize_t(PyList_GET_SIZE(as_quad(self)->coeffs));
  });
}

template <int Column>
PyObject* get_item(PyObject* self, PyObject* i) {
  return tvr::guarded([&] { return term_item(terms_of(self), Column, i).release(); });
}

PyObject* get_lin_expr(PyObject* self, PyObject*) {
  return tvr::guarded([&] { return Py_NewRef(reinterpret_cast<PyObject*>(linear_part(as_quad(self)))); });
}

PyObject* get_constant(PyObject* self, PyObject*) {
  return tvr::guarded([&] { return PyFloat_FromDouble(linear_part(as_quad(self))->constant); });
}

// The quadratic terms as (coefficient, first variable, second variable) triples.
PyObject* quad_terms(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    tvr::Ref result = tvr::check(PyList_New(0));
    for_each_term(terms_of(self), [&](PyObject* c, PyObject* v1, PyObject* v2) {
      tvr::Ref coeff = float_object(coefficient(c));
      tvr::Ref triple = tvr::tuple({coeff.get(), v1, v2});
      tvr::check_status(PyList_Append(result.get(), triple.get()));
    });
    return result.release();
  });
}

// addTerms(coeffs, vars) adds linear terms, addTerms(coeffs, vars, vars2) quadratic ones.
PyObject* add_terms(PyObject* self, PyObject* args) {
  return tvr::guarded([&] {
    PyObject *coeffs, *vars, *vars2 = Py_None;
    if (!PyArg_ParseTuple(args, "OO|O:addTerms", &coeffs, &vars, &vars2)) throw tvr::error_already_set{};
    bool quadratic = vars2 != Py_None;
    TermBuilder terms(quadratic ? 3 : 2, true);
    append_given_terms(terms, coeffs, vars, quadratic ? vars2 : nullptr);
    terms.extend(quadratic ? terms_of(self) : linear_of(self));
    return Py_NewRef(Py_None);
  });
}

PyObject* add_constant(PyObject* self, PyObject* c) {
  return tvr::guarded([&] {
    linear_part(as_quad(self))->constant += number_argument(c, "the constant");
    return Py_NewRef(Py_None);
  });
}

PyObject* add(PyObject* self, PyObject* args, PyObject* kwargs) {
  return tvr::guarded([&] {
    static const char* names[] = {"expr", "mult", nullptr};
    PyObject* expr;
    PyObject* mult = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:add", const_cast<char**>(names), &expr, &mult))
      throw tvr::error_already_set{};
    double m = mult ? number_argument(mult, "mult") : 1.0;
    if (!add_in_place(self, expr, m))
      tvr::raise_format(PyExc_TypeError, "cannot add %.200s to a QuadExpr", Py_TYPE(expr)->tp_name);
    return Py_NewRef(Py_None);
  });
}

// remove(index) removes one quadratic term, remove(var) every term of the variable.
PyObject* remove(PyObject* self, PyObject* item) {
  return tvr::guarded([&] {
    if (is_var(item)) {
      remove_var(terms_of(self), item);
      remove_var(linear_of(self), item);
    } else {
      remove_term(terms_of(self), item);
    }
    return Py_NewRef(Py_None);
  });
}

PyObject* copy(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    tvr::Ref result = new_quadexpr(false);
    copy_into(result.get(), self);
    return result.release();
  });
}

PyObject* clear_(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    clear(linear_of(self));
    clear(terms_of(self));
    linear_part(as_quad(self))->constant = 0.0;
    return Py_NewRef(Py_None);
  });
}

PyObject* get_value(PyObject* self, PyObject*) {
  return tvr::guarded([&] { return PyFloat_FromDouble(solution_value(self)); });
}

PyObject* flatten_(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    flatten(linear_of(self));
    flatten(terms_of(self));
    return Py_NewRef(Py_None);
  });
}

PyObject* normalize_(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    normalize(linear_of(self));
    normalize(terms_of(self));
    return Py_NewRef(Py_None);
  });
}

PyObject* mul(PyObject* self, PyObject* c) {
  return tvr::guarded([&] {
    scale_in_place(self, number_argument(c, "the factor"), false);
    return Py_NewRef(Py_None);
  });
}

PyMethodDef methods[] = {
    {"size", size, METH_NOARGS, "size($self, /)\n--\n\nThe number of quadratic terms."},
    {"getVar1", get_item<1>, METH_O, "getVar1($self, i, /)\n--\n\nThe first variable of quadratic term i."},
    {"getVar2", get_item<2>, METH_O, "getVar2($self, i, /)\n--\n\nThe second variable of quadratic term i."},
    {"getCoeff", get_item<0>, METH_O, "getCoeff($self, i, /)\n--\n\nThe coefficient of quadratic term i."},
    {"getLinExpr", get_lin_expr, METH_NOARGS, "getLinExpr($self, /)\n--\n\nThe linear part itself (not a copy)."},
    {"getConstant", get_constant, METH_NOARGS, "getConstant($self, /)\n--\n\nThe constant."},
    {"quadTerms", quad_terms, METH_NOARGS,
     "quadTerms($self, /)\n--\n\nThe quadratic terms as (coefficient, variable, variable) triples."},
    {"addTerms", add_terms, METH_VARARGS,
     "addTerms($self, coeffs, vars, vars2=None, /)\n--\n\nAdds linear terms, or quadratic ones when vars2 is given."},
    {"addConstant", add_constant, METH_O, "addConstant($self, c, /)\n--\n\nAdds c to the constant."},
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(add)), METH_VARARGS | METH_KEYWORDS,
     "add($self, expr, mult=1.0)\n--\n\nAdds mult times a number, Var, LinExpr or QuadExpr, in place."},
    {"remove", remove, METH_O,
     "remove($self, item, /)\n--\n\nRemoves the quadratic term at an index, or every term of a Var."},
    {"copy", copy, METH_NOARGS, "copy($self, /)\n--\n\nA new equal expression that shares no list."},
    {"clear", clear_, METH_NOARGS, "clear($self, /)\n--\n\nRemoves every term and sets the constant to 0."},
    {"getValue", get_value, METH_NOARGS, "getValue($self, /)\n--\n\nThe value in the model's current solution."},
    {"_flatten", flatten_, METH_NOARGS, nullptr},
    {"_normalize", normalize_, METH_NOARGS, nullptr},
    {"_mul", mul, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

tvr::Ref new_quadexpr(bool lists) { return new_empty(types.quadexpr, lists); }

LinExprRecord* linear_part(QuadExprRecord* q) {
  if (!q->linexpr || !is_linexpr(q->linexpr))
    tvr::raise(PyExc_TypeError, "the linear part of a QuadExpr must be a LinExpr");
  return as_lin(q->linexpr);
}

void define_quadexpr(PyObject* module) {
  std::vector<PyType_Slot> slots = with_arithmetic(
      {
          {Py_tp_doc, const_cast<char*>("QuadExpr(expr=None)\n--\n\nA quadratic expression: a linear part plus terms "
                                        "coefficient times variable times variable.")},
          {Py_tp_new, reinterpret_cast<void*>(quad_new)},
          {Py_tp_init, reinterpret_cast<void*>(quad_init)},
          {Py_tp_dealloc, reinterpret_cast<void*>(quad_dealloc)},
          {Py_tp_traverse, reinterpret_cast<void*>(quad_traverse)},
          {Py_tp_str, reinterpret_cast<void*>(quad_str)},
          {Py_tp_repr, reinterpret_cast<void*>(quad_repr)},
          {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
          {Py_tp_richcompare, reinterpret_cast<void*>(richcompare)},
          {Py_tp_methods, methods},
      },
      true);
  PyType_Spec spec = {"tavrinpy._core.QuadExpr", sizeof(QuadExprRecord), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, slots.data()};
  tvr::Ref type = tvr::check(PyType_FromModuleAndSpec(module, &spec, nullptr));
  tvr::check_status(PyModule_AddObjectRef(module, "QuadExpr", type.get()));
  types.quadexpr = reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace tavrinpy::core::expr
