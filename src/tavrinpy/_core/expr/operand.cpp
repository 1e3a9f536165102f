#include "operand.h"

#include <tvr/objects.h>

namespace tavrinpy::core::expr {
namespace {

double to_double(PyObject* o) {
  double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

// numpy's array and scalar base types, once numpy is loaded (before that no operand comes from it).
struct Numpy {
  PyObject* ndarray = nullptr;
  PyObject* number = nullptr;
  PyObject* bool_ = nullptr;
};
const Numpy* numpy() {
  static Numpy types;
  if (!types.ndarray) {
    tvr::Ref np = tvr::Ref::steal(PyImport_GetModule(tvr::interned("numpy")));
    if (!np) {
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      return nullptr;
    }
    // Kept for the life of the process, as numpy is.
    types.number = tvr::getattr(np.get(), "number").release();
    types.bool_ = tvr::getattr(np.get(), "bool_").release();
    types.ndarray = tvr::getattr(np.get(), "ndarray").release();
  }
  return &types;
}

bool instance_of(PyObject* o, PyObject* type) { return PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(type)); }

Operand classify_rare(PyObject* o) {
  if (PyUnicode_Check(o) || PyBytes_Check(o)) return {Kind::Other, o};
  if (const Numpy* np = numpy()) {
    if (instance_of(o, np->ndarray)) return {Kind::Matrix, o};
    if (instance_of(o, np->number) || instance_of(o, np->bool_)) return {Kind::Number, o, to_double(o)};
  }
  // The matrix classes set an array priority so that numpy leaves operations to them.
  if (tvr::hasattr(reinterpret_cast<PyObject*>(Py_TYPE(o)), tvr::interned("__array_priority__")))
    return {Kind::Matrix, o};
  PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
  if (nb && (nb->nb_float || nb->nb_index)) return {Kind::Number, o, to_double(o)};
  return {Kind::Other, o};
}

}  // namespace

Operand classify(PyObject* o) {
  // Exact types first: subtype tests cost a call each.
  PyTypeObject* type = Py_TYPE(o);
  if (type == &PyFloat_Type) return {Kind::Number, o, PyFloat_AS_DOUBLE(o)};
  if (type == types.var) return {Kind::Var, o};
  if (type == types.linexpr) return {Kind::Linear, o};
  if (type == types.quadexpr) return {Kind::Quadratic, o};
  if (is_linexpr(o)) return {Kind::Linear, o};
  if (is_var(o)) return {Kind::Var, o};
  if (is_quadexpr(o)) return {Kind::Quadratic, o};
  if (PyFloat_Check(o) || PyLong_Check(o)) return {Kind::Number, o, to_double(o)};
  return classify_rare(o);
}

}  // namespace tavrinpy::core::expr

namespace tavrinpy::core::expr {

double number_argument(PyObject* o, const char* what) {
  Operand x = classify(o);
  if (x.kind != Kind::Number)
    tvr::raise_format(PyExc_TypeError, "%s must be a number, not %.200s", what, Py_TYPE(o)->tp_name);
  return x.number;
}

}  // namespace tavrinpy::core::expr
