// `LinExpr`, a linear expression: a constant plus terms coefficient × variable.
#include "expr.h"
#include "input.h"
#include "operand.h"
#include "spares.h"
#include "terms.h"
#include "text.h"
#include "tracking.h"
#include "value.h"

namespace tavrinpy::core::expr {
namespace {

Family terms_of(PyObject* self) { return linear_terms(as_lin(self)); }

// Tracked with its lists, as new objects of a collected type are.
tvr::Ref new_empty(PyTypeObject* type) {
  if (type == types.linexpr) {
    tvr::Ref self = linexpr_with_room(0);
    track_fully(as_lin(self.get()));
    return self;
  }
  // A subclass may have a larger record, so it is allocated through its own type. tp_alloc zeroes
  // the fields, so the constant starts at 0.0 and lin_dealloc can release the object even if
  // making a list fails halfway.
  tvr::Ref self = tvr::check(type->tp_alloc(type, 0));
  LinExprRecord* e = as_lin(self.get());
  e->deferred = Py_NewRef(Py_None);
  e->coeffs = tvr::check(PyList_New(0)).release();
  e->vars = tvr::check(PyList_New(0)).release();
  return self;
}

// The arguments are left to lin_init, so a subclass may give its __init__ other parameters and
// still start from a valid empty expression.
PyObject* lin_new(PyTypeObject* type, PyObject*, PyObject*) {
  return tvr::guarded([&] { return new_empty(type).release(); });
}

// LinExpr(), LinExpr(number), LinExpr(var), LinExpr(expr) (a copy), LinExpr(coeffs, vars),
// LinExpr(coeff, var), LinExpr([(coeff, var), ...]).
int lin_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  // tp_init reports by 0 or -1, while guarded gives an object or null. The None returned at the
  // end only marks success, and `done` releases it.
  tvr::Ref done = tvr::Ref::steal(tvr::guarded([&] {
    if (kwargs && PyDict_GET_SIZE(kwargs)) tvr::raise(PyExc_TypeError, "LinExpr() takes no keyword arguments");
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n > 2) tvr::raise_format(PyExc_TypeError, "LinExpr() takes at most 2 arguments (%zd given)", n);
    // Terms and constant are collected here and reach self only after the argument was read in
    // full, so a rejected argument leaves self unchanged. Calling __init__ again replaces the old
    // terms and does not add to them.
    TermBuilder terms(2, true);
    double constant = 0.0;
    if (n == 2) append_given_terms(terms, PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1));
    if (n == 1) {
      PyObject* arg = PyTuple_GET_ITEM(args, 0);
      // LinExpr(5) gets the constant 5 and no terms, LinExpr(x) the single term 1.0 x. What is
      // left must be a sequence of pairs: a str is turned away here although it counts as a
      // sequence, and a generator or set fails PySequence_Check.
      Operand o = classify(arg);
      if (o.kind == Kind::Number) {
        constant = o.number;
      } else if (o.kind == Kind::Var) {
        terms.append(constants.one, arg);
      } else if (o.kind == Kind::Linear) {
        terms.append(terms_of(arg));
        constant = as_lin(arg)->constant;
      } else if (o.kind != Kind::Quadratic && PySequence_Check(arg) && !PyUnicode_Check(arg)) {
        append_term_pairs(terms, arg);
      } else {
        tvr::raise_format(PyExc_TypeError, "cannot make a LinExpr from %.200s", Py_TYPE(arg)->tp_name);
      }
    }
    // Tracking comes before the change, so the collector sees the object whatever variables are
    // stored. untrack_if_atomic comes last because it has to judge the final terms.
    track_fully(as_lin(self));
    clear(terms_of(self));
    terms.store(terms_of(self));
    as_lin(self)->constant = constant;
    untrack_if_atomic(self);
    return Py_NewRef(Py_None);
  }));
  return done ? 0 : -1;
}

void lin_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  // Only exact LinExpr objects may become spares, since new_empty takes a different path for
  // subclasses. A kept object is not freed, so nothing is released here.
  if (type == types.linexpr && keep_spare(self)) return;
  LinExprRecord* e = as_lin(self);
  Py_XDECREF(e->coeffs);
  Py_XDECREF(e->vars);
  Py_XDECREF(e->deferred);
  type->tp_free(self);
  // An instance of a heap type owns a reference to its type. It is dropped after tp_free, which
  // may still need the type.
  Py_DECREF(type);
}

int lin_traverse(PyObject* self, visitproc visit, void* arg) {
  LinExprRecord* e = as_lin(self);
  Py_VISIT(e->coeffs);
  Py_VISIT(e->vars);
  Py_VISIT(e->deferred);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

PyObject* lin_str(PyObject* self) {
  return tvr::guarded([&] { return expression_text(self).release(); });
}

PyObject* lin_repr(PyObject* self) {
  return tvr::guarded([&] {
    tvr::Ref text = expression_text(self);
    return PyUnicode_FromFormat("<tavrinpy.LinExpr: %U>", text.get());
  });
}

PyObject* size(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    // Deferred terms are not yet in the coeffs list, so its length counts them only after
    // flattening. Asking for the size can therefore rearrange how the terms are stored, but not
    // the expression's value.
    flatten(terms_of(self));
    return PyLong_FromSsize_t(PyList_GET_SIZE(as_lin(self)->coeffs));
  });
}

PyObject* get_var(PyObject* self, PyObject* i) {
  return tvr::guarded([&] { return term_item(terms_of(self), 1, i).release(); });
}

PyObject* get_coeff(PyObject* self, PyObject* i) {
  return tvr::guarded([&] { return term_item(terms_of(self), 0, i).release(); });
}

PyObject* get_constant(PyObject* self, PyObject*) { return PyFloat_FromDouble(as_lin(self)->constant); }

PyObject* add_terms(PyObject* self, PyObject* args) {
  return tvr::guarded([&] {
    PyObject *coeffs, *vars;
    if (!PyArg_ParseTuple(args, "OO:addTerms", &coeffs, &vars)) throw tvr::error_already_set{};
    // append_given_terms needs an empty builder, so the new terms are gathered apart from those of
    // self and joined by extend. If the input is rejected, self has not been touched.
    TermBuilder terms(2, true);
    append_given_terms(terms, coeffs, vars);
    track_fully(as_lin(self));
    terms.extend(terms_of(self));
    return Py_NewRef(Py_None);
  });
}

PyObject* add_constant(PyObject* self, PyObject* c) {
  return tvr::guarded([&] {
    as_lin(self)->constant += number_argument(c, "the constant");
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
    // With self = x + 1, add(y + 3, -2) leaves x - 2y - 5. An operand that does not fit is
    // reported by false and not by an exception, which lets this method name its own class in the
    // error.
    if (!add_in_place(self, expr, m))
      tvr::raise_format(PyExc_TypeError, "cannot add %.200s to a LinExpr", Py_TYPE(expr)->tp_name);
    return Py_NewRef(Py_None);
  });
}

// remove(index) removes one term, remove(var) every term of the variable.
PyObject* remove(PyObject* self, PyObject* item) {
  return tvr::guarded([&] {
    if (is_var(item))
      remove_var(terms_of(self), item);
    else
      remove_term(terms_of(self), item);
    return Py_NewRef(Py_None);
  });
}

PyObject* copy(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    // The result is a plain LinExpr even when self belongs to a subclass. The builder carries
    // terms only, so the constant is copied separately.
    tvr::Ref result = new_linexpr();
    TermBuilder terms(2);
    terms.append(terms_of(self));
    terms.store(terms_of(result.get()));
    as_lin(result.get())->constant = as_lin(self)->constant;
    untrack_if_atomic(result.get());
    return result.release();
  });
}

PyObject* clear_(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    clear(terms_of(self));
    as_lin(self)->constant = 0.0;
    return Py_NewRef(Py_None);
  });
}

PyObject* get_value(PyObject* self, PyObject*) {
  return tvr::guarded([&] { return PyFloat_FromDouble(solution_value(self)); });
}

PyObject* flatten_(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
    flatten(terms_of(self));
    return Py_NewRef(Py_None);
  });
}

PyObject* normalize_(PyObject* self, PyObject*) {
  return tvr::guarded([&] {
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

// The type keeps pointers into this table, so it must have static lifetime. `add` takes three
// arguments where PyCFunction has two, hence the double cast; METH_KEYWORDS makes the interpreter
// pass the third.
PyMethodDef methods[] = {
    {"size", size, METH_NOARGS, "size($self, /)\n--\n\nThe number of terms."},
    {"getVar", get_var, METH_O, "getVar($self, i, /)\n--\n\nThe variable of term i."},
    {"getCoeff", get_coeff, METH_O, "getCoeff($self, i, /)\n--\n\nThe coefficient of term i."},
    {"getConstant", get_constant, METH_NOARGS, "getConstant($self, /)\n--\n\nThe constant."},
    {"addTerms", add_terms, METH_VARARGS,
     "addTerms($self, coeffs, vars, /)\n--\n\nAdds terms: a coefficient and a variable, or two sequences of one "
     "length."},
    {"addConstant", add_constant, METH_O, "addConstant($self, c, /)\n--\n\nAdds c to the constant."},
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(add)), METH_VARARGS | METH_KEYWORDS,
     "add($self, expr, mult=1.0)\n--\n\nAdds mult times a number, Var or LinExpr, in place."},
    {"remove", remove, METH_O, "remove($self, item, /)\n--\n\nRemoves the term at an index, or every term of a Var."},
    {"copy", copy, METH_NOARGS, "copy($self, /)\n--\n\nA new equal expression that shares no list."},
    {"clear", clear_, METH_NOARGS, "clear($self, /)\n--\n\nRemoves every term and sets the constant to 0."},
    {"getValue", get_value, METH_NOARGS, "getValue($self, /)\n--\n\nThe value in the model's current solution."},
    {"_flatten", flatten_, METH_NOARGS, nullptr},
    {"_normalize", normalize_, METH_NOARGS, nullptr},
    {"_mul", mul, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

tvr::Ref new_linexpr() { return new_empty(types.linexpr); }

tvr::Ref linexpr_of_var(PyObject* var) {
  tvr::Ref result = linexpr_with_room(1);
  LinExprRecord* e = as_lin(result.get());
  // linexpr_with_room(1) leaves one slot in each list to be filled, and PyList_SET_ITEM takes over
  // the reference it is given. Both slots are filled before track_fully shows the lists to the
  // collector. The shared 1.0 can serve many expressions because floats are immutable.
  PyList_SET_ITEM(e->coeffs, 0, Py_NewRef(constants.one));
  PyList_SET_ITEM(e->vars, 0, Py_NewRef(var));
  if (!is_atomic(var)) track_fully(e);
  return result;
}

void define_linexpr(PyObject* module) {
  // The final `true` adds the in-place operators, since a LinExpr changes in place. Hashing is
  // switched off, so an expression cannot be a dict key or set member. The vector must outlive the
  // call that makes the type, because the spec points into it.
  std::vector<PyType_Slot> slots = with_arithmetic(
      {
          {Py_tp_doc, const_cast<char*>("A linear expression: a constant plus terms coefficient times variable.")},
          {Py_tp_new, reinterpret_cast<void*>(lin_new)},
          {Py_tp_init, reinterpret_cast<void*>(lin_init)},
          {Py_tp_dealloc, reinterpret_cast<void*>(lin_dealloc)},
          {Py_tp_traverse, reinterpret_cast<void*>(lin_traverse)},
          {Py_tp_str, reinterpret_cast<void*>(lin_str)},
          {Py_tp_repr, reinterpret_cast<void*>(lin_repr)},
          {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
          {Py_tp_richcompare, reinterpret_cast<void*>(richcompare)},
          {Py_tp_methods, methods},
      },
      true);
  PyType_Spec spec = {"tavrinpy._core.LinExpr", sizeof(LinExprRecord), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, slots.data()};
  tvr::Ref type = tvr::check(PyType_FromModuleAndSpec(module, &spec, nullptr));
  tvr::check_status(PyModule_AddObjectRef(module, "LinExpr", type.get()));
  // PyModule_AddObjectRef takes its own reference, so the one released here belongs to
  // types.linexpr. Until this is set, new_linexpr and is_linexpr have no type to work with.
  types.linexpr = reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace tavrinpy::core::expr
