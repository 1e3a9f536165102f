// `Model._addConstr`: the back end of the constraint adders. One linear row, range row or
// quadratic constraint from a number, `Var`, `LinExpr` or `QuadExpr`, with every variable
// checked to belong to the model.
#include "../adders.h"
#include "../matrix/blocks.h"

#include "../../_core/expr/records.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

constexpr double kRangeLimit = 1e25;  // bounds at or beyond this are infinite for range rows

// Names are literals: interned once rather than made anew per look-up.
tvr::Ref tvr_constant(const char* name) { return tvr::getattr(global("TVR"), tvr::interned(name)); }

// In update mode 1 the library adds a range variable at the next update exactly when both bounds
// it received are finite or both infinite: `self._newranges` counts it on those very values.
void count_range_variable(PyObject* self, double lower, double upper) {
  if ((lower <= -kRangeLimit) != (upper >= kRangeLimit)) return;
  PyObject* field = tvr::interned("_newranges");
  tvr::Ref count = tvr::getattr(self, field);
  tvr::Ref one = tvr::check(PyLong_FromLong(1));
  tvr::Ref next = tvr::check(PyNumber_Add(count.get(), one.get()));
  tvr::setattr(self, field, next.get());
}

tvr::Ref add_linear(PyObject* self, PyObject* expr, PyObject* sense, PyObject* lower, PyObject* upper, PyObject* name) {
  flatten(expr);
  char code = sense_char(sense);
  tvr::Ref constant = tvr::check(PyFloat_FromDouble(reinterpret_cast<core::LinExprRecord*>(expr)->constant));
  tvr::Ref up = tvr::check(PyNumber_Subtract(upper, constant.get()));
  tvr::Ref infinity = tvr_constant("INFINITY");
  tvr::Ref minus_infinity = tvr::check(PyNumber_Negative(infinity.get()));
  tvr::Ref low = tvr::Ref::borrow(lower);
  int finite = PyObject_RichCompareBool(lower, minus_infinity.get(), Py_GT);
  tvr::check_status(finite);
  if (finite) low = tvr::check(PyNumber_Subtract(lower, constant.get()));
  size_of(expr);
  Terms terms;
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  append_linexpr_terms(terms, cmodel.get(), expr, 1.0);
  int count = terms.count();
  TVRclean2(&count, terms.ind_data(), terms.val_data());
  tvr::Ref bytes = name_bytes(name);
  int one_sided = PyObject_RichCompareBool(low.get(), minus_infinity.get(), Py_LE);
  tvr::check_status(one_sided);
  double u = to_double(up.get());
  double l = one_sided ? 0.0 : to_double(low.get());
  if (!one_sided) {
    // addRange counts the range variable on the bounds before the shift; a bound at or beyond
    // the range limit stays where it is, so the library classifies the row on the same values.
    double raw_lower = to_double(lower), raw_upper = to_double(upper);
    if (raw_lower <= -kRangeLimit) l = raw_lower;
    if (raw_upper >= kRangeLimit) u = raw_upper;
  }
  CreationIndex numbering(self);
  TVRmodel* model = model_of(self);
  int status =
      one_sided
          ? TVRaddconstr(model, count, terms.ind_data(), terms.val_data(), code, u, PyBytes_AS_STRING(bytes.get()))
          : TVRaddrangeconstr(model, count, terms.ind_data(), terms.val_data(), l, u, PyBytes_AS_STRING(bytes.get()));
  if (status) tvr::raise_tavrin_error(status, self);
  if (!one_sided && numbering.immediate()) count_range_variable(self, l, u);
  return numbering.append("Constr", "_constrs");
}

tvr::Ref add_quadratic(PyObject* self, PyObject* expr, PyObject* sense, PyObject* upper, PyObject* name) {
  QuadraticBlock one;
  one.add(self, expr, sense, upper, name);
  int status =
      TVRaddqconstr(model_of(self), static_cast<int>(one.lind.size()), data_or_null(one.lind), data_or_null(one.lval),
                    static_cast<int>(one.qrow.size()), data_or_null(one.qrow), data_or_null(one.qcol),
                    data_or_null(one.qval), one.sense[0], one.rhs[0], one.names.data()[0]);
  if (status) tvr::raise_tavrin_error(status, self);
  return append_handle(self, "QConstr", "_qconstrs", false);
}

}  // namespace

void QuadraticBlock::add(PyObject* self, PyObject* expr, PyObject* sense_text, PyObject* upper, PyObject* name) {
  tvr::Ref le = tvr::call_method(expr, "getLinExpr", {});
  flatten(le.get());
  size_of(le.get());
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  Terms terms;
  append_linexpr_terms(terms, cmodel.get(), le.get(), 1.0);
  int count = terms.count();
  TVRclean2(&count, terms.ind_data(), terms.val_data());
  tvr::Ref size = tvr::call_method(expr, "size", {});
  tvr::Ref maxint = tvr_constant("MAXINT");
  int too_many = PyObject_RichCompareBool(size.get(), maxint.get(), Py_GT);
  tvr::check_status(too_many);
  if (too_many) {
    tvr::Ref code = tvr_constant("ERROR_EXCEED_2B_NONZEROS");
    tvr::raise_tavrin_error(PyLong_AsLong(code.get()), "Constraint has more than 2 billion quadratic terms");
  }
  QuadTerms q = quadexpr_terms(cmodel.get(), expr);
  int qcount = static_cast<int>(q.val.size());
  TVRclean3(&qcount, q.row.data(), q.col.data(), q.val.data());
  tvr::Ref constant = tvr::check(PyFloat_FromDouble(reinterpret_cast<core::LinExprRecord*>(le.get())->constant));
  tvr::Ref up = tvr::check(PyNumber_Subtract(upper, constant.get()));
  char code = sense_char(sense_text);
  tvr::Ref bytes = name_bytes(name);
  double u = to_double(up.get());
  lbeg.push_back(entry_count(lind.size(), "terms"));
  lind.insert(lind.end(), terms.ind_data(), terms.ind_data() + count);
  lval.insert(lval.end(), terms.val_data(), terms.val_data() + count);
  qbeg.push_back(entry_count(qrow.size(), "terms"));
  qrow.insert(qrow.end(), q.row.begin(), q.row.begin() + qcount);
  qcol.insert(qcol.end(), q.col.begin(), q.col.begin() + qcount);
  qval.insert(qval.end(), q.val.begin(), q.val.begin() + qcount);
  sense.push_back(code);
  rhs.push_back(u);
  names.add(std::move(bytes));
}

PyObject* _addConstr(PyObject* const* a) {
  PyObject *self = a[0], *sense = a[2], *lower = a[3], *upper = a[4], *name = a[5];
  setup_handles(self);
  tvr::Ref expr = tvr::Ref::borrow(a[1]);
  // The package's own expressions are never scalars: the common case skips the probe.
  PyTypeObject* kind = Py_TYPE(expr.get());
  if (kind != linexpr_type() && kind != quadexpr_type()) {
    tvr::Ref scalar = tvr::call(global("_isscalar"), {expr.get()});
    if (tvr::truth(scalar.get()) || tvr::is_instance(expr.get(), global("Var")))
      expr = tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {expr.get()});
  }
  if (PyObject_TypeCheck(expr.get(), linexpr_type()))
    return add_linear(self, expr.get(), sense, lower, upper, name).release();
  if (PyObject_TypeCheck(expr.get(), quadexpr_type()))
    return add_quadratic(self, expr.get(), sense, upper, name).release();
  raise_pair(pairs::constr_argument);
}

namespace {

RegisterMember addconstr_member(Member{{"_addConstr", "self, expr, sense, lower, upper, name", _addConstr}});

}  // namespace
}  // namespace tavrinpy::model
