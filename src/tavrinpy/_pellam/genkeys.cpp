// Keys of constraint generators: the current values of the generator's loop variables, read from
// its frame after each item.
#include "pellam.h"

#include <tvr/function.h>

namespace tavrinpy::pellam {
namespace {

// The names an instruction carries: its text argument, or every item of a tuple argument.
PyObject* names_of_instruction(PyObject* const* a) {
  PyObject* instruction = a[0];
  tvr::Ref opname = tvr::getattr(instruction, "opname");
  if (PyUnicode_Check(opname.get()) && PyUnicode_CompareWithASCIIString(opname.get(), "MAKE_CELL") == 0)
    return PyTuple_New(0);
  tvr::Ref argval = tvr::getattr(instruction, "argval");
  if (PyTuple_Check(argval.get())) return argval.release();
  if (PyUnicode_Check(argval.get())) return tvr::tuple({argval.get()}).release();
  return PyTuple_New(0);
}

tvr::Ref frame_locals(PyObject* frame) { return tvr::getattr(frame, tvr::interned("f_locals")); }

// One loop variable: its value itself.
PyObject* key_of_one(PyObject* const* a) {
  PyObject *frame = a[0], *names = a[1];
  tvr::Ref locals = frame_locals(frame);
  tvr::Ref name = tvr::check(PySequence_GetItem(names, 0));
  return tvr::check(PyObject_GetItem(locals.get(), name.get())).release();
}

// Several: the bound ones in order of first use. The locals are read anew for every look-up,
// as the interpreter hands out a fresh view of a generator frame's locals.
PyObject* key_of_several(PyObject* const* a) {
  PyObject *frame = a[0], *varorder = a[1];
  tvr::Ref values = tvr::check(PyList_New(0));
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(varorder); ++k) {
    PyObject* name = PyList_GET_ITEM(varorder, k);
    int bound = PySequence_Contains(frame_locals(frame).get(), name);
    tvr::check_status(bound);
    if (!bound) continue;
    tvr::Ref value = tvr::check(PyObject_GetItem(frame_locals(frame).get(), name));
    tvr::check_status(PyList_Append(values.get(), value.get()));
  }
  tvr::Ref key = tvr::check(PyList_AsTuple(values.get()));
  return tvr::call(global("simplify_tuple"), {key.get()}).release();
}

// A function without arguments over the frame and the names (held as its defaults).
tvr::Ref key_function(tvr::Impl impl, PyObject* frame, PyObject* names) {
  tvr::Ref defaults = tvr::tuple({frame, names});
  return tvr::make_function({"key", "frame, names", impl}, state.globals, "_genexpr_key.<locals>", defaults.get());
}

}  // namespace

PyObject* _instruction_argvals(PyObject* const* a) {
  tvr::Ref instructions = tvr::call_method(global("dis"), "get_instructions", {a[0]});
  tvr::Ref names_of = tvr::make_function({"names_of_instruction", "instruction", names_of_instruction}, state.globals,
                                         "_instruction_argvals.<locals>");
  tvr::Ref per_instruction = tvr::call(reinterpret_cast<PyObject*>(&PyMap_Type), {names_of.get(), instructions.get()});
  tvr::Ref chain = tvr::getattr(global("itertools"), "chain");
  return tvr::call_method(chain.get(), "from_iterable", {per_instruction.get()}).release();
}

PyObject* _genexpr_key(PyObject* const* a) {
  tvr::Ref frame = tvr::getattr(a[0], "gi_frame");
  tvr::Ref code = tvr::getattr(frame.get(), "f_code");
  tvr::Ref cellvars = tvr::getattr(code.get(), "co_cellvars");
  tvr::Ref varnames = tvr::getattr(code.get(), "co_varnames");
  // The first local of a generator expression is its hidden iterator argument.
  tvr::Ref loop_varnames = tvr::check(PySequence_GetSlice(varnames.get(), 1, PY_SSIZE_T_MAX));
  tvr::Ref myvars = tvr::check(PySequence_Concat(cellvars.get(), loop_varnames.get()));
  Py_ssize_t n = PyObject_Size(myvars.get());
  if (n < 0) throw tvr::error_already_set{};
  if (n <= 1) return key_function(key_of_one, frame.get(), myvars.get()).release();

  tvr::Ref unused = tvr::check(PySet_New(myvars.get()));
  tvr::Ref varorder = tvr::check(PyList_New(0));
  tvr::Ref argvals = tvr::call(global("_instruction_argvals"), {code.get()});
  tvr::Ref it = tvr::check(PyObject_GetIter(argvals.get()));
  while (tvr::Ref v = tvr::Ref::steal(PyIter_Next(it.get()))) {
    int found = PySet_Discard(unused.get(), v.get());
    tvr::check_status(found);
    if (found) tvr::check_status(PyList_Append(varorder.get(), v.get()));
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return key_function(key_of_several, frame.get(), varorder.get()).release();
}

}  // namespace tavrinpy::pellam
