// Removal of model elements: `remove` opens containers and matrix handles, `_removeone` marks one
// handle as pending removal (index -(p + 3)) for the next update, `_has_pending_deletions` tells
// whether such marks wait.
#include "element_kinds.h"

#include <tvr/objects.h>

#include <vector>

namespace tavrinpy::model {
namespace {

// Matrix handles and the arrays of element handles that `remove` visits.
struct MatrixKind {
  const char* cls;
  const char* array;
};
constexpr MatrixKind kMatrixKinds[] = {
    {"MConstr", "_constrarr"},    {"MQConstr", "_qconstrarr"}, {"MVar", "_vararr"},
    {"MGenConstr", "_constrarr"}, {"MNLConstr", "_constrarr"},
};

// The handles that `items` holds, through lists, tuples, dict values and matrix handles.
void gather(PyObject* items, std::vector<tvr::Ref>& handles);

void gather_each(PyObject* iterable, std::vector<tvr::Ref>& handles) {
  tvr::Ref it = tvr::check(PyObject_GetIter(iterable));
  while (tvr::Ref element = tvr::Ref::steal(PyIter_Next(it.get()))) gather(element.get(), handles);
  if (PyErr_Occurred()) throw tvr::error_already_set{};
}

void gather(PyObject* items, std::vector<tvr::Ref>& handles) {
  if (PyList_Check(items) || PyTuple_Check(items)) return gather_each(items, handles);
  if (PyDict_Check(items)) {
    tvr::Ref values = tvr::call_method(items, "values", {});
    return gather_each(values.get(), handles);
  }
  for (const MatrixKind& m : kMatrixKinds) {
    if (!tvr::is_instance(items, global(m.cls))) continue;
    tvr::Ref array = tvr::getattr(items, m.array);
    tvr::Ref flat = tvr::getattr(array.get(), "flat");
    return gather_each(flat.get(), handles);
  }
  handles.push_back(tvr::Ref::borrow(items));
}

// A handle that may be marked for removal, with its kind and index (-2 or less: marked already).
struct Removal {
  PyObject* item;
  const ElementKind* kind;
  int index;
};

// The refusal of an object of another kind, with a note of what it was (its text is the system's own).
[[noreturn]] void refuse_kind(PyObject* item) {
  try {
    raise_pair(pairs::remove_kind);
  } catch (const tvr::error_already_set&) {
    tvr::Ref error = tvr::take_exception();
    tvr::Ref note =
        item == Py_None
            ? tvr::str("remove() was given None")
            : tvr::check(PyUnicode_FromFormat("remove() was given an object of type %.200s", Py_TYPE(item)->tp_name));
    tvr::call_method(error.get(), "add_note", {note.get()});
    tvr::restore_exception(std::move(error));
    throw;
  }
}

Removal check_removable(PyObject* self, PyObject* item) {
  const ElementKind* kind = nullptr;
  for (const ElementKind& k : kElementKinds) {
    if (tvr::is_instance(item, global(k.cls))) {
      kind = &k;
      break;
    }
  }
  if (!kind) refuse_kind(item);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  // The handles of a freed model are detached: marking one would report a removal that never happens.
  if (cmodel.get() == Py_None) raise_pair(pairs::model_freed);
  tvr::Ref owner = tvr::getattr(item, tvr::interned("_cmodel"));
  int same = PyObject_RichCompareBool(owner.get(), cmodel.get(), Py_EQ);
  tvr::check_status(same);
  if (!same) raise_pair(pairs::remove_not_in_model);
  int i = element_index(item, *kind);
  if (i == -1) raise_pair(*kind->missing);
  return {item, kind, i};
}

void mark(PyObject* self, const Removal& r) {
  if (r.index < 0) return;
  set_element_index(r.item, *r.kind, -3L - r.index);
  if (r.kind->flag) tvr::setattr(self, tvr::interned(r.kind->flag), Py_True);
}

// All or nothing: every handle is checked before the first is marked.
PyObject* remove(PyObject* const* a) {
  PyObject *self = a[0], *items = a[1];
  std::vector<tvr::Ref> handles;
  gather(items, handles);
  std::vector<Removal> removals;
  removals.reserve(handles.size());
  for (const tvr::Ref& h : handles) removals.push_back(check_removable(self, h.get()));
  for (const Removal& r : removals) mark(self, r);
  return Py_NewRef(Py_None);
}

PyObject* _removeone(PyObject* const* a) {
  PyObject *self = a[0], *item = a[1];
  mark(self, check_removable(self, item));
  return Py_NewRef(Py_None);
}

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
    if (list.get() == Py_None) continue;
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
RegisterMember removeone_member(Member{{"_removeone", "self, item", _removeone}});
RegisterMember pending_member(Member{{"_has_pending_deletions", "self", _has_pending_deletions}});

}  // namespace
}  // namespace tavrinpy::model
