// The parts of `tavrinpy._fesker` (solver-attribute access) and what they share: the bound native
// functions, the names imported at load, the catalogue query and the errors every path raises.
#pragma once

#include <tavrin140.h>

#include <tvr/ref.h>

namespace tavrinpy::fesker {

struct State {
  void* (*ptr)(PyObject*) = nullptr;
  PyObject* (*env_message)(void*) = nullptr;
  PyObject* (*model_message)(void*) = nullptr;
  PyObject* globals = nullptr;  // the module's dict: the module lives as long as the process
  // The conversions as imported at load; native text paths stand in for them while still bound.
  PyObject* stringtobytes = nullptr;
  PyObject* bytestostring = nullptr;
};
extern State state;

// A name of the module's namespace (a literal), looked up at each use (borrowed); NameError when
// missing.
PyObject* global(const char* name);

// Text as the library takes it: `encode(text)`, which must give bytes, checked as every text for
// the library is (tvr::library_text); `utf8_bytes` looks up `_stringtobytes` for it.
tvr::Ref encoded(PyObject* encode, PyObject* text);
tvr::Ref utf8_bytes(PyObject* text);

// Library text as str through `_bytestostring`, looked up once per reader; null reads as "".
class TextReader {
 public:
  TextReader();
  tvr::Ref operator()(const char* text) const;

 private:
  tvr::Ref decode_;
};

// The raw model handle of `obj._cmodel`, read afresh.
TVRmodel* model_of(PyObject* obj);
void* handle_of(PyObject* wrapper);

// TVR.<name>, and TVR.Error.<name>.
tvr::Ref tvr_constant(const char* name);
tvr::Ref tvr_error_code(const char* name);

struct AttrInfo {
  int type;  // data type: 0 char, 1 int, 2 double, 3 string
  int kind;  // object kind, as the objects' `_typeenum`
  int settable;
};
// The catalogue's answer for the name; AttributeError for a name it does not hold.
AttrInfo attrinfo(PyObject* obj, PyObject* attrname, const char* key);
// AttributeError unless the attribute belongs to the kind of `obj` (its `_typeenum`).
void check_kind(PyObject* obj, PyObject* attrname, const AttrInfo& info);

[[noreturn]] void raise_no_attribute(PyObject* obj, PyObject* attrname);
// AttributeError carrying the library's last message for `obj` (after a failed call).
[[noreturn]] void raise_library_message(PyObject* obj);

// float(o) as the C API converts it (`__float__`, `__index__`).
double to_double(PyObject* o);

// A character of an attribute read back: one byte, code points 0 to 255.
PyObject* char_value(char c);

// Whether the attribute (by its library name, in any case) is a constraint sense, whose texts
// follow the one sense rule (tvr/sense.h) rather than give their first character.
bool is_sense_attribute(const char* key);

// The module functions, in the order the module defines them.
PyObject* _geterrormsg(PyObject* const* a);
PyObject* _getattrinfo(PyObject* const* a);
PyObject* _getattr(PyObject* const* a);
PyObject* _gettypedattrlist(PyObject* const* a);
PyObject* _setattr(PyObject* const* a);
PyObject* _settypedattrlist(PyObject* const* a);
PyObject* _prefetchattr(PyObject* const* a);
PyObject* _attrlist(PyObject* const* a);

}  // namespace tavrinpy::fesker
