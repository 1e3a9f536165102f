// General constraints of every family: thin adders and getters over one record per constraint
// (layouts in genconstr_families.hpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/genconstr_families.hpp"
#include "store/nl_tree.hpp"
#include "store/terms.hpp"

namespace tvr {
namespace {

// One constraint before it is stored: integers, doubles and options, laid out by family. Adders
// and getters of a family must agree on the positions, as nothing in the record names them.
struct Record {
  std::vector<int> ints;
  std::vector<double> dbls;
  std::string options;
};

void check_var(const TVRmodel &m, int col) { check_index(m, kVar, col); }

void check_vars(const TVRmodel &m, int n, const int *vars) { check_indices(m, kVar, n, vars); }

// Options are "Key=value" words with the function-approximation keys.
std::string checked_options(const char *options) {
  // Options are stored as the caller's text; this function just decides whether they are
  // acceptable. Null counts as no options.
  if (options == nullptr) return "";
  static const char *const keys[] = {"FuncPieces", "FuncPieceError", "FuncPieceLength", "FuncPieceRatio",
                                     "FuncNonlinear"};
  std::istringstream words(options);
  std::string word;
  while (words >> word) {
    auto eq = word.find('=');
    // The part before "=" must equal a key in full and in the same case, so "FuncPiece=1" is
    // refused although it is the start of a longer key.
    bool known = eq != std::string::npos && std::any_of(std::begin(keys), std::end(keys),
                                                        [&](const char *k) { return word.compare(0, eq, k) == 0; });
    // Without "=" eq is npos, and eq + 1 wraps to 0, so value points at the start of the word.
    // That is harmless, because known is false and value is not used.
    const char *value = word.c_str() + eq + 1;
    char *end = nullptr;
    if (known && *value != '\0') std::strtod(value, &end);
    // end stays null for an unknown key or an empty value. Otherwise it must have reached the end
    // of the word: "FuncPieces=10" passes, "FuncPieces=10x" stops at the x and is refused.
    if (end == nullptr || *end != '\0') fail(TVR_ERROR_INVALID_ARGUMENT, "Invalid option '" + word + "'");
  }
  return options;
}

// Stores one checked record; the caller undoes a partial one.
void store(GenConstrTable &t, int family, const char *name, Record &&r) {
  t.ints.insert(t.ints.end(), r.ints.begin(), r.ints.end());
  t.dbls.insert(t.dbls.end(), r.dbls.begin(), r.dbls.end());
  // The end offset is pushed after the entries, so it is also the start of the next constraint.
  // From a table with ibeg {0}, a record of two ints gives {0, 2}; constraint id then spans
  // ibeg[id] to ibeg[id + 1], as view reads it.
  t.ibeg.push_back(static_cast<int64_t>(t.ints.size()));
  t.dbeg.push_back(static_cast<int64_t>(t.dbls.size()));
  t.family.push_back(family);
  t.name.push_back(name);
  t.options.push_back(std::move(r.options));
}

// The record is taken by value, already checked, and moved into the table. store touches several
// arrays, so it runs inside store_all_or_nothing, which undoes a partial one.
void append(TVRmodel &m, int family, const char *name, Record r) {
  check_room(m, kGenConstr, 1);
  store_all_or_nothing(m.genconstrs, [&] { store(m.genconstrs, family, name, std::move(r)); });
}

// Records made (and so checked) before the first is stored. All or nothing.
void append_all(TVRmodel &m, int family, const char *const *names, std::vector<Record> records) {
  // Room is checked for the whole block at once and not per record.
  check_room(m, kGenConstr, static_cast<long long>(records.size()));
  store_all_or_nothing(m.genconstrs, [&] {
    for (size_t i = 0; i < records.size(); ++i)
      store(m.genconstrs, family, names ? names[i] : nullptr, std::move(records[i]));
  });
}

// resvar followed by a variable list.
Record result_and_vars(const TVRmodel &m, int resvar, int nvars, const int *vars) {
  check_var(m, resvar);
  check_vars(m, nvars, vars);
  Record r;
  r.ints.push_back(resvar);
  // The variable count is not stored; getters recover it as the number of ints minus one. With no
  // variables the record holds just resvar and reads back a count of 0.
  if (nvars > 0) r.ints.insert(r.ints.end(), vars, vars + nvars);
  return r;
}

// Starts the record of the function families with xvar and yvar. Callers add their own doubles,
// such as a base, points or coefficients, afterwards.
Record function_of(const TVRmodel &m, int xvar, int yvar, const char *options) {
  check_var(m, xvar);
  check_var(m, yvar);
  return {{xvar, yvar}, {}, checked_options(options)};
}

// The record of constraint id, which must be of the family.
struct View {
  const int *ints;
  int nints;
  const double *dbls;
  int ndbls;
};

View view(const TVRmodel &m, int id, int family) {
  check_applied_index(m, kGenConstr, id);
  const GenConstrTable &t = m.genconstrs;
  // The family must match because the positions in a record mean different things from one family
  // to the next. The message names both types.
  if (t.family[id] != family)
    fail(TVR_ERROR_INVALID_ARGUMENT, "General constraint " + std::to_string(id) + " is of type " +
                                         genconstr_family(t.family[id]).name + ", not " +
                                         genconstr_family(family).name);
  // With ibeg {0, 2, 6}, constraint 1 gets a pointer to entry 2 and a count of 4.
  return {t.ints.data() + t.ibeg[id], static_cast<int>(t.ibeg[id + 1] - t.ibeg[id]), t.dbls.data() + t.dbeg[id],
          static_cast<int>(t.dbeg[id + 1] - t.dbeg[id])};
}

// A null output is skipped, so a caller can ask for the count first, allocate, and call again for
// the array. The caller's array must have room for n entries.
template <class T>
void put_all(T *out, const T *from, int n) {
  if (out) std::copy(from, from + n, out);
}

void get_result_and_vars(const TVRmodel &m, int id, int family, int *resvarP, int *nvarsP, int *vars) {
  View v = view(m, id, family);
  put(resvarP, v.ints[0]);
  // The first int is resvar, so the rest are the variables.
  put(nvarsP, v.nints - 1);
  put_all(vars, v.ints + 1, v.nints - 1);
}

void get_function(const TVRmodel &m, int id, int family, int *xvarP, int *yvarP, double *aP) {
  View v = view(m, id, family);
  put(xvarP, v.ints[0]);
  put(yvarP, v.ints[1]);
  // Families without a parameter have no doubles, and aP is then left alone.
  if (v.ndbls > 0) put(aP, v.dbls[0]);
}

// Lays out the record as ints {binvar, binval, sense, columns} and doubles {rhs, coefficients}.
// The fixed entries stand in front, so the getter finds them whatever the number of terms.
Record indicator_of(const TVRmodel &m, int binvar, int binval, int nvars, const int *ind, const double *val, char sense,
                    double rhs) {
  check_var(m, binvar);
  if (binval != 0 && binval != 1) fail(TVR_ERROR_INVALID_ARGUMENT, "The indicator value must be 0 or 1");
  check_terms(m, nvars, ind, val);
  check_sense(sense);
  check_not_nan(rhs, "Right-hand side");
  // The caller's arrays are const and normalizing works in place, so it is done on copies. Columns
  // {4, 1, 4} with values {1, 2, -1} shrink to column 1 with value 2, because the two entries for
  // 4 cancel. The getter therefore reports one term, not three.
  std::vector<int> cols(ind, ind + nvars);
  std::vector<double> coefs(val, val + nvars);
  int n = normalize_terms(nvars, cols.data(), coefs.data());
  Record r{{binvar, binval, sense}, {rhs}, ""};
  r.ints.insert(r.ints.end(), cols.begin(), cols.begin() + n);
  r.dbls.insert(r.dbls.end(), coefs.begin(), coefs.begin() + n);
  return r;
}

// For n nodes the ints are resvar, n opcodes and n parents, and the doubles are the n data values.
// Three nodes make 7 ints and 3 doubles. The tree is checked before the arrays are read into the
// record.
Record nl_of(const TVRmodel &m, int resvar, int nnodes, const int *opcode, const double *data, const int *parent) {
  check_var(m, resvar);
  check_tree(m, nnodes, opcode, data, parent);
  Record r{{resvar}, {data, data + nnodes}, ""};
  r.ints.insert(r.ints.end(), opcode, opcode + nnodes);
  r.ints.insert(r.ints.end(), parent, parent + nnodes);
  return r;
}

// The records of a block of `count` constraints whose element i spans [beg[i], beg[i+1]) of arrays
// of `total` entries, made by record(i, first entry, entry count).
template <class Make>
std::vector<Record> block_records(int count, const int *beg, int total, const char *starts, Make record) {
  check_count(count, "number of constraints");
  check_count(total, "number of entries");
  std::vector<Record> records;
  // An empty block returns before beg or the entry arrays are looked at, so these may be null.
  if (count == 0) return records;
  // The starts must be checked before the loop, which turns them into offsets and counts for the
  // caller's arrays. With beg {0, 3} the first call is record(0, 0, 3).
  check_starts(count, beg, total, starts);
  records.reserve(count);
  for (int i = 0; i < count; ++i) records.push_back(record(i, beg[i], block_end(i, count, beg, total) - beg[i]));
  return records;
}

}  // namespace
}  // namespace tvr

using tvr::call;
using tvr::Record;

// Defines the adder and getter of a function family without a parameter. #Name puts the family
// into the reported function name and ##Name into the symbol, so the two agree. It has to be
// expanded inside extern "C" to give both functions C linkage.
#define TVR_FUNCTION_GENCONSTR(Name, FAMILY)                                                                   \
  int TVRaddgenconstr##Name(TVRmodel *model, const char *name, int xvar, int yvar, const char *options) {      \
    return call("TVRaddgenconstr" #Name, model,                                                                \
                [&](TVRmodel &m) { tvr::append(m, FAMILY, name, tvr::function_of(m, xvar, yvar, options)); }); \
  }                                                                                                            \
  int TVRgetgenconstr##Name(TVRmodel *model, int id, int *xvarP, int *yvarP) {                                 \
    return call("TVRgetgenconstr" #Name, model,                                                                \
                [&](TVRmodel &m) { tvr::get_function(m, id, FAMILY, xvarP, yvarP, nullptr); });                \
  }

// As above for families with one parameter a, which is stored as the first double, where
// get_function looks for it. CHECK_A names a function that must fail on a bad value, and it runs
// before the record is made.
#define TVR_FUNCTION_A_GENCONSTR(Name, FAMILY, CHECK_A)                                                             \
  int TVRaddgenconstr##Name(TVRmodel *model, const char *name, int xvar, int yvar, double a, const char *options) { \
    return call("TVRaddgenconstr" #Name, model, [&](TVRmodel &m) {                                                  \
      CHECK_A(a);                                                                                                   \
      Record r = tvr::function_of(m, xvar, yvar, options);                                                          \
      r.dbls.push_back(a);                                                                                          \
      tvr::append(m, FAMILY, name, std::move(r));                                                                   \
    });                                                                                                             \
  }                                                                                                                 \
  int TVRgetgenconstr##Name(TVRmodel *model, int id, int *xvarP, int *yvarP, double *aP) {                          \
    return call("TVRgetgenconstr" #Name, model,                                                                     \
                [&](TVRmodel &m) { tvr::get_function(m, id, FAMILY, xvarP, yvarP, aP); });                          \
  }

namespace {
// Base 1 is excluded because its logarithm is 0 and its powers are constant. NaN has to be refused
// first: both comparisons below are false for it, so it would pass them.
void check_base(double a) {
  tvr::check_not_nan(a, "Base");
  if (a <= 0.0 || a == 1.0) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "The base must be positive and not 1");
}
void check_exponent(double a) { tvr::check_not_nan(a, "Exponent"); }
}  // namespace

extern "C" {

// The constant is an extra operand beside the variables, stored as the one double of the record.
// It may be infinite but not NaN.
int TVRaddgenconstrMax(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars, double constant) {
  return call("TVRaddgenconstrMax", model, [&](TVRmodel &m) {
    tvr::check_not_nan(constant, "Constant");
    Record r = tvr::result_and_vars(m, resvar, nvars, vars);
    r.dbls.push_back(constant);
    tvr::append(m, TVR_GENCONSTR_MAX, name, std::move(r));
  });
}

// Same record layout as Max; the family code alone tells the two apart.
int TVRaddgenconstrMin(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars, double constant) {
  return call("TVRaddgenconstrMin", model, [&](TVRmodel &m) {
    tvr::check_not_nan(constant, "Constant");
    Record r = tvr::result_and_vars(m, resvar, nvars, vars);
    r.dbls.push_back(constant);
    tvr::append(m, TVR_GENCONSTR_MIN, name, std::move(r));
  });
}

int TVRaddgenconstrAbs(TVRmodel *model, const char *name, int resvar, int argvar) {
  return call("TVRaddgenconstrAbs", model, [&](TVRmodel &m) {
    tvr::check_var(m, resvar);
    tvr::check_var(m, argvar);
    tvr::append(m, TVR_GENCONSTR_ABS, name, Record{{resvar, argvar}, {}, ""});
  });
}

// Has no constant, so the record is the result and its variables, with no doubles.
int TVRaddgenconstrAnd(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars) {
  return call("TVRaddgenconstrAnd", model, [&](TVRmodel &m) {
    tvr::append(m, TVR_GENCONSTR_AND, name, tvr::result_and_vars(m, resvar, nvars, vars));
  });
}

int TVRaddgenconstrOr(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars) {
  return call("TVRaddgenconstrOr", model, [&](TVRmodel &m) {
    tvr::append(m, TVR_GENCONSTR_OR, name, tvr::result_and_vars(m, resvar, nvars, vars));
  });
}

int TVRaddgenconstrNorm(TVRmodel *model, const char *name, int resvar, int nvars, const int *vars, double which) {
  return call("TVRaddgenconstrNorm", model, [&](TVRmodel &m) {
    // The test is written as a negation so that NaN is refused too: each comparison with it is
    // false. Values at or above TVR_INFINITY stand for the infinity norm and are stored as given.
    if (!(which == 0.0 || which == 1.0 || which == 2.0 || which >= TVR_INFINITY))
      tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "The norm must be 0, 1, 2 or infinity");
    Record r = tvr::result_and_vars(m, resvar, nvars, vars);
    r.dbls.push_back(which);
    tvr::append(m, TVR_GENCONSTR_NORM, name, std::move(r));
  });
}

int TVRaddgenconstrIndicator(TVRmodel *model, const char *name, int binvar, int binval, int nvars, const int *ind,
                             const double *val, char sense, double rhs) {
  return call("TVRaddgenconstrIndicator", model, [&](TVRmodel &m) {
    tvr::append(m, TVR_GENCONSTR_INDICATOR, name, tvr::indicator_of(m, binvar, binval, nvars, ind, val, sense, rhs));
  });
}

// Each constraint gets its slice of ind and val through beg. The records are all made before the
// first is stored, so one bad constraint refuses the whole block.
int TVRaddgenconstrIndicators(TVRmodel *model, int numconstrs, char **names, int *binvar, int *binval, int numnz,
                              int *beg, int *ind, double *val, char *sense, double *rhs) {
  return call("TVRaddgenconstrIndicators", model, [&](TVRmodel &m) {
    // The two indicator arrays are required just when check_block returns true; the lambda below
    // indexes them without a further test.
    if (tvr::check_block(m, tvr::kGenConstr, numconstrs, sense, rhs)) {
      tvr::require(binvar, "indicator variables");
      tvr::require(binval, "indicator values");
    }
    auto records = tvr::block_records(numconstrs, beg, numnz, "term starts", [&](int i, int first, int n) {
      return tvr::indicator_of(m, binvar[i], binval[i], n, ind + first, val + first, sense[i], rhs[i]);
    });
    // names as a whole may be null, in which case append_all passes a null name for each
    // constraint.
    tvr::append_all(m, TVR_GENCONSTR_INDICATOR, names, std::move(records));
  });
}

int TVRaddgenconstrPWL(TVRmodel *model, const char *name, int xvar, int yvar, int npts, const double *xpts,
                       const double *ypts) {
  return call("TVRaddgenconstrPWL", model, [&](TVRmodel &m) {
    if (npts < 1) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "A piecewise-linear function needs at least one point");
    tvr::require(xpts, "x points");
    tvr::require(ypts, "y points");
    for (int k = 0; k < npts; ++k) {
      tvr::check_point(xpts[k], "x point");
      tvr::check_point(ypts[k], "y point");
      // Equal neighbours are allowed, which lets a function jump: x points {0, 1, 1} pass, {0, 2,
      // 1} do not.
      if (k > 0 && xpts[k] < xpts[k - 1]) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "x points must be non-decreasing");
    }
    Record r = tvr::function_of(m, xvar, yvar, nullptr);
    // The x points come first and the y points after them, so three points give x0, x1, x2, y0,
    // y1, y2. The number of points is not stored; the getter takes half the doubles.
    r.dbls.assign(xpts, xpts + npts);
    r.dbls.insert(r.dbls.end(), ypts, ypts + npts);
    tvr::append(m, TVR_GENCONSTR_PWL, name, std::move(r));
  });
}

int TVRaddgenconstrPoly(TVRmodel *model, const char *name, int xvar, int yvar, int plen, const double *p,
                        const char *options) {
  return call("TVRaddgenconstrPoly", model, [&](TVRmodel &m) {
    if (plen < 1) tvr::fail(TVR_ERROR_INVALID_ARGUMENT, "A polynomial needs at least one coefficient");
    tvr::require(p, "coefficients");
    for (int k = 0; k < plen; ++k) tvr::check_not_nan(p[k], "Coefficient");
    Record r = tvr::function_of(m, xvar, yvar, options);
    // The doubles are exactly the coefficients in the caller's order, so their count serves as
    // plen when reading back.
    r.dbls.assign(p, p + plen);
    tvr::append(m, TVR_GENCONSTR_POLY, name, std::move(r));
  });
}

// Each line defines one adder and one getter. ExpA and LogA share the check of the base, while Pow
// accepts any exponent but NaN.
TVR_FUNCTION_GENCONSTR(Exp, TVR_GENCONSTR_EXP)
TVR_FUNCTION_GENCONSTR(Log, TVR_GENCONSTR_LOG)
TVR_FUNCTION_GENCONSTR(Logistic, TVR_GENCONSTR_LOGISTIC)
TVR_FUNCTION_GENCONSTR(Sin, TVR_GENCONSTR_SIN)
TVR_FUNCTION_GENCONSTR(Cos, TVR_GENCONSTR_COS)
TVR_FUNCTION_GENCONSTR(Tan, TVR_GENCONSTR_TAN)
TVR_FUNCTION_A_GENCONSTR(ExpA, TVR_GENCONSTR_EXPA, check_base)
TVR_FUNCTION_A_GENCONSTR(LogA, TVR_GENCONSTR_LOGA, check_base)
TVR_FUNCTION_A_GENCONSTR(Pow, TVR_GENCONSTR_POW, check_exponent)

int TVRaddgenconstrNL(TVRmodel *model, const char *name, int resvar, int nnodes, const int *opcode, const double *data,
                      const int *parent) {
  return call("TVRaddgenconstrNL", model, [&](TVRmodel &m) {
    tvr::append(m, TVR_GENCONSTR_NL, name, tvr::nl_of(m, resvar, nnodes, opcode, data, parent));
  });
}

int TVRaddgenconstrNLs(TVRmodel *model, int numconstrs, char **names, int *resvar, int numnodes, int *beg, int *opcode,
                       double *data, int *parent) {
  return call("TVRaddgenconstrNLs", model, [&](TVRmodel &m) {
    // resvar is indexed per constraint inside the lambda, so it is needed just for a non-empty
    // block. A negative count skips this test and is left to the count check in block_records.
    if (numconstrs > 0) tvr::require(resvar, "resultant variables");
    auto records = tvr::block_records(numconstrs, beg, numnodes, "node starts", [&](int i, int first, int n) {
      // The three node arrays are cut at the same offset, so entry k of each slice belongs to node
      // k of this constraint.
      return tvr::nl_of(m, resvar[i], n, opcode + first, data + first, parent + first);
    });
    tvr::append_all(m, TVR_GENCONSTR_NL, names, std::move(records));
  });
}

int TVRgetgenconstrMax(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars, double *constantP) {
  return call("TVRgetgenconstrMax", model, [&](TVRmodel &m) {
    // Runs first because it also checks the id and the family; a failure there leaves constantP
    // unwritten.
    tvr::get_result_and_vars(m, id, TVR_GENCONSTR_MAX, resvarP, nvarsP, vars);
    tvr::put(constantP, tvr::view(m, id, TVR_GENCONSTR_MAX).dbls[0]);
  });
}

int TVRgetgenconstrMin(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars, double *constantP) {
  return call("TVRgetgenconstrMin", model, [&](TVRmodel &m) {
    tvr::get_result_and_vars(m, id, TVR_GENCONSTR_MIN, resvarP, nvarsP, vars);
    tvr::put(constantP, tvr::view(m, id, TVR_GENCONSTR_MIN).dbls[0]);
  });
}

int TVRgetgenconstrAbs(TVRmodel *model, int id, int *resvarP, int *argvarP) {
  return call("TVRgetgenconstrAbs", model, [&](TVRmodel &m) {
    tvr::View v = tvr::view(m, id, TVR_GENCONSTR_ABS);
    tvr::put(resvarP, v.ints[0]);
    tvr::put(argvarP, v.ints[1]);
  });
}

int TVRgetgenconstrAnd(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars) {
  return call("TVRgetgenconstrAnd", model,
              [&](TVRmodel &m) { tvr::get_result_and_vars(m, id, TVR_GENCONSTR_AND, resvarP, nvarsP, vars); });
}

int TVRgetgenconstrOr(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars) {
  return call("TVRgetgenconstrOr", model,
              [&](TVRmodel &m) { tvr::get_result_and_vars(m, id, TVR_GENCONSTR_OR, resvarP, nvarsP, vars); });
}

// Returns the norm as it was given to the adder, so a value above TVR_INFINITY is not reduced to
// it.
int TVRgetgenconstrNorm(TVRmodel *model, int id, int *resvarP, int *nvarsP, int *vars, double *whichP) {
  return call("TVRgetgenconstrNorm", model, [&](TVRmodel &m) {
    tvr::get_result_and_vars(m, id, TVR_GENCONSTR_NORM, resvarP, nvarsP, vars);
    tvr::put(whichP, tvr::view(m, id, TVR_GENCONSTR_NORM).dbls[0]);
  });
}

int TVRgetgenconstrIndicator(TVRmodel *model, int id, int *binvarP, int *binvalP, int *nvarsP, int *ind, double *val,
                             char *senseP, double *rhsP) {
  return call("TVRgetgenconstrIndicator", model, [&](TVRmodel &m) {
    tvr::View v = tvr::view(m, id, TVR_GENCONSTR_INDICATOR);
    // Three ints are fixed (variable, value, sense), and the rest are one column per term. This is
    // the count after duplicates were summed, so it can be smaller than the one passed to the
    // adder.
    int n = v.nints - 3;
    tvr::put(binvarP, v.ints[0]);
    tvr::put(binvalP, v.ints[1]);
    // The sense was widened to int to fit the record; the cast gives the character back.
    tvr::put(senseP, static_cast<char>(v.ints[2]));
    tvr::put(nvarsP, n);
    tvr::put_all(ind, v.ints + 3, n);
    // The first double is the right-hand side, so the coefficients begin at 1.
    tvr::put_all(val, v.dbls + 1, n);
    tvr::put(rhsP, v.dbls[0]);
  });
}

int TVRgetgenconstrPWL(TVRmodel *model, int id, int *xvarP, int *yvarP, int *nptsP, double *xpts, double *ypts) {
  return call("TVRgetgenconstrPWL", model, [&](TVRmodel &m) {
    tvr::View v = tvr::view(m, id, TVR_GENCONSTR_PWL);
    // The halves are equally long by construction: x points from 0, y points from n.
    int n = v.ndbls / 2;
    tvr::put(xvarP, v.ints[0]);
    tvr::put(yvarP, v.ints[1]);
    tvr::put(nptsP, n);
    tvr::put_all(xpts, v.dbls, n);
    tvr::put_all(ypts, v.dbls + n, n);
  });
}

int TVRgetgenconstrPoly(TVRmodel *model, int id, int *xvarP, int *yvarP, int *plenP, double *p) {
  return call("TVRgetgenconstrPoly", model, [&](TVRmodel &m) {
    tvr::View v = tvr::view(m, id, TVR_GENCONSTR_POLY);
    tvr::put(xvarP, v.ints[0]);
    tvr::put(yvarP, v.ints[1]);
    tvr::put(plenP, v.ndbls);
    tvr::put_all(p, v.dbls, v.ndbls);
  });
}

int TVRgetgenconstrNL(TVRmodel *model, int id, int *resvarP, int *nnodesP, int *opcode, double *data, int *parent) {
  return call("TVRgetgenconstrNL", model, [&](TVRmodel &m) {
    tvr::View v = tvr::view(m, id, TVR_GENCONSTR_NL);
    // There is one data value per node, so the number of doubles is the node count.
    int n = v.ndbls;
    tvr::put(resvarP, v.ints[0]);
    tvr::put(nnodesP, n);
    tvr::put_all(opcode, v.ints + 1, n);
    // The parents follow resvar and the n opcodes: for three nodes the opcodes are ints 1 to 3 and
    // the parents ints 4 to 6.
    tvr::put_all(parent, v.ints + 1 + n, n);
    tvr::put_all(data, v.dbls, n);
  });
}

}  // extern "C"
