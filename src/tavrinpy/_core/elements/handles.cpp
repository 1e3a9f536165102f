// The constraint handle classes `Constr`, `QConstr`, `SOS`, `GenConstr` and `NLConstr`: one
// implementation, instantiated per kind, over the model's handle wrapper and the element's index.
#include "../core.h"
#include "../expr/expr.h"
#include "attributes.h"
#include "handle.h"

#include <tvr/capi.h>
#include <tvr/convert.h>
#include <tvr/objects.h>

#include <cstddef>
#include <iterator>
#include <utility>

namespace tavrinpy::core {
namespace {

struct Kind {
  const char* name;        // class name and `_typename`
  const char* qualified;   // the type's name with its module
  const char* index_attr;  // the index attribute that the model rewrites
  long typeenum;           // object-kind code of the solver's attribute catalogue
  const char* name_attr;   // solver attribute shown by repr, or null for a kind without names
  const char* doc;
};

constexpr Kind kKinds[] = {
    {"Constr", "tavrinpy._core.Constr", "_rowno", 2, "ConstrName",
     "Constr(cmodel, index)\n--\n\nA linear constraint of a model."},
    {"QConstr", "tavrinpy._core.QConstr", "_qconstrno", 4, "QCName",
     "QConstr(cmodel, index)\n--\n\nA quadratic constraint of a model."},
    {"SOS", "tavrinpy._core.SOS", "_sosno", 3, nullptr,
     "SOS(cmodel, index)\n--\n\nA special-ordered-set constraint of a model."},
    {"GenConstr", "tavrinpy._core.GenConstr", "_genconstrno", 5, "GenConstrName",
     "GenConstr(cmodel, index)\n--\n\nA general constraint of a model."},
    {"NLConstr", "tavrinpy._core.NLConstr", "_nlconstrno", 6, "NLConstrName",
     "NLConstr(cmodel, index)\n--\n\nA nonlinear constraint of a model."},
};
constexpr std::size_t kCount = std::size(kKinds);

PyTypeObject* types[kCount];  // as built, kept by the module

template <std::size_t K>
PyObject* handle_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_handle(type, args, kwargs, kKinds[K].name);
}

// "<tavrinpy.Constr c0>": the element's name, its index when it has none, or its state.
template <std::size_t K>
PyObject* handle_repr(PyObject* self) {
  return tvr::guarded([&] {
    tvr::Ref label = handle_label(self, kKinds[K].name_attr);
    return PyUnicode_FromFormat("<tavrinpy.%s %U>", kKinds[K].name, label.get());
  });
}

template <std::size_t K>
PyGetSetDef getset[] = {
    {kKinds[K].index_attr, get_handle_index, set_handle_index, "The index: -1 while pending, below -1 once removed.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

template <std::size_t K>
void define_kind(PyObject* module) {
  const Kind& kind = kKinds[K];
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kind.doc)},
      {Py_tp_new, reinterpret_cast<void*>(handle_new<K>)},
      {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc)},
      {Py_tp_getattro, reinterpret_cast<void*>(handle_getattro)},
      {Py_tp_setattro, reinterpret_cast<void*>(element_setattr)},
      {Py_tp_repr, reinterpret_cast<void*>(handle_repr<K>)},
      {Py_tp_methods, handle_methods},
      {Py_tp_members, handle_members},
      {Py_tp_getset, getset<K>},
      {0, nullptr},
  };
  PyType_Spec spec = {kind.qualified, sizeof(HandleRecord), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
  tvr::Ref type = tvr::check(PyType_FromModuleAndSpec(module, &spec, nullptr));
  tvr::Ref typeenum = tvr::check(PyLong_FromLong(kind.typeenum));
  tvr::setattr(type.get(), "_typeenum", typeenum.get());
  tvr::setattr(type.get(), "_typename", tvr::str(kind.name).get());
  tvr::check_status(PyModule_AddObjectRef(module, kind.name, type.get()));
  types[K] = reinterpret_cast<PyTypeObject*>(type.get());
}

template <std::size_t... K>
void define_kinds(PyObject* module, std::index_sequence<K...>) {
  (define_kind<K>(module), ...);
}

bool is_handle_class(PyObject* cls) {
  if (cls == reinterpret_cast<PyObject*>(expr::types.var)) return true;
  for (PyTypeObject* type : types)
    if (cls == reinterpret_cast<PyObject*>(type)) return true;
  return false;
}

// cls(cmodel, index) for the model, which makes handles one by one: `Var` and the classes above
// are filled in directly; any other class is called.
PyObject* new_handle(PyObject* cls, PyObject* cmodel, PyObject* index) {
  return tvr::guarded([&] {
    if (!is_handle_class(cls)) return tvr::call(cls, {cmodel, index}).release();
    tvr::Ref i = tvr::check(PyNumber_Index(index));
    return new_handle_of(reinterpret_cast<PyTypeObject*>(cls), cmodel, tvr::to_int32(i.get())).release();
  });
}

}  // namespace

void define_elements(PyObject* module) {
  define_kinds(module, std::make_index_sequence<kCount>{});
  tvr::export_fn(module, "_new_handle", new_handle, "PyObject *(PyObject *, PyObject *, PyObject *)");
}

}  // namespace tavrinpy::core
