// `tavrinpy._pellam`: support functions that only the class Model uses. Every function reads the
// names the module imported from its global dictionary when it runs.
#pragma once

#include <tvr/objects.h>

namespace tavrinpy::pellam {

struct State {
  PyObject* globals = nullptr;       // the module's dict (the module lives until exit)
  PyTypeObject* linexpr = nullptr;   // _core.LinExpr, size-checked at load
  PyTypeObject* quadexpr = nullptr;  // _core.QuadExpr
  PyObject* isstr = nullptr;         // `_isstr` as imported at load
};
extern State state;

// A module global by name; NameError when it is missing.
PyObject* global(const char* name);
// TVR.<name>
tvr::Ref tvr_constant(const char* name);
[[noreturn]] void raise_tavrin_error(PyObject* code, const char* message);
// Unpacks exactly n items of a sequence or iterable into out, with the unpacking error texts.
void unpack(PyObject* o, Py_ssize_t n, tvr::Ref* out);
// [item]
tvr::Ref list_of(PyObject* item);
// format(o, ""): the text of an object in error messages.
tvr::Ref text_of(PyObject* o);

// Module functions, one slot per parameter.
PyObject* _simpleexpr(PyObject* const* a);
PyObject* _coerce_into_nlexpr(PyObject* const* a);
PyObject* _unpack_minus(PyObject* const* a);
PyObject* _extract_varlike_cindex(PyObject* const* a);
PyObject* _extract_constrlike_cindex(PyObject* const* a);
PyObject* _extract_qconstrlike_cindex(PyObject* const* a);
PyObject* _extract_genconstrlike_cindex(PyObject* const* a);
PyObject* _extract_soslike_cindex(PyObject* const* a);
PyObject* _convert_mle_to_predvar_predval(PyObject* const* a);
PyObject* _wheres_bitvector(PyObject* const* a);
PyObject* _indexname(PyObject* const* a);
PyObject* simplify_tuple(PyObject* const* a);
PyObject* _nd_indexed_names(PyObject* const* a);
PyObject* _instruction_argvals(PyObject* const* a);
PyObject* _genexpr_key(PyObject* const* a);
PyObject* _map_coldata_to_vars(PyObject* const* a);
void build_listify(PyObject* module);
PyObject* _quadexpr_to_qarrays(PyObject* const* a);

}  // namespace tavrinpy::pellam
