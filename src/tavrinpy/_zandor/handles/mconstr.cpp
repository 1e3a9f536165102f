// `MConstr` and `MQConstr`, the matrix constraint handles: object arrays of `Constr` or `QConstr`
// whose solver attributes are read and written for all elements at once. The model counts only
// while an element still refers to it, so a handle of a disposed model behaves as one without model.
#include "../../_core/elements/handle.h"
#include "../elements.h"
#include "members.h"
#include "values.h"
#include "../zandor.h"

#include <tvr/klass.h>
#include <tvr/objects.h>

#include <tavrin140.h>

#include <cstdint>
#include <string>

namespace tavrinpy::zandor {
namespace {

// What tells the handle classes apart.
struct HandleKind {
  const char* name;          // the class
  const char* element;       // the class of its elements
  const char* array;         // the attribute holding the element array
  const char* index;         // the elements' index attribute
  const char* count;         // the library's count of such constraints
  const char* count_method;  // the member that reads it
  long typeenum;             // their object kind in the solver's attribute catalogue
  const char* mismatch;      // the class named when an attribute is of another kind
  // Format of the ValueError that `fromlist` raises; its single %U takes the str() of the refused
  // element, so an edited text must keep exactly that one placeholder.
  const char* fromlist_refusal;
};

// The kinds are template arguments taken by reference, which needs objects with static storage
// duration. Each one gives the functions below their own instantiation, with the names and the
// number fixed at compile time.
constexpr HandleKind kMConstr{
    "MConstr", "Constr",     "_constrarr",
    "_rowno",  "NumConstrs", "_numrows",
    2,         "Constr",     "MConstr.fromlist expects a list of Constrs, '%U' is not valid input"};
// The mismatch text here is the handle class, while `kMConstr` names its element class. The two
// are not interchangeable, since the value ends up in the wording of `element_attribute`.
constexpr HandleKind kMQConstr{"MQConstr",
                               "QConstr",
                               "_qconstrarr",
                               "_qconstrno",
                               "NumQConstrs",
                               "_numqconstrs",
                               4,
                               "MQConstr",
                               "MQConstr.fromlist expects a list of QConstrs, '%U' is not valid input"};

// Looks the array up on the instance at each call rather than keeping a pointer to it. The
// returned Ref holds the array while the caller walks or indexes it, even if the attribute is
// replaced meanwhile.
template <const HandleKind& K>
tvr::Ref constrarr_of(PyObject* self) {
  return tvr::getattr(self, tvr::interned(K.array));
}

template <const HandleKind& K>
Py_ssize_t size_of(PyObject* self) {
  tvr::Ref size = tvr::getattr(constrarr_of<K>(self).get(), "size");
  Py_ssize_t n = PyLong_AsSsize_t(size.get());
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return n;
}

// Tells a single element from anything else: `__getitem__` uses it to spot a bare element among
// indexing results, `fromlist` to refuse foreign objects.
template <const HandleKind& K>
bool is_constr(PyObject* o) {
  return tvr::is_instance(o, global(K.element));
}

// Reads the elements: those of the core's own class from their record, as its members read them;
// any other element through its attributes.
template <const HandleKind& K>
class ElementReader {
 public:
  // The fast path casts an element to `HandleRecord`, so it is enabled only if the class object is
  // a type whose instances have exactly the size of that record. Otherwise `type_` stays null and
  // every element is read through its attributes.
  ElementReader() {
    PyObject* cls = global(K.element);
    if (PyType_Check(cls) &&
        reinterpret_cast<PyTypeObject*>(cls)->tp_basicsize == static_cast<Py_ssize_t>(sizeof(core::HandleRecord)))
      type_ = reinterpret_cast<PyTypeObject*>(cls);
  }

  // Gives the element's index, negative values included: `__repr__` takes -1 as awaiting an update
  // and -2 or lower as removed.
  std::int32_t index(PyObject* o) const {
    // The type must match exactly. An instance of a subclass may have another layout or its own
    // attributes, so it goes the slower way below.
    if (type_ && Py_TYPE(o) == type_) return core::as_handle(o)->index;
    tvr::Ref index = tvr::getattr(o, tvr::interned(K.index));
    long v = PyLong_AsLong(index.get());
    // -1 is a legitimate index as well as the error return of `PyLong_AsLong`, so only a pending
    // exception tells the two apart.
    if (v == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
    return static_cast<std::int32_t>(v);
  }

  // Compares model objects by identity, not by equality. An element that lost its model holds
  // None, which never matches because `live_model` has returned before asking with None.
  bool belongs_to(PyObject* o, PyObject* cmodel) const {
    if (type_ && Py_TYPE(o) == type_) return core::as_handle(o)->cmodel == cmodel;
    return tvr::getattr(o, tvr::interned("_cmodel")).get() == cmodel;
  }

 private:
  // Null means that no element may be read as a record.
  PyTypeObject* type_ = nullptr;
};

// The handle's model while some element still refers to it: the model's disposal, like the removal
// of an element, leaves None in the elements, and a freed model must not reach the library.
template <const HandleKind& K>
tvr::Ref live_model(PyObject* self) {
  tvr::Ref stored = tvr::getattr(self, tvr::interned("_cmodel"));
  // A handle built from an empty array stores None, and one built on a first element without model
  // may do so too; neither needs the walk below.
  if (stored.get() == Py_None) return stored;
  bool live = false;
  ElementReader<K> read;
  // One matching element is enough. The walk cannot stop early, but once `live` is true the short
  // circuit skips the reads: for elements holding None, M, M with M stored, `live` goes false,
  // true, true and M is returned. If no element matches, the result is None although `_cmodel` is
  // still set.
  for_each_flat(constrarr_of<K>(self).get(), [&](PyObject* c) { live = live || read.belongs_to(c, stored.get()); });
  return live ? stored : tvr::none();
}

// Goes through the class itself, so `__init__` runs and the new handle takes its model from the
// first element of its own array, not from the handle it was cut from.
template <const HandleKind& K>
tvr::Ref new_handle(PyObject* constrarr) {
  return tvr::call(global(K.name), {constrarr});
}

// The argument array follows the order of the parameter string given at registration: a[0] is
// self, a[1] the element array.
template <const HandleKind& K>
PyObject* __init__(PyObject* const* a) {
  init_handle(a[0], a[1], K.array);
  return tvr::none().release();
}

// Hands over the checked model rather than the stored `_cmodel`, so a handle whose model is gone
// lists only its Python names.
template <const HandleKind& K>
PyObject* __dir__(PyObject* const* a) {
  return handle_dir(a[0], live_model<K>(a[0]).get()).release();
}

// The comparison of a numpy array with a number works element by element and yields a mask, which
// numpy.any reduces to one truth value. The array is the left operand, so `Py_LE` reads as index
// <= value; an empty array gives false.
bool any(PyObject* numpy, PyObject* idxarr, PyObject* value, int op) {
  tvr::Ref mask = tvr::check(PyObject_RichCompare(idxarr, value, op));
  return tvr::truth(tvr::call_method(numpy, "any", {mask.get()}).get());
}

template <const HandleKind& K>
PyObject* __repr__(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref shape = tvr::getattr(self, "shape");
  // Formatting with no specification gives the text of the tuple, so three elements in a row show
  // as `<MConstr (3,)>`.
  tvr::Ref shape_text = tvr::check(PyObject_Format(shape.get(), nullptr));
  const char* pending = "";
  const char* removed = "";
  // The count doubles as the test for a live model: None means there is none, and then neither
  // marker is worked out, as the indices say nothing without a model.
  tvr::Ref count = tvr::call_method(self, K.count_method, {});
  if (count.get() != Py_None) {
    tvr::Ref numpy = tvr::import("numpy");
    tvr::Ref idxarr = tvr::call_method(self, "_idxarr", {});
    tvr::Ref minus_one = tvr::check(PyLong_FromLong(-1)), minus_two = tvr::check(PyLong_FromLong(-2));
    // Either sign of a pending element will do: the index -1, or an index greater than the model's
    // present count.
    if (any(numpy.get(), idxarr.get(), minus_one.get(), Py_EQ) || any(numpy.get(), idxarr.get(), count.get(), Py_GT))
      pending = " *awaiting model update*";
    // Independent of the pending test, so both markers can appear: the indices -1 and -2 give
    // `<MConstr (2,) *awaiting model update* (some removed)>`.
    if (any(numpy.get(), idxarr.get(), minus_two.get(), Py_LE)) removed = " (some removed)";
  }
  return PyUnicode_FromFormat("<%s %U%s%s>", K.name, shape_text.get(), pending, removed);
}

template <const HandleKind& K>
PyObject* __getitem__(PyObject* const* a) {
  // Indexing is left to numpy, so slices, masks and index tuples work as on any array and numpy's
  // own IndexError reaches the caller.
  tvr::Ref result = tvr::check(PyObject_GetItem(constrarr_of<K>(a[0]).get(), a[1]));
  // An index that picks one element returns the element itself, not an array, yet a handle needs
  // an array. Wrapping it gives a zero-dimensional one, so `mc[2]` on a 1-D handle is again a
  // handle, with shape ().
  if (is_constr<K>(result.get())) {
    tvr::Ref numpy = tvr::import("numpy");
    tvr::Ref object = tvr::str("O");
    result = tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {result.get()}, {{"dtype", object.get()}});
  }
  return new_handle<K>(result.get()).release();
}

// Returns the element itself, not a handle. numpy's `item()` without arguments raises ValueError
// unless the array holds exactly one element.
template <const HandleKind& K>
PyObject* item(PyObject* const* a) {
  return tvr::call_method(constrarr_of<K>(a[0]).get(), "item", {}).release();
}

// Builds a new array at each call, because the indices live in the elements and change when the
// model is updated or elements are removed; a kept result would go stale.
template <const HandleKind& K>
PyObject* _idxarr(PyObject* const* a) {
  ElementReader<K> read;
  return index_array(
             constrarr_of<K>(a[0]).get(), [&](PyObject* c) { return read.index(c); },
             "the row numbers do not fit the shape of the element array")
      .release();
}

// Returns None without a live model, which `__repr__` relies on. The check has to come before the
// model pointer is unwrapped, so that a disposed model is not queried.
template <const HandleKind& K>
PyObject* _numrows(PyObject* const* a) {
  tvr::Ref cmodel = live_model<K>(a[0]);
  if (cmodel.get() == Py_None) return tvr::none().release();
  void* model = state.ptr(cmodel.get());
  if (!model && PyErr_Occurred()) throw tvr::error_already_set{};
  int count = 0;
  TVRgetintattr(static_cast<TVRmodel*>(model), K.count, &count);
  return PyLong_FromLong(count);
}

// The nesting follows the dimensions: a 2-D handle gives a list of lists, and a zero-dimensional
// one gives the bare element rather than a list.
template <const HandleKind& K>
PyObject* tolist(PyObject* const* a) {
  return tvr::call_method(constrarr_of<K>(a[0]).get(), "tolist", {}).release();
}

template <const HandleKind& K>
PyObject* fromlist(PyObject* const* a) {
  PyObject *cls = a[0], *constrlist = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref object = tvr::str("O");
  // numpy infers the shape from the nesting, and the object dtype makes it keep the constraints as
  // they are. An empty list passes the check below without a visit and becomes a handle of shape
  // (0,) without model.
  tvr::Ref constrarr = tvr::call_kw(tvr::getattr(numpy.get(), "array").get(), {constrlist}, {{"dtype", object.get()}});
  // Checks the elements before a handle exists and stops at the first bad one by throwing. Lists
  // of unequal length are caught here too: [[c1, c2], [c3]] becomes a 1-D array whose elements are
  // lists, and the first list is refused.
  for_each_flat(constrarr.get(), [](PyObject* element) {
    if (is_constr<K>(element)) return;
    tvr::Ref text = tvr::check(PyObject_Str(element));
    tvr::raise_format(PyExc_ValueError, K.fromlist_refusal, text.get());
  });
  // Calls the class the method was invoked on, so a subclass gets an instance of itself;
  // `__getitem__` in contrast uses the fixed class of the kind.
  return tvr::call(cls, {constrarr.get()}).release();
}

// Flattens `_idxarr` in row-major order. `getAttr` and `setAttr` pair indices and values by
// position, so this order must stay that of the values. Negative indices are passed on as they
// are.
template <const HandleKind& K>
tvr::Ref index_list(PyObject* self) {
  tvr::Ref idxarr = tvr::call_method(self, "_idxarr", {});
  tvr::Ref flat = tvr::getattr(idxarr.get(), "flat");
  return tvr::check(PySequence_List(flat.get()));
}

template <const HandleKind& K>
PyObject* getAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref shape = tvr::getattr(self, "shape");
  // Without a live model the function returns before the attribute name is looked up, so a
  // misspelt name raises nothing here. The empty list and the null dtype stand for having no
  // values and no known type.
  if (live_model<K>(self).get() == Py_None)
    return values_in_shape(numpy.get(), tvr::check(PyList_New(0)).get(), nullptr, shape.get()).release();
  // The type found here is used twice, for the typed read and for the dtype of the result, and the
  // two have to agree.
  AttrInfo info = element_attribute(self, attrname, K.typeenum, K.mismatch);
  tvr::Ref type = tvr::check(PyLong_FromLong(info.type));
  tvr::Ref indices = index_list<K>(self);
  // The read works on flat lists: a handle of shape (2, 2) with rows 0, 1 and 2, 3 asks for the
  // indices 0, 1, 2, 3 and gets four values in that order. The shape read at the start then puts
  // them back in place.
  tvr::Ref values = tvr::call(global("_gettypedattrlist"), {self, attrname, type.get(), indices.get()});
  tvr::Ref dtype = attribute_dtype(numpy.get(), info.type);
  return values_in_shape(numpy.get(), values.get(), dtype.get(), shape.get()).release();
}

template <const HandleKind& K>
PyObject* setAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1], *value = a[2];
  // Setting on a handle without live model does nothing and reports nothing; neither the name nor
  // the value is looked at.
  if (live_model<K>(self).get() == Py_None) return tvr::none().release();
  AttrInfo info = element_attribute(self, attrname, K.typeenum, K.mismatch);
  // Comes before the value is converted, so a read-only attribute is reported as such even when
  // the value would not fit either.
  if (!info.settable) tvr::raise_format(PyExc_AttributeError, "Attribute '%U' cannot be set", attrname);
  // Turns the caller's value into the form the typed write takes, one step before the indices are
  // collected. Both go to the library call together, matched by position.
  tvr::Ref values = attribute_values(self, value, info.type);
  tvr::Ref type = tvr::check(PyLong_FromLong(info.type));
  tvr::Ref indices = index_list<K>(self);
  tvr::call(global("_settypedattrlist"), {self, attrname, type.get(), indices.get(), values.get()});
  return tvr::none().release();
}

template <const HandleKind& K>
PyObject* prefetchAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1];
  // Passes the handle itself and drops the result; without a live model the request is skipped
  // silently.
  if (live_model<K>(self).get() != Py_None) tvr::call(global("_prefetchattr"), {self, attrname});
  return tvr::none().release();
}

// This and the next two properties ask the element array each time, so they cannot disagree with
// it.
template <const HandleKind& K>
PyObject* shape(PyObject* const* a) {
  return tvr::getattr(constrarr_of<K>(a[0]).get(), "shape").release();
}
template <const HandleKind& K>
PyObject* size(PyObject* const* a) {
  return tvr::getattr(constrarr_of<K>(a[0]).get(), "size").release();
}
template <const HandleKind& K>
PyObject* ndim(PyObject* const* a) {
  return tvr::getattr(constrarr_of<K>(a[0]).get(), "ndim").release();
}
// Ignores its argument: the answer is that of the kind, also for an instance of a subclass.
template <const HandleKind& K>
PyObject* _typename(PyObject* const*) {
  return tvr::str(K.name).release();
}
// `handle_dir` reads this property to choose which solver attributes to list: 2 for `MConstr`, 4
// for `MQConstr`.
template <const HandleKind& K>
PyObject* _typeenum(PyObject* const*) {
  return PyLong_FromLong(K.typeenum);
}

constexpr const char* tolist_doc =
    "\n"
    "        ROUTINE:\n"
    "          tolist()\n"
    "\n"
    "        PURPOSE:\n"
    "          Convert this matrix constraint into a list of individual Constr\n"
    "          objects.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          List of Constr objects.\n"
    "\n"
    "        EXAMPLE:\n"
    "          mc = model.addConstr(A @ x <= b)\n"
    "          constrlist = mc.tolist()\n"
    "        ";

constexpr const char* fromlist_doc =
    "\n"
    "        ROUTINE:\n"
    "          fromlist(constrlist)\n"
    "\n"
    "        PURPOSE:\n"
    "          Convert a list of constraints into an MConstr object. The\n"
    "          shape is inferred from the contents of the list - a list of Constr\n"
    "          objects produces a 1-D MConstr object, a list of lists of\n"
    "          Constr objects produces a 2-D MConstr, etc.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          constrlist (list of Constr): The constraint objects to populate\n"
    "          the returned MConstr.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          MConstr object corresponding to the input constraints.\n"
    "\n"
    "        EXAMPLE:\n"
    "          constrs = model.getConstrs()\n"
    "          mc = MConstr.fromlist(constrs)  # 1-D MConstr\n"
    "        ";

constexpr const char* q_tolist_doc =
    "\n"
    "        ROUTINE:\n"
    "          tolist()\n"
    "\n"
    "        PURPOSE:\n"
    "          Convert this matrix quadratic constraint into a list of individual\n"
    "          QConstr objects.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          None.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          List of QConstr objects.\n"
    "\n"
    "        EXAMPLE:\n"
    "          mqc = model.addConstr(x * y == 0)\n"
    "          qconstrlist = mqc.tolist()\n"
    "        ";

constexpr const char* q_fromlist_doc =
    "\n"
    "        ROUTINE:\n"
    "          fromlist(qconstrlist)\n"
    "\n"
    "        PURPOSE:\n"
    "          Convert a list of quadratic constraints into an MQConstr object. The\n"
    "          shape is inferred from the contents of the list - a list of QConstr\n"
    "          objects produces a 1-D MQConstr object, a list of lists of QConstr\n"
    "          objects produces a 2-D MQConstr, etc.\n"
    "\n"
    "        ARGUMENTS:\n"
    "          qconstrlist (list of QConstr): The quadratic constraint objects to\n"
    "          populate the returned MQConstr.\n"
    "\n"
    "        RETURN VALUE:\n"
    "          MQConstr object corresponding to the input quadratic constraints.\n"
    "\n"
    "        EXAMPLE:\n"
    "          qconstrs = model.getQConstrs()\n"
    "          mqc = MQConstr.fromlist(qconstrs)  # 1-D MQConstr\n"
    "        ";

// What the getAttr and setAttr texts of the two classes tell apart.
struct AttrText {
  const char* noun;         // the elements: "constraint", "quadratic constraint"
  const char* scalar_fit;   // what happens to a scalar value: "promoted", "broadcast"
  // Inserted as it stands between the EXAMPLE heading and a blank line, so each example must bring
  // its own indentation and end with a newline.
  const char* get_example;  // the example lines of getAttr
  const char* set_example;  // and of setAttr
};

// The first literal is made a std::string because two plain literals cannot be joined with +. The
// result is a value that the caller must keep for as long as its `c_str()` is in use.
std::string getattr_doc(const AttrText& t) {
  return std::string(
             "\n"
             "        ROUTINE:\n"
             "          getAttr(attrname)\n"
             "\n"
             "        PURPOSE:\n"
             "          Request the values of a ") +
         t.noun +
         " attribute.\n"
         "\n"
         "        ARGUMENTS:\n"
         "          attrname (string): The name of the requested attribute.\n"
         "\n"
         "        RETURN VALUE:\n"
         "          NumPy ndarray of values.\n"
         "\n"
         "        EXAMPLE:\n" +
         t.get_example +
         "\n"
         "        NOTES:\n"
         "          Type \"help(TVR.attr)\" for a list of all available attributes.\n"
         "        ";
}

// Besides the noun and the example, the text varies in one word, giving for example "A scalar
// argument value will be promoted to the appropriate shape".
std::string setattr_doc(const AttrText& t) {
  return std::string(
             "\n"
             "        ROUTINE:\n"
             "          setAttr(attrname, value)\n"
             "\n"
             "        PURPOSE:\n"
             "          Change the values of a ") +
         t.noun +
         " attribute.\n"
         "\n"
         "        ARGUMENTS:\n"
         "          attrname (string): The name of the attribute.\n"
         "          value: A NumPy ndarray containing the desired new values. The\n"
         "                 dtype of the argument should be compatible with the\n"
         "                 attribute type (e.g., an integer attribute will take an\n"
         "                 integer value).  A scalar argument value will be\n"
         "                 " +
         t.scalar_fit +
         " to the appropriate shape.\n"
         "\n"
         "        RETURN VALUE:\n"
         "          None.\n"
         "\n"
         "        EXAMPLE:\n" +
         t.set_example +
         "\n"
         "        NOTES:\n"
         "          Attributes changes are handled in a lazy fashion.  The effect of a\n"
         "          change isn't visible until after the next call to Model.update() or\n"
         "          Model.optimize().\n"
         "\n"
         "          Type \"help(TVR.attr)\" for a list of all available attributes.\n"
         "        ";
}

// Fixes the wording mode for all members of these classes; a member registered without a text gets
// a null doc.
tvr::FunctionDef def(const char* name, const char* params, tvr::Impl impl, const char* doc = nullptr) {
  return {name, params, impl, doc, tvr::Wording::Interpreter};
}

// The texts of one handle class.
struct ClassText {
  const char* doc;
  const char* init_params;
  const char* fromlist_params;
  const char* tolist_doc;
  const char* fromlist_doc;
  // Only the varying pieces; `define_handle_class` expands them into the two full texts.
  AttrText attr;
  const char* shape_doc;
  const char* size_doc;
  const char* ndim_doc;
};

template <const HandleKind& K>
void define_handle_class(PyObject* module, const ClassText& text) {
  tvr::ClassBuilder cls(module, K.name, text.doc);
  // Named locals, so that the `c_str()` pointers handed to the builder stay valid until `build()`
  // has returned. Temporaries inside the chain would be destroyed before that call.
  std::string getAttr_doc = getattr_doc(text.attr), setAttr_doc = setattr_doc(text.attr);
  // Python turns to `__getattr__` only after the normal lookup fails, so the members registered
  // here win over a solver attribute of the same name. `__setattr__` in contrast is asked on every
  // assignment. Each parameter string must match the positions its function reads from its
  // argument array.
  cls.method(def("__init__", text.init_params, __init__<K>))
      .method(def("__dir__", "self", __dir__<K>))
      .method(def("__repr__", "self", __repr__<K>))
      .method(def("__getitem__", "self, obj", __getitem__<K>))
      .method(def("__getattr__", "self, name", getattr_via_getAttr))
      .method(def("__setattr__", "self, name, value", setattr_via_setAttr))
      .method(def("item", "self", item<K>))
      .method(def("_idxarr", "self", _idxarr<K>))
      .method(def(K.count_method, "self", _numrows<K>))
      .method(def("tolist", "self", tolist<K>, text.tolist_doc))
      .class_method(def("fromlist", text.fromlist_params, fromlist<K>, text.fromlist_doc))
      .method(def("getAttr", "self, attrname", getAttr<K>, getAttr_doc.c_str()))
      .method(def("setAttr", "self, attrname, value", setAttr<K>, setAttr_doc.c_str()))
      .method(def("prefetchAttr", "self, attrname", prefetchAttr<K>))
      .property("shape", def("shape", "self", shape<K>, text.shape_doc))
      .property("size", def("size", "self", size<K>, text.size_doc))
      .property("ndim", def("ndim", "self", ndim<K>, text.ndim_doc))
      .property("_typename", def("_typename", "self", _typename<K>))
      .property("_typeenum", def("_typeenum", "self", _typeenum<K>));
  cls.build();
}

}  // namespace

void define_mconstr(PyObject* module) {
  // The texts fill `ClassText` by position, and nearly all are plain C strings, so two swapped
  // entries would still compile. The inner braces are the `AttrText`.
  define_handle_class<kMConstr>(module, {"Matrix constraint handle, acting as an array of Constr objects.\n"
                                         "    Usually you don't create such objects directly, but receive them as a\n"
                                         "    result of Model.addConstr(MLinExpr).\n"
                                         "    ",
                                         "self, constrarr",
                                         "cls, constrlist",
                                         tolist_doc,
                                         fromlist_doc,
                                         {"constraint", "promoted",
                                          "          mc = model.addConstr(A @ x <= b)\n"
                                          "          model.update()\n"
                                          "          rhsvalues = mc.getAttr(\"RHS\")\n",
                                          "          mc = model.addConstr(A @ x <= 0)\n"
                                          "          model.update()\n"
                                          "          mc.setAttr(\"RHS\", np.arange(A.shape[0]))\n"},
                                         "The shape of the matrix constraint, as a tuple of ints",
                                         "The number of Constr objects encapsulated by this matrix\n        constraint",
                                         "The number of dimensions of this matrix constraint"});
}

void define_mqconstr(PyObject* module) {
  // Same order of entries as for `MConstr`. The parameter names differ too, `qconstrarr` and
  // `qconstrlist`, while the shared functions read them by position only.
  define_handle_class<kMQConstr>(
      module, {"Matrix quadratic constraint handle, acting as an array of QConstr objects.\n"
               "    Usually you don't create such objects directly, but receive them as a\n"
               "    result of Model.addConstr(MQuadExpr ...).\n"
               "    ",
               "self, qconstrarr",
               "cls, qconstrlist",
               q_tolist_doc,
               q_fromlist_doc,
               {"quadratic constraint", "broadcast",
                "          mqc = model.addConstr(x * y == 0)\n"
                "          model.update()\n"
                "          rhsvalues = mqc.getAttr(\"QCRHS\")\n",
                "          mqc = model.addConstr(x * y == 0)\n"
                "          model.update()\n"
                "          mqc.setAttr(\"QCRHS\", np.arange(x.size))\n"},
               "The shape of this matrix quadratic constraint, as a tuple of ints",
               "The number of QConstr objects encapsulated by this matrix quadratic\n        constraint",
               "The number of dimensions of this matrix quadratic constraint"});
}

}  // namespace tavrinpy::zandor
