// `Model.addVars`: a family of variables over index sets, added in one library call, returned in a
// `tupledict` keyed by index. Per-key values come from `_listify`; the arrays and the handles are
// filled in native loops.
#include "families.h"
#include "../model/element_kinds.h"

#include <tvr/convert.h>
#include <tvr/name_writer.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace tavrinpy::model {
namespace {

constexpr const char* kKeywords[] = {"lb", "ub", "obj", "vtype", "name"};

// TypeError for keywords other than the five, listed in set order.
void check_keywords(PyObject* kwargs) {
  tvr::Ref unexpected = tvr::check(PySet_New(kwargs));
  for (const char* k : kKeywords) tvr::check_status(PySet_Discard(unexpected.get(), tvr::interned(k)));
  if (PySet_GET_SIZE(unexpected.get()) == 0) return;
  tvr::Ref names = tvr::check(PySequence_List(unexpected.get()));
  tvr::raise_format(PyExc_TypeError, "addVars() got unexpected keyword argument(s) %S", names.get());
}

tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), name); }

long tvr_code(const char* name) {
  tvr::Ref code = tvr_constant(name);
  long c = PyLong_AsLong(code.get());
  if (c == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return c;
}

// The index object over the keys and the keyword values.
struct Family {
  tvr::Ref object;  // the `_listify`
  tvr::Ref index;   // its key list
  tvr::Ref kwargs;  // its keyword dictionary
  Py_ssize_t n = 0;

  // `kwargs.get(keyword)`, borrowed; null when absent.
  PyObject* given(const char* keyword) const {
    PyObject* v = PyDict_GetItemWithError(kwargs.get(), tvr::interned(keyword));
    if (!v && PyErr_Occurred()) throw tvr::error_already_set{};
    return v;
  }

  // `listify(keyword, default)`, one value per key: a list of another length is refused always,
  // not only under assertions, since the surplus would be dropped silently.
  tvr::Ref per_key(const char* keyword, PyObject* fallback) const {
    tvr::Ref word = tvr::str(keyword);
    tvr::Ref values = tvr::call_method(object.get(), "listify", {word.get(), fallback});
    if (!PyList_Check(values.get())) tvr::raise(PyExc_TypeError, "listify() must return a list");
    if (PyList_GET_SIZE(values.get()) != n)
      tvr::raise_format(PyExc_ValueError, "Model.addVars() got %zd values of '%s' for %zd variables",
                        PyList_GET_SIZE(values.get()), keyword, n);
    return values;
  }
};

Family family(PyObject* indexes, PyObject* kwargs) {
  Family f;
  tvr::Ref copy = tvr::check(PyDict_Copy(kwargs));
  f.object = tvr::check(PyObject_Call(global("_listify"), indexes, copy.get()));
  f.kwargs = tvr::getattr(f.object.get(), "kwargs");
  if (!PyDict_Check(f.kwargs.get())) tvr::raise(PyExc_TypeError, "_listify kwargs must be a dict");
  f.index = tvr::getattr(f.object.get(), "index");
  tvr::Ref len = tvr::getattr(f.object.get(), "len");
  f.n = PyLong_AsSsize_t(len.get());
  if (f.n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  if (!PyList_Check(f.index.get()) || PyList_GET_SIZE(f.index.get()) < f.n)
    tvr::raise(PyExc_TypeError, "_listify index must be a list of len keys");
  return f;
}

// The names packed as the library takes them: zero-terminated ASCII names one after another, and
// one pointer per variable into them; none when no variable is named.
struct Names {
  std::unique_ptr<std::string> space;  // on the heap, so that the pointers stay valid when Names moves
  std::vector<char*> pointers;
  char** data() { return pointers.empty() ? nullptr : pointers.data(); }

  // Takes names written one after another, each ended by its zero.
  void assign(std::string names, Py_ssize_t count) {
    space = std::make_unique<std::string>(std::move(names));
    pointers.reserve(count);
    for (char* p = space->data(); static_cast<Py_ssize_t>(pointers.size()) < count; p += std::strlen(p) + 1)
      pointers.push_back(p);
  }
};

[[noreturn]] void raise_out_of_memory() {
  tvr::raise_tavrin_error(tvr_code("ERROR_OUT_OF_MEMORY"), "Out of memory for variable namespace");
}

// The head "base[" of names that the writer makes natively as `_indexname(base, key)` would: for
// a base name that is a non-empty ASCII text while `_indexname` is the support module's own and
// that module's `_isstr` the conversion module's. Null otherwise.
tvr::Ref native_head(PyObject* base, PyObject* indexname) {
  if (!PyUnicode_CheckExact(base) || PyUnicode_GET_LENGTH(base) == 0 || !PyUnicode_IS_ASCII(base) ||
      std::memchr(PyUnicode_DATA(base), 0, PyUnicode_GET_LENGTH(base)))
    return {};
  tvr::Ref own = tvr::import_from("tavrinpy._pellam", "_indexname");
  tvr::Ref isstr = tvr::import_from("tavrinpy._pellam", "_isstr");
  if (indexname != own.get() || isstr.get() != tvr::import_from("tavrinpy._util", "_isstr").get()) return {};
  return tvr::check(PyUnicode_FromFormat("%U[", base));
}

// `_indexname(base, key)` for each key: keys of ints and ASCII texts (alone or in tuples) are
// written natively where `native_head` allows; any other goes through it.
tvr::Ref subscripted(PyObject* base, PyObject* index, Py_ssize_t n) {
  tvr::Ref names = tvr::check(PyList_New(n));
  PyObject* indexname = global("_indexname");
  tvr::Ref head = native_head(base, indexname);
  std::optional<tvr::NameWriter> writer;
  if (head) writer.emplace(head.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    tvr::Ref key = tvr::Ref::borrow(PyList_GET_ITEM(index, i));
    tvr::Ref name = writer && tvr::NameWriter::append_key(writer->begin(), key.get())
                        ? writer->end()
                        : tvr::call(indexname, {base, key.get()});
    PyList_SET_ITEM(names.get(), i, name.release());
  }
  return names;
}

// The names of `subscripted(base, ...)`, packed as they are made, without a str for each: none
// when the writer cannot make them or a name is not ASCII or holds a zero; the general path refuses
// such a name in its own order.
std::optional<Names> packed_subscripted(PyObject* base, const Family& f) {
  PyObject* indexname = global("_indexname");
  tvr::Ref head = native_head(base, indexname);
  if (!head) return std::nullopt;
  tvr::NameWriter writer(head.get());
  std::string space;
  // Room for names of keys up to two numbers of three digits, the most common.
  space.reserve(static_cast<size_t>(f.n) * (PyUnicode_GET_LENGTH(head.get()) + 9));
  for (Py_ssize_t i = 0; i < f.n; ++i) {
    PyObject* key = PyList_GET_ITEM(f.index.get(), i);
    if (!writer.append_name(space, key)) {
      tvr::Ref held = tvr::Ref::borrow(key);
      tvr::Ref name = tvr::call(indexname, {base, key});
      if (!PyUnicode_Check(name.get()) || !PyUnicode_IS_ASCII(name.get())) return std::nullopt;
      const char* text = static_cast<const char*>(PyUnicode_DATA(name.get()));
      Py_ssize_t len = PyUnicode_GET_LENGTH(name.get());
      if (std::memchr(text, 0, len)) return std::nullopt;
      space.append(text, len);
    }
    space += '\0';
  }
  Names packed;
  packed.assign(std::move(space), f.n);
  return packed;
}

tvr::Ref name_list(const Family& f, PyObject* name) {
  if (PyUnicode_Check(name)) return subscripted(name, f.index.get(), f.n);
  tvr::Ref empty = tvr::str("");
  tvr::Ref names = f.per_key("name", empty.get());
  // A single base name in another form, or first and last names equal, is subscripted by the keys.
  tvr::Ref first = tvr::Ref::borrow(PyList_GET_ITEM(names.get(), 0));
  tvr::Ref last = tvr::Ref::borrow(PyList_GET_ITEM(names.get(), f.n - 1));
  if (tvr::truth(first.get())) {
    int same = PyObject_RichCompareBool(first.get(), last.get(), Py_EQ);
    tvr::check_status(same);
    if (same) return subscripted(first.get(), f.index.get(), f.n);
  }
  return names;
}

Names pack_names(const Family& f, PyObject* name) {
  Names packed;
  tvr::Ref empty = tvr::str("");
  int unnamed = PyObject_RichCompareBool(name, empty.get(), Py_EQ);
  tvr::check_status(unnamed);
  if (!unnamed) {
    unnamed = PyObject_RichCompareBool(name, Py_None, Py_EQ);
    tvr::check_status(unnamed);
  }
  if (unnamed) return packed;
  if (PyUnicode_Check(name))
    if (std::optional<Names> direct = packed_subscripted(name, f)) return std::move(*direct);
  tvr::Ref names = name_list(f, name);
  size_t total = 1;
  for (Py_ssize_t i = 0; i < f.n; ++i) {
    Py_ssize_t len = PyObject_Length(PyList_GET_ITEM(names.get(), i));
    if (len < 0) throw tvr::error_already_set{};
    if (total > SIZE_MAX - static_cast<size_t>(len)) raise_out_of_memory();
    total += static_cast<size_t>(len);
  }
  if (total <= 1) return packed;
  if (total > SIZE_MAX - static_cast<size_t>(f.n)) raise_out_of_memory();
  std::string space;
  space.reserve(total + f.n);
  for (Py_ssize_t i = 0; i < f.n; ++i) {
    PyObject* text = PyList_GET_ITEM(names.get(), i);
    if (!PyUnicode_Check(text))
      tvr::raise_format(PyExc_TypeError, "variable name must be a text, not %.200s", Py_TYPE(text)->tp_name);
    Py_ssize_t len = PyUnicode_GET_LENGTH(text);
    if (PyUnicode_IS_ASCII(text) && !std::memchr(PyUnicode_DATA(text), 0, len)) {
      space.append(static_cast<const char*>(PyUnicode_DATA(text)), len);
    } else {
      for (Py_ssize_t c = 0; c < len; ++c) {
        Py_UCS4 code = PyUnicode_READ_CHAR(text, c);
        if (code >= 128) tvr::raise_format(PyExc_OverflowError, "Cannot convert %S to ASCII characters", text);
        // The library takes zero-terminated names: an inner zero would cut the name silently.
        if (code == 0) tvr::raise(PyExc_ValueError, "embedded null character");
        space += static_cast<char>(code);
      }
    }
    space += '\0';
  }
  packed.assign(std::move(space), f.n);
  return packed;
}

// One double per variable: one float for all, else `listify` converted item by item. None for
// one float that is the library's default (`preset`), which then needs no array.
std::vector<double> doubles(const Family& f, const char* keyword, PyObject* fallback, double preset) {
  PyObject* value = f.given(keyword);
  if (!value) value = fallback;
  if (PyFloat_Check(value)) {
    double v = PyFloat_AS_DOUBLE(value);
    if (v == preset && std::signbit(v) == std::signbit(preset)) return {};
    return std::vector<double>(f.n, v);
  }
  tvr::Ref values = f.per_key(keyword, fallback);
  std::vector<double> out(f.n);
  for (Py_ssize_t i = 0; i < f.n; ++i) {
    tvr::Ref item = tvr::Ref::borrow(PyList_GET_ITEM(values.get(), i));
    out[i] = to_double(item.get());
  }
  return out;
}

std::vector<char> types(const Family& f) {
  tvr::Ref fallback = tvr_constant("CONTINUOUS");
  PyObject* value = f.given("vtype");
  if (!value) value = fallback.get();
  if (PyUnicode_Check(value)) {
    char c = single_char(value, "vtype");
    if (c == TVR_CONTINUOUS) return {};  // the library's default
    return std::vector<char>(f.n, c);
  }
  tvr::Ref values = f.per_key("vtype", fallback.get());
  std::vector<char> out(f.n);
  for (Py_ssize_t i = 0; i < f.n; ++i) {
    tvr::Ref item = tvr::Ref::borrow(PyList_GET_ITEM(values.get(), i));
    out[i] = single_char(item.get(), "vtype");
  }
  return out;
}

PyObject* addVars(PyObject* const* a) {
  PyObject *self = a[0], *indexes = a[1], *kwargs = a[2];
  require_live(self);
  check_keywords(kwargs);
  Family f = family(indexes, kwargs);
  PyObject* tupledict = global("tupledict");
  if (f.n == 0) return tvr::call(tupledict, {}).release();
  setup_handles(self);
  tvr::Ref empty = tvr::str("");
  PyObject* name = f.given("name");
  tvr::Ref zero = tvr::check(PyFloat_FromDouble(0.0));
  tvr::Ref infinity = tvr_constant("INFINITY");
  Names names;
  std::vector<double> lb, ub, obj;
  std::vector<char> vtype;
  try {
    names = pack_names(f, name ? name : empty.get());
    lb = doubles(f, "lb", zero.get(), 0.0);
    ub = doubles(f, "ub", infinity.get(), TVR_INFINITY);
    obj = doubles(f, "obj", zero.get(), 0.0);
    vtype = types(f);
  } catch (const std::bad_alloc&) {
    tvr::raise_tavrin_error(tvr_code("ERROR_OUT_OF_MEMORY"), "Out of memory");  // the model's message is not about it
  }
  if (f.n > INT_MAX) tvr::raise(PyExc_OverflowError, "too many variables for one call");
  // The keys are checked before the library adds anything: hashable, and each once.
  tvr::Ref result = tvr::call(tupledict, {});
  for (Py_ssize_t i = 0; i < f.n; ++i)
    tvr::check_status(PyDict_SetItem(result.get(), PyList_GET_ITEM(f.index.get(), i), Py_None));
  if (PyDict_GET_SIZE(result.get()) != f.n) tvr::raise(PyExc_KeyError, "Duplicate keys in Model.addVars()");
  CreationIndex numbering(self);
  int status = TVRaddvars(model_of(self), static_cast<int>(f.n), 0, nullptr, nullptr, nullptr, data_or_null(obj),
                          data_or_null(lb), data_or_null(ub), data_or_null(vtype), names.data());
  if (status) tvr::raise_tavrin_error(status, self);
  names = Names();  // the library keeps its own copy: the handles may take this room
  NewVars added = append_var_handles(self, f.n, numbering.immediate());
  // Replacing the values of present keys keeps the order of the index.
  for (Py_ssize_t i = 0; i < f.n; ++i) {
    tvr::Ref handle = tvr::Ref::borrow(PyList_GetItem(added.list.get(), added.first + i));
    if (!handle) throw tvr::error_already_set{};
    tvr::check_status(PyDict_SetItem(result.get(), PyList_GET_ITEM(f.index.get(), i), handle.get()));
  }
  return result.release();
}

constexpr const char* kAddVarsDoc =
    "ROUTINE:\n"
    "  addVars(*indexes, lb=0.0, ub=TVR.INFINITY, obj=0.0, vtype=TVR.CONTINUOUS, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add multiple variables to the model, one per index, in one step.\n"
    "\n"
    "ARGUMENTS:\n"
    "  indexes: One or more index arguments: an integer n (the indices 0 to n-1), or an iterable\n"
    "    of index values (tuples make multi-part indices). With several arguments the indices are\n"
    "    their cross product.\n"
    "  lb (float, list, or dict): Lower bounds (default is zero).\n"
    "  ub (float, list, or dict): Upper bounds (default is infinite).\n"
    "  obj (float, list, or dict): Objective coefficients (default is zero).\n"
    "  vtype (string, list, or dict): Variable types (default is TVR.CONTINUOUS).\n"
    "  name (string, list, or dict): Base name, subscripted by each index, or one name per\n"
    "    index (default is no names).\n"
    "  Each keyword is a scalar for all variables, a list in index order, or a dictionary keyed\n"
    "  by index.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tupledict mapping each index to its new Var object.\n"
    "\n"
    "EXAMPLE:\n"
    "  x = model.addVars(2, 3, name=\"x\")\n"
    "  y = model.addVars([(1, 2), (3, 4)], ub=[1.0, 2.0], vtype=TVR.BINARY)\n";

RegisterMember addvars_member(Member{{"addVars", "self, *indexes, **kwargs", addVars, kAddVarsDoc}});

}  // namespace

NewVars append_var_handles(PyObject* self, Py_ssize_t n, bool immediate) {
  NewVars added{tvr::getattr(self, tvr::interned("_internal_vars"))};
  if (!PyList_Check(added.list.get())) tvr::raise(PyExc_TypeError, "_internal_vars must be a list");
  PyObject* list = added.list.get();
  Py_ssize_t start = added.first = PyList_GET_SIZE(list);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  PyObject* var = global("Var");
  // Handles of the `_core` class are made from their record; the checks of `Var()` hold for them.
  PyTypeObject* own = handle_class(kElementKinds[0]);
  if (immediate && start + n - 1 > INT_MAX) tvr::raise(PyExc_OverflowError, "value too large to convert to int");
  tvr::Ref pending = tvr::check(PyLong_FromLong(-1));
  // The list grows once, by n placeholders (a repeat iterator tells extend its length), instead of
  // in steps that leave freed blocks behind.
  tvr::Ref count = tvr::check(PyLong_FromSsize_t(n));
  tvr::Ref placeholders = tvr::call(tvr::getattr(global("itertools"), "repeat").get(), {Py_None, count.get()});
  tvr::call_method(list, "extend", {placeholders.get()});
  try {
    for (Py_ssize_t i = 0; i < n; ++i) {
      int index = immediate ? static_cast<int>(start + i) : -1;
      tvr::Ref handle =
          var == reinterpret_cast<PyObject*>(own)
              ? core::new_handle_of(own, cmodel.get(), index)
              : new_handle(var, cmodel.get(), immediate ? tvr::check(PyLong_FromLong(index)).get() : pending.get());
      tvr::check_status(PyList_SetItem(list, start + i, handle.release()));
    }
  } catch (...) {
    // None of them joins the model's list when one could not be made.
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    if (PyList_SetSlice(list, start, PyList_GET_SIZE(list), nullptr) < 0) PyErr_Clear();
    PyErr_Restore(type, value, trace);
    throw;
  }
  return added;
}

}  // namespace tavrinpy::model
