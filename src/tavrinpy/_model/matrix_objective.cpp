// `Model.setMObjective`: the whole objective xQ_L' Q xQ_R + c' xc + constant from arrays, in one
// library call after every check, so that a refused argument leaves the objective as it was.
#include "adders.h"

#include <tvr/buffer.h>
#include <tvr/convert.h>
#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tavrinpy::model {
namespace {

tvr::Ref kw_call(PyObject* callable, std::initializer_list<PyObject*> args,
                 std::initializer_list<std::pair<const char*, PyObject*>> keywords) {
  // The tuple and the dict hold the arguments for the length of the call, and `check` turns a null
  // result into the pending exception.
  tvr::Ref positional = tvr::tuple(args);
  tvr::Ref named = tvr::check(PyDict_New());
  for (const auto& [key, value] : keywords) tvr::check_status(PyDict_SetItemString(named.get(), key, value));
  return tvr::check(PyObject_Call(callable, positional.get(), named.get()));
}

// The contiguous one-dimensional `T` items of numpy.require(o, dtype, "C"), copied out.
template <class T>
std::vector<T> items_of(PyObject* numpy, PyObject* o, const char* dtype) {
  tvr::Ref type = tvr::str(dtype), c = tvr::str("C");
  tvr::Ref array = kw_call(tvr::getattr(numpy, "require").get(), {o}, {{"dtype", type.get()}, {"requirements", c.get()}});
  tvr::Buffer b(array.get(), PyBUF_C_CONTIGUOUS | PyBUF_FORMAT);
  if (b.view().ndim != 1) tvr::raise(PyExc_ValueError, "expected a one-dimensional array");
  if (b.view().itemsize != sizeof(T)) tvr::raise(PyExc_TypeError, "unexpected item size");
  // The copy is made while the view is open. Cleaning later writes to the vector only, so the
  // caller's c and Q keep their values.
  const T* p = static_cast<const T*>(b.view().buf);
  return std::vector<T>(p, p + b.view().shape[0]);
}

// Reads the length from `shape[0]` as an int32, since the library takes its counts as `int`; an
// empty shape raises in the item lookup.
int first_extent(PyObject* o) {
  tvr::Ref shape = tvr::getattr(o, "shape");
  tvr::Ref first = tvr::check(PySequence_GetItem(shape.get(), 0));
  return tvr::to_int32(first.get());
}

// The column numbers of an MVar for this model: another model's variables, pending or removed ones
// are refused before they reach the library.
std::vector<int> model_columns(PyObject* self, PyObject* numpy, PyObject* x) {
  // An MVar of any shape is flattened in row-major order, so position k in the result belongs to
  // the k-th element in that order.
  tvr::Ref idx = tvr::call_method(x, "_idxarr", {});
  tvr::Ref flat = tvr::call_method(idx.get(), "ravel", {});
  std::vector<int> cols = items_of<int>(numpy, flat.get(), "int32");
  // Without variables there is nothing to refuse, so the owning model is not compared.
  if (cols.empty()) return cols;
  tvr::Ref own = tvr::getattr(self, tvr::interned("_cmodel"));
  tvr::Ref theirs = tvr::getattr(x, tvr::interned("_cmodel"));
  // Identical wrappers settle the question at once. Different wrappers may still hold the same
  // library pointer, so the pointers are compared next; None is ruled out before that because it
  // has no handle to compare.
  if (theirs.get() != own.get() && (theirs.get() == Py_None || handle_of(theirs.get()) != handle_of(own.get())))
    raise_not_in_model("Variable not in model");
  for (int c : cols)
    if (c < 0) raise_not_in_model("Variable not in model");
  return cols;
}

// Decides whether quadratic terms can skip the clean call. Equal neighbours count as a failure,
// and vectors of fewer than two columns pass.
bool increasing(const std::vector<int>& cols) {
  for (size_t k = 1; k < cols.size(); ++k)
    if (cols[k] <= cols[k - 1]) return false;
  return true;
}

// The slots of `a` follow the registered parameter list: a[4] and a[5] are the vectors of Q, a[6]
// that of c. The linear and quadratic parts are built in local vectors, and the objective is
// touched only by `TVRsetobjective` at the end.
PyObject* setMObjective(PyObject* const* a) {
  PyObject *self = a[0], *Q = a[1], *c = a[2], *constant = a[3], *sense = a[7];
  tvr::Ref numpy = tvr::import("numpy");
  tvr::Ref sparse = tvr::import("scipy.sparse");
  tvr::call_method(self, "_setup", {});
  // None becomes 0, which leaves the direction to the modelSense attribute. Anything else is
  // converted as by Python's `int`, so 1.0 is taken as 1.
  int code = sense == Py_None ? 0 : tvr::to_int32(tvr::check(PyNumber_Long(sense)).get());

  // One placeholder element keeps `data()` pointing at real storage when there are no linear
  // terms; `nlin` stays 0, so it is not counted as a term.
  std::vector<int> lind(1, 0);
  std::vector<double> lval(1, 0.0);
  int nlin = 0;
  if (c != Py_None) {
    tvr::Ref shape = tvr::getattr(c, "shape");
    if (PyObject_Length(shape.get()) != 1) {
      // A failed length call returns -1 and also lands here, so a pending exception is passed on
      // before the dimension error is raised.
      if (PyErr_Occurred()) throw tvr::error_already_set{};
      raise_pair(pairs::c_not_1d);
    }
    tvr::Ref xc = tvr::call_method(self, "_createX", {a[6]});
    nlin = first_extent(xc.get());
    if (nlin != first_extent(c)) raise_pair(pairs::c_length);
    if (nlin > 0) {
      lind = model_columns(self, numpy.get(), xc.get());
      lval = items_of<double>(numpy.get(), c, "float64");
      // The count is passed by address and can shrink, while the vectors keep their size. The
      // final call therefore takes `nlin` and not `lval.size()`.
      int status = TVRclean2checknan(&nlin, lind.data(), lval.data());
      if (status) tvr::raise_tavrin_error(status, "Linear coefficients include NaN values");
    }
  }

  std::vector<int> qrow(1, 0), qcol(1, 0);
  std::vector<double> qval(1, 0.0);
  int nq = 0;
  if (Q != Py_None) {
    tvr::Ref left = tvr::call_method(self, "_createX", {a[4]});
    tvr::Ref right = tvr::call_method(self, "_createX", {a[5]});
    tvr::Ref float64 = tvr::getattr(numpy.get(), "float64");
    tvr::Ref coo = kw_call(tvr::getattr(sparse.get(), "coo_matrix").get(), {Q},
                           {{"dtype", float64.get()}, {"copy", Py_False}});
    tvr::Ref shape = tvr::check(PySequence_Tuple(tvr::getattr(coo.get(), "shape").get()));
    int rows = tvr::to_int32(PyTuple_GET_ITEM(shape.get(), 0)), cols = tvr::to_int32(PyTuple_GET_ITEM(shape.get(), 1));
    // Ties the rows of Q to the left vector and its columns to the right one, so that the indices
    // used below fit `lcols` and `rcols`.
    if (rows != first_extent(left.get()) || cols != first_extent(right.get())) raise_pair(pairs::q_x_dimensions);
    tvr::Ref nnz = tvr::getattr(coo.get(), "nnz");
    // A Q without stored entries keeps the placeholders and `nq` = 0, and the objective gets no
    // quadratic part.
    if (tvr::to_int32(nnz.get()) > 0) {
      std::vector<int> r = items_of<int>(numpy.get(), tvr::getattr(coo.get(), "row").get(), "int32");
      std::vector<int> k = items_of<int>(numpy.get(), tvr::getattr(coo.get(), "col").get(), "int32");
      qval = items_of<double>(numpy.get(), tvr::getattr(coo.get(), "data").get(), "float64");
      std::vector<int> lcols = model_columns(self, numpy.get(), left.get());
      std::vector<int> rcols = model_columns(self, numpy.get(), right.get());
      nq = static_cast<int>(qval.size());
      qrow.resize(nq);
      qcol.resize(nq);
      for (int t = 0; t < nq; ++t) {
        // For a 2 by 3 Q whose left vector has columns {0, 1} and right vector {2, 3, 4}, the
        // entry at (1, 2) becomes the pair (1, 4).
        qrow[t] = lcols.at(r[t]);
        qcol[t] = rcols.at(k[t]);
      }
      bool nan = false;
      for (double v : qval) nan |= std::isnan(v);
      // NaN is sent to the clean call even when both vectors increase, because its status is what
      // raises the error. Vectors out of order or with repeats go there too, since different
      // entries of Q may then name the same variables.
      if (nan || !increasing(lcols) || !increasing(rcols)) {
        int status = TVRclean3checknan(&nq, qrow.data(), qcol.data(), qval.data());
        if (status) tvr::raise_tavrin_error(status, "Quadratic coefficients include NaN values");
      }
    }
  }
  TVRmodel* model = model_of(self);
  // Converted ahead of the library call, so that a constant that is no number raises while the old
  // objective still stands.
  double value = to_double(constant);
  int status = TVRsetobjective(model, code, value, nlin, lind.data(), lval.data(), nq, qrow.data(), qcol.data(),
                               qval.data());
  if (status) tvr::raise_tavrin_error(status, self);
  return tvr::none().release();
}

// Four values for the last four parameters: `xQ_L`, `xQ_R`, `xc` and `sense`. Q, c and the
// constant have to be given.
tvr::Ref setmobjective_defaults() { return tvr::tuple({Py_None, Py_None, Py_None, Py_None}); }

constexpr const char* kSetMObjectiveDoc =
    "ROUTINE:\n"
    "  setMObjective(Q, c, constant, xQ_L=None, xQ_R=None, xc=None, sense=None)\n"
    "\n"
    "PURPOSE:\n"
    "  Set the objective function using matrix semantics: the objective becomes\n"
    "  xQ_L' Q xQ_R + c' xc + constant.\n"
    "\n"
    "ARGUMENTS:\n"
    "  Q: The quadratic objective matrix: a NumPy ndarray or SciPy sparse matrix, or None.\n"
    "  c: The linear objective vector: a one-dimensional NumPy array, or None.\n"
    "  constant (float): The objective constant.\n"
    "  xQ_L, xQ_R, xc: MVar objects, lists of Var objects, or None for all variables of the model.\n"
    "  sense (optional): By default the modelSense attribute decides the sense; TVR.MINIMIZE or\n"
    "    TVR.MAXIMIZE picks one and ignores that attribute.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  x = model.addMVar(2)\n"
    "  y = model.addMVar(3)\n"
    "  Q = np.full((2, 3), 1)\n"
    "  model.setMObjective(Q, None, 0.0, x, y, None)\n";

// The constructor registers the method when this static object is initialised. The order of the
// names here fixes the indices that `setMObjective` uses on `a`, so both must change together.
RegisterMember setmobjective_member(
    Member{{"setMObjective", "self, Q, c, constant, xQ_L, xQ_R, xc, sense", setMObjective, kSetMObjectiveDoc},
           Member::Kind::Method, setmobjective_defaults});

}  // namespace
}  // namespace tavrinpy::model
