// Attribute calls: catalogue queries, and model, element and list reads and writes. Reads see the
// model as of the last update; writes are queued until the next one.
#include "store/catalogues/attributes.hpp"
#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "runs/solve_state.hpp"

namespace tvr {
namespace {

// Ties a C value type to its type code and its AttrValue member, so the readers and writers below
// are written once. There is no general definition: a type without a specialisation does not
// compile.
template <class T>
struct Typed;
template <>
struct Typed<char> {
  static constexpr int code = TVR_TYPE_CHAR;
  static char from(const AttrValue &v) { return v.c; }
  static void into(AttrValue &v, char x) { v.c = x; }
};
template <>
struct Typed<int> {
  static constexpr int code = TVR_TYPE_INT;
  static int from(const AttrValue &v) { return v.i; }
  static void into(AttrValue &v, int x) { v.i = x; }
};
template <>
struct Typed<double> {
  static constexpr int code = TVR_TYPE_DOUBLE;
  static double from(const AttrValue &v) { return v.d; }
  static void into(AttrValue &v, double x) { v.d = x; }
};
template <>
struct Typed<char *> {
  static constexpr int code = TVR_TYPE_STRING;
  static char *from(const AttrValue &v) { return const_cast<char *>(v.s); }  // written from texts kept apart
};

// The table is indexed by type code without a range test, so its order must follow the numeric
// values of the TVR_TYPE_ constants.
const char *type_noun(int type) {
  static const char *const nouns[] = {"char", "int", "double", "string"};
  return nouns[type];
}

// Callers rule out model attributes first, through lookup or a test of def.kind, as only element
// kinds map to a Kind.
Kind element_kind(const AttrDef &def) { return Kind(def.kind - 1); }  // object kinds 1.. are Kind 0..

// Refuses an attribute whose type or level differs from what the entry point asked for; values are
// not converted, so an int attribute cannot be read through TVRgetdblattr. The messages for those
// two cases use the catalogue's spelling of the name, not the caller's.
const AttrDef &lookup(const char *name, int type, bool model_level) {
  require(name, "attribute name");
  const AttrDef *def = find_attr(name);
  if (def == nullptr) fail(TVR_ERROR_UNKNOWN_ATTRIBUTE, std::string("Unknown attribute '") + name + "'");
  if (def->type != type)
    fail(TVR_ERROR_INVALID_ARGUMENT,
         std::string("Attribute '") + def->name + "' is of type " + type_noun(def->type) + ", not " + type_noun(type));
  if ((def->kind == TVR_KIND_MODEL) != model_level)
    fail(TVR_ERROR_INVALID_ARGUMENT,
         std::string("Attribute '") + def->name + "' is " + (model_level ? "an element" : "a model") + " attribute");
  return *def;
}

// While an asynchronous solve runs only Status and Runtime can be read.
bool read_while_solving(TVRmodel &m, const AttrDef &def, AttrValue &value) {
  // False tells the caller to go on with its normal read. While a solve runs, this function either
  // fills value and returns true or throws.
  if (!solve_in_progress(m)) return false;
  std::string_view name = def.name;
  if (name == "Status") {
    // The member filled here has to be the one that Typed<T>::from reads back: lookup has already
    // matched T with the catalogue type, so Status must be listed there as int and Runtime as
    // double.
    value.i = TVR_INPROGRESS;
    return true;
  }
  if (name == "Runtime") {
    value.d = solve_runtime(m);
    return true;
  }
  fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS,
       std::string("Unable to retrieve attribute '") + def.name + "' while optimization is in progress");
}

// A missing getter counts as missing data for these two availabilities, so it is reported as an
// error before the caller would call it. Attributes of other availabilities pass straight through.
void check_readable(const TVRmodel &m, const AttrDef &def) {
  if (def.availability == Availability::after_solve && (!def.get || !m.solution)) fail_not_solved(m, def.name);
  if (def.availability == Availability::after_iis && (!def.get || !m.iis))
    fail(TVR_ERROR_DATA_NOT_AVAILABLE,
         std::string("Unable to retrieve attribute '") + def.name + "': no IIS available");
}

// Hands the definition back so that it can wrap lookup inside an argument list.
const AttrDef &writable(const AttrDef &def) {
  if (!def.settable) fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Attribute '") + def.name + "' cannot be set");
  return def;
}

// ObjN... writes are bound to the objective selected when they are made (-1: none; their checks refuse).
int objective_for_write(const TVRmodel &m) {
  // Compared with the staged count, so an objective that is still waiting for an update can be
  // written. With 2 staged objectives, ObjNumber 1 gives 1 and ObjNumber 2 gives -1.
  int k = m.env->params.get_int(Param::ObjNumber);
  return k < m.staged_objectives ? k : -1;
}

// The test for a running solve comes before check_readable, because Status and Runtime must be
// answered then even without a finished solution. The index -1 given to the getter means no
// element.
template <class T>
T get_model_value(TVRmodel &m, const char *name) {
  const AttrDef &def = lookup(name, Typed<T>::code, true);
  AttrValue value;
  if (read_while_solving(m, def, value)) return Typed<T>::from(value);
  check_readable(m, def);
  return Typed<T>::from(def.get(m, -1));
}

// Every index is checked before the first value is stored, so a bad index anywhere in the list
// leaves the caller's array untouched. A length of 0 accepts NULL arrays, but the name and
// availability are still checked.
template <class T>
void get_elements(TVRmodel &m, const char *name, int len, const int *ind, T *values) {
  const AttrDef &def = lookup(name, Typed<T>::code, false);
  AttrValue unused;
  read_while_solving(m, def, unused);  // no element attribute is readable then
  check_count(len, "length");
  if (len > 0) {
    require(ind, "index array");
    require(values, "value array");
  }
  for (int k = 0; k < len; ++k) check_applied_index(m, element_kind(def), ind[k]);
  check_readable(m, def);
  for (int k = 0; k < len; ++k) values[k] = Typed<T>::from(def.get(m, ind[k]));
}

// Checks every value, then queues one change that writes them all.
template <class T>
void set_values(TVRmodel &m, const AttrDef &def, int len, const int *ind, const T *values) {
  check_count(len, "length");
  if (len > 0) require(values, "value array");
  // A model attribute keeps the -1 entries, the same "no element" index that its getter receives.
  std::vector<int> elements(len, -1);
  if (def.kind != TVR_KIND_MODEL) {
    if (len > 0) require(ind, "index array");
    for (int k = 0; k < len; ++k) check_index(m, element_kind(def), ind[k]);
    elements.assign(ind, ind + len);
  }
  // Read now and stored with each value, since ObjNumber may have changed by the time the queued
  // change runs.
  int objective = objective_for_write(m);
  std::vector<AttrValue> staged(len);
  // Own copies of the strings: the caller may free or reuse its buffers as soon as the call
  // returns, long before the change is applied.
  std::vector<std::string> texts;
  if constexpr (Typed<T>::code == TVR_TYPE_STRING) texts.resize(len);
  for (int k = 0; k < len; ++k) {
    if constexpr (Typed<T>::code == TVR_TYPE_STRING) {
      // A NULL entry in a string list is stored as an empty text. The single-value string setters
      // refuse NULL before they get here.
      texts[k] = values[k] ? values[k] : "";
    } else {
      Typed<T>::into(staged[k], values[k]);
    }
    staged[k].objective = objective;
    // A refusal here throws before anything is queued, so a list write takes effect as a whole or
    // not at all.
    if (def.check) def.check(staged[k]);
  }
  // Copied out so that the closure holds the plain function pointer and no reference to def.
  auto *set = def.set;
  // The closure owns all it needs and is mutable because it fills in the string pointers while it
  // runs. Entries are applied in list order, so when an index is repeated its last value is
  // written last.
  m.pending_changes.push_back([set, elements = std::move(elements), staged = std::move(staged),
                               texts = std::move(texts)](TVRmodel &model) mutable {
    for (size_t k = 0; k < elements.size(); ++k) {
      // The pointer is taken only now, from the closure's own strings, so it stays right even if
      // the closure was copied or moved while queued. For other types texts is empty and the
      // staged value is already complete.
      if (!texts.empty()) staged[k].s = texts[k].c_str();
      set(model, elements[k], staged[k]);
    }
  });
}

template <class T>
void set_elements(TVRmodel &m, const char *name, int len, const int *ind, const T *values) {
  set_values(m, writable(lookup(name, Typed<T>::code, false)), len, ind, values);
}

// Passes no index array, which set_values reads only for element attributes. The address of the
// local value is enough because set_values copies it before returning.
template <class T>
void set_model_value(TVRmodel &m, const char *name, T value) {
  set_values(m, writable(lookup(name, Typed<T>::code, true)), 1, nullptr, &value);
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRgetattrinfo(TVRmodel *model, const char *attrname, int *datatypeP, int *objkindP, int *settableP) {
  return call("TVRgetattrinfo", model, [&](TVRmodel &) {
    tvr::require(attrname, "attribute name");
    const tvr::AttrDef *def = tvr::find_attr(attrname);
    if (def == nullptr) tvr::fail(TVR_ERROR_UNKNOWN_ATTRIBUTE, std::string("Unknown attribute '") + attrname + "'");
    tvr::put(datatypeP, def->type);
    tvr::put(objkindP, def->kind);
    tvr::put(settableP, static_cast<int>(def->settable));
  });
}

// A dead or NULL handle gives -1, which cannot be mistaken for a count.
int TVRgetnumattributes(TVRmodel *model) {
  (void)tvr::enter_call("TVRgetnumattributes");  // journal only: the result is a count, not a status
  return tvr::is_live(model, tvr::HandleKind::model) ? tvr::attr_count() : -1;
}

// Valid indexes run from 0 to TVRgetnumattributes minus 1. The name handed out is the catalogue's
// own, so the caller must not free it.
int TVRgetattrname(TVRmodel *model, int i, const char **attrnameP) {
  return call("TVRgetattrname", model, [&](TVRmodel &) {
    tvr::require(attrnameP, "name pointer");
    if (i < 0 || i >= tvr::attr_count()) tvr::fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "Attribute index out of range");
    *attrnameP = tvr::attr_def(i).name;
  });
}

// Only checks that the name exists; no value is fetched or kept.
int TVRprefetchattr(TVRmodel *model, const char *attrname) {
  return call("TVRprefetchattr", model, [&](TVRmodel &) {
    tvr::require(attrname, "attribute name");
    if (tvr::find_attr(attrname) == nullptr)
      tvr::fail(TVR_ERROR_UNKNOWN_ATTRIBUTE, std::string("Unknown attribute '") + attrname + "'");
  });
}

int TVRgetintattr(TVRmodel *model, const char *attrname, int *valueP) {
  return call("TVRgetintattr", model, [&](TVRmodel &m) {
    // The pointer is checked before the lookup, and the output is assigned only after the read has
    // succeeded, so a failed call leaves the caller's variable as it was.
    tvr::require(valueP, "value pointer");
    *valueP = tvr::get_model_value<int>(m, attrname);
  });
}

int TVRgetdblattr(TVRmodel *model, const char *attrname, double *valueP) {
  return call("TVRgetdblattr", model, [&](TVRmodel &m) {
    tvr::require(valueP, "value pointer");
    *valueP = tvr::get_model_value<double>(m, attrname);
  });
}

// Hands out the getter's own pointer, not a copy. The const is dropped only to fit the C
// signature: the caller must neither write to nor free the text.
int TVRgetstrattr(TVRmodel *model, const char *attrname, char **valueP) {
  return call("TVRgetstrattr", model, [&](TVRmodel &m) {
    tvr::require(valueP, "value pointer");
    *valueP = tvr::get_model_value<char *>(m, attrname);
  });
}

int TVRsetintattr(TVRmodel *model, const char *attrname, int value) {
  return call("TVRsetintattr", model, [&](TVRmodel &m) { tvr::set_model_value(m, attrname, value); });
}

int TVRsetdblattr(TVRmodel *model, const char *attrname, double value) {
  return call("TVRsetdblattr", model, [&](TVRmodel &m) { tvr::set_model_value(m, attrname, value); });
}

int TVRsetstrattr(TVRmodel *model, const char *attrname, const char *value) {
  return call("TVRsetstrattr", model, [&](TVRmodel &m) {
    // Has to be refused here, as set_values would quietly turn NULL into an empty text.
    tvr::require(value, "value");
    // The cast selects Typed<char *>, the only string specialisation; the text itself is copied
    // and not modified.
    tvr::set_model_value(m, attrname, const_cast<char *>(value));
  });
}

// A single element is read as a list of length 1, with the address of the parameter as its index
// array, so it gets the same checks as the list calls.
int TVRgetcharattrelement(TVRmodel *model, const char *attrname, int element, char *valueP) {
  return call("TVRgetcharattrelement", model,
              [&](TVRmodel &m) { tvr::get_elements(m, attrname, 1, &element, valueP); });
}

int TVRgetintattrelement(TVRmodel *model, const char *attrname, int element, int *valueP) {
  return call("TVRgetintattrelement", model, [&](TVRmodel &m) { tvr::get_elements(m, attrname, 1, &element, valueP); });
}

int TVRgetdblattrelement(TVRmodel *model, const char *attrname, int element, double *valueP) {
  return call("TVRgetdblattrelement", model, [&](TVRmodel &m) { tvr::get_elements(m, attrname, 1, &element, valueP); });
}

int TVRgetstrattrelement(TVRmodel *model, const char *attrname, int element, char **valueP) {
  return call("TVRgetstrattrelement", model, [&](TVRmodel &m) { tvr::get_elements(m, attrname, 1, &element, valueP); });
}

int TVRsetcharattrelement(TVRmodel *model, const char *attrname, int element, char value) {
  return call("TVRsetcharattrelement", model,
              [&](TVRmodel &m) { tvr::set_elements(m, attrname, 1, &element, &value); });
}

int TVRsetintattrelement(TVRmodel *model, const char *attrname, int element, int value) {
  return call("TVRsetintattrelement", model, [&](TVRmodel &m) { tvr::set_elements(m, attrname, 1, &element, &value); });
}

int TVRsetdblattrelement(TVRmodel *model, const char *attrname, int element, double value) {
  return call("TVRsetdblattrelement", model, [&](TVRmodel &m) { tvr::set_elements(m, attrname, 1, &element, &value); });
}

int TVRsetstrattrelement(TVRmodel *model, const char *attrname, int element, const char *value) {
  return call("TVRsetstrattrelement", model, [&](TVRmodel &m) {
    tvr::require(value, "value");
    // set_elements wants an array of strings, so the pointer needs a variable whose address can
    // stand for an array of one.
    char *text = const_cast<char *>(value);
    tvr::set_elements(m, attrname, 1, &element, &text);
  });
}

int TVRgetcharattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char *values) {
  return call("TVRgetcharattrlist", model, [&](TVRmodel &m) { tvr::get_elements(m, attrname, len, ind, values); });
}

int TVRgetintattrlist(TVRmodel *model, const char *attrname, int len, int *ind, int *values) {
  return call("TVRgetintattrlist", model, [&](TVRmodel &m) { tvr::get_elements(m, attrname, len, ind, values); });
}

int TVRgetdblattrlist(TVRmodel *model, const char *attrname, int len, int *ind, double *values) {
  return call("TVRgetdblattrlist", model, [&](TVRmodel &m) { tvr::get_elements(m, attrname, len, ind, values); });
}

int TVRgetstrattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char **values) {
  return call("TVRgetstrattrlist", model, [&](TVRmodel &m) { tvr::get_elements(m, attrname, len, ind, values); });
}

// The arrays are copied before the call returns, and the whole list becomes one pending change,
// however long it is.
int TVRsetcharattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char *values) {
  return call("TVRsetcharattrlist", model, [&](TVRmodel &m) { tvr::set_elements(m, attrname, len, ind, values); });
}

int TVRsetintattrlist(TVRmodel *model, const char *attrname, int len, int *ind, int *values) {
  return call("TVRsetintattrlist", model, [&](TVRmodel &m) { tvr::set_elements(m, attrname, len, ind, values); });
}

int TVRsetdblattrlist(TVRmodel *model, const char *attrname, int len, int *ind, double *values) {
  return call("TVRsetdblattrlist", model, [&](TVRmodel &m) { tvr::set_elements(m, attrname, len, ind, values); });
}

// Unlike TVRsetstrattrelement, this accepts NULL entries and stores them as empty texts.
int TVRsetstrattrlist(TVRmodel *model, const char *attrname, int len, int *ind, char **values) {
  return call("TVRsetstrattrlist", model, [&](TVRmodel &m) { tvr::set_elements(m, attrname, len, ind, values); });
}

}  // extern "C"
