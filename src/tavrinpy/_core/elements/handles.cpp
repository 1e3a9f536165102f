// The constraint handle classes `Constr`, `QConstr`, `SOS`, `GenConstr` and `NLConstr`: one
// implementation, instantiated per kind, over the model's handle wrapper and the element's index.
#include "../core.h"
#include "attributes.h"

#include <tvr/capi.h>
#include <tvr/klass.h>
#include <tvr/objects.h>

#include <cstddef>
#include <iterator>
#include <utility>

namespace tavrinpy::core {
namespace {

struct Kind {
  const char* name;        // class name and `_typename`
  const char* index_attr;  // the index attribute that the model rewrites
  long typeenum;           // object-kind code of the solver's attribute catalogue
  const char* name_attr;   // solver attribute shown by repr, or null for a kind without names
  const char* doc;
};

constexpr Kind kKinds[] = {
    {"Constr", "_rowno", 2, "ConstrName", "A linear constraint of a model."},
    {"QConstr", "_qconstrno", 4, "QCName", "A quadratic constraint of a model."},
    {"SOS", "_sosno", 3, nullptr, "A special-ordered-set constraint of a model."},
    {"GenConstr", "_genconstrno", 5, "GenConstrName", "A general constraint of a model."},
    {"NLConstr", "_nlconstrno", 6, "NLConstrName", "A nonlinear constraint of a model."},
};

template <std::size_t K>
PyObject* index_name() {
  static PyObject* name = tvr::interned(kKinds[K].index_attr);
  return name;
}

template <std::size_t K>
void set_fields(PyObject* self, PyObject* cmodel, PyObject* index) {
  tvr::check_status(PyObject_GenericSetAttr(self, tvr::interned("_cmodel"), cmodel));
  tvr::check_status(PyObject_GenericSetAttr(self, index_name<K>(), index));
}

// Constr(cmodel, index): `cmodel` is the model's handle wrapper (None once freed).
template <std::size_t K>
PyObject* init(PyObject* const* a) {
  tvr::Ref index = tvr::check(PyNumber_Index(a[2]));
  set_fields<K>(a[0], a[1], index.get());
  return Py_NewRef(Py_None);
}

// The classes as built, and how each sets up a new handle.
PyObject* classes[std::size(kKinds)];
void (*const field_setters[])(PyObject*, PyObject*, PyObject*) = {set_fields<0>, set_fields<1>, set_fields<2>,
                                                                 set_fields<3>, set_fields<4>};
static_assert(std::size(field_setters) == std::size(kKinds));

// cls(cmodel, index) for the model, which adds handles one by one: one of the classes above, as
// built, is set up without the interpreter's call of `__init__`; any other class is called.
PyObject* new_handle(PyObject* cls, PyObject* cmodel, PyObject* index) {
  return tvr::guarded([&] {
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      if (cls != classes[k]) continue;
      auto* type = reinterpret_cast<PyTypeObject*>(cls);
      tvr::Ref empty = tvr::check(PyTuple_New(0));
      tvr::Ref self = tvr::check(type->tp_new(type, empty.get(), nullptr));
      tvr::Ref i = tvr::check(PyNumber_Index(index));
      field_setters[k](self.get(), cmodel, i.get());
      return self.release();
    }
    return tvr::call(cls, {cmodel, index}).release();
  });
}

template <std::size_t K>
PyObject* cindex(PyObject* const* a) {
  return tvr::getattr(a[0], index_name<K>()).release();
}

// "<tavrinpy.Constr c0>": the element's name, its index when it has none, or its state when the
// solver cannot be asked.
template <std::size_t K>
PyObject* repr(PyObject* const* a) {
  PyObject* self = a[0];
  const Kind& kind = kKinds[K];
  tvr::Ref index = tvr::getattr(self, index_name<K>());
  long i = PyLong_AsLong(index.get());
  if (i == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (i < -1) return PyUnicode_FromFormat("<tavrinpy.%s *removed*>", kind.name);
  tvr::Ref cmodel = tvr::getattr(self, "_cmodel");
  if (cmodel.get() == Py_None) return PyUnicode_FromFormat("<tavrinpy.%s *model freed*>", kind.name);
  if (i == -1) return PyUnicode_FromFormat("<tavrinpy.%s *Awaiting Model Update*>", kind.name);
  if (kind.name_attr) {
    tvr::Ref attr = tvr::str(kind.name_attr);
    tvr::Ref name = tvr::Ref::steal(element_getattr(self, attr.get()));
    if (!name) {
      // The solver refuses reads at times (an asynchronous solve); a repr still answers.
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw tvr::error_already_set{};
      PyErr_Clear();
    } else if (PyUnicode_Check(name.get()) && PyUnicode_GET_LENGTH(name.get()) > 0) {
      return PyUnicode_FromFormat("<tavrinpy.%s %U>", kind.name, name.get());
    }
  }
  return PyUnicode_FromFormat("<tavrinpy.%s #%ld>", kind.name, i);
}

PyObject* getattr_(PyObject* const* a) {
  return tvr::check(element_getattr(a[0], a[1])).release();
}

PyObject* setattr_(PyObject* const* a) {
  tvr::check_status(element_setattr(a[0], a[1], a[2]));
  return Py_NewRef(Py_None);
}

PyObject* getAttr(PyObject* const* a) {
  return tvr::check(solver_attr_get(a[0], a[1])).release();
}

PyObject* setAttr(PyObject* const* a) {
  tvr::check_status(solver_attr_set(a[0], a[1], a[2]));
  return Py_NewRef(Py_None);
}

template <std::size_t K>
void define_kind(PyObject* module) {
  const Kind& kind = kKinds[K];
  tvr::Ref typeenum = tvr::check(PyLong_FromLong(kind.typeenum));
  tvr::Ref typename_ = tvr::str(kind.name);
  tvr::ClassBuilder cls(module, kind.name, kind.doc);
  cls.method({"__init__", "self, cmodel, index", init<K>})
      .method({"__cindex__", "self", cindex<K>})
      .method({"__repr__", "self", repr<K>})
      .method({"__getattr__", "self, name", getattr_})
      .method({"__setattr__", "self, name, value", setattr_})
      .method({"getAttr", "self, attrname", getAttr, "Query the value of a solver attribute of this element."})
      .method({"setAttr", "self, attrname, newval", setAttr, "Set the value of a solver attribute of this element."})
      .attribute("_typeenum", typeenum.get())
      .attribute("_typename", typename_.get());
  classes[K] = cls.build().get();  // the module keeps it
}

template <std::size_t... K>
void define_kinds(PyObject* module, std::index_sequence<K...>) {
  (define_kind<K>(module), ...);
}

}  // namespace

void define_elements(PyObject* module) {
  define_kinds(module, std::make_index_sequence<std::size(kKinds)>{});
  tvr::export_fn(module, "_new_handle", new_handle, "PyObject *(PyObject *, PyObject *, PyObject *)");
}

}  // namespace tavrinpy::core
