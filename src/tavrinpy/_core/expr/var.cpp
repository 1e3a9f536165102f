// `Var`, the handle of a model's variable: the model's handle wrapper and the column, which the
// model rewrites; solver attributes read and written as Python attributes.
#include "../elements/attributes.h"
#include "expr.h"

#include <tvr/objects.h>

namespace tavrinpy::core::expr {
namespace {

PyObject* var_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_handle(type, args, kwargs, "Var");
}

// Hashes by address, so two handles of the same column are distinct dictionary keys. The slot must
// be given explicitly: a type that defines rich comparison without a hash becomes unhashable.
Py_hash_t var_hash(PyObject* self) { return _Py_HashPointer(self); }

PyObject* var_repr(PyObject* self) {
  return tvr::guarded([&] {
    tvr::Ref label = var_label(self);
    return PyUnicode_FromFormat("<tavrinpy.Var %U>", label.get());
  });
}

// The type's descriptors keep pointing into this table, so it must have static lifetime; the null
// row ends it.
PyGetSetDef getset[] = {
    {"_colno", get_handle_index, set_handle_index, "The column: -1 while pending, below -1 once removed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

tvr::Ref var_label(PyObject* var) {
  // Objects that are not variables are labelled by their str(), so the caller always gets some
  // text.
  if (!is_var(var)) return tvr::check(PyObject_Str(var));
  return handle_label(var, "VarName");
}

void define_var(PyObject* module) {
  std::vector<PyType_Slot> slots = with_arithmetic(
      {
          {Py_tp_doc, const_cast<char*>("Var(cmodel, index)\n--\n\nA variable of a model.")},
          {Py_tp_new, reinterpret_cast<void*>(var_new)},
          {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc)},
          {Py_tp_getattro, reinterpret_cast<void*>(handle_getattro)},
          {Py_tp_setattro, reinterpret_cast<void*>(element_setattr)},
          {Py_tp_repr, reinterpret_cast<void*>(var_repr)},
          {Py_tp_hash, reinterpret_cast<void*>(var_hash)},
          {Py_tp_richcompare, reinterpret_cast<void*>(richcompare)},
          {Py_tp_methods, handle_methods},
          {Py_tp_members, handle_members},
          {Py_tp_getset, getset},
      },
      false);
  // The type has no collector flag, so exact Vars are never tracked, which is_atomic relies on.
  // BASETYPE allows Python subclasses, and those can be tracked. The spec points into `slots`,
  // which must live until the type is created.
  PyType_Spec spec = {"tavrinpy._core.Var", sizeof(VarRecord), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                      slots.data()};
  tvr::Ref type = tvr::check(PyType_FromModuleAndSpec(module, &spec, nullptr));
  tvr::Ref typeenum = tvr::check(PyLong_FromLong(1));
  tvr::setattr(type.get(), "_typeenum", typeenum.get());
  tvr::setattr(type.get(), "_typename", tvr::str("Var").get());
  tvr::check_status(PyModule_AddObjectRef(module, "Var", type.get()));
  // The module took its own reference above; release() hands this one to types.var, which keeps
  // the type alive.
  types.var = reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace tavrinpy::core::expr
