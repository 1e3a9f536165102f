// The six kinds of model elements as removal and update see them: handle class, handle list,
// index attribute, live counter and removal flag (variables and linear constraints only), and the
// library's deletion call.
#pragma once

#include "../model.h"

#include "../../_core/elements/handle.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/types.h>

#include <climits>
#include <iterator>

namespace tavrinpy::model {

struct ElementKind {
  const char* cls;    // handle class, a module global
  const char* list;   // the model's handle list
  const char* index;  // the handle's index attribute
  const char* live;   // live counter, or null
  const char* flag;   // removal flag, or null
  int (*del)(TVRmodel*, int, int*);
  const ErrorPair* missing;  // removing an element that waits for an update
};

// In the order in which update works through them.
inline constexpr ElementKind kElementKinds[] = {
    {"Var", "_internal_vars", "_colno", "_livevars", "_delvars", TVRdelvars, &pairs::remove_var},
    {"Constr", "_constrs", "_rowno", "_liveconstrs", "_delconstrs", TVRdelconstrs, &pairs::remove_constr},
    {"SOS", "_sos", "_sosno", nullptr, nullptr, TVRdelsos, &pairs::remove_sos},
    {"QConstr", "_qconstrs", "_qconstrno", nullptr, nullptr, TVRdelqconstrs, &pairs::remove_qconstr},
    {"NLConstr", "_nlconstrs", "_nlconstrno", nullptr, nullptr, TVRdelnlconstrs, &pairs::remove_nlconstr},
    {"GenConstr", "_genconstrs", "_genconstrno", nullptr, nullptr, TVRdelgenconstrs, &pairs::remove_genconstr},
};

// The `_core` class of the kind's handles, whose index attribute is a field of its record; looked
// up on first use and kept, as the module keeps it.
inline PyTypeObject* handle_class(const ElementKind& kind) {
  static PyTypeObject* classes[std::size(kElementKinds)] = {};
  PyTypeObject*& cls = classes[&kind - kElementKinds];
  if (!cls) cls = tvr::import_type("tavrinpy._core", kind.cls, sizeof(core::HandleRecord));
  return cls;
}

// Index attribute of a handle, as a 32-bit signed integer: the record's field for a handle of the
// kind's own class, the attribute for any other.
inline int element_index(PyObject* handle, const ElementKind& kind) {
  if (Py_TYPE(handle) == handle_class(kind)) return core::as_handle(handle)->index;
  tvr::Ref index = tvr::getattr(handle, tvr::interned(kind.index));
  return tvr::to_int32(index.get());
}

inline void set_element_index(PyObject* handle, const ElementKind& kind, long index) {
  if (Py_TYPE(handle) == handle_class(kind) && index >= INT_MIN && index <= INT_MAX) {
    core::as_handle(handle)->index = static_cast<int>(index);
    return;
  }
  tvr::Ref value = tvr::check(PyLong_FromLong(index));
  tvr::setattr(handle, tvr::interned(kind.index), value.get());
}

}  // namespace tavrinpy::model
