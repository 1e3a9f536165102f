// `TempConstr`, the record of a comparison, and the comparisons <=, >=, == of Var, LinExpr and
// QuadExpr that make it. A lone Var on the left becomes a LinExpr; the right side is kept as given.
#include "expr.h"
#include "operand.h"

#include <tvr/objects.h>

namespace tavrinpy::core::expr {
namespace {

TempConstrRecord* as_tc(PyObject* o) { return reinterpret_cast<TempConstrRecord*>(o); }

tvr::Ref make(PyTypeObject* type, PyObject* lhs, PyObject* sense, PyObject* rhs) {
  tvr::Ref left = tvr::Ref::borrow(lhs);
  if (is_var(lhs)) left = linexpr_of_var(lhs);
  tvr::Ref self = tvr::check(type->tp_alloc(type, 0));
  TempConstrRecord* t = as_tc(self.get());
  t->lhs = left.release();
  t->sense = Py_NewRef(sense);
  t->rhs = Py_NewRef(rhs);
  t->same_sides = lhs == rhs;
  return self;
}

PyObject* tc_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return tvr::guarded([&] {
    if (kwargs && PyDict_GET_SIZE(kwargs)) tvr::raise(PyExc_TypeError, "TempConstr() takes no keyword arguments");
    PyObject *lhs, *sense, *rhs;
    if (!PyArg_ParseTuple(args, "OOO:TempConstr", &lhs, &sense, &rhs)) throw tvr::error_already_set{};
    return make(type, lhs, sense, rhs).release();
  });
}

void tc_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  Py_XDECREF(as_tc(self)->lhs);
  Py_XDECREF(as_tc(self)->sense);
  Py_XDECREF(as_tc(self)->rhs);
  type->tp_free(self);
  Py_DECREF(type);
}

int tc_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_tc(self)->lhs);
  Py_VISIT(as_tc(self)->sense);
  Py_VISIT(as_tc(self)->rhs);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

const char* operator_text(PyObject* sense) {
  struct {
    PyObject* sense;
    const char* text;
  } known[] = {{constants.less_equal, "<="},
               {constants.greater_equal, ">="},
               {constants.equal, "=="},
               {constants.indicator, ">>"}};
  for (const auto& k : known) {
    int same = PyObject_RichCompareBool(sense, k.sense, Py_EQ);
    tvr::check_status(same);
    if (same) return k.text;
  }
  return nullptr;
}

PyObject* tc_repr(PyObject* self) {
  return tvr::guarded([&] {
    TempConstrRecord* t = as_tc(self);
    const char* op = operator_text(t->sense);
    tvr::Ref sense = op ? tvr::str(op) : tvr::check(PyObject_Repr(t->sense));
    return PyUnicode_FromFormat("<tavrinpy.TempConstr: %S %U %S>", t->lhs, sense.get(), t->rhs);
  });
}

// An equality is true when its two sides are one object, as objects without an equality of their
// own compare: `x in [y, z]`, `vars.index(x)` and look-ups of tuples of variables find the variable
// itself. Any other comparison has no truth value, so that `1 <= x + y <= 3`, which Python runs as
// `(1 <= x + y) and (x + y <= 3)`, fails rather than keeping its last part alone.
int tc_bool(PyObject* self) {
  int result = -1;
  tvr::guarded([&]() -> PyObject* {
    TempConstrRecord* t = as_tc(self);
    int equality = PyObject_RichCompareBool(t->sense, constants.equal, Py_EQ);
    tvr::check_status(equality);
    if (equality) {
      t->truth_taken = true;
      result = t->same_sides;
      return Py_None;
    }
    const char* range = classify(t->lhs).kind == Kind::Matrix
                            ? "add a range of a matrix expression as two constraints, expr >= lb and expr <= ub"
                            : "write a range as expr == [lb, ub] or as Model.addRange(expr, lb, ub)";
    tvr::raise_format(PyExc_TypeError,
                      "A constraint has no truth value: Python runs lb <= expr <= ub as (lb <= expr) and "
                      "(expr <= ub), which would keep expr <= ub alone; %s",
                      range);
  });
  return result;
}

// (b == 1) >> (x + y <= 3): an indicator, with the condition on the left and the implied
// constraint on the right.
PyObject* tc_rshift(PyObject* a, PyObject* b) {
  return tvr::guarded([&]() -> PyObject* {
    if (!PyObject_TypeCheck(a, types.tempconstr) || !PyObject_TypeCheck(b, types.tempconstr)) Py_RETURN_NOTIMPLEMENTED;
    return make(types.tempconstr, a, constants.indicator, b).release();
  });
}

// The sides and the sense of an equality whose truth value was asked for are refused: Python runs
// a == b == c as (a == b) and (b == c), and a false first link comes back alone, so every adder that
// reads it would keep one link without a word.
PyObject* side(PyObject* self, PyObject* TempConstrRecord::*member) {
  return tvr::guarded([&] {
    TempConstrRecord* t = as_tc(self);
    if (t->truth_taken)
      tvr::raise(PyExc_TypeError,
                 "A constraint whose truth value was taken cannot be added: Python runs a == b == c as (a == b) "
                 "and (b == c), which would keep one link alone; add each link as a constraint of its own, or "
                 "write a range as expr == [lb, ub]");
    return Py_NewRef(t->*member);
  });
}

PyGetSetDef getset[] = {
    {"_lhs", [](PyObject* self, void*) { return side(self, &TempConstrRecord::lhs); }, nullptr, "The left side.",
     nullptr},
    {"_sense", [](PyObject* self, void*) { return side(self, &TempConstrRecord::sense); }, nullptr,
     "The sense, or \"I\" for an indicator.", nullptr},
    {"_rhs", [](PyObject* self, void*) { return side(self, &TempConstrRecord::rhs); }, nullptr, "The right side.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A right side that only the model's constraint dispatch reads: general and nonlinear expressions
// (defined by other parts of the module, so looked up when needed).
bool is_dispatched_rhs(PyObject* o) {
  for (const char* name : {"GenExpr", "NLExpr"}) {
    tvr::Ref type = tvr::Ref::steal(PyObject_GetAttrString(constants.module, name));
    if (!type) {
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw tvr::error_already_set{};
      PyErr_Clear();
      continue;
    }
    if (PyType_Check(type.get()) && PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(type.get()))) return true;
  }
  return false;
}

}  // namespace

tvr::Ref new_tempconstr(PyObject* lhs, PyObject* sense, PyObject* rhs) {
  return make(types.tempconstr, lhs, sense, rhs);
}

PyObject* richcompare(PyObject* a, PyObject* b, int op) {
  return tvr::guarded([&]() -> PyObject* {
    PyObject* sense = op == Py_LE   ? constants.less_equal
                      : op == Py_GE ? constants.greater_equal
                      : op == Py_EQ ? constants.equal
                                    : nullptr;
    if (!sense) Py_RETURN_NOTIMPLEMENTED;
    Operand rhs = classify(b);
    bool range = op == Py_EQ && (PyList_Check(b) || PyTuple_Check(b));  // lhs == [lb, ub]
    if (rhs.kind == Kind::Matrix || (rhs.kind == Kind::Other && !range && !is_dispatched_rhs(b)))
      Py_RETURN_NOTIMPLEMENTED;
    return new_tempconstr(a, sense, b).release();
  });
}

void define_tempconstr(PyObject* module) {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("TempConstr(lhs, sense, rhs)\n--\n\nA comparison, to be added to a model as a "
                                    "constraint.")},
      {Py_tp_new, reinterpret_cast<void*>(tc_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(tc_dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(tc_traverse)},
      {Py_tp_repr, reinterpret_cast<void*>(tc_repr)},
      {Py_tp_getset, getset},
      {Py_nb_rshift, reinterpret_cast<void*>(tc_rshift)},
      {Py_nb_bool, reinterpret_cast<void*>(tc_bool)},
      {0, nullptr},
  };
  PyType_Spec spec = {"tavrinpy._core.TempConstr", sizeof(TempConstrRecord), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, slots};
  tvr::Ref type = tvr::check(PyType_FromModuleAndSpec(module, &spec, nullptr));
  tvr::check_status(PyModule_AddObjectRef(module, "TempConstr", type.get()));
  types.tempconstr = reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace tavrinpy::core::expr
