// `tupledict`: a dict whose keys are tuples (or single values), with selections by key pattern
// and sums over them.
#include "../expr/expr.h"
#include "../expr/terms.h"
#include "../expr/var_run.h"
#include "containers.h"
#include "key_index.h"
#include "pattern.h"

#include <memory>

namespace tavrinpy::core::context {
namespace {

PyObject* core_module = nullptr;      // borrowed: the module outlives its classes
PyObject* tupledict_class = nullptr;  // borrowed, kept by the module

// Calls `f(key, value)` for each entry whose key matches `pattern`, in the dict's order: through
// the dict's key index when it has one, else by a scan.
template <class F>
void for_matching(PyObject* self, const Pattern& pattern, F&& f) {
  if (pattern.size() > 0) {
    std::shared_ptr<KeyIndex> index = index_for(self);
    if (index && index->for_matching(self, pattern, f)) return;
  }
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  while (PyDict_Next(self, &pos, &key, &value)) {
    tvr::Ref k = tvr::Ref::borrow(key), v = tvr::Ref::borrow(value);  // the comparison may run Python
    if (pattern.matches(k.get())) f(k.get(), v.get());
  }
}

// An empty LinExpr that the terms are added to in place.
tvr::Ref new_sum() {
  tvr::Ref linexpr = tvr::getattr(core_module, "LinExpr");
  return tvr::call(linexpr.get(), {});
}

void add_to(tvr::Ref& sum, PyObject* term) { sum = tvr::check(PyNumber_InPlaceAdd(sum.get(), term)); }

// select(*pattern): the values whose keys match, in key order.
PyObject* select(PyObject* const* a) {
  tvr::Ref result = tvr::check(PyList_New(0));
  for_matching(a[0], Pattern(a[1]), [&](PyObject*, PyObject* v) { tvr::check_status(PyList_Append(result.get(), v)); });
  return result.release();
}

// sum(*pattern): a LinExpr, the sum of the matching values.
PyObject* sum(PyObject* const* a) {
  tvr::Ref total = new_sum();
  VarRun run(expr::types.var, expr::types.linexpr, expr::constants.one);
  for_matching(a[0], Pattern(a[1]), [&](PyObject*, PyObject* v) {
    if (run.take(total.get(), v)) return;
    run.flush(total.get());
    add_to(total, v);
  });
  run.flush(total.get());
  return total.release();
}

// The coefficient that a product factor * var takes: the float itself, or an int that a double
// holds exactly as a float; null for other factors, which multiply as they define.
tvr::Ref float_coefficient(PyObject* factor) {
  if (PyFloat_CheckExact(factor)) return tvr::Ref::borrow(factor);
  if (!PyLong_CheckExact(factor)) return {};
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(factor, &overflow);
  constexpr long long kExact = 1LL << 53;
  if (overflow || v > kExact || v < -kExact) return {};
  return expr::float_object(static_cast<double>(v));
}

// prod(coeff, *pattern): a LinExpr, the sum of coeff[k] * self[k] over the matching keys k that
// `coeff` has.
PyObject* prod(PyObject* const* a) {
  PyObject* coeff = a[1];
  tvr::Ref total = new_sum();
  // A plain dict or tupledict answers a missing key without raising: the usual case needs no
  // caught error.
  bool plain = PyDict_CheckExact(coeff) || reinterpret_cast<PyObject*>(Py_TYPE(coeff)) == tupledict_class;
  VarRun run(expr::types.var, expr::types.linexpr, expr::constants.one);
  for_matching(a[0], Pattern(a[2]), [&](PyObject* k, PyObject* v) {
    tvr::Ref factor;
    if (plain) {
      factor = tvr::Ref::borrow(PyDict_GetItemWithError(coeff, k));
      if (!factor) {
        if (PyErr_Occurred()) throw tvr::error_already_set{};
        return;
      }
    } else {
      factor = tvr::Ref::steal(PyObject_GetItem(coeff, k));
      if (!factor) {
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw tvr::error_already_set{};
        PyErr_Clear();
        return;
      }
    }
    tvr::Ref coeff = float_coefficient(factor.get());
    if (coeff && run.take(total.get(), coeff.get(), v)) return;
    run.flush(total.get());
    add_to(total, tvr::check(PyNumber_Multiply(factor.get(), v)).get());
  });
  run.flush(total.get());
  return total.release();
}

// setord(keys): puts the entries in the order of `keys` (entries not named stay after them).
PyObject* setord(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref ordered = tvr::check(PyDict_New());
  tvr::Ref keys = tvr::check(PyObject_GetIter(a[1]));
  while (tvr::Ref key = tvr::Ref::steal(PyIter_Next(keys.get()))) {
    tvr::Ref value = tvr::check(PyObject_GetItem(self, key.get()));
    tvr::check_status(PyDict_SetItem(ordered.get(), key.get(), value.get()));
  }
  if (PyErr_Occurred()) throw tvr::error_already_set{};
  tvr::check_status(PyDict_Merge(ordered.get(), self, 0));
  PyDict_Clear(self);
  tvr::check_status(PyDict_Update(self, ordered.get()));
  return Py_NewRef(Py_None);
}

}  // namespace

void define_tupledict(PyObject* module) {
  core_module = module;
  define_key_index(module);
  tvr::ClassBuilder td(module, "tupledict",
                       "A dict with tuple keys, selected by pattern: td.select(1, '*'), td.sum('*', 2), "
                       "td.prod(coeff, '*').");
  td.method({"select", "self, *pattern", select, "The values whose keys match the pattern ('*' matches anything)."})
      .method({"sum", "self, *pattern", sum, "The sum of the values whose keys match the pattern, a LinExpr."})
      .method({"prod", "self, coeff, *pattern", prod,
               "The sum of coeff[k] * self[k] over the keys k that match the pattern and that coeff has."})
      .method({"setord", "self, keys", setord, "Puts the entries in the order of keys."});
  tupledict_class = td.build({reinterpret_cast<PyObject*>(&PyDict_Type)}).get();
}

}  // namespace tavrinpy::core::context
