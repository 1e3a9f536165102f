// `GenExpr`, a general expression (max, min, abs, and, or, norm) that becomes a general constraint
// once a comparison names its resultant variable, and the functions that make them.
#include "nonlinear.h"

#include <tvr/function.h>
#include <tvr/klass.h>
#include <tvr/objects.h>

namespace tavrinpy::core::nl {
namespace {

// Each kind, by its TVR.GENCONSTR_* code, and the model method that adds it.
struct Family {
  const char* tvr_name;
  const char* adder;
};
constexpr Family kFamilies[] = {
    {"GENCONSTR_MAX", "addGenConstrMax"}, {"GENCONSTR_MIN", "addGenConstrMin"}, {"GENCONSTR_ABS", "addGenConstrAbs"},
    {"GENCONSTR_AND", "addGenConstrAnd"}, {"GENCONSTR_OR", "addGenConstrOr"},   {"GENCONSTR_NORM", "addGenConstrNorm"},
};

const Family& family_of(PyObject* type) {
  for (const Family& f : kFamilies) {
    tvr::Ref code = tvr_constant(f.tvr_name);
    int same = PyObject_RichCompareBool(type, code.get(), Py_EQ);
    tvr::check_status(same);
    if (same) return f;
  }
  tvr::Ref text = tvr::check(PyObject_Repr(type));
  tvr::raise_format(PyExc_ValueError, "%U is no general expression type", text.get());
}

// GenExpr(genconstrtype, args): the model adder of the type receives the resultant, then `args`.
PyObject* init(PyObject* const* a) {
  family_of(a[1]);
  tvr::Ref args = tvr::check(PySequence_Tuple(a[2]));
  tvr::setattr(a[0], "_genconstrtype", a[1]);
  tvr::setattr(a[0], "_args", args.get());
  return Py_NewRef(Py_None);
}

// model.addGenConstr<Kind>(var, *args, name=name): the new GenConstr.
PyObject* add_as_constr(PyObject* const* a) {
  PyObject *self = a[0], *model = a[1], *var = a[2], *name = a[3];
  tvr::Ref type = tvr::getattr(self, "_genconstrtype");
  tvr::Ref adder = tvr::getattr(model, family_of(type.get()).adder);
  tvr::Ref args = tvr::getattr(self, "_args");
  tvr::Ref head = tvr::tuple({var});
  tvr::Ref call_args = tvr::check(PySequence_Concat(head.get(), args.get()));
  tvr::Ref kwargs = tvr::check(PyDict_New());
  tvr::check_status(PyDict_SetItemString(kwargs.get(), "name", name));
  return tvr::check(PyObject_Call(adder.get(), call_args.get(), kwargs.get())).release();
}

// An expression among the arguments has no column of its own, which a general constraint needs:
// refused here by name, rather than as invalid data when the constraint is added.
void refuse_expressions(const char* function, PyObject* items) {
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items); ++i) {
    PyObject* item = PyList_GET_ITEM(items, i);
    for (const char* kind : {"LinExpr", "QuadExpr", "NLExpr", "GenExpr", "TempConstr"})
      if (is_core_instance(item, kind))
        tvr::raise_format(PyExc_TypeError,
                          "%s() takes variables and numbers, not the %s %S: add a variable v with the constraint "
                          "v == expression and pass v",
                          function, kind, item);
  }
}

// Arguments as written, iterables spread out: max_(x, [y, z], d.values(), 3). Text is one
// argument; a dict is refused, since its keys are no variables. A matrix variable iterates only
// through indexing (a one-element one yields nothing), so it stays one argument.
tvr::Ref spread(const char* function, PyObject* args) {
  tvr::Ref items = tvr::check(PyList_New(0));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
    PyObject* arg = PyTuple_GET_ITEM(args, i);
    if (PyDict_Check(arg))
      tvr::raise_format(PyExc_TypeError,
                        "%s() takes variables, numbers and iterables of them, not a dict: pass its values()", function);
    bool text = PyUnicode_Check(arg) || PyBytes_Check(arg) || PyByteArray_Check(arg);
    if (text || Py_TYPE(arg)->tp_iter == nullptr) {
      tvr::check_status(PyList_Append(items.get(), arg));
      continue;
    }
    tvr::Ref spread_out = tvr::check(PySequence_List(arg));
    tvr::check_status(PyList_SetSlice(items.get(), PY_SSIZE_T_MAX, PY_SSIZE_T_MAX, spread_out.get()));
  }
  refuse_expressions(function, items.get());
  return items;
}

tvr::Ref genexpr(const char* tvr_name, std::initializer_list<PyObject*> args) {
  tvr::Ref type = tvr_constant(tvr_name);
  tvr::Ref arg_tuple = tvr::tuple(args);
  return tvr::call(core_class("GenExpr"), {type.get(), arg_tuple.get()});
}

PyObject* max_(PyObject* const* a) { return genexpr("GENCONSTR_MAX", {spread("max_", a[0]).get(), a[1]}).release(); }
PyObject* min_(PyObject* const* a) { return genexpr("GENCONSTR_MIN", {spread("min_", a[0]).get(), a[1]}).release(); }
PyObject* abs_(PyObject* const* a) { return genexpr("GENCONSTR_ABS", {a[0]}).release(); }
PyObject* and_(PyObject* const* a) { return genexpr("GENCONSTR_AND", {spread("and_", a[0]).get()}).release(); }
PyObject* or_(PyObject* const* a) { return genexpr("GENCONSTR_OR", {spread("or_", a[0]).get()}).release(); }
PyObject* norm(PyObject* const* a) { return genexpr("GENCONSTR_NORM", {a[0], a[1]}).release(); }

}  // namespace

void define_genexpr(PyObject* module) {
  tvr::Ref no_name = tvr::tuple({tvr::str("").get()});
  tvr::ClassBuilder cls(module, "GenExpr",
                        "A general expression; `resvar == expr` in Model.addConstr adds it as a general constraint.");
  cls.method({"__init__", "self, genconstrtype, args", init})
      .method({"_addAsConstr", "self, model, var, name", add_as_constr}, no_name.get());
  cls.build();

  tvr::Ref no_constant = tvr::check(PyDict_New());
  tvr::check_status(PyDict_SetItemString(no_constant.get(), "constant", Py_None));
  tvr::add_function(module,
                    {"max_", "*args, constant", max_,
                     "The largest of the variables and numbers given (lists and other iterables spread "
                     "out) and the constant."},
                    nullptr, no_constant.get());
  tvr::add_function(module,
                    {"min_", "*args, constant", min_,
                     "The smallest of the variables and numbers given (lists and other iterables spread "
                     "out) and the constant."},
                    nullptr, no_constant.get());
  tvr::add_function(module, {"abs_", "argvar", abs_, "The absolute value of a variable."});
  tvr::add_function(
      module, {"and_", "*args", and_, "The logical and of binary variables (lists and other iterables spread out)."});
  tvr::add_function(
      module, {"or_", "*args", or_, "The logical or of binary variables (lists and other iterables spread out)."});
  tvr::add_function(
      module, {"norm", "vars, which", norm, "The norm of a list of variables: which is 0, 1, 2 or TVR.INFINITY."});
}

}  // namespace tavrinpy::core::nl
