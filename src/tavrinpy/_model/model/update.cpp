// `Model.update`: issues the deletions that `remove` marked, renumbers the six handle lists so that
// every handle's index is its place in its list, makes handles for range variables, re-registers
// the object finalizer over the current lists and has the library apply every queued change.
#include "element_kinds.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

PyObject* field_name(const char* name) { return tvr::interned(name); }

tvr::Ref field(PyObject* self, const char* name) { return tvr::getattr(self, field_name(name)); }

void set_field(PyObject* self, const char* name, PyObject* value) { tvr::setattr(self, field_name(name), value); }

Py_ssize_t length(PyObject* list) {
  Py_ssize_t n = PySequence_Size(list);
  if (n < 0) throw tvr::error_already_set{};
  return n;
}

tvr::Ref item(PyObject* list, Py_ssize_t i) { return tvr::check(PySequence_GetItem(list, i)); }

// Handles appended by the adders since the last update, from the range-variable step on.
void append_range_variables(PyObject* self) {
  tvr::Ref count = field(self, "_newranges");
  long n = PyLong_AsLong(count.get());
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (n <= 0) return;
  tvr::Ref list = field(self, "_internal_vars");
  tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1));
  for (long i = 0; i < n; ++i) {
    tvr::Ref cmodel = field(self, "_cmodel");
    tvr::Ref var = new_handle(global("Var"), cmodel.get(), minus_one.get());
    tvr::check_status(PyList_Append(list.get(), var.get()));
  }
  // Counted once: a retry after a failed deletion must not append the same range variables again.
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  set_field(self, "_newranges", zero.get());
}

// Issues the deletion of a marked handle and detaches it.
void delete_element(PyObject* self, PyObject* handle, const ElementKind& kind, int mark) {
  int position = static_cast<int>(-3LL - mark);
  int status = kind.del(model_of(self), 1, &position);
  if (status) tvr::raise_tavrin_error(status, self);
  set_element_index(handle, kind, -2);
  tvr::setattr(handle, tvr::interned("_cmodel"), Py_None);
}

// One pass over the list: marked handles are deleted and dropped, removed ones dropped, the others
// kept in order (renumbered by their new place when `renumber`). Returns the new list.
tvr::Ref deletion_pass(PyObject* self, PyObject* list, const ElementKind& kind, bool renumber) {
  tvr::Ref kept = tvr::check(PyList_New(0));
  Py_ssize_t n = length(list);
  for (Py_ssize_t p = 0; p < n; ++p) {
    tvr::Ref handle = item(list, p);
    int index = element_index(handle.get(), kind);
    if (index < -2) {
      delete_element(self, handle.get(), kind, index);
    } else if (index >= -1) {
      if (renumber) set_element_index(handle.get(), kind, PyList_GET_SIZE(kept.get()));
      tvr::check_status(PyList_Append(kept.get(), handle.get()));
    }
  }
  return kept;
}

// Variables and linear constraints: a live counter bounds the part appended since the last update.
void update_counted(PyObject* self, const ElementKind& kind) {
  tvr::Ref list = field(self, kind.list);
  if (list.get() == Py_None) return;
  tvr::Ref live = field(self, kind.live);
  Py_ssize_t start = PyNumber_AsSsize_t(live.get(), PyExc_OverflowError);
  if (start == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  Py_ssize_t n = length(list.get());
  for (Py_ssize_t p = start < 0 ? 0 : start; p < n; ++p) {
    tvr::Ref handle = item(list.get(), p);
    // Removal marks stay, and a handle detached by an earlier failed update keeps its -2.
    if (element_index(handle.get(), kind) >= -1) set_element_index(handle.get(), kind, p);
  }
  if (tvr::truth(field(self, kind.flag).get())) {
    tvr::Ref kept = deletion_pass(self, list.get(), kind, true);
    set_field(self, kind.list, kept.get());
    set_field(self, kind.flag, Py_False);
    list = kept;
  }
  tvr::Ref count = tvr::check(PyLong_FromSsize_t(length(list.get())));
  set_field(self, kind.live, count.get());
}

// SOS, quadratic, nonlinear and general constraints: scan for a mark, then number every handle.
void update_uncounted(PyObject* self, const ElementKind& kind) {
  tvr::Ref list = field(self, kind.list);
  if (list.get() == Py_None) return;
  Py_ssize_t n = length(list.get());
  for (Py_ssize_t p = 0; p < n; ++p) {
    tvr::Ref handle = item(list.get(), p);
    if (element_index(handle.get(), kind) > -2) continue;
    list = deletion_pass(self, list.get(), kind, false);
    set_field(self, kind.list, list.get());
    break;
  }
  n = length(list.get());
  for (Py_ssize_t p = 0; p < n; ++p) {
    tvr::Ref handle = item(list.get(), p);
    set_element_index(handle.get(), kind, p);
  }
}

void register_object_finalizer(PyObject* self) {
  tvr::Ref old = field(self, "_object_finalizer");
  tvr::call_method(old.get(), "detach", {});
  tvr::Ref finalize = tvr::getattr(global("weakref"), "finalize");
  PyObject* args[8] = {self, global("_finalize_objects")};
  tvr::Ref lists[6];
  for (int k = 0; k < 6; ++k) {
    lists[k] = field(self, kElementKinds[k].list);
    args[2 + k] = lists[k].get();
  }
  tvr::Ref finalizer = tvr::check(PyObject_Vectorcall(finalize.get(), args, 8, nullptr));
  set_field(self, "_object_finalizer", finalizer.get());
}

PyObject* update(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::call_method(self, "_raise_if_async_running", {});
  require_live(self);
  append_range_variables(self);
  for (const ElementKind& kind : kElementKinds) {
    if (kind.live)
      update_counted(self, kind);
    else
      update_uncounted(self, kind);
  }
  tvr::Ref zero = tvr::check(PyLong_FromLong(0)), minus_one = tvr::check(PyLong_FromLong(-1));
  set_field(self, "_newranges", zero.get());
  set_field(self, "_updatemode", minus_one.get());
  register_object_finalizer(self);
  int status = TVRupdatemodel(model_of(self));
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

constexpr const char* kUpdateDoc =
    "ROUTINE:\n"
    "  update()\n"
    "\n"
    "PURPOSE:\n"
    "  Apply any pending changes to the model.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.update()\n"
    "\n"
    "NOTES:\n"
    "  Model modifications are handled lazily: a change, for example of a bound, reaches the\n"
    "  model only at the next optimize() or update().\n";

RegisterMember update_member(Member{{"update", "self", update, kUpdateDoc}});

}  // namespace
}  // namespace tavrinpy::model
