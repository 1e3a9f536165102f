// The constraint handle classes `Constr`, `QConstr`, `SOS`, `GenConstr` and `NLConstr`: one
// implementation, instantiated per kind, over the model's handle wrapper and the element's index.
// Like `Var`, a handle is a small record outside the cyclic collector: it refers only to its
// model's handle wrapper, and models hold very many of them.
#include "../core.h"
#include "attributes.h"

#include <tvr/capi.h>
#include <tvr/convert.h>
#include <tvr/objects.h>

#include <structmember.h>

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
    {"Constr", "tavrinpy._core.Constr", "_rowno", 2, "ConstrName", "Constr(cmodel, index)\n--\n\nA linear constraint of a model."},
    {"QConstr", "tavrinpy._core.QConstr", "_qconstrno", 4, "QCName",
     "QConstr(cmodel, index)\n--\n\nA quadratic constraint of a model."},
    {"SOS", "tavrinpy._core.SOS", "_sosno", 3, nullptr, "SOS(cmodel, index)\n--\n\nA special-ordered-set constraint of a model."},
    {"GenConstr", "tavrinpy._core.GenConstr", "_genconstrno", 5, "GenConstrName",
     "GenConstr(cmodel, index)\n--\n\nA general constraint of a model."},
    {"NLConstr", "tavrinpy._core.NLConstr", "_nlconstrno", 6, "NLConstrName",
     "NLConstr(cmodel, index)\n--\n\nA nonlinear constraint of a model."},
};
constexpr std::size_t kCount = std::size(kKinds);

// The model's handle wrapper (None once freed) and the index: -1 while pending, below -1 once removed.
struct Handle {
  PyObject_HEAD
  PyObject* cmodel;
  int index;
};

Handle* as_handle(PyObject* o) { return reinterpret_cast<Handle*>(o); }

PyTypeObject* types[kCount];  // as built, kept by the module

// An index given to a constructor: an integer (no float), within 32 bits.
int index_value(PyObject* index) {
  tvr::Ref i = tvr::check(PyNumber_Index(index));
  return tvr::to_int32(i.get());
}

template <std::size_t K>
PyObject* handle_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return tvr::guarded([&]() -> PyObject* {
    if (kwargs && PyDict_GET_SIZE(kwargs)) tvr::raise_format(PyExc_TypeError, "%s() takes no keyword arguments", kKinds[K].name);
    PyObject *cmodel, *index;
    if (!PyArg_UnpackTuple(args, kKinds[K].name, 2, 2, &cmodel, &index)) throw tvr::error_already_set{};
    int i = index_value(index);
    tvr::Ref self = tvr::check(type->tp_alloc(type, 0));
    as_handle(self.get())->cmodel = Py_NewRef(cmodel);
    as_handle(self.get())->index = i;
    return self.release();
  });
}

void handle_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(as_handle(self)->cmodel);
  type->tp_free(self);
  Py_DECREF(type);
}

// Ordinary attributes first, then the solver's.
PyObject* handle_getattro(PyObject* self, PyObject* name) {
  PyObject* value = PyObject_GenericGetAttr(self, name);
  if (value || !PyErr_ExceptionMatches(PyExc_AttributeError)) return value;
  PyErr_Clear();
  return element_getattr(self, name);
}

// "<tavrinpy.Constr c0>": the element's name, its index when it has none, or its state when the
// solver cannot be asked.
template <std::size_t K>
PyObject* handle_repr(PyObject* self) {
  return tvr::guarded([&]() -> PyObject* {
    const Kind& kind = kKinds[K];
    Handle* h = as_handle(self);
    if (h->index < -1) return PyUnicode_FromFormat("<tavrinpy.%s *removed*>", kind.name);
    if (h->cmodel == Py_None) return PyUnicode_FromFormat("<tavrinpy.%s *model freed*>", kind.name);
    if (h->index == -1) return PyUnicode_FromFormat("<tavrinpy.%s *Awaiting Model Update*>", kind.name);
    if (kind.name_attr) {
      tvr::Ref name = tvr::Ref::steal(element_getattr(self, tvr::interned(kind.name_attr)));
      if (!name) {
        // The solver refuses reads at times (an asynchronous solve); a repr still answers.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw tvr::error_already_set{};
        PyErr_Clear();
      } else if (PyUnicode_Check(name.get()) && PyUnicode_GET_LENGTH(name.get()) > 0) {
        return PyUnicode_FromFormat("<tavrinpy.%s %U>", kind.name, name.get());
      }
    }
    return PyUnicode_FromFormat("<tavrinpy.%s #%d>", kind.name, h->index);
  });
}

PyObject* cindex(PyObject* self, PyObject*) { return PyLong_FromLong(as_handle(self)->index); }

PyObject* get_attr(PyObject* self, PyObject* name) { return solver_attr_get(self, name); }

PyObject* set_attr(PyObject* self, PyObject* args) {
  PyObject *name, *value;
  if (!PyArg_ParseTuple(args, "OO:setAttr", &name, &value)) return nullptr;
  if (solver_attr_set(self, name, value) < 0) return nullptr;
  Py_RETURN_NONE;
}

PyObject* get_index(PyObject* self, void*) { return PyLong_FromLong(as_handle(self)->index); }

int set_index(PyObject* self, PyObject* value, void*) {
  tvr::Ref done = tvr::Ref::steal(tvr::guarded([&] {
    if (!value) tvr::raise(PyExc_AttributeError, "cannot delete the index of a handle");
    as_handle(self)->index = tvr::to_int32(value);
    return Py_NewRef(Py_None);
  }));
  return done ? 0 : -1;
}

PyMethodDef methods[] = {
    {"__cindex__", cindex, METH_NOARGS, "__cindex__($self, /)\n--\n\nThe index of the element in its model."},
    {"getAttr", get_attr, METH_O, "getAttr($self, attrname, /)\n--\n\nQuery the value of a solver attribute of this element."},
    {"setAttr", set_attr, METH_VARARGS,
     "setAttr($self, attrname, newval, /)\n--\n\nSet the value of a solver attribute of this element."},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef members[] = {
    {"_cmodel", T_OBJECT_EX, offsetof(Handle, cmodel), 0, "The handle wrapper of the element's model, or None."},
    {nullptr, 0, 0, 0, nullptr},
};

template <std::size_t K>
PyGetSetDef getset[] = {
    {kKinds[K].index_attr, get_index, set_index, "The index: -1 while pending, below -1 once removed.", nullptr},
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
      {Py_tp_methods, methods},
      {Py_tp_members, members},
      {Py_tp_getset, getset<K>},
      {0, nullptr},
  };
  PyType_Spec spec = {kind.qualified, sizeof(Handle), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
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

// cls(cmodel, index) for the model, which adds handles one by one: one of the classes above is
// filled in directly; any other class is called.
PyObject* new_handle(PyObject* cls, PyObject* cmodel, PyObject* index) {
  return tvr::guarded([&] {
    for (PyTypeObject* type : types) {
      if (cls != reinterpret_cast<PyObject*>(type)) continue;
      int i = index_value(index);
      tvr::Ref self = tvr::check(type->tp_alloc(type, 0));
      as_handle(self.get())->cmodel = Py_NewRef(cmodel);
      as_handle(self.get())->index = i;
      return self.release();
    }
    return tvr::call(cls, {cmodel, index}).release();
  });
}

}  // namespace

void define_elements(PyObject* module) {
  define_kinds(module, std::make_index_sequence<kCount>{});
  tvr::export_fn(module, "_new_handle", new_handle, "PyObject *(PyObject *, PyObject *, PyObject *)");
}

}  // namespace tavrinpy::core
