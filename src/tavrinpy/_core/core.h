// The parts of `tavrinpy._core`, each defining its names in the module; called in this order.
#pragma once

#include <Python.h>

namespace tavrinpy::core {

void define_context(PyObject* module);      // Env, ParamClass, tavrin, re-exports
void define_expressions(PyObject* module);  // Var, LinExpr, QuadExpr, TempConstr
void define_elements(PyObject* module);     // Constr, QConstr, SOS, GenConstr, NLConstr
void define_nonlinear(PyObject* module);    // NLExpr, _ExprTree, GenExpr
void define_containers(PyObject* module);   // Column, tupledict, tuplelist
void define_callbacks(PyObject* module);    // CallbackClass and the exported callback entry points

}  // namespace tavrinpy::core
