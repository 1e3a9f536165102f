// Coefficient, column and row queries: handles become solver indices, and the library's index
// and value arrays come back as expressions over the model's cached handles.
#include "../adders.h"
#include "../library_values.h"

#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <algorithm>
#include <vector>

namespace tavrinpy::model {
namespace {

// The solver index of `handle` through the module's extractor `extractor` (kind, ownership, index).
int index_of(const char* extractor, PyObject* handle, PyObject* self) {
  // The extractor gets the model along with the handle, and its result is a Python integer that is
  // narrowed to the 32-bit index type the library calls take. The name picks the kind of element,
  // so callers must pair the right extractor with the right query.
  tvr::Ref index = tvr::call(global(extractor), {handle, self});
  return tvr::to_int32(index.get());
}

// TavrinError for an element that has its index under update mode 1 but is not in the solver model yet.
void refuse_beyond_live(PyObject* self, int index, const char* count, const char* message) {
  // The count is read from the model at each call, so it follows the model's present state. Valid
  // indices run from 0 to the count minus 1: with 3 live variables, index 2 passes and index 3
  // raises the message.
  tvr::Ref live = tvr::getattr(self, tvr::interned(count));
  if (index >= tvr::to_int32(live.get())) raise_not_in_model(message);
}

// One column or one row: the index and value arrays of its terms.
struct Slice {
  // Parallel arrays: ind[i] and val[i] belong to the same term, so both must keep the same length
  // and order.
  std::vector<int> ind;
  std::vector<double> val;
};

using SliceQuery = int (*)(TVRmodel*, size_t*, size_t*, int*, double*, int, int);

// Two passes over the same query: the first passes null arrays and learns the number of terms, the
// second fills buffers of that size. Rows and columns share this code because their library
// queries have the signature of SliceQuery; the caller decides what first and the returned indices
// mean.
Slice slice(PyObject* self, SliceQuery query, int first) {
  size_t count = 0;
  raise_on_status(query(model_of(self), &count, nullptr, nullptr, nullptr, first, 1), self);
  Slice s;
  s.ind.resize(count);
  s.val.resize(count);
  size_t start = 0;
  // The count is overwritten by this pass. The offset written to start is not needed afterwards,
  // since a single row or column is requested and its terms fill the buffers from the front.
  raise_on_status(query(model_of(self), &count, &start, s.ind.data(), s.val.data(), first, 1), self);
  // Never more than the first pass announced.
  s.ind.resize(std::min<size_t>(count, s.ind.size()));
  // Values are cut to the same length as the indices. If the first pass announced 5 terms and the
  // second reports 4, both arrays end with 4; if it reported 6, both would stay at 5.
  s.val.resize(s.ind.size());
  return s;
}

// Both handles are resolved to indices before either live check, the variable first each time. The
// checks come before the library call so that an element still waiting for an update gets a
// message naming its kind.
PyObject* getCoeff(PyObject* const* a) {
  PyObject *self = a[0], *constr = a[1], *var = a[2];
  int col = index_of("_extract_varlike_cindex", var, self);
  int row = index_of("_extract_constrlike_cindex", constr, self);
  refuse_beyond_live(self, col, "_livevars", "Variable not in model");
  refuse_beyond_live(self, row, "_liveconstrs", "Constraint not in model");
  double value = 0.0;
  raise_on_status(TVRgetcoeff(model_of(self), row, col, &value), self);
  return tvr::check(PyFloat_FromDouble(value)).release();
}

// The new value is converted before the library is called, so one that does not convert raises
// with the coefficient untouched.
PyObject* chgCoeff(PyObject* const* a) {
  PyObject *self = a[0], *constr = a[1], *var = a[2];
  int col = index_of("_extract_varlike_cindex", var, self);
  int row = index_of("_extract_constrlike_cindex", constr, self);
  double value = as_double(a[3]);
  // The library call takes arrays of changes; with a count of 1, the addresses of the three locals
  // serve as arrays of one entry. An index the library refuses comes back through the status.
  raise_on_status(TVRchgcoeffs(model_of(self), 1, &row, &col, &value), self);
  return Py_NewRef(Py_None);
}

// A column's terms are indexed by row, so the indices are turned into handles from the constraint
// list, whereas getRow uses the variable list. Coefficients and constraints reach the Column in
// the same order, which is what pairs them.
PyObject* getCol(PyObject* const* a) {
  PyObject *self = a[0], *var = a[1];
  int col = index_of("_extract_varlike_cindex", var, self);
  refuse_beyond_live(self, col, "_livevars", "Variable not in model");
  Slice s = slice(self, TVRXgetvars, col);
  tvr::Ref coeffs = float_list(s.val.data(), s.val.size());
  tvr::Ref constrs = handles_at(self, "_constrs", s.ind.data(), s.ind.size());
  return tvr::call(global("Column"), {coeffs.get(), constrs.get()}).release();
}

// The result holds the row's terms alone: the sense and the right side are not queried, and the
// expression is built from coefficients and variables without a constant.
PyObject* getRow(PyObject* const* a) {
  PyObject *self = a[0], *constr = a[1];
  int row = index_of("_extract_constrlike_cindex", constr, self);
  Slice s = slice(self, TVRXgetconstrs, row);
  tvr::Ref coeffs = float_list(s.val.data(), s.val.size());
  tvr::Ref vars = handles_at(self, "_internal_vars", s.ind.data(), s.ind.size());
  return tvr::call(reinterpret_cast<PyObject*>(linexpr_type()), {coeffs.get(), vars.get()}).release();
}

// Same two passes as slice(), written out because this query also returns the set's type and uses
// int counts. The first call asks for the member count alone.
PyObject* getSOS(PyObject* const* a) {
  PyObject *self = a[0], *sos = a[1];
  int index = index_of("_extract_soslike_cindex", sos, self);
  int count = 0;
  raise_on_status(TVRgetsos(model_of(self), &count, nullptr, nullptr, nullptr, nullptr, index, 1), self);
  std::vector<int> ind(count);
  std::vector<double> weight(count);
  int type = 0, start = 0;
  raise_on_status(TVRgetsos(model_of(self), &count, &type, &start, ind.data(), weight.data(), index, 1), self);
  // The vectors are not shortened here, so this clamped count is what bounds the reads of both ind
  // and weight below.
  count = std::min(count, static_cast<int>(ind.size()));
  tvr::Ref type_object = tvr::check(PyLong_FromLong(type));
  tvr::Ref vars = handles_at(self, "_internal_vars", ind.data(), count);
  tvr::Ref weights = float_list(weight.data(), count);
  return tvr::tuple({type_object.get(), vars.get(), weights.get()}).release();
}

// The linear terms, then the quadratic ones, as `addTerms` of the new expression takes them.
PyObject* getQCRow(PyObject* const* a) {
  // Linear and quadratic parts have separate counts, nl and nq, and one library call delivers
  // both. The sense and right side arguments are left out, so the result is the left-hand side
  // alone.
  PyObject *self = a[0], *qc = a[1];
  int index = index_of("_extract_qconstrlike_cindex", qc, self);
  int nl = 0, nq = 0;
  raise_on_status(TVRgetqconstr(model_of(self), index, &nl, nullptr, nullptr, &nq, nullptr, nullptr, nullptr), self);
  // Quadratic term k is qval[k] times the variables at qrow[k] and qcol[k]. With x, y, z at
  // indices 0, 1, 2, the row x*x + 2*x*y + 3*z can be held as qrow {0, 0}, qcol {0, 1}, qval {1,
  // 2}, with lind {2} and lval {3}.
  std::vector<int> lind(nl), qrow(nq), qcol(nq);
  std::vector<double> lval(nl), qval(nq);
  raise_on_status(
      TVRgetqconstr(model_of(self), index, &nl, lind.data(), lval.data(), &nq, qrow.data(), qcol.data(), qval.data()),
      self);
  // The counts were rewritten by the second call; limiting them to the buffer sizes keeps the list
  // builders below within the vectors.
  nl = std::min(nl, static_cast<int>(lind.size()));
  nq = std::min(nq, static_cast<int>(qrow.size()));
  tvr::Ref result = tvr::call(reinterpret_cast<PyObject*>(quadexpr_type()), {});
  tvr::Ref lcoeffs = float_list(lval.data(), nl);
  tvr::Ref lvars = handles_at(self, "_internal_vars", lind.data(), nl);
  tvr::call_method(result.get(), "addTerms", {lcoeffs.get(), lvars.get()});
  tvr::Ref qcoeffs = float_list(qval.data(), nq);
  tvr::Ref vars1 = handles_at(self, "_internal_vars", qrow.data(), nq);
  tvr::Ref vars2 = handles_at(self, "_internal_vars", qcol.data(), nq);
  // Two variable lists make these products, where the call above passed one list for linear terms.
  // A square has the same handle in both lists.
  tvr::call_method(result.get(), "addTerms", {qcoeffs.get(), vars1.get(), vars2.get()});
  return result.release();
}

constexpr const char* kGetCoeffDoc =
    "ROUTINE:\n"
    "  getCoeff(constr, var)\n"
    "\n"
    "PURPOSE:\n"
    "  Query the coefficient of a variable in a linear constraint.\n"
    "\n"
    "ARGUMENTS:\n"
    "  constr (Constr): The constraint of interest.\n"
    "  var (Var): The variable of interest.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The current value of the requested coefficient.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(model.getCoeff(constr, var))\n";

constexpr const char* kChgCoeffDoc =
    "ROUTINE:\n"
    "  chgCoeff(constr, var, newvalue)\n"
    "\n"
    "PURPOSE:\n"
    "  Change one coefficient in the model. The change takes effect with the next model update.\n"
    "\n"
    "ARGUMENTS:\n"
    "  constr (Constr): Constraint for the coefficient to be changed.\n"
    "  var (Var): Variable for the coefficient to be changed.\n"
    "  newvalue (float): New value of the coefficient.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.chgCoeff(constr, var, 2.0)\n";

constexpr const char* kGetColDoc =
    "ROUTINE:\n"
    "  getCol(var)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the list of constraints in which a variable participates, and the associated\n"
    "  coefficients.\n"
    "\n"
    "ARGUMENTS:\n"
    "  var (Var): The variable of interest.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A Column object that captures the set of constraints in which the variable participates.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(model.getCol(model.getVars()[0]))\n";

constexpr const char* kGetRowDoc =
    "ROUTINE:\n"
    "  getRow(constr)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the list of variables that participate in a constraint, and the associated\n"
    "  coefficients.\n"
    "\n"
    "ARGUMENTS:\n"
    "  constr (Constr): The constraint of interest.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A LinExpr object that captures the set of variables that participate in the constraint.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(model.getRow(model.getConstrs()[0]))\n";

constexpr const char* kGetSOSDoc =
    "ROUTINE:\n"
    "  getSOS(sos)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve information about an SOS constraint.\n"
    "\n"
    "ARGUMENTS:\n"
    "  sos (SOS): The SOS constraint of interest.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A tuple that contains the SOS type (1 or 2), the list of participating Var objects and\n"
    "  the list of associated SOS weights.\n"
    "\n"
    "EXAMPLE:\n"
    "  (sostype, vars, weights) = model.getSOS(model.getSOSs()[0])\n";

constexpr const char* kGetQCRowDoc =
    "ROUTINE:\n"
    "  getQCRow(qc)\n"
    "\n"
    "PURPOSE:\n"
    "  Retrieve the left-hand side expression of a quadratic constraint.\n"
    "\n"
    "ARGUMENTS:\n"
    "  qc (QConstr): The quadratic constraint of interest.\n"
    "\n"
    "RETURN VALUE:\n"
    "  A QuadExpr object that captures the left-hand side of the quadratic constraint.\n"
    "\n"
    "EXAMPLE:\n"
    "  print(model.getQCRow(model.getQConstrs()[0]))\n";

// The parameter string gives the order in which each function reads its argument array: "self,
// constr, var" arrives as a[0], a[1], a[2]. Changing one means changing the other. No defaults
// function is passed for these members.
const RegisterMember registered[] = {
    RegisterMember(Member{{"getCoeff", "self, constr, var", getCoeff, kGetCoeffDoc}}),
    RegisterMember(Member{{"chgCoeff", "self, constr, var, newvalue", chgCoeff, kChgCoeffDoc}}),
    RegisterMember(Member{{"getCol", "self, var", getCol, kGetColDoc}}),
    RegisterMember(Member{{"getRow", "self, constr", getRow, kGetRowDoc}}),
    RegisterMember(Member{{"getSOS", "self, sos", getSOS, kGetSOSDoc}}),
    RegisterMember(Member{{"getQCRow", "self, qc", getQCRow, kGetQCRowDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
