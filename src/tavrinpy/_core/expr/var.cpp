// `Var`, the handle of a model's variable: the model's handle wrapper and the column, which the
// model rewrites; solver attributes read and written as Python attributes.
#include "../elements/attributes.h"
#include "expr.h"

#include <tvr/convert.h>
#include <tvr/objects.h>

#include <structmember.h>

namespace tavrinpy::core::expr {
namespace {

PyObject* var_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return tvr::guarded([&]() -> PyObject* {
    if (kwargs && PyDict_GET_SIZE(kwargs)) tvr::raise(PyExc_TypeError, "Var() takes no keyword arguments");
    PyObject *cmodel, *index;
    if (!PyArg_ParseTuple(args, "OO:Var", &cmodel, &index)) throw tvr::error_already_set{};
    int colno = tvr::to_int32(index);
    tvr::Ref self = tvr::check(type->tp_alloc(type, 0));
    as_var(self.get())->cmodel = Py_NewRef(cmodel);
    as_var(self.get())->colno = colno;
    return self.release();
  });
}

// Not a garbage-collected container: a Var refers only to its model's handle wrapper, so it
// closes no cycle, and models hold very many of them.
void var_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(as_var(self)->cmodel);
  type->tp_free(self);
  Py_DECREF(type);
}

// Ordinary attributes first, then the solver's.
PyObject* var_getattro(PyObject* self, PyObject* name) {
  PyObject* value = PyObject_GenericGetAttr(self, name);
  if (value || !PyErr_ExceptionMatches(PyExc_AttributeError)) return value;
  PyErr_Clear();
  return element_getattr(self, name);
}

Py_hash_t var_hash(PyObject* self) { return _Py_HashPointer(self); }

PyObject* var_repr(PyObject* self) {
  return tvr::guarded([&] {
    tvr::Ref label = var_label(self);
    return PyUnicode_FromFormat("<tavrinpy.Var %U>", label.get());
  });
}

PyObject* cindex(PyObject* self, PyObject*) { return PyLong_FromLong(as_var(self)->colno); }

PyObject* get_attr(PyObject* self, PyObject* name) { return element_getattr(self, name); }

PyObject* set_attr(PyObject* self, PyObject* args) {
  PyObject *name, *value;
  if (!PyArg_ParseTuple(args, "OO:setAttr", &name, &value)) return nullptr;
  if (element_setattr(self, name, value) < 0) return nullptr;
  Py_RETURN_NONE;
}

PyObject* get_colno(PyObject* self, void*) { return PyLong_FromLong(as_var(self)->colno); }

int set_colno(PyObject* self, PyObject* value, void*) {
  tvr::Ref done = tvr::Ref::steal(tvr::guarded([&] {
    if (!value) tvr::raise(PyExc_AttributeError, "cannot delete _colno");
    as_var(self)->colno = tvr::to_int32(value);
    return Py_NewRef(Py_None);
  }));
  return done ? 0 : -1;
}

PyMethodDef methods[] = {
    {"__cindex__", cindex, METH_NOARGS, "__cindex__($self, /)\n--\n\nThe column of the variable in its model."},
    {"getAttr", get_attr, METH_O, "getAttr($self, attrname, /)\n--\n\nQuery the value of a solver attribute of this variable."},
    {"setAttr", set_attr, METH_VARARGS, "setAttr($self, attrname, newval, /)\n--\n\nSet the value of a solver attribute of this variable."},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef members[] = {
    {"_cmodel", T_OBJECT_EX, offsetof(VarRecord, cmodel), 0, "The handle wrapper of the variable's model, or None."},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef getset[] = {
    {"_colno", get_colno, set_colno, "The column: -1 while pending, below -1 once removed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

tvr::Ref var_label(PyObject* var) {
  if (!is_var(var)) return tvr::check(PyObject_Str(var));
  VarRecord* v = as_var(var);
  if (v->colno < -1) return tvr::str("*removed*");
  if (!v->cmodel || v->cmodel == Py_None) return tvr::str("*model freed*");
  if (v->colno == -1) return tvr::str("*Awaiting Model Update*");
  tvr::Ref name = tvr::Ref::steal(element_getattr(var, tvr::interned("VarName")));
  if (!name) {
    // The solver refuses reads at times (an asynchronous solve); the text still answers.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw tvr::error_already_set{};
    PyErr_Clear();
  } else if (PyUnicode_Check(name.get()) && PyUnicode_GET_LENGTH(name.get()) > 0) {
    return name;
  }
  return tvr::check(PyUnicode_FromFormat("#%d", v->colno));
}

void define_var(PyObject* module) {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("Var(cmodel, index)\n--\n\nA variable of a model.")},
      {Py_tp_new, reinterpret_cast<void*>(var_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(var_dealloc)},
      {Py_tp_getattro, reinterpret_cast<void*>(var_getattro)},
      {Py_tp_setattro, reinterpret_cast<void*>(element_setattr)},
      {Py_tp_repr, reinterpret_cast<void*>(var_repr)},
      {Py_tp_hash, reinterpret_cast<void*>(var_hash)},
      {Py_tp_richcompare, reinterpret_cast<void*>(richcompare)},
      {Py_tp_methods, methods},
      {Py_tp_members, members},
      {Py_tp_getset, getset},
      {Py_nb_add, reinterpret_cast<void*>(nb_add)},
      {Py_nb_subtract, reinterpret_cast<void*>(nb_subtract)},
      {Py_nb_multiply, reinterpret_cast<void*>(nb_multiply)},
      {Py_nb_true_divide, reinterpret_cast<void*>(nb_true_divide)},
      {Py_nb_power, reinterpret_cast<void*>(nb_power)},
      {Py_nb_negative, reinterpret_cast<void*>(nb_negative)},
      {0, nullptr},
  };
  PyType_Spec spec = {"tavrinpy._core.Var", sizeof(VarRecord), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
  tvr::Ref type = tvr::check(PyType_FromModuleAndSpec(module, &spec, nullptr));
  tvr::Ref typeenum = tvr::check(PyLong_FromLong(1));
  tvr::setattr(type.get(), "_typeenum", typeenum.get());
  tvr::setattr(type.get(), "_typename", tvr::str("Var").get());
  tvr::check_status(PyModule_AddObjectRef(module, "Var", type.get()));
  types.var = reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace tavrinpy::core::expr
