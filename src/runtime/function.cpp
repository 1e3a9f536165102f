/*
 * Turns a C++ implementation and a parameter-list string into a callable object that behaves like
 * a Python function. make_function parses the list once into Params and fills a Function; calls
 * then enter through call_function, which lays the arguments out in slots, adds defaults and
 * passes the slots on. The raise_ helpers word the argument errors in one of two styles, fixed per
 * function. Defaults are read at call time and again when __signature__ is read, so assigning
 * __defaults__ or __kwdefaults__ affects both.
 */
#include "tvr/function.h"

#include "tvr/objects.h"

#include <structmember.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {
namespace {

// A parameter list parsed once per function.
struct Params {
  std::vector<Ref> names;  // interned; positional, then keyword-only
  Py_ssize_t npos = 0;
  Py_ssize_t nkwonly = 0;
  // Null when the list has no such parameter; varargs() and varkw() test this, and so decide
  // whether the container slots exist.
  Ref varargs_name, varkw_name;
  bool varargs() const { return bool(varargs_name); }
  bool varkw() const { return bool(varkw_name); }
  // Slots handed to the implementation.
  Py_ssize_t nslots() const { return npos + (varargs() ? 1 : 0) + nkwonly + (varkw() ? 1 : 0); }
  // `names` leaves out the `*args` name, so slots run one ahead of it after that point: for "a,
  // *args, k", k is names[1] but slot 2.
  Py_ssize_t kwonly_slot(Py_ssize_t k) const { return npos + (varargs() ? 1 : 0) + k; }
};

// Splits at commas and trims spaces. "self, *args, key" gives names {self, key}, npos 1, nkwonly 1
// and varargs_name args. A null text gives no parameters.
Params parse_params(const char* text) {
  Params p;
  bool kwonly = false;
  std::string_view rest(text ? text : "");
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.empty()) continue;
    // Interned names let find_param match an interned keyword by pointer alone.
    auto name = [&](std::string_view s) { return check(PyUnicode_InternFromString(std::string(s).c_str())); };
    // A bare star only ends the positional parameters and takes no slot. The "**" test has to come
    // before the single-star one, which would match it too.
    if (item == "*") {
      kwonly = true;
    } else if (item.substr(0, 2) == "**") {
      p.varkw_name = name(item.substr(2));
    } else if (item.front() == '*') {
      p.varargs_name = name(item.substr(1));
      kwonly = true;
    } else if (kwonly) {
      p.names.push_back(name(item));
      ++p.nkwonly;
    } else {
      p.names.push_back(name(item));
      ++p.npos;
    }
  }
  return p;
}

// The Python object itself, so PyObject_HEAD must stay first for the casts to hold. The object
// fields are owned references and `params` is owned too, deleted in fn_dealloc. make_function
// stores None, not null, for absent defaults and globals; `dict` starts null and is created when
// `__dict__` is first asked for.
struct Function {
  PyObject_HEAD vectorcallfunc vectorcall;
  Impl impl;
  Wording wording;
  Params* params;
  PyObject* name;
  PyObject* qualname;
  PyObject* module;
  PyObject* doc;
  PyObject* defaults;    // tuple or None
  PyObject* kwdefaults;  // dict or None
  PyObject* globals;
  PyObject* dict;
};

PyTypeObject* function_type();

Function* as_function(PyObject* o) { return reinterpret_cast<Function*>(o); }

// ---- argument errors ------------------------------------------------------------------------

void raise_count_fixed(Function* f, Py_ssize_t given, bool too_many) {
  const Params& p = *f->params;
  Py_ssize_t ndefaults = PyTuple_Check(f->defaults) ? PyTuple_GET_SIZE(f->defaults) : 0;
  // With 3 parameters and 1 default the bounds are 2 and 3: one argument gives "takes at least 2
  // positional arguments (1 given)", four give "at most 3". Without defaults the bounds meet and
  // the text says "exactly".
  Py_ssize_t num_min = p.npos - ndefaults, num_max = p.npos;
  bool exact = num_min == num_max;
  Py_ssize_t expected = too_many ? num_max : num_min;
  const char* which = exact ? "exactly" : (too_many ? "at most" : "at least");
  // Only sets the error; the caller throws error_already_set afterwards. The other two raise_
  // helpers for counts and missing names work the same way.
  PyErr_Format(PyExc_TypeError, "%.200U() takes %.8s %zd positional argument%.1s (%zd given)", f->name, which, expected,
               expected == 1 ? "" : "s", given);
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'", as the interpreter lists missing parameters.
Ref name_list(const std::vector<PyObject*>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    Ref r = check(PyObject_Repr(names[i]));
    out += PyUnicode_AsUTF8(r.get());
  }
  return str(out.c_str());
}

void raise_count_interpreter(Function* f, Py_ssize_t given, Py_ssize_t kwonly_given) {
  const Params& p = *f->params;
  Py_ssize_t ndefaults = PyTuple_Check(f->defaults) ? PyTuple_GET_SIZE(f->defaults) : 0;
  // A range such as "from 1 to 2" takes the plural; a plain count is singular only for 1.
  bool plural = ndefaults ? true : p.npos != 1;
  Ref takes = ndefaults ? check(PyUnicode_FromFormat("from %zd to %zd", p.npos - ndefaults, p.npos))
                        : check(PyUnicode_FromFormat("%zd", p.npos));
  // Filled only when keyword-only arguments were passed as well. One parameter, two positionals
  // and one keyword-only give "takes 1 positional argument but 2 positional arguments (and 1
  // keyword-only argument) were given".
  Ref kwonly = kwonly_given
                   ? check(PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)",
                                                given != 1 ? "s" : "", kwonly_given, kwonly_given != 1 ? "s" : ""))
                   : str("");
  PyErr_Format(PyExc_TypeError, "%U() takes %U positional argument%s but %zd%U %s given", f->qualname, takes.get(),
               plural ? "s" : "", given, kwonly.get(), given == 1 && !kwonly_given ? "was" : "were");
}

void raise_missing_interpreter(Function* f, const std::vector<PyObject*>& missing, bool kwonly) {
  Ref names = name_list(missing);
  PyErr_Format(PyExc_TypeError, "%U() missing %zd required %s argument%s: %U", f->qualname,
               static_cast<Py_ssize_t>(missing.size()), kwonly ? "keyword-only" : "positional",
               missing.size() == 1 ? "" : "s", names.get());
}

// For a method made with prefix "Batch" and name "add", the fixed wording says add() and the
// interpreter's says Batch.add().
PyObject* display_name(Function* f) { return f->wording == Wording::Fixed ? f->name : f->qualname; }

// ---- binding ------------------------------------------------------------------------------------

Py_ssize_t find_param(const Params& p, PyObject* key) {
  // The result indexes `names`, not the slots; call_function converts it. The names of `*args` and
  // `**kwargs` are not searched, so a keyword spelled like one of them counts as unknown.
  Py_ssize_t n = static_cast<Py_ssize_t>(p.names.size());
  for (Py_ssize_t i = 0; i < n; ++i)
    if (p.names[i].get() == key) return i;
  // Second pass for keys that are equal but not the same object, such as strings built at run time
  // and passed through `**`.
  for (Py_ssize_t i = 0; i < n; ++i) {
    int eq = PyObject_RichCompareBool(p.names[i].get(), key, Py_EQ);
    check_status(eq);
    if (eq) return i;
  }
  return -1;
}

// Binds one call. A null slot means "not given yet", which is how duplicates, defaults and missing
// arguments are all detected. For "a, b, *, k" with b defaulting to 5, f(1, k=2) sets slot 0 to 1,
// slot 2 to 2, and then slot 1 to 5.
PyObject* call_function(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  Function* f = as_function(self);
  return guarded([&]() -> PyObject* {
    const Params& p = *f->params;
    // `nargsf` may carry a flag bit beside the count, so it must not be used as a number directly.
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    Py_ssize_t nslots = p.nslots();
    PyObject* small[16];
    std::vector<PyObject*> large;
    PyObject** slots = small;
    // Up to 16 slots live on the stack, which spares such calls an allocation; longer lists use
    // the vector.
    if (nslots > 16) {
      large.assign(nslots, nullptr);
      slots = large.data();
    } else {
      std::fill(small, small + nslots, nullptr);
    }
    Ref varargs, varkw;  // keep the containers alive for the call

    // The fixed wording reports a surplus before looking at keywords, the interpreter's after.
    bool too_many = nargs > p.npos && !p.varargs();
    if (too_many && f->wording == Wording::Fixed) {
      raise_count_fixed(f, nargs, true);
      throw error_already_set{};
    }
    // Arguments beyond npos go into the `*args` tuple below. Without one they are left out here,
    // and the interpreter wording reports them after the keywords.
    Py_ssize_t npositional = nargs < p.npos ? nargs : p.npos;
    for (Py_ssize_t i = 0; i < npositional; ++i) slots[i] = args[i];
    if (p.varargs()) {
      varargs = check(PyTuple_New(nargs - npositional));
      for (Py_ssize_t i = npositional; i < nargs; ++i) {
        // PyTuple_SET_ITEM takes over a reference, while `args` holds only borrowed ones.
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(varargs.get(), i - npositional, args[i]);
      }
      slots[p.npos] = varargs.get();
    }
    if (p.varkw()) {
      varkw = check(PyDict_New());
      // `**kwargs` is the last slot. The dict is placed there even when no keyword is passed, so
      // the implementation receives an empty dict rather than null.
      slots[nslots - 1] = varkw.get();
    }

    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      // Vectorcall puts keyword values right after the positional ones, in the order of `kwnames`.
      PyObject* value = args[nargs + k];
      if (!PyUnicode_Check(key)) {
        if (f->wording == Wording::Fixed) raise_format(PyExc_TypeError, "%.200U() keywords must be strings", f->name);
        raise_format(PyExc_TypeError, "%U() keywords must be strings", f->qualname);
      }
      Py_ssize_t i = find_param(p, key);
      if (i < 0) {
        if (p.varkw()) {
          // Unknown names are collected here and must skip the slot code below, since `i` is -1.
          check_status(PyDict_SetItem(varkw.get(), key, value));
          continue;
        }
        raise_format(PyExc_TypeError, "%U() got an unexpected keyword argument '%U'", display_name(f), key);
      }
      Py_ssize_t slot = i < p.npos ? i : p.kwonly_slot(i - p.npos);
      // Already filled by a positional argument or by an earlier keyword.
      if (slots[slot]) {
        if (f->wording == Wording::Fixed)
          raise_format(PyExc_TypeError, "%U() got multiple values for keyword argument '%U'", f->name, key);
        raise_format(PyExc_TypeError, "%U() got multiple values for argument '%U'", f->qualname, key);
      }
      slots[slot] = value;
    }

    // Delayed until the keywords are bound because the text counts the keyword-only arguments that
    // were given.
    if (too_many) {
      Py_ssize_t kwonly_given = 0;
      for (Py_ssize_t k = 0; k < p.nkwonly; ++k) kwonly_given += slots[p.kwonly_slot(k)] != nullptr;
      raise_count_interpreter(f, nargs, kwonly_given);
      throw error_already_set{};
    }

    // Missing positional parameters take their defaults.
    Py_ssize_t ndefaults = PyTuple_Check(f->defaults) ? PyTuple_GET_SIZE(f->defaults) : 0;
    // Defaults belong to the last positional parameters: with npos 3 and one default,
    // first_default is 2, so slots 0 and 1 must be given by the caller.
    Py_ssize_t first_default = p.npos - ndefaults;
    std::vector<PyObject*> missing;
    for (Py_ssize_t i = 0; i < p.npos; ++i) {
      if (slots[i]) continue;
      if (i >= first_default)
        slots[i] = PyTuple_GET_ITEM(f->defaults, i - first_default);
      else
        missing.push_back(p.names[i].get());
    }
    if (!missing.empty()) {
      if (f->wording == Wording::Fixed)
        raise_count_fixed(f, nargs, false);
      else
        raise_missing_interpreter(f, missing, false);
      throw error_already_set{};
    }
    for (Py_ssize_t k = 0; k < p.nkwonly; ++k) {
      Py_ssize_t slot = p.kwonly_slot(k);
      if (slots[slot]) continue;
      PyObject* name = p.names[p.npos + k].get();
      // The lookup gives null both for an absent name and for a failure, and only PyErr_Occurred
      // tells them apart.
      PyObject* d = PyDict_Check(f->kwdefaults) ? PyDict_GetItemWithError(f->kwdefaults, name) : nullptr;
      if (!d && PyErr_Occurred()) throw error_already_set{};
      if (d)
        slots[slot] = d;
      else
        missing.push_back(name);
    }
    // `missing` holds only keyword-only names by now, because a missing positional has already
    // thrown. The fixed wording names just the first, the interpreter's lists them all.
    if (!missing.empty()) {
      if (f->wording == Wording::Fixed)
        raise_format(PyExc_TypeError, "%U() needs keyword-only argument %U", f->name, missing.front());
      raise_missing_interpreter(f, missing, true);
      throw error_already_set{};
    }
    // The slots hold borrowed references; the `*args` and `**kwargs` containers are released once
    // this call returns.
    return f->impl(slots);
  });
}

// ---- the type -------------------------------------------------------------------------------------

int fn_traverse(PyObject* self, visitproc visit, void* arg) {
  // The name, the qualified name and the parameter names are strings and are not reported to the
  // collector; fn_clear likewise leaves them to fn_dealloc.
  Function* f = as_function(self);
  Py_VISIT(f->module);
  Py_VISIT(f->doc);
  Py_VISIT(f->defaults);
  Py_VISIT(f->kwdefaults);
  Py_VISIT(f->globals);
  Py_VISIT(f->dict);
  // Instances of a heap type own a reference to their type, so it has to be visited as well.
  Py_VISIT(Py_TYPE(self));
  return 0;
}

// Breaks cycles such as the one add_function makes: the module's dict holds the function, whose
// `globals` is that same dict.
int fn_clear(PyObject* self) {
  Function* f = as_function(self);
  Py_CLEAR(f->module);
  Py_CLEAR(f->doc);
  Py_CLEAR(f->defaults);
  Py_CLEAR(f->kwdefaults);
  Py_CLEAR(f->globals);
  Py_CLEAR(f->dict);
  return 0;
}

void fn_dealloc(PyObject* self) {
  Function* f = as_function(self);
  PyTypeObject* tp = Py_TYPE(self);
  // Untracked first, so that a collection started by the releases below cannot traverse a
  // half-torn-down object.
  PyObject_GC_UnTrack(self);
  fn_clear(self);
  Py_CLEAR(f->name);
  Py_CLEAR(f->qualname);
  delete f->params;
  tp->tp_free(self);
  // The instance's reference to its type goes last, since tp_free is still read from the type on
  // the line above.
  Py_DECREF(tp);
}

// Access through a class passes no object and yields the function itself; access through an
// instance yields a method bound to it.
PyObject* fn_descr_get(PyObject* self, PyObject* obj, PyObject*) {
  if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, obj);
}

PyObject* fn_repr(PyObject* self) {
  return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

// Text attributes must stay str; defaults must stay a tuple / dict (or None).
int set_str(PyObject*& field, PyObject* value, const char* what) {
  // A null value means the attribute is being deleted, which is refused like a non-string.
  if (!value || !PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
    return -1;
  }
  // Py_SETREF stores the new value before dropping the old one, whose release may run code that
  // reads this field.
  Py_SETREF(field, Py_NewRef(value));
  return 0;
}

PyObject* get_name(PyObject* self, void*) { return Py_NewRef(as_function(self)->name); }
int set_name(PyObject* self, PyObject* v, void*) { return set_str(as_function(self)->name, v, "__name__"); }
PyObject* get_qualname(PyObject* self, void*) { return Py_NewRef(as_function(self)->qualname); }
int set_qualname(PyObject* self, PyObject* v, void*) { return set_str(as_function(self)->qualname, v, "__qualname__"); }

PyObject* get_defaults(PyObject* self, void*) { return Py_NewRef(as_function(self)->defaults); }
int set_defaults(PyObject* self, PyObject* v, void*) {
  // Deleting the attribute removes the defaults, just as assigning None does.
  if (!v) v = Py_None;
  if (v != Py_None && !PyTuple_Check(v)) {
    PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
    return -1;
  }
  Py_SETREF(as_function(self)->defaults, Py_NewRef(v));
  return 0;
}
PyObject* get_kwdefaults(PyObject* self, void*) { return Py_NewRef(as_function(self)->kwdefaults); }
int set_kwdefaults(PyObject* self, PyObject* v, void*) {
  if (!v) v = Py_None;
  if (v != Py_None && !PyDict_Check(v)) {
    PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
    return -1;
  }
  Py_SETREF(as_function(self)->kwdefaults, Py_NewRef(v));
  return 0;
}

// An inspect.Signature built from the parameter list and the current defaults.
PyObject* get_signature(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    Function* f = as_function(self);
    const Params& p = *f->params;
    Ref inspect = import("inspect");
    Ref parameter = getattr(inspect.get(), "Parameter");
    Ref kind_pos = getattr(parameter.get(), "POSITIONAL_OR_KEYWORD");
    Ref kind_var = getattr(parameter.get(), "VAR_POSITIONAL");
    Ref kind_kwonly = getattr(parameter.get(), "KEYWORD_ONLY");
    Ref kind_varkw = getattr(parameter.get(), "VAR_KEYWORD");
    Ref list = check(PyList_New(0));
    auto add = [&](PyObject* name, PyObject* kind, PyObject* dflt) {
      Ref kwargs = check(PyDict_New());
      // The "default" keyword is left out when there is none, so that a parameter without a
      // default differs from one defaulting to None.
      if (dflt) check_status(PyDict_SetItemString(kwargs.get(), "default", dflt));
      Ref args = tuple({name, kind});
      Ref param = check(PyObject_Call(parameter.get(), args.get(), kwargs.get()));
      check_status(PyList_Append(list.get(), param.get()));
    };
    Py_ssize_t ndefaults = PyTuple_Check(f->defaults) ? PyTuple_GET_SIZE(f->defaults) : 0;
    for (Py_ssize_t i = 0; i < p.npos; ++i) {
      // Negative for parameters without a default: with npos 3 and two defaults, i = 0, 1, 2 give
      // d = -1, 0, 1.
      Py_ssize_t d = i - (p.npos - ndefaults);
      add(p.names[i].get(), kind_pos.get(), d >= 0 ? PyTuple_GET_ITEM(f->defaults, d) : nullptr);
    }
    // inspect.Signature rejects parameters whose kinds are out of order, so they are added as
    // positional, `*args`, keyword-only, `**kwargs`.
    if (p.varargs()) add(p.varargs_name.get(), kind_var.get(), nullptr);
    for (Py_ssize_t k = 0; k < p.nkwonly; ++k) {
      PyObject* name = p.names[p.npos + k].get();
      PyObject* d = PyDict_Check(f->kwdefaults) ? PyDict_GetItemWithError(f->kwdefaults, name) : nullptr;
      if (!d && PyErr_Occurred()) throw error_already_set{};
      add(name, kind_kwonly.get(), d);
    }
    if (p.varkw()) add(p.varkw_name.get(), kind_varkw.get(), nullptr);
    Ref signature = getattr(inspect.get(), "Signature");
    return call(signature.get(), {list.get()}).release();
  });
}

// The two offset entries are read by the type machinery to fill the slots.
PyMemberDef fn_members[] = {
    {"__module__", T_OBJECT, offsetof(Function, module), 0, nullptr},
    {"__doc__", T_OBJECT, offsetof(Function, doc), 0, nullptr},
    {"__globals__", T_OBJECT, offsetof(Function, globals), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(Function, dict), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(Function, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// `__signature__` is what inspect.signature picks up; with no setter it is read-only.
PyGetSetDef fn_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Built on the first call and kept for the life of the process. If creation fails, the null is
// kept too, and make_function throws on it.
PyTypeObject* function_type() {
  static PyTypeObject* type = [] {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(fn_dealloc)},
        {Py_tp_traverse, reinterpret_cast<void*>(fn_traverse)},
        {Py_tp_clear, reinterpret_cast<void*>(fn_clear)},
        {Py_tp_descr_get, reinterpret_cast<void*>(fn_descr_get)},
        {Py_tp_repr, reinterpret_cast<void*>(fn_repr)},
        {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
        {Py_tp_members, fn_members},
        {Py_tp_getset, fn_getset},
        {0, nullptr},
    };
    // tp_call forwards to the vectorcall field, so both ways of calling reach call_function. The
    // method-descriptor flag lets the interpreter call a method with self as first argument
    // without making a bound method. Creation from Python is disallowed; make_function is what
    // fills the fields.
    PyType_Spec spec = {
        "tavrinpy.native_function",
        static_cast<int>(sizeof(Function)),
        0,
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
            Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
        slots,
    };
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  }();
  return type;
}

}  // namespace

// Whatever may throw runs before or at the allocation, while Ref and unique_ptr still own the
// pieces. After it, the steps only hand over or add references, so no half-filled object is left
// behind.
Ref make_function(const FunctionDef& def, PyObject* globals, const char* qualname_prefix, PyObject* defaults,
                  PyObject* kwdefaults) {
  PyTypeObject* type = function_type();
  if (!type) throw error_already_set{};
  Ref name = str(def.name);
  Ref qualname = qualname_prefix ? check(PyUnicode_FromFormat("%s.%s", qualname_prefix, def.name)) : name;
  Ref module = globals ? Ref::borrow(PyDict_GetItemString(globals, "__name__")) : Ref();
  Ref doc = def.doc ? str(def.doc) : none();
  auto params = std::make_unique<Params>(parse_params(def.params));

  // The memory past the object header is not cleared, so every field must be assigned before the
  // object is tracked.
  Function* f = PyObject_GC_New(Function, type);
  if (!f) throw error_already_set{};
  f->vectorcall = call_function;
  f->impl = def.impl;
  f->wording = def.wording;
  f->params = params.release();
  f->name = name.release();
  f->qualname = qualname.release();
  f->module = module ? module.release() : Py_NewRef(Py_None);
  f->doc = doc.release();
  f->defaults = Py_NewRef(defaults ? defaults : Py_None);
  f->kwdefaults = Py_NewRef(kwdefaults ? kwdefaults : Py_None);
  f->globals = Py_NewRef(globals ? globals : Py_None);
  f->dict = nullptr;
  // Once tracked, the object may be traversed by a collection, so this comes after the last field.
  PyObject_GC_Track(reinterpret_cast<PyObject*>(f));
  return Ref::steal(reinterpret_cast<PyObject*>(f));
}

void add_function(PyObject* module, const FunctionDef& def, PyObject* defaults, PyObject* kwdefaults) {
  // The module's dict serves both as the function's `__globals__` and as the place where it is
  // defined.
  PyObject* globals = PyModule_GetDict(module);
  Ref f = make_function(def, globals, nullptr, defaults, kwdefaults);
  check_status(PyDict_SetItemString(globals, def.name, f.get()));
}

// Comparing the exact type is enough: without the base-type flag it cannot be subclassed.
bool is_function(PyObject* o) { return Py_TYPE(o) == function_type(); }

}  // namespace tvr
