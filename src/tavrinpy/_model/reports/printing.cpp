// The model as text: `__repr__`, the deprecated listing `display`, the attribute tables of
// `printAttr` (with `_getConstrName`), `printStats`, and `printQuality`, which the library writes.
// Every line goes to the log of the model's environment through `message`.
#include "../model.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <string>
#include <vector>

namespace tavrinpy::model {
namespace {

// The interpreter's printf-style formatting: `format % args`.
tvr::Ref percent(const char* format, std::initializer_list<PyObject*> args) {
  // The arguments are wrapped in a tuple, so a list passed as one argument fills one `%s` with its
  // printed form instead of being spread over several.
  tvr::Ref text = tvr::str(format);
  tvr::Ref values = tvr::tuple(args);
  return tvr::check(PyUnicode_Format(text.get(), values.get()));
}

// `format(value, format_spec)`.
tvr::Ref formatted(PyObject* value, const char* format_spec) {
  tvr::Ref s = tvr::str(format_spec);
  return tvr::check(PyObject_Format(value, s.get()));
}

// a + b + ... by the interpreter's addition.
tvr::Ref joined(std::initializer_list<PyObject*> parts) {
  // Needs at least one part, because the first one seeds the result. The parts are bare pointers:
  // callers may pass `.get()` of temporaries only because these live until the end of the full
  // call expression.
  tvr::Ref result = tvr::Ref::borrow(*parts.begin());
  for (auto it = parts.begin() + 1; it != parts.end(); ++it) result = tvr::check(PyNumber_Add(result.get(), *it));
  return result;
}

// Needed before `joined`, since Python refuses to add an int to a str.
tvr::Ref text_of(PyObject* o) { return tvr::check(PyObject_Str(o)); }

// Goes through the Python method, which adds the line end, so callers pass text without one.
void write(PyObject* self, PyObject* text) { tvr::call_method(self, "message", {text}); }
void write(PyObject* self, const char* text) { write(self, tvr::str(text).get()); }

// A null `sep` leaves separator and width to the registered defaults, a blank and 90. Otherwise
// each character of `sep` is a separator of its own: "+-" cuts at a plus or at a minus.
void write_split(PyObject* self, PyObject* text, const char* sep) {
  if (sep) {
    tvr::Ref separators = tvr::str(sep);
    tvr::Ref width = tvr::check(PyLong_FromLong(90));
    tvr::call_method(self, "_splitlongmessage", {text, separators.get(), width.get()});
  } else {
    tvr::call_method(self, "_splitlongmessage", {text});
  }
}

bool equals(PyObject* a, PyObject* b) {
  int r = PyObject_RichCompareBool(a, b, Py_EQ);
  if (r < 0) throw tvr::error_already_set{};
  return r;
}

// `op` is one of Python's comparison codes, such as Py_LT. The bound becomes a Python float, so
// `a` may be an int or a float; a NaN fails every ordering test.
bool compare(PyObject* a, double b, int op) {
  tvr::Ref number = tvr::check(PyFloat_FromDouble(b));
  int r = PyObject_RichCompareBool(a, number.get(), op);
  if (r < 0) throw tvr::error_already_set{};
  return r;
}

// Looked up by name at each call, so the code holds no numeric copy of the library's constants.
tvr::Ref constant(const char* name) { return tvr::getattr(global("TVR"), name); }

// Builds one line from live attributes, for instance "<tavrin.Model MIP instance plan: 3 constrs,
// 5 vars, ...>", where the last part comes from `_getChangeList` of the parameters.
PyObject* __repr__(PyObject* const* a) {
  PyObject* self = a[0];
  // Must come before the attribute reads: without a C model there is nothing to count.
  if (tvr::getattr(self, "_cmodel").get() == Py_None) return PyUnicode_FromString("<tavrin.Model empty model>");
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  tvr::Ref kind = tvr::str(equals(tvr::getattr(self, "IsMIP").get(), one.get()) ? "MIP" : "Continuous");
  tvr::Ref constrs = tvr::getattr(self, "NumConstrs");
  tvr::Ref vars = tvr::getattr(self, "NumVars");
  tvr::Ref model_name = tvr::getattr(self, "ModelName");
  tvr::Ref empty = tvr::str("");
  tvr::Ref name = equals(model_name.get(), empty.get()) ? tvr::str("Unnamed") : model_name;
  tvr::Ref counts = joined(
      {text_of(constrs.get()).get(), tvr::str(" constrs, ").get(), text_of(vars.get()).get(), tvr::str(" vars").get()});
  tvr::Ref params = tvr::getattr(self, "Params");
  tvr::Ref changes = tvr::call_method(params.get(), "_getChangeList", {});
  return joined({tvr::str("<tavrin.Model ").get(), kind.get(), tvr::str(" instance ").get(), name.get(),
                 tvr::str(": ").get(), counts.get(), tvr::str(", ").get(), changes.get(), tvr::str(">").get()})
      .release();
}

// One constraint line of `display`: "  name: lhs sense rhs", cut at blanks.
void display_row(PyObject* self, PyObject* row, const char* sense_name, const char* name_name, const char* rhs_name,
                 const char* get_row) {
  // The attribute and method names come in as parameters so that linear and quadratic constraints
  // share this code; `display` supplies the matching set.
  tvr::Ref sense = tvr::getattr(row, sense_name);
  // Whatever is neither EQUAL nor LESS_EQUAL prints as ">=".
  const char* sense_text = equals(sense.get(), constant("EQUAL").get())        ? "="
                           : equals(sense.get(), constant("LESS_EQUAL").get()) ? "<="
                                                                               : ">=";
  tvr::Ref name = text_of(tvr::getattr(row, name_name).get());
  tvr::Ref lhs = text_of(tvr::call_method(self, get_row, {row}).get());
  tvr::Ref rhs = tvr::getattr(row, rhs_name);
  // `%g` keeps six significant digits: 4.0 prints as 4, and 1234567 as 1.23457e+06.
  tvr::Ref line = percent("  %s: %s %s %g", {name.get(), lhs.get(), tvr::str(sense_text).get(), rhs.get()});
  write_split(self, line.get(), nullptr);
}

// Writes the model in sections: objective, constraints, bounds, binaries, general integers. The
// variables are walked once and sorted into three collections first, because a single variable can
// belong to both the bounds and a type section.
void display_model(PyObject* self) {
  tvr::Ref sense = tvr::getattr(self, "modelsense");
  write(self, equals(sense.get(), constant("MAXIMIZE").get()) ? "Maximize" : "Minimize");
  tvr::Ref objective = text_of(tvr::call_method(self, "getObjective", {}).get());
  // `_splitlongmessage` starts the next line at the separator it cut at, so a long objective
  // breaks in front of a sign and the sign stays with its term.
  write_split(self, percent("  %s", {objective.get()}).get(), "+-");
  write(self, "Subject To");
  for (const char* list : {"getConstrs", "getQConstrs"}) {
    tvr::Ref rows = tvr::call_method(self, list, {});
    tvr::Ref it = tvr::check(PyObject_GetIter(rows.get()));
    while (PyObject* next = PyIter_Next(it.get())) {
      tvr::Ref row = tvr::Ref::steal(next);
      // Re-enters `display` with a single row, which picks the accessors by class. The deprecation
      // call in `display` therefore runs once per row as well.
      tvr::call_method(self, "display", {row.get()});
    }
    if (PyErr_Occurred()) throw tvr::error_already_set{};
  }
  tvr::Ref binaries = tvr::check(PyList_New(0)), integers = tvr::check(PyList_New(0));
  // Holds references of its own, since `var` gives up its handle at the end of each pass.
  std::vector<tvr::Ref> bounded;
  tvr::Ref binary = constant("BINARY"), integer = constant("INTEGER");
  tvr::Ref zero = tvr::check(PyLong_FromLong(0)), one = tvr::check(PyLong_FromLong(1));
  tvr::Ref vars = tvr::call_method(self, "getVars", {});
  tvr::Ref it = tvr::check(PyObject_GetIter(vars.get()));
  while (PyObject* next = PyIter_Next(it.get())) {
    tvr::Ref var = tvr::Ref::steal(next);
    tvr::Ref vtype = tvr::getattr(var.get(), "vType");
    tvr::Ref lb = tvr::getattr(var.get(), "lb"), ub = tvr::getattr(var.get(), "ub");
    // Zero is the usual lower bound for all three variable types, so any other value earns a line
    // under "Bounds".
    bool lb_not_zero = !equals(lb.get(), zero.get());
    bool with_bounds;
    if (equals(vtype.get(), binary.get())) {
      tvr::check_status(PyList_Append(binaries.get(), text_of(tvr::getattr(var.get(), "varName").get()).get()));
      // The range 0 to 1 is implied by the type and not listed; a binary fixed by an upper bound
      // of 0 is.
      with_bounds = lb_not_zero || !equals(ub.get(), one.get());
    } else if (equals(vtype.get(), integer.get())) {
      tvr::check_status(PyList_Append(integers.get(), text_of(tvr::getattr(var.get(), "varName").get()).get()));
      // For integers an upper bound of 1e9 or more counts as no bound: 0 to 100 is listed, 0 to
      // 1e9 is not.
      with_bounds = lb_not_zero || compare(ub.get(), 1e9, Py_LT);
    } else {
      // The remaining types use 1e30 as the limit, so 0 to 1e30 gets no line and 0 to 1e9 does.
      with_bounds = lb_not_zero || compare(ub.get(), 1e30, Py_LT);
    }
    if (with_bounds) bounded.push_back(var);
  }
  // Must be tested before anything else is written, as a failed iteration ends the loop just like
  // a finished one.
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  if (!bounded.empty()) {
    write(self, "Bounds");
    for (const tvr::Ref& var : bounded) {
      tvr::Ref name = text_of(tvr::getattr(var.get(), "varName").get());
      tvr::Ref lb = tvr::getattr(var.get(), "lb"), ub = tvr::getattr(var.get(), "ub");
      // The order of the tests matters. Equal bounds print as "x = 3"; a pair at or beyond -1e30
      // and 1e30 as "x free"; the rest as a range, so -1e30 and 5 give "-1e+30 <= x <= 5".
      tvr::Ref line = equals(lb.get(), ub.get()) ? percent("  %s = %g", {name.get(), lb.get()})
                      : compare(lb.get(), -1e30, Py_LE) && compare(ub.get(), 1e30, Py_GE)
                          ? percent("  %s free", {name.get()})
                          : percent("  %g <= %s <= %g", {lb.get(), name.get(), ub.get()});
      write(self, line.get());
    }
  }
  // The pairs hold borrowed pointers; `binaries` and `integers` own the lists throughout the loop.
  for (auto [list, title] : {std::pair{binaries.get(), "Binaries"}, std::pair{integers.get(), "General Integers"}}) {
    if (PyList_GET_SIZE(list) == 0) continue;
    write(self, title);
    // The whole list fills the single `%s`, so the names appear in Python's list form, as in
    // "['x', 'y']", and are cut at blanks.
    write_split(self, percent("  %s", {list}).get(), nullptr);
  }
}

PyObject* display(PyObject* const* a) {
  PyObject *self = a[0], *obj = a[1];
  tvr::call(tvr::getattr(global("warnings"), "warn").get(),
            {tvr::str("Model.display() is deprecated").get(), PyExc_DeprecationWarning});
  // None, the registered default, selects the whole model. An object that is neither a Constr nor
  // a QConstr writes nothing.
  if (obj == Py_None) {
    display_model(self);
  } else if (tvr::is_instance(obj, global("Constr"))) {
    display_row(self, obj, "sense", "constrName", "rhs", "getRow");
  } else if (tvr::is_instance(obj, global("QConstr"))) {
    display_row(self, obj, "qcsense", "qcName", "qcrhs", "getQCRow");
  }
  return Py_NewRef(Py_None);
}

// Describes how `printAttr` lists the elements of one attribute kind; the kind number is the
// position in `kKinds`.
struct AttrKind {
  // Heading of the name column.
  const char* label;
  // Name of the model method that returns the element handles.
  const char* handles;
  const char* names;  // attribute of the element names; null: "SOS" + index
};
// The order must agree with the kind numbers from `_getattrinfo`, and the range test in
// `printAttr` with the last position, 5. Entry 0 stands for attributes of the model itself; its
// null pointers are never read, because kind 0 takes a path of its own.
constexpr AttrKind kKinds[] = {
    {nullptr, nullptr, nullptr},
    {"Variable", "getVars", "VarName"},
    {"Constraint", "getConstrs", "ConstrName"},
    {"SOS", "getSOSs", nullptr},
    {"QConstraint", "getQConstrs", "QCName"},
    {"GenConstr", "getGenConstrs", "GenConstrName"},
};

// Without handles this asks for a value of the model; with them, for one value per handle, in the
// order of the handles.
tvr::Ref get_attr(PyObject* self, PyObject* name, PyObject* handles = nullptr) {
  return handles ? tvr::call_method(self, "getAttr", {name, handles}) : tvr::call_method(self, "getAttr", {name});
}

// Twelve characters plus a blank make a column of 13, the width that the dashed line in
// `printAttr` counts on. Longer text is not cut and pushes the rest of its line to the right.
tvr::Ref cell(PyObject* value, bool numeric) { return percent(numeric ? "%12g " : "%12s ", {value}); }

// Works in three stages: resolve the names and require one common kind, write the heading, then
// write either one line for the model or one line per element that matches the filter and has
// something to show.
PyObject* printAttr(PyObject* const* a) {
  PyObject *self = a[0], *attrname = a[1], *filter = a[2];
  tvr::Ref args;
  // The string test has to come first: a str is iterable too, and 'lb' would otherwise be taken as
  // the two attributes 'l' and 'b'.
  if (PyUnicode_Check(attrname)) {
    args = tvr::check(PyList_New(0));
    tvr::check_status(PyList_Append(args.get(), attrname));
  } else if (tvr::is_instance(attrname, global("Iterable"))) {
    args = tvr::Ref::borrow(attrname);
  } else {
    raise_pair(pairs::invalid_argument);
  }
  // An iterable alone is not enough, since the names are read by length and position; a generator
  // fails here.
  Py_ssize_t count = PyObject_Length(args.get());
  if (count < 0) throw tvr::error_already_set{};
  std::vector<tvr::Ref> names;
  std::vector<bool> numeric;
  long kind = 0;
  for (Py_ssize_t i = 0; i < count; ++i) {
    tvr::Ref name = tvr::check(PySequence_GetItem(args.get(), i));
    tvr::Ref info = tvr::call(global("_getattrinfo"), {self, name.get()});
    long type = PyLong_AsLong(tvr::check(PySequence_GetItem(info.get(), 0)).get());
    long this_kind = PyLong_AsLong(tvr::check(PySequence_GetItem(info.get(), 1)).get());
    // PyLong_AsLong returns -1 on failure, which could also be a real value, so the pending
    // exception decides for both conversions.
    if (PyErr_Occurred()) throw tvr::error_already_set{};
    // Types 1 and 2 are printed with `%g` and take part in the test against zero below; the others
    // are printed as text.
    numeric.push_back(type == 1 || type == 2);
    if (i == 0) {
      // The first attribute sets the kind and the others must match it, because all columns share
      // the same rows.
      kind = this_kind;
    } else if (this_kind != kind) {
      raise_pair(pairs::attribute_types);
    }
    names.push_back(std::move(name));
  }
  // Kinds without an element list (nonlinear constraints) are refused before anything is written.
  if (kind < 0 || kind > 5) raise_pair(pairs::invalid_argument);
  write(self, "");
  tvr::Ref header = tvr::str("");
  // Model attributes have no element, hence no name column.
  if (kind > 0) header = joined({header.get(), cell(tvr::str(kKinds[kind].label).get(), false).get()});
  for (const tvr::Ref& name : names) header = joined({header.get(), cell(name.get(), false).get()});
  write(self, header.get());
  // One column of 13 per attribute and one for the names, less the trailing blank: two variable
  // attributes give 13 * 2 - 1 + 13 = 38 dashes, one model attribute gives 12. An empty list of
  // names gives -1, which the next line turns into 0.
  Py_ssize_t dashes = 13 * count - 1 + (kind > 0 ? 13 : 0);
  write(self, std::string(dashes > 0 ? dashes : 0, '-').c_str());
  // Model attributes fill a single line; neither the filter nor the test against zero applies to
  // them.
  if (kind == 0) {
    tvr::Ref line = tvr::str("");
    for (Py_ssize_t i = 0; i < count; ++i)
      line = joined({line.get(), cell(get_attr(self, names[i].get()).get(), numeric[i]).get()});
    write(self, line.get());
    return Py_NewRef(Py_None);
  }
  const AttrKind& k = kKinds[kind];
  // Fetched once and used for names and values alike, so that position j means the same element in
  // every list.
  tvr::Ref handles = tvr::call_method(self, k.handles, {});
  Py_ssize_t n = PyObject_Length(handles.get());
  if (n < 0) throw tvr::error_already_set{};
  std::vector<tvr::Ref> element_names;
  if (k.names) {
    // One call brings the names of all elements; only the SOS branch has to ask handle by handle.
    tvr::Ref listed = get_attr(self, tvr::str(k.names).get(), handles.get());
    for (Py_ssize_t j = 0; j < n; ++j) element_names.push_back(tvr::check(PySequence_GetItem(listed.get(), j)));
  } else {
    for (Py_ssize_t j = 0; j < n; ++j) {
      tvr::Ref handle = tvr::check(PySequence_GetItem(handles.get(), j));
      // The label is made from the handle's own index, as in "SOS3", not from its position in the
      // loop.
      tvr::Ref index = text_of(tvr::call_method(handle.get(), "__cindex__", {}).get());
      element_names.push_back(joined({tvr::str("SOS").get(), index.get()}));
    }
  }
  std::vector<tvr::Ref> values;
  // Indexed as values[attribute][element]: each attribute is queried once for all elements instead
  // of once per row.
  for (const tvr::Ref& name : names) values.push_back(get_attr(self, name.get(), handles.get()));
  // `fnmatch` follows the platform's rule for letter case, so 'X*' matches "x1" on Windows but not
  // on Linux.
  tvr::Ref matches = tvr::getattr(global("fnmatch"), "fnmatch");
  for (Py_ssize_t j = 0; j < n; ++j) {
    if (!tvr::truth(tvr::call(matches.get(), {element_names[j].get(), filter}).get())) continue;
    std::vector<tvr::Ref> row;
    bool shown = false;
    for (Py_ssize_t i = 0; i < count; ++i) {
      row.push_back(tvr::check(PySequence_GetItem(values[i].get(), j)));
      if (!numeric[i]) {
        // A single text column is enough to show the row, whatever its numbers are.
        shown = true;
      } else {
        tvr::Ref magnitude = tvr::check(PyNumber_Absolute(row.back().get()));
        // Values up to 1e-6 in size count as zero: a row of 0 and 1e-7 is skipped, a row of 0 and
        // -0.5 is shown. The loop still runs to its end, because a shown row prints all its cells.
        shown = shown || compare(magnitude.get(), 1e-6, Py_GT);
      }
    }
    if (!shown) continue;
    tvr::Ref line = cell(element_names[j].get(), false);
    for (Py_ssize_t i = 0; i < count; ++i) line = joined({line.get(), cell(row[i].get(), numeric[i]).get()});
    write(self, line.get());
  }
  return Py_NewRef(Py_None);
}

// Covers the last parameter alone: `filter` falls back to "*", which matches every name, while
// `attrname` stays required.
tvr::Ref print_attr_defaults() { return tvr::tuple({tvr::str("*").get()}); }

// The element at position `index` of a handle list, named by its own name or prefix + index.
tvr::Ref named(PyObject* self, const char* list, Py_ssize_t index, const char* name_attr, const char* prefix) {
  tvr::Ref handles = tvr::call_method(self, list, {});
  tvr::Ref handle = tvr::check(PySequence_GetItem(handles.get(), index));
  tvr::Ref name = tvr::getattr(handle.get(), name_attr);
  // Only a str with at least one character is used as the name. Otherwise the position within its
  // own list makes one, such as "R4" for a linear constraint.
  if (PyUnicode_Check(name.get()) && PyUnicode_GET_LENGTH(name.get()) > 0) return name;
  return tvr::check(PyUnicode_FromFormat("%s%zd", prefix, index));
}

// A result of -1 is an error only if an exception is pending, hence the double test.
Py_ssize_t count_attr(PyObject* self, const char* name) {
  Py_ssize_t n = PyNumber_AsSsize_t(tvr::getattr(self, name).get(), PyExc_OverflowError);
  if (n == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  return n;
}

// Treats the index as a position in one sequence of linear, quadratic, SOS and general
// constraints, taking off the size of each group it passes. With 10, 3 and 2 in the first three,
// unnamed elements come out as 11 -> "QC1", 14 -> "SOS1" and 16 -> "GC1".
PyObject* _getConstrName(PyObject* const* a) {
  PyObject* self = a[0];
  Py_ssize_t index = PyNumber_AsSsize_t(a[1], PyExc_OverflowError);
  if (index == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  Py_ssize_t n = count_attr(self, "NumConstrs");
  if (index < n) return named(self, "getConstrs", index, "ConstrName", "R").release();
  index -= n;
  n = count_attr(self, "NumQConstrs");
  if (index < n) return named(self, "getQConstrs", index, "QCName", "QC").release();
  index -= n;
  n = count_attr(self, "NumSOS");
  // SOS constraints are labelled by position, without fetching a handle, in line with the null
  // name attribute in `kKinds`.
  if (index < n) return PyUnicode_FromFormat("SOS%zd", index);
  index -= n;
  // The last group has no size test of its own; an index past its end fails in the sequence access
  // inside `named`.
  return named(self, "getGenConstrs", index, "GenConstrName", "GC").release();
}

PyObject* printQuality(PyObject* const* a) {
  PyObject* self = a[0];
  int status = TVRprintquality(model_of(self));
  // The text goes straight from the library to its log, so the status is all that can be reported
  // here.
  if (status) tvr::raise_tavrin_error(status, self);
  return Py_NewRef(Py_None);
}

// "  label: value", the label left-aligned in 28 characters.
void stat_line(PyObject* self, const char* label, PyObject* value) {
  // The padding puts the colons in one column: "Linear constraint matrix" has 24 characters and
  // gets 4 blanks. A label above 28 would not be cut but would shift its colon.
  tvr::Ref padded = formatted(tvr::str(label).get(), "<28");
  write(self, joined({tvr::str("  ").get(), padded.get(), tvr::str(": ").get(), value}).get());
}

// The "d" format takes integers only and refuses a float, even a whole one.
tvr::Ref integer_text(PyObject* value) { return formatted(value, "d"); }

// One digit before the exponent and none after the point: 0.5 and 1200 give "[5e-01, 1e+03]". The
// ranges show orders of magnitude, not exact values.
tvr::Ref range(PyObject* self, const char* min_name, const char* max_name) {
  tvr::Ref low = formatted(tvr::getattr(self, min_name).get(), "1.0e");
  tvr::Ref high = formatted(tvr::getattr(self, max_name).get(), "1.0e");
  return joined({tvr::str("[").get(), low.get(), tvr::str(", ").get(), high.get(), tvr::str("]").get()});
}

PyObject* printStats(PyObject* const* a) {
  PyObject* self = a[0];
  // Has to run first, so that the attributes read below include changes that were still waiting
  // for an update.
  tvr::call_method(self, "update", {});
  tvr::Ref name = tvr::getattr(self, "ModelName");
  tvr::Ref constrs = tvr::getattr(self, "NumConstrs"), vars = tvr::getattr(self, "NumVars");
  tvr::Ref binaries = tvr::getattr(self, "NumBinVars"), integers = tvr::getattr(self, "NumIntVars");
  // Binaries are part of the integer count and are not subtracted again: 10 variables with 7
  // integers, 4 of them binary, read "3 continuous, 7 integer (4 binary)".
  tvr::Ref continuous = tvr::check(PyNumber_Subtract(vars.get(), integers.get()));
  tvr::Ref pwl = tvr::getattr(self, "NumPWLObjVars"), sos = tvr::getattr(self, "NumSOS");
  tvr::Ref qconstrs = tvr::getattr(self, "NumQConstrs"), genconstrs = tvr::getattr(self, "NumGenConstrs");
  bool mip = tvr::truth(tvr::getattr(self, "isMIP").get());
  // The first true test decides. A model with both quadratic constraints and a quadratic objective
  // is reported as QCP, not QP, and `mip` only selects the integer form of the name.
  const char* type = tvr::truth(tvr::getattr(self, "isQCP").get())   ? (mip ? "MIQCP" : "QCP")
                     : tvr::truth(tvr::getattr(self, "isQP").get())  ? (mip ? "MIQP" : "QP")
                     : tvr::truth(tvr::getattr(self, "isNLP").get()) ? (mip ? "MINLP" : "NLP")
                                                                     : (mip ? "MIP" : "LP");
  tvr::Ref empty = tvr::str("");
  if (equals(name.get(), empty.get())) {
    write(self, "Statistics for unnamed model:");
  } else {
    write(self, joined({tvr::str("Statistics for model '").get(), name.get(), tvr::str("':").get()}).get());
  }
  stat_line(self, "Problem type", tvr::str(type).get());
  // Converted to an int because `integer_text` would refuse the attribute if it came as a float.
  tvr::Ref nonzeros = tvr::check(PyNumber_Long(tvr::getattr(self, "DNumNZs").get()));
  stat_line(self, "Linear constraint matrix",
            joined({integer_text(constrs.get()).get(), tvr::str(" rows, ").get(), integer_text(vars.get()).get(),
                    tvr::str(" columns, ").get(), integer_text(nonzeros.get()).get(), tvr::str(" nonzeros").get()})
                .get());
  stat_line(
      self, "Variable types",
      joined({integer_text(continuous.get()).get(), tvr::str(" continuous, ").get(), integer_text(integers.get()).get(),
              tvr::str(" integer (").get(), integer_text(binaries.get()).get(), tvr::str(" binary)").get()})
          .get());
  // This line and those for SOS, quadratic and general constraints appear only when there is
  // something to count; the linear matrix and the variable types are written for each model.
  if (compare(pwl.get(), 0, Py_GT)) stat_line(self, "PWL Objective variables", integer_text(pwl.get()).get());
  if (compare(sos.get(), 0, Py_GT)) stat_line(self, "SOS constraints", integer_text(sos.get()).get());
  if (compare(qconstrs.get(), 0, Py_GT)) {
    tvr::Ref qcnz = text_of(tvr::getattr(self, "NumQCNZs").get());
    stat_line(self, "Quadratic constraints",
              joined({integer_text(qconstrs.get()).get(), tvr::str(" constrs, ").get(), qcnz.get(),
                      tvr::str(" nonzeros").get()})
                  .get());
  }
  if (compare(genconstrs.get(), 0, Py_GT))
    stat_line(self, "General constraints",
              joined({integer_text(genconstrs.get()).get(), tvr::str(" constrs").get()}).get());
  stat_line(self, "Matrix range", range(self, "MinCoeff", "MaxCoeff").get());
  // Kept for the right-hand side range further down, so that the two ranges of quadratic
  // constraints appear together or not at all.
  bool quadratic_rows = compare(qconstrs.get(), 1, Py_GE);
  if (quadratic_rows) stat_line(self, "QMatrix range", range(self, "MinQCCoeff", "MaxQCCoeff").get());
  stat_line(self, "Objective range", range(self, "MinObjCoeff", "MaxObjCoeff").get());
  // Depends on the quadratic terms of the objective, not on quadratic constraints, so it is tested
  // separately from `quadratic_rows`.
  if (compare(tvr::getattr(self, "NumQNZs").get(), 1, Py_GE))
    stat_line(self, "QObjective range", range(self, "MinQObjCoeff", "MaxQObjCoeff").get());
  stat_line(self, "Bounds range", range(self, "MinBound", "MaxBound").get());
  stat_line(self, "RHS range", range(self, "MinRHS", "MaxRHS").get());
  if (quadratic_rows) stat_line(self, "QRHS range", range(self, "MinQCRHS", "MaxQCRHS").get());
  return Py_NewRef(Py_None);
}

constexpr const char* kPrintAttrDoc =
    "ROUTINE:\n"
    "  printAttr(attrname, filter='*')\n"
    "\n"
    "PURPOSE:\n"
    "  Print the values of one or more attributes in the log. For an attribute of the model,\n"
    "  one line of values; for an attribute of variables or constraints, one line per element\n"
    "  whose name matches the filter and whose values are not all zero.\n"
    "\n"
    "ARGUMENTS:\n"
    "  attrname (string or list of strings): Attribute name(s) of one object kind.\n"
    "  filter (string, optional): Shell-style pattern for element names.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.printAttr('x')\n"
    "  model.printAttr(['lb', 'ub'], 'x*')\n";

constexpr const char* kPrintQualityDoc =
    "ROUTINE:\n"
    "  printQuality()\n"
    "\n"
    "PURPOSE:\n"
    "  Print the quality of the current solution in the log: the largest bound, constraint\n"
    "  and integrality violations and where they occur.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.optimize()\n"
    "  model.printQuality()\n";

constexpr const char* kPrintStatsDoc =
    "ROUTINE:\n"
    "  printStats()\n"
    "\n"
    "PURPOSE:\n"
    "  Print statistics of the model in the log: its problem type, its size and the ranges of\n"
    "  its coefficients, bounds and right-hand sides.\n"
    "\n"
    "ARGUMENTS:\n"
    "  None.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.printStats()\n";

// With None as the default, a call of `display` without an argument lists the whole model.
tvr::Ref display_defaults() { return tvr::tuple({Py_None}); }

// Defaults are given as functions, not as ready tuples, so no Python object is built by the
// initializers written here.
const RegisterMember registered[] = {
    RegisterMember(Member{{"__repr__", "self", __repr__}}),
    RegisterMember(Member{{"display", "self, obj", display}, Member::Kind::Method, display_defaults}),
    RegisterMember(Member{
        {"printAttr", "self, attrname, filter", printAttr, kPrintAttrDoc}, Member::Kind::Method, print_attr_defaults}),
    RegisterMember(Member{{"_getConstrName", "self, index", _getConstrName}}),
    RegisterMember(Member{{"printQuality", "self", printQuality, kPrintQualityDoc}}),
    RegisterMember(Member{{"printStats", "self", printStats, kPrintStatsDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
