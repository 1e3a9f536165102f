// The solver index of a handle, after checking its kind, that it has been added and, when a model
// is given, that it belongs to that model.
#include "pellam.h"

namespace tavrinpy::pellam {
namespace {

// Turns a handle, or a matrix object reduced to its item, into its solver index, and refuses
// objects of another kind, handles with a negative index and handles the given model does not own.
// One constant per handle kind supplies the class names, the error texts and the order of the
// tests. The exported functions only pass their constant, the source and the model to one shared
// routine.
struct Kind {
  const char* handle_class;
  const char* matrix_class;  // null: no matrix form
  const char* not_a;         // follows the object's text in the TypeError
  const char* not_in_model;
  bool index_first;  // SOS: the index is tested before ownership
};

// With None as the model the ownership test is off, and only the sign of the index can refuse the
// handle.
bool is_foreign(PyObject* model, PyObject* handle) {
  if (model == Py_None) return false;
  tvr::Ref owns = tvr::call_method(model, "_owns", {handle});
  return !tvr::truth(owns.get());
}

bool is_negative(PyObject* cindex) {
  tvr::Ref zero = tvr::check(PyLong_FromLong(0));
  int lt = PyObject_RichCompareBool(cindex, zero.get(), Py_LT);
  tvr::check_status(lt);
  return lt == 1;
}

PyObject* extract(const Kind& kind, PyObject* source, PyObject* model) {
  tvr::Ref handle;
  if (tvr::is_instance(source, global(kind.handle_class))) {
    handle = tvr::Ref::borrow(source);
  } else if (kind.matrix_class && tvr::is_instance(source, global(kind.matrix_class))) {
    handle = tvr::call_method(source, "item", {});
  } else {
    tvr::Ref text = text_of(source);
    tvr::raise_format(PyExc_TypeError, "%U%s", text.get(), kind.not_a);
  }
  tvr::Ref cindex = tvr::call_method(handle.get(), "__cindex__", {});
  // The short-circuit makes the order visible: for kVar an error raised by _owns appears even when
  // the index is negative, while for kSOS a negative index is refused without calling _owns.
  bool refused = kind.index_first ? is_negative(cindex.get()) || is_foreign(model, handle.get())
                                  : is_foreign(model, handle.get()) || is_negative(cindex.get());
  if (refused) raise_tavrin_error(tvr_constant("ERROR_NOT_IN_MODEL").get(), kind.not_in_model);
  // The caller gets a reference to the very object __cindex__ returned; it is never converted to a
  // C integer.
  return cindex.release();
}

constexpr Kind kVar{"Var", "MVar", " is not a variable", "Variable not in model", false};
constexpr Kind kConstr{"Constr", "MConstr", " is not a constraint", "Constraint not in model", false};
constexpr Kind kQConstr{"QConstr", "MQConstr", " is not a quadratic constraint", "Constraint not in model", false};
constexpr Kind kGenConstr{"GenConstr", "MGenConstr", " is not a general constraint", "General constraint not in model",
                          false};
constexpr Kind kSOS{"SOS", nullptr, " is not an SOS constraint", "SOS not in model", true};

}  // namespace

PyObject* _extract_varlike_cindex(PyObject* const* a) { return extract(kVar, a[0], a[1]); }
PyObject* _extract_constrlike_cindex(PyObject* const* a) { return extract(kConstr, a[0], a[1]); }
PyObject* _extract_qconstrlike_cindex(PyObject* const* a) { return extract(kQConstr, a[0], a[1]); }
PyObject* _extract_genconstrlike_cindex(PyObject* const* a) { return extract(kGenConstr, a[0], a[1]); }
PyObject* _extract_soslike_cindex(PyObject* const* a) { return extract(kSOS, a[0], a[1]); }

}  // namespace tavrinpy::pellam
