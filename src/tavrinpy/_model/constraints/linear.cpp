// `Model.addLConstr`: one linear row from a `TempConstr`, or from a left side, a sense and a right
// side, read straight into one pair of term buffers; every failure is reported as one error.
#include "../adders.h"

#include "../../_core/expr/records.h"

#include <tvr/objects.h>
#include <tvr/tavrin_error.h>

namespace tavrinpy::model {
namespace {

// A row the library refused, a sense refused by name (TavrinError set), or a link of a chained
// comparison (TypeError set): raised as it is, not as an invalid argument.
struct LibraryRefusal : tvr::error_already_set {};

char row_sense(PyObject* sense) {
  try {
    return sense_char(sense);
  } catch (const tvr::error_already_set&) {
    if (PyErr_ExceptionMatches(global("TavrinError"))) throw LibraryRefusal{};
    throw;
  }
}

// One side of the row: an exact `LinExpr` (flattened by `size()`), one `Var`, or a constant that
// went into the right side already.
struct Side {
  enum class Kind { Constant, Var, Expr } kind = Kind::Constant;
  PyObject* object = nullptr;

  bool has_terms() const { return kind == Kind::Var || (kind == Kind::Expr && size > 0); }
  Py_ssize_t size = 0;
};

bool is_exact_linexpr(PyObject* o) { return Py_TYPE(o) == linexpr_type(); }

bool is_var(PyObject* o) { return tvr::is_instance(o, global("Var")); }

Side expression_side(PyObject* o) { return {Side::Kind::Expr, o, size_of(o)}; }

double constant_of(PyObject* expr) { return reinterpret_cast<core::LinExprRecord*>(expr)->constant; }

// The left side; its constant moves to the right side.
Side left_side(PyObject* lhs, double& rhs) {
  if (is_exact_linexpr(lhs)) {
    Side side = expression_side(lhs);
    rhs = 0.0 - constant_of(lhs);
    return side;
  }
  if (is_var(lhs)) return {Side::Kind::Var, lhs};
  rhs = 0.0 - to_double(lhs);
  return {};
}

// float(o) when it converts; nothing pending otherwise.
bool try_double(PyObject* o, double& value) {
  PyObject* f = PyNumber_Float(o);
  if (!f) {
    PyErr_Clear();
    return false;
  }
  value = PyFloat_AS_DOUBLE(f);
  Py_DECREF(f);
  return true;
}

void append_side(Terms& terms, PyObject* cmodel, const Side& side, double sign) {
  if (side.kind == Side::Kind::Var) append_var_term(terms, cmodel, side.object, sign);
  if (side.kind == Side::Kind::Expr) append_linexpr_terms(terms, cmodel, side.object, sign);
}

tvr::Ref add_row(PyObject* self, Terms& terms, bool clean, char sense, double rhs, PyObject* name) {
  tvr::Ref bytes = name_bytes(name);
  CreationIndex numbering(self);
  int count = terms.count();
  if (clean) TVRclean2(&count, terms.ind_data(), terms.val_data());
  int status = TVRaddconstr(model_of(self), count, count ? terms.ind_data() : nullptr,
                            count ? terms.val_data() : nullptr, sense, rhs, PyBytes_AS_STRING(bytes.get()));
  if (status) {
    try {
      tvr::raise_tavrin_error(status, self);
    } catch (const tvr::error_already_set&) {
      throw LibraryRefusal{};
    }
  }
  return numbering.append("Constr", "_constrs");
}

tvr::Ref add_temp_constr(PyObject* self, PyObject* temp, PyObject* sense, PyObject* rhs, PyObject* name) {
  if (rhs != Py_None) raise_pair(pairs::lconstr_argument);
  tvr::Ref sense_text;
  try {
    sense_text = tvr::getattr(temp, tvr::interned("_sense"));  // refused for a link of a chain
  } catch (const tvr::error_already_set&) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) throw LibraryRefusal{};
    throw;
  }
  char code = single_char(sense_text.get(), "sense");
  double k = 0.0;
  tvr::Ref lhs_side = tvr::getattr(temp, tvr::interned("_lhs")), rhs_side = tvr::getattr(temp, tvr::interned("_rhs"));
  Side left = left_side(lhs_side.get(), k);
  Side right;
  double value = 0.0;
  if (try_double(rhs_side.get(), value)) {
    k += value;
  } else if (is_exact_linexpr(rhs_side.get())) {
    right = expression_side(rhs_side.get());
    k += constant_of(rhs_side.get());
  } else {
    right = {Side::Kind::Var, rhs_side.get()};
  }
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  Terms terms;
  append_side(terms, cmodel.get(), left, 1.0);
  append_side(terms, cmodel.get(), right, -1.0);
  PyObject* row_name = name;
  if (sense != Py_None) {
    tvr::Ref empty = tvr::str("");
    int unnamed = PyObject_RichCompareBool(name, empty.get(), Py_EQ);
    tvr::check_status(unnamed);
    if (!unnamed) raise_pair(pairs::lconstr_sense_name);
    row_name = sense;
  }
  return add_row(self, terms, true, code, k, row_name);
}

tvr::Ref add_sides(PyObject* self, PyObject* lhs, PyObject* sense, PyObject* rhs, PyObject* name) {
  double k = 0.0;
  Side left = left_side(lhs, k);
  Side right;
  if (is_exact_linexpr(rhs)) {
    right = expression_side(rhs);
    k += constant_of(rhs);
  } else if (is_var(rhs)) {
    right = {Side::Kind::Var, rhs};
  } else {
    double value = 0.0;
    if (try_double(rhs, value))
      k += value;
    else if (sense != Py_None)
      raise_pair(pairs::lconstr_argument);
  }
  Terms terms;
  if (!left.has_terms() && !right.has_terms()) {
    if (sense != Py_None) return add_row(self, terms, false, row_sense(sense), k, name);
    // A bare boolean: the row 0 <= 0 (true) or 0 <= -1 (false).
    if (rhs != Py_None || !PyBool_Check(lhs)) raise_pair(pairs::lconstr_argument);
    return add_row(self, terms, false, '<', lhs == Py_True ? 0.0 : -1.0, name);
  }
  char code = row_sense(sense);
  tvr::Ref cmodel = tvr::getattr(self, tvr::interned("_cmodel"));
  append_side(terms, cmodel.get(), left, 1.0);
  append_side(terms, cmodel.get(), right, -1.0);
  return add_row(self, terms, true, code, k, name);
}

// Replaces the pending exception by TavrinError(0, "Invalid argument to Model.addLConstr"), the
// first one as its context.
[[noreturn]] void raise_invalid_argument() {
  tvr::Ref first = tvr::take_exception();
  try {
    raise_pair(pairs::lconstr_argument);
  } catch (const tvr::error_already_set&) {
    tvr::Ref error = tvr::take_exception();
    if (error && first) PyException_SetContext(error.get(), first.release());
    tvr::restore_exception(std::move(error));
  }
  throw tvr::error_already_set{};
}

PyObject* addLConstr(PyObject* const* a) {
  PyObject *self = a[0], *lhs = a[1], *sense = a[2], *rhs = a[3], *name = a[4];
  setup_handles(self);
  try {
    bool temp = tvr::is_instance(lhs, global("TempConstr"));
    tvr::Ref row = temp ? add_temp_constr(self, lhs, sense, rhs, name) : add_sides(self, lhs, sense, rhs, name);
    return row.release();
  } catch (const LibraryRefusal&) {
    throw;  // the library's own code and message
  } catch (const tvr::error_already_set&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
  raise_invalid_argument();
}

tvr::Ref addlconstr_defaults() {
  tvr::Ref name = tvr::str("");
  return tvr::tuple({Py_None, Py_None, name.get()});
}

constexpr const char* kAddLConstrDoc =
    "ROUTINE:\n"
    "  addLConstr(lhs, sense=None, rhs=None, name=\"\")\n"
    "\n"
    "PURPOSE:\n"
    "  Add a linear constraint to the model. A faster alternative to addConstr() for linear\n"
    "  constraints.\n"
    "\n"
    "ARGUMENTS:\n"
    "  lhs (float, Var, LinExpr, or TempConstr): Left-hand side of the constraint, or the whole\n"
    "    constraint as a TempConstr (then sense, when given, is taken as its name).\n"
    "  sense (char): Constraint sense (TVR.LESS_EQUAL, TVR.EQUAL or TVR.GREATER_EQUAL).\n"
    "  rhs (float, Var, or LinExpr): Right-hand side of the constraint.\n"
    "  name (string): Name for the new constraint.\n"
    "\n"
    "RETURN VALUE:\n"
    "  The created Constr object.\n"
    "\n"
    "EXAMPLE:\n"
    "  constr = model.addLConstr(x + 2 * y, TVR.LESS_EQUAL, 3, \"c0\")\n"
    "  constr = model.addLConstr(x + 2 * y <= 3, \"c0\")\n";

RegisterMember addlconstr_member(Member{{"addLConstr", "self, lhs, sense, rhs, name", addLConstr, kAddLConstrDoc},
                                        Member::Kind::Method,
                                        addlconstr_defaults});

}  // namespace
}  // namespace tavrinpy::model
