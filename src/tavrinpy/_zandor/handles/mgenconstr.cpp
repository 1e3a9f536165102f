// `MGenConstr` and `MNLConstr`, the matrix handles of general and of nonlinear constraints: an
// object array of `GenConstr` (`NLConstr`) whose solver attributes are read and written for all
// elements at once, and only while every element is in the model. The model is checked against the elements at each
// use, so a handle whose model was disposed behaves as one without model.
#include "../../_core/elements/handle.h"
#include "../elements.h"
#include "members.h"
#include "values.h"
#include "../zandor.h"

#include <tvr/tavrin_error.h>
#include <tvr/klass.h>
#include <tvr/objects.h>

#include <cstdint>

namespace tavrinpy::zandor {
namespace {

// What tells the two handle classes apart: their elements and texts.
struct Kind {
  const char* matrix;    // the handle class
  const char* element;   // the element class
  const char* elements;  // the element class in the plural
  const char* index;     // the element's own index attribute
};
constexpr Kind kGeneral{"MGenConstr", "GenConstr", "GenConstrs", "_genconstrno"};
constexpr Kind kNonlinear{"MNLConstr", "NLConstr", "NLConstrs", "_nlconstrno"};

// General constraints are the objects of kind 5 in the solver's attribute catalogue; nonlinear
// ones take theirs from the handle's `_attrtype`.
constexpr long kGeneralConstraints = 5;

const Kind& kind_of(PyObject* self) {
  return tvr::is_instance(self, global(kNonlinear.matrix)) ? kNonlinear : kGeneral;
}

const Kind& kind_of_class(PyObject* cls) {
  int r = PyObject_IsSubclass(cls, global(kNonlinear.matrix));
  tvr::check_status(r);
  return r == 1 ? kNonlinear : kGeneral;
}

long typeenum_of(PyObject* self) {
  if (&kind_of(self) == &kGeneral) return kGeneralConstraints;
  tvr::Ref type = tvr::getattr(self, "_attrtype");
  long v = PyLong_AsLong(type.get());
  if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return v;
}

tvr::Ref constrarr_of(PyObject* self) { return tvr::getattr(self, tvr::interned("_constrarr")); }

// The handle record of the core's own class; other elements answer through their attributes.
const core::HandleRecord* record_of(PyObject* o, const Kind& kind) {
  if (reinterpret_cast<PyObject*>(Py_TYPE(o)) == global(kind.element) &&
      Py_TYPE(o)->tp_basicsize == static_cast<Py_ssize_t>(sizeof(core::HandleRecord)))
    return core::as_handle(o);
  return nullptr;
}

std::int32_t element_index(PyObject* o, const Kind& kind) {
  if (const core::HandleRecord* r = record_of(o, kind)) return r->index;
  tvr::Ref index = tvr::getattr(o, kind.index);
  long v = PyLong_AsLong(index.get());
  if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return static_cast<std::int32_t>(v);
}

// The handle's model while some element still refers to it: the model's disposal leaves None in
// the elements, and a freed model must not reach the library.
tvr::Ref live_model(PyObject* self) {
  tvr::Ref stored = tvr::getattr(self, tvr::interned("_cmodel"));
  if (stored.get() == Py_None) return stored;
  bool live = false;
  const Kind& kind = kind_of(self);
  for_each_flat(constrarr_of(self).get(), [&](PyObject* c) {
    if (live) return;
    if (const core::HandleRecord* r = record_of(c, kind)) {
      live = r->cmodel == stored.get();
    } else {
      live = tvr::getattr(c, tvr::interned("_cmodel")).get() == stored.get();
    }
  });
  return live ? stored : tvr::none();
}

tvr::Ref object_array(PyObject* o) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref object = tvr::str("O");
  return tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {o}, {{"dtype", object.get()}});
}

PyObject* __init__(PyObject* const* a) {
  init_handle(a[0], a[1], "_constrarr");
  return tvr::none().release();
}

PyObject* __dir__(PyObject* const* a) { return handle_dir(a[0], live_model(a[0]).get()).release(); }

PyObject* __repr__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref shape_text = tvr::check(PyObject_Format(tvr::getattr(self, "shape").get(), nullptr));
  const char* pending = "";
  const char* removed = "";
  if (live_model(self).get() != Py_None) {
    tvr::Ref numpy = tvr::import("numpy");
    tvr::Ref idxarr = tvr::call_method(self, "_idxarr", {});
    if (any_index(numpy.get(), idxarr.get(), -1, Py_EQ)) pending = " *awaiting model update*";
    if (any_index(numpy.get(), idxarr.get(), -2, Py_LE)) removed = " (some removed)";
  }
  return PyUnicode_FromFormat("<%s %U%s%s>", kind_of(self).matrix, shape_text.get(), pending, removed);
}

PyObject* shape(PyObject* const* a) { return tvr::getattr(constrarr_of(a[0]).get(), "shape").release(); }
PyObject* size(PyObject* const* a) { return tvr::getattr(constrarr_of(a[0]).get(), "size").release(); }
PyObject* ndim(PyObject* const* a) { return tvr::getattr(constrarr_of(a[0]).get(), "ndim").release(); }
PyObject* item(PyObject* const* a) { return tvr::call_method(constrarr_of(a[0]).get(), "item", {}).release(); }
PyObject* tolist(PyObject* const* a) { return tvr::call_method(constrarr_of(a[0]).get(), "tolist", {}).release(); }

PyObject* fromlist(PyObject* const* a) {
  PyObject *cls = a[0], *constrlist = a[1];
  const Kind& kind = kind_of_class(cls);
  tvr::Ref constrarr = object_array(constrlist);
  for_each_flat(constrarr.get(), [&](PyObject* element) {
    if (tvr::is_instance(element, global(kind.element))) return;
    tvr::Ref text = tvr::check(PyObject_Str(element));
    tvr::raise_format(PyExc_ValueError, "%s.fromlist expects a list of %s, '%U' is not valid input", kind.matrix,
                      kind.elements, text.get());
  });
  return tvr::call(cls, {constrarr.get()}).release();
}

PyObject* _typename(PyObject* const* a) { return tvr::str(kind_of(a[0]).matrix).release(); }
PyObject* _typeenum(PyObject* const* a) { return PyLong_FromLong(typeenum_of(a[0])); }

PyObject* __getitem__(PyObject* const* a) {
  const Kind& kind = kind_of(a[0]);
  tvr::Ref result = tvr::check(PyObject_GetItem(constrarr_of(a[0]).get(), a[1]));
  if (tvr::is_instance(result.get(), global(kind.element))) result = object_array(result.get());
  return tvr::call(global(kind.matrix), {result.get()}).release();
}

PyObject* _idxarr(PyObject* const* a) {
  const Kind& kind = kind_of(a[0]);
  return index_array(
             constrarr_of(a[0]).get(), [&](PyObject* c) { return element_index(c, kind); },
             "the constraint numbers do not fit the shape of the element array")
      .release();
}

// The elements' indices in row-major order, once every element is in the model.
tvr::Ref member_indices(PyObject* self) {
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref idxarr = tvr::call_method(self, "_idxarr", {});
  const char* problem = nullptr;
  if (any_index(numpy.get(), idxarr.get(), -1, Py_EQ))
    problem = "%s has not yet been added to the model";
  else if (any_index(numpy.get(), idxarr.get(), -1, Py_LT))
    problem = "%s was removed from the model";
  if (problem) {
    tvr::Ref code = tvr::getattr(tvr::getattr(global("TVR"), "Error").get(), "NOT_IN_MODEL");
    long c = PyLong_AsLong(code.get());
    if (c == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    tvr::Ref message = tvr::check(PyUnicode_FromFormat(problem, kind_of(self).element));
    tvr::raise_tavrin_error(c, message.get());
  }
  return tvr::check(PySequence_List(tvr::getattr(idxarr.get(), "flat").get()));
}

PyObject* getAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref shape = tvr::getattr(self, "shape");
  if (live_model(self).get() == Py_None)
    return values_in_shape(numpy.get(), tvr::check(PyList_New(0)).get(), nullptr, shape.get()).release();
  // The class named when the attribute is of another kind: the element's here, the handle's in setAttr.
  AttrInfo info = element_attribute(self, attrname, typeenum_of(self), kind_of(self).element);
  tvr::Ref dtype = attribute_dtype(numpy.get(), info.type);
  tvr::Ref indices = member_indices(self);
  tvr::Ref type = tvr::check(PyLong_FromLong(info.type));
  tvr::Ref values = tvr::call(global("_gettypedattrlist"), {self, attrname, type.get(), indices.get()});
  return values_in_shape(numpy.get(), values.get(), dtype.get(), shape.get()).release();
}

PyObject* setAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1], *value = a[2];
  if (live_model(self).get() == Py_None) return tvr::none().release();
  AttrInfo info = element_attribute(self, attrname, typeenum_of(self), kind_of(self).matrix);
  if (!info.settable) tvr::raise_format(PyExc_AttributeError, "Attribute '%U' cannot be set", attrname);
  tvr::Ref values = attribute_values(self, value, info.type);
  tvr::Ref indices = member_indices(self);
  tvr::Ref type = tvr::check(PyLong_FromLong(info.type));
  tvr::call(global("_settypedattrlist"), {self, attrname, type.get(), indices.get(), values.get()});
  return tvr::none().release();
}

tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl) {
  return {name, params, impl, nullptr, tvr::Wording::Interpreter};
}

// The two classes share their members; a class attribute tells the nonlinear one its object kind.
void define_handle_class(PyObject* module, const Kind& kind, const char* list_argument) {
  tvr::ClassBuilder cls(module, kind.matrix);
  if (&kind == &kNonlinear) {
    tvr::Ref attrtype = tvr::check(PyLong_FromLong(6));
    cls.attribute("_attrtype", attrtype.get());
  }
  cls.method(def("__init__", "self, constrarr", __init__))
      .method(def("__dir__", "self", __dir__))
      .method(def("__repr__", "self", __repr__))
      .property("shape", def("shape", "self", shape))
      .property("size", def("size", "self", size))
      .property("ndim", def("ndim", "self", ndim))
      .method(def("item", "self", item))
      .method(def("tolist", "self", tolist))
      .class_method(def("fromlist", list_argument, fromlist))
      .property("_typename", def("_typename", "self", _typename))
      .property("_typeenum", def("_typeenum", "self", _typeenum))
      .method(def("__getitem__", "self, obj", __getitem__))
      .method(def("_idxarr", "self", _idxarr))
      .method(def("getAttr", "self, attrname", getAttr))
      .method(def("setAttr", "self, attrname, value", setAttr))
      .method(def("__getattr__", "self, name", getattr_via_getAttr))
      .method(def("__setattr__", "self, name, value", setattr_via_setAttr));
  cls.build();
}

}  // namespace

void define_mgenconstr(PyObject* module) { define_handle_class(module, kGeneral, "cls, genconstrlist"); }

void define_mnlconstr(PyObject* module) { define_handle_class(module, kNonlinear, "cls, nlconstrlist"); }

}  // namespace tavrinpy::zandor
