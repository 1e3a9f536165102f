// Removal of model elements: `remove` opens containers and matrix handles, `_removeone` marks one
// handle as pending removal (index -(p + 3)) for the next update, `_has_pending_deletions` tells
// whether such marks wait.
#include "element_kinds.h"

#include <tvr/objects.h>

namespace tavrinpy::model {
namespace {

// Matrix handles and the arrays of element handles that `remove` visits.
struct MatrixKind {
  // Class name, resolved through global() each time `is_instance` runs.
  const char* cls;
  // Attribute of the matrix handle whose `flat` iterator yields the element handles.
  const char* array;
};
constexpr MatrixKind kMatrixKinds[] = {
    {"MConstr", "_constrarr"}, {"MQConstr", "_qconstrarr"}, {"MVar", "_vararr"},
    {"MGenConstr", "_constrarr"}, {"MNLConstr", "_constrarr"},
};

// Accepts subclasses too. PyObject_IsInstance gives -1 when the test itself fails, so the status
// is checked before the result is used.
bool is_instance(PyObject* o, const char* cls) {
  int r = PyObject_IsInstance(o, global(cls));
  tvr::check_status(r);
  return r == 1;
}

// self.remove(element) for every element: each goes through the same dispatch.
void remove_each(PyObject* self, PyObject* iterable) {
  tvr::Ref it = tvr::check(PyObject_GetIter(iterable));
  while (tvr::Ref element = tvr::Ref::steal(PyIter_Next(it.get())))
    tvr::call_method(self, "remove", {element.get()});
  // PyIter_Next returns null both at the end and on an error; only the pending exception tells
  // them apart.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

// Opens one level of nesting per call, since `remove_each` calls the `remove` method again. For
// [x, (y, z)] that ends in three `_removeone` calls.
PyObject* remove(PyObject* const* a) {
  PyObject *self = a[0], *items = a[1];
  if (PyList_Check(items) || PyTuple_Check(items)) {
    remove_each(self, items);
  } else if (PyDict_Check(items)) {
    tvr::Ref values = tvr::call_method(items, "values", {});
    remove_each(self, values.get());
  } else {
    for (const MatrixKind& m : kMatrixKinds) {
      if (!is_instance(items, m.cls)) continue;
      tvr::Ref array = tvr::getattr(items, m.array);
      // `flat` walks an array of any shape as one sequence, so a 2 by 3 MVar leads to six
      // removals.
      tvr::Ref flat = tvr::getattr(array.get(), "flat");
      remove_each(self, flat.get());
      return Py_NewRef(Py_None);
    }
    // Whatever is no known container or matrix handle lands here, a set or a generator included;
    // `_removeone` then refuses it as an unknown kind.
    tvr::call_method(self, "_removeone", {items});
  }
  return Py_NewRef(Py_None);
}

PyObject* _removeone(PyObject* const* a) {
  PyObject *self = a[0], *item = a[1];
  const ElementKind* kind = nullptr;
  // The first matching entry wins and supplies the index access, the error for a missing element
  // and the flag used below.
  for (const ElementKind& k : kElementKinds) {
    if (is_instance(item, k.cls)) {
      kind = &k;
      break;
    }
  }
  if (!kind) raise_pair(pairs::remove_kind);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  // The handles of a freed model are detached: marking one would report a removal that never happens.
  if (cmodel.get() == Py_None) raise_pair(pairs::model_freed);
  tvr::Ref owner = tvr::getattr(item, tvr::interned("_cmodel"));
  // Relies on the None test above: with a freed model, a detached handle would compare None with
  // None and pass as its own.
  int same = PyObject_RichCompareBool(owner.get(), cmodel.get(), Py_EQ);
  tvr::check_status(same);
  if (!same) raise_pair(pairs::remove_not_in_model);
  int i = element_index(item, *kind);
  if (i == -1) raise_pair(*kind->missing);
  // Smaller indices stay untouched, so removing an element twice is harmless. Marking again would
  // undo the first mark: -3 - (-3) is 0.
  if (i >= 0) {
    // Position 0 becomes -3 and position 4 becomes -7. Marks therefore never collide with -1 or
    // -2, and the same formula gives the position back.
    set_element_index(item, *kind, -3L - i);
    // Kinds without a flag leave no trace on the model; `_has_pending_deletions` has to look
    // through their handles instead.
    if (kind->flag) tvr::setattr(self, tvr::interned(kind->flag), Py_True);
  }
  return Py_NewRef(Py_None);
}

// Stops at the first handle whose index is -2 or lower. That includes -2 itself, which
// `_removeone` never writes, but not -1.
bool has_marked_handle(PyObject* list, const ElementKind& kind) {
  tvr::Ref it = tvr::check(PyObject_GetIter(list));
  while (tvr::Ref handle = tvr::Ref::steal(PyIter_Next(it.get())))
    if (element_index(handle.get(), kind) <= -2) return true;
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  return false;
}

// Nonlinear constraints count too: a conversion that refuses pending deletions must see them.
PyObject* _has_pending_deletions(PyObject* const* a) {
  PyObject* self = a[0];
  for (const ElementKind& kind : kElementKinds) {
    tvr::Ref list = tvr::getattr(self, tvr::interned(kind.list));
    // A list that is None has no handles to scan, and its kind is skipped without reading the
    // flag.
    if (list.get() == Py_None) continue;
    // A flag answers at once; only kinds without one cost a pass over their list.
    bool pending = kind.flag ? tvr::truth(tvr::getattr(self, tvr::interned(kind.flag)).get())
                             : has_marked_handle(list.get(), kind);
    if (pending) return Py_NewRef(Py_True);
  }
  return Py_NewRef(Py_False);
}

constexpr const char* kRemoveDoc =
    "ROUTINE:\n"
    "  remove(items)\n"
    "\n"
    "PURPOSE:\n"
    "  Remove variables, linear constraints, SOS constraints, quadratic constraints or general\n"
    "  constraints from the model. The removal takes effect at the next update().\n"
    "\n"
    "ARGUMENTS:\n"
    "  items: The items to remove: a single Constr, MConstr, Var, MVar, SOS, QConstr or\n"
    "    GenConstr, or a list, tuple or dict of such items. For a dict, its values are\n"
    "    removed, not its keys.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.remove(model.getVars()[0])\n"
    "  model.remove(model.getConstrs()[0:10])\n";

RegisterMember remove_member(Member{{"remove", "self, items", remove, kRemoveDoc}});
// `remove` reaches this function by its registered name, so the string here must match the one in
// that call.
RegisterMember removeone_member(Member{{"_removeone", "self, item", _removeone}});
RegisterMember pending_member(Member{{"_has_pending_deletions", "self", _has_pending_deletions}});

}  // namespace
}  // namespace tavrinpy::model
