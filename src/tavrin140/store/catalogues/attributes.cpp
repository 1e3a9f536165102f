/*
 * Maps attribute names to table entries that say how a value of a model, variable or constraint is
 * read, checked and written. find_attr looks a name up in kAttrs, and the entry found holds the
 * getter, the check and the setter. Getters pack what they find in the store, the last Solution or
 * the IIS into an AttrValue, and fail with a "data not available" error when a solve or an IIS has
 * not produced it. Setters store without testing, so an entry's check has to pass before its
 * setter runs. For the attributes of multiple objectives a getter follows ObjNumber, while the
 * check and the setter follow the objective number carried in the value.
 */
#include "store/catalogues/attributes.hpp"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "store/checks.hpp"
#include "store/results/solve_results.hpp"
#include "store/statistics.hpp"
#include "store/catalogues/status_names.hpp"
#include "store/results/warm_start.hpp"

namespace tvr {
namespace {

// Each of these builders fills the one field that matches the attribute's type, in the order
// character, integer, double, text, and leaves the others zero or empty.
AttrValue C(char c) { return {c, 0, 0.0, ""}; }
AttrValue I(int i) { return {0, i, 0.0, ""}; }
AttrValue D(double d) { return {0, 0, d, ""}; }
// Only the pointer is kept, so the string has to outlive the AttrValue. A temporary must not be
// passed here, and changing the string afterwards can leave the pointer dangling.
AttrValue S(const std::string &s) { return {0, 0, 0.0, s.c_str()}; }
AttrValue S(std::string_view name) { return {0, 0, 0.0, name.data()}; }  // a NameList text: zero-terminated

// Counts the columns whose type is one of the characters in `types`, which is a set and not a
// sequence: for columns C, B, I, B the set "BIN" gives 3 and "B" gives 2. Only the first
// applied[kVar] entries are read.
int count_vtypes(const TVRmodel &m, std::string_view types) {
  const char *t = m.vars.vtype.data();
  return static_cast<int>(std::count_if(t, t + m.applied[kVar], [&](char c) { return types.find(c) != types.npos; }));
}

bool is_mip(const TVRmodel &m) {
  return count_vtypes(m, "BISN") > 0 || m.applied[kSos] > 0 || m.applied[kGenConstr] > 0;
}

// The objective that ObjNumber selects: 0 is the main one.
int selected_objective(const TVRmodel &m) {
  // The number may equal the count of extra objectives, because the main one takes 0: with two
  // extra objectives NumObj is 3, so 2 is accepted and 3 fails. Callers turn a nonzero k into an
  // index with k - 1, and rely on this test for the upper end.
  int k = m.env->params.get_int(Param::ObjNumber);
  if (k > static_cast<int>(m.extra_objectives.size()))
    fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "ObjNumber " + std::to_string(k) + " is not below NumObj");
  return k;
}

// Settings for reading, picked by ObjNumber as it stands at the call. Extra objective k is stored
// at k - 1, since the main objective is kept outside the vector.
const ObjectiveSettings &settings(const TVRmodel &m) {
  int k = selected_objective(m);
  return k == 0 ? m.main_objective : m.extra_objectives[k - 1].settings;
}

// Settings for writing. The objective comes from the value and not from ObjNumber, so changing the
// parameter after the value was made does not redirect the write. check_objective must have passed
// first: a negative number would index in front of the vector.
ObjectiveSettings &settings(TVRmodel &m, const AttrValue &v) {
  return v.objective == 0 ? m.main_objective : m.extra_objectives[v.objective - 1].settings;
}

// The table's checks receive the whole AttrValue; this one looks at the double alone, so it suits
// only attributes of type DBL.
void check_not_nan_value(const AttrValue &v) { check_not_nan(v.d, "Attribute value"); }
// A check is not given the model and cannot compare with NumObj itself. It relies on a negative
// objective number in the value to signal that ObjNumber was out of range.
void check_objective(const AttrValue &v) {
  if (v.objective < 0) fail(TVR_ERROR_INDEX_OUT_OF_RANGE, "ObjNumber is not below NumObj");
}
// The objective is tested first, so a value that is wrong in both ways is reported as a bad
// ObjNumber and not as a NaN.
void check_objective_number(const AttrValue &v) {
  check_objective(v);
  check_not_nan_value(v);
}
void check_vtype_value(const AttrValue &v) { check_vtype(v.c); }
// Sense and QCSense share this check, so linear and quadratic constraints accept the same
// characters.
void check_sense_value(const AttrValue &v) { check_sense(v.c); }
// Tags travel in batch requests and their JSON solutions.
void check_tag(const AttrValue &v) {
  // The length is in bytes without the terminating zero, so text outside ASCII reaches the limit
  // with fewer characters. Exactly 10240 bytes pass, 10241 fail, and a null pointer passes as no
  // tag.
  if (v.s && std::strlen(v.s) > 10240) fail(TVR_ERROR_VALUE_OUT_OF_RANGE, "Tag is longer than 10240 characters");
}
// Written values become the start basis of the next LP solve.
void check_vbasis(const AttrValue &v) {
  // The accepted codes are contiguous, so two comparisons cover them. VBasis is read from the last
  // Solution but written through start_basis_for_write, so its getter and setter do not go through
  // the same path.
  if (v.i < -3 || v.i > 0)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE,
         "VBasis must be 0 (basic), -1 (at the lower bound), -2 (at the upper bound) "
         "or -3 (superbasic)");
}
// Rows have no superbasic code, so the range ends at -2, one short of that for VBasis.
void check_cbasis(const AttrValue &v) {
  if (v.i < -2 || v.i > 0)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE,
         "CBasis must be 0 (basic), -1 (nonbasic) or -2 (nonbasic at the upper side of a two-sided constraint)");
}
void check_model_sense(const AttrValue &v) {
  // Zero is refused too: the setter stores the number unchanged as the model's sense.
  if (v.i != 1 && v.i != -1) fail(TVR_ERROR_INVALID_ARGUMENT, "ModelSense must be 1 or -1");
}

// Relies on fail_not_solved throwing, as the next line dereferences the pointer. The reference
// points into the Solution that the model holds, and collecting a later solve replaces that one,
// so getters copy their value out at once.
const Solution &solved_model(const TVRmodel &m, const char *name) {
  if (!m.solution) fail_not_solved(m, name);
  return *m.solution;
}

// Reads one scalar of the solution through a member pointer. A solve can end without setting a
// field, which then holds TVR_UNDEFINED; that becomes an error here, so the marker is not handed
// out as if it were a result.
AttrValue solution_value(const TVRmodel &m, double Solution::*field, const char *name) {
  double v = solved_model(m, name).*field;
  if (v == TVR_UNDEFINED) fail_not_solved(m, name);
  return D(v);
}

// Reads entry i of a per-column or per-row result. An empty vector means that the solve did not
// produce this result at all, and it must be ruled out before indexing. The index itself is not
// tested, so the caller has to keep it within the model's size.
template <class T>
AttrValue solution_element(const TVRmodel &m, std::vector<T> Solution::*field, int i, const char *name) {
  const std::vector<T> &values = solved_model(m, name).*field;
  if (values.empty()) fail_not_solved(m, name);
  AttrValue v;
  // The element type decides the field: the int vectors vbasis and cbasis belong to INT attributes
  // and go to i, the double vectors such as x and pi go to d.
  if constexpr (std::is_same_v<T, int>)
    v.i = values[i];
  else
    v.d = values[i];
  return v;
}

// The IIS is kept apart from the solution: compute_iis replaces it and leaves the solution
// attributes alone. A model can therefore have an IIS and no Solution, or the reverse, and Status
// says nothing about this pointer.
const IIS &iis_of(const TVRmodel &m, const char *name) {
  if (!m.iis) fail(TVR_ERROR_DATA_NOT_AVAILABLE, std::string("Unable to retrieve attribute '") + name + "'");
  return *m.iis;
}

// A flag is a char that is 1 for a member of the IIS, the value compute_iis counts for its log
// line. It is widened here because the IIS attributes are of type INT.
AttrValue iis_flag(const TVRmodel &m, std::vector<char> IIS::*field, int i, const char *name) {
  return I((iis_of(m, name).*field)[i]);
}

// The Min and Max attributes of one statistic are the two ends of the same result, so both must
// name the same Statistic.
AttrValue stat_min(const TVRmodel &m, Statistic s) { return D(statistic(m, s).min); }
AttrValue stat_max(const TVRmodel &m, Statistic s) { return D(statistic(m, s).max); }

// Short names for the columns of the table below; the anonymous namespace keeps such common words
// out of the rest of the library.
constexpr auto ro = false, rw = true;
constexpr auto always = Availability::always, solved = Availability::after_solve, iis = Availability::after_iis;
constexpr int CHAR = TVR_TYPE_CHAR, INT = TVR_TYPE_INT, DBL = TVR_TYPE_DOUBLE, STR = TVR_TYPE_STRING;
constexpr int MODEL = TVR_KIND_MODEL, VAR = TVR_KIND_VAR, CONSTR = TVR_KIND_CONSTR, SOS = TVR_KIND_SOS,
              QCONSTR = TVR_KIND_QCONSTR, GENCONSTR = TVR_KIND_GENCONSTR, NLCONSTR = TVR_KIND_NLCONSTR;

using M = const TVRmodel &;
using W = TVRmodel &;
using V = const AttrValue &;

// Each row gives name, type, kind of object, writability, availability, getter, check and setter.
// Read-only rows have neither check nor setter; a writable row has a setter, and a null check
// means that no test is made on the value. QCPi, QCSlack and IISQConstr have no getter either, so
// a caller must test the pointer before using it. Getters of MODEL rows ignore the index. NumNZs
// stops at 2147483647, while DNumNZs gives larger counts as a double. The position of a row is the
// index that attr_def takes, so inserting one shifts those after it.
const AttrDef kAttrs[] = {
    // model
    {"NumVars", INT, MODEL, ro, always, [](M m, int) { return I(m.applied[kVar]); }, nullptr, nullptr},
    {"NumConstrs", INT, MODEL, ro, always, [](M m, int) { return I(m.applied[kConstr]); }, nullptr, nullptr},
    {"NumSOS", INT, MODEL, ro, always, [](M m, int) { return I(m.applied[kSos]); }, nullptr, nullptr},
    {"NumQConstrs", INT, MODEL, ro, always, [](M m, int) { return I(m.applied[kQConstr]); }, nullptr, nullptr},
    {"NumGenConstrs", INT, MODEL, ro, always, [](M m, int) { return I(m.applied[kGenConstr]); }, nullptr, nullptr},
    {"NumNLConstrs", INT, MODEL, ro, always, [](M m, int) { return I(m.applied[kNLConstr]); }, nullptr, nullptr},
    {"NumNZs", INT, MODEL, ro, always,
     [](M m, int) { return I(static_cast<int>(std::min<int64_t>(m.rows.beg[m.applied[kConstr]], 2147483647))); },
     nullptr, nullptr},
    {"DNumNZs", DBL, MODEL, ro, always, [](M m, int) { return D(static_cast<double>(m.rows.beg[m.applied[kConstr]])); },
     nullptr, nullptr},
    {"NumQNZs", INT, MODEL, ro, always, [](M m, int) { return I(static_cast<int>(m.qobj.val.size())); }, nullptr,
     nullptr},
    {"NumQCNZs", INT, MODEL, ro, always,
     [](M m, int) { return I(static_cast<int>(m.qconstrs.qbeg[m.applied[kQConstr]])); }, nullptr, nullptr},
    {"NumIntVars", INT, MODEL, ro, always, [](M m, int) { return I(count_vtypes(m, "BIN")); }, nullptr, nullptr},
    {"NumBinVars", INT, MODEL, ro, always, [](M m, int) { return I(count_vtypes(m, "B")); }, nullptr, nullptr},
    {"NumPWLObjVars", INT, MODEL, ro, always, [](M m, int) { return I(static_cast<int>(m.pwlobj.size())); }, nullptr,
     nullptr},
    {"ModelName", STR, MODEL, rw, always, [](M m, int) { return S(m.name); }, nullptr,
     [](W m, int, V v) { m.name = v.s; }},
    {"ModelSense", INT, MODEL, rw, always, [](M m, int) { return I(m.sense); }, check_model_sense,
     [](W m, int, V v) { m.sense = v.i; }},
    {"ObjCon", DBL, MODEL, rw, always, [](M m, int) { return D(m.objcon); }, check_not_nan_value,
     [](W m, int, V v) { m.objcon = v.d; }},
    {"IsMIP", INT, MODEL, ro, always, [](M m, int) { return I(is_mip(m)); }, nullptr, nullptr},
    {"IsQP", INT, MODEL, ro, always, [](M m, int) { return I(!m.qobj.val.empty()); }, nullptr, nullptr},
    {"IsQCP", INT, MODEL, ro, always, [](M m, int) { return I(m.applied[kQConstr] > 0); }, nullptr, nullptr},
    {"IsNLP", INT, MODEL, ro, always,
     [](M m, int) { return I(m.applied[kNLConstr] > 0 || !m.nlobj.opcode.empty()); }, nullptr, nullptr},
    {"Status", INT, MODEL, ro, always, [](M m, int) { return I(m.solution ? m.solution->status : TVR_LOADED); },
     nullptr, nullptr},
    {"ObjVal", DBL, MODEL, ro, solved, [](M m, int) { return solution_value(m, &Solution::objval, "ObjVal"); },
     nullptr, nullptr},
    {"ObjBound", DBL, MODEL, ro, solved, [](M m, int) { return solution_value(m, &Solution::objbound, "ObjBound"); },
     nullptr, nullptr},
    {"MIPGap", DBL, MODEL, ro, solved, [](M m, int) { return solution_value(m, &Solution::mipgap, "MIPGap"); },
     nullptr, nullptr},
    {"Runtime", DBL, MODEL, ro, solved, [](M m, int) { return solution_value(m, &Solution::runtime, "Runtime"); },
     nullptr, nullptr},
    {"IterCount", DBL, MODEL, ro, solved,
     [](M m, int) { return solution_value(m, &Solution::itercount, "IterCount"); }, nullptr, nullptr},
    {"BarIterCount", INT, MODEL, ro, solved,
     [](M m, int) { return I(solved_model(m, "BarIterCount").baritercount); }, nullptr, nullptr},
    {"NodeCount", DBL, MODEL, ro, solved,
     [](M m, int) { return solution_value(m, &Solution::nodecount, "NodeCount"); }, nullptr, nullptr},
    {"SolCount", INT, MODEL, ro, always, [](M m, int) { return I(m.solution ? m.solution->solcount : 0); }, nullptr,
     nullptr},
    {"NumObj", INT, MODEL, ro, always, [](M m, int) { return I(1 + static_cast<int>(m.extra_objectives.size())); },
     nullptr, nullptr},
    {"ObjNCon", DBL, MODEL, rw, always,
     [](M m, int) {
       // Objective 0 shares its constant with ObjCon, so a write through either attribute shows in
       // both. For ObjNumber 2 the constant is that of extra_objectives[1].
       int k = selected_objective(m);
       return D(k == 0 ? m.objcon : m.extra_objectives[k - 1].constant);
     },
     check_objective_number,
     [](W m, int, V v) { (v.objective == 0 ? m.objcon : m.extra_objectives[v.objective - 1].constant) = v.d; }},
    {"ObjNPriority", INT, MODEL, rw, always, [](M m, int) { return I(settings(m).priority); }, check_objective,
     [](W m, int, V v) { settings(m, v).priority = v.i; }},
    {"ObjNWeight", DBL, MODEL, rw, always, [](M m, int) { return D(settings(m).weight); }, check_objective_number,
     [](W m, int, V v) { settings(m, v).weight = v.d; }},
    {"ObjNRelTol", DBL, MODEL, rw, always, [](M m, int) { return D(settings(m).reltol); }, check_objective_number,
     [](W m, int, V v) { settings(m, v).reltol = v.d; }},
    {"ObjNAbsTol", DBL, MODEL, rw, always, [](M m, int) { return D(settings(m).abstol); }, check_objective_number,
     [](W m, int, V v) { settings(m, v).abstol = v.d; }},
    {"ObjNName", STR, MODEL, rw, always, [](M m, int) { return S(settings(m).name); }, check_objective,
     [](W m, int, V v) { settings(m, v).name = v.s; }},
    {"ObjNVal", DBL, MODEL, ro, solved,
     [](M m, int) {
       // The solution is looked up before ObjNumber is read, so on an unsolved model the missing
       // solution is reported even when ObjNumber is out of range as well.
       const std::vector<double> &values = solved_model(m, "ObjNVal").objn;
       if (values.empty()) fail_not_solved(m, "ObjNVal");
       // The values include the main objective at 0, so the number is used as it is, without the k
       // - 1 of the extra objectives.
       return D(values[selected_objective(m)]);
     },
     nullptr, nullptr},
    {"IISMinimal", INT, MODEL, ro, iis, [](M m, int) { return I(iis_of(m, "IISMinimal").minimal); }, nullptr,
     nullptr},
    {"TuneResultCount", INT, MODEL, ro, always,
     [](M m, int) { return I(m.tune_results ? static_cast<int>(m.tune_results->runs.size()) : 0); }, nullptr, nullptr},
    {"MinCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_min(m, Statistic::coeff); }, nullptr, nullptr},
    {"MaxCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_max(m, Statistic::coeff); }, nullptr, nullptr},
    {"MinBound", DBL, MODEL, ro, always, [](M m, int) { return stat_min(m, Statistic::bound); }, nullptr, nullptr},
    {"MaxBound", DBL, MODEL, ro, always, [](M m, int) { return stat_max(m, Statistic::bound); }, nullptr, nullptr},
    {"MinRHS", DBL, MODEL, ro, always, [](M m, int) { return stat_min(m, Statistic::rhs); }, nullptr, nullptr},
    {"MaxRHS", DBL, MODEL, ro, always, [](M m, int) { return stat_max(m, Statistic::rhs); }, nullptr, nullptr},
    {"MinObjCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_min(m, Statistic::obj_coeff); }, nullptr,
     nullptr},
    {"MaxObjCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_max(m, Statistic::obj_coeff); }, nullptr,
     nullptr},
    {"MinQCCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_min(m, Statistic::qc_coeff); }, nullptr,
     nullptr},
    {"MaxQCCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_max(m, Statistic::qc_coeff); }, nullptr,
     nullptr},
    {"MinQCRHS", DBL, MODEL, ro, always, [](M m, int) { return stat_min(m, Statistic::qc_rhs); }, nullptr, nullptr},
    {"MaxQCRHS", DBL, MODEL, ro, always, [](M m, int) { return stat_max(m, Statistic::qc_rhs); }, nullptr, nullptr},
    {"MinQObjCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_min(m, Statistic::qobj_coeff); }, nullptr,
     nullptr},
    {"MaxQObjCoeff", DBL, MODEL, ro, always, [](M m, int) { return stat_max(m, Statistic::qobj_coeff); }, nullptr,
     nullptr},
    // variables
    {"LB", DBL, VAR, rw, always, [](M m, int j) { return D(column_bounds(m, j).lb); }, check_not_nan_value,
     [](W m, int j, V v) { m.vars.lb.set(j, v.d); }},
    {"UB", DBL, VAR, rw, always, [](M m, int j) { return D(column_bounds(m, j).ub); }, check_not_nan_value,
     [](W m, int j, V v) { m.vars.ub.set(j, v.d); }},
    {"Obj", DBL, VAR, rw, always, [](M m, int j) { return D(m.vars.obj[j]); }, check_not_nan_value,
     [](W m, int j, V v) { m.vars.obj.set(j, v.d); }},
    {"VType", CHAR, VAR, rw, always, [](M m, int j) { return C(m.vars.vtype[j]); }, check_vtype_value,
     [](W m, int j, V v) { m.vars.vtype[j] = v.c; }},
    {"VarName", STR, VAR, rw, always, [](M m, int j) { return S(m.vars.name[j]); }, nullptr,
     [](W m, int j, V v) { m.vars.name.set(j, v.s); }},
    {"VTag", STR, VAR, rw, always, [](M m, int j) { return S(m.vars.tag[j]); }, check_tag,
     [](W m, int j, V v) { m.vars.tag.set(j, v.s); }},
    {"Start", DBL, VAR, rw, always, [](M m, int j) { return D(m.vars.start[j]); }, check_not_nan_value,
     [](W m, int j, V v) { m.vars.start.set(j, v.d); }},
    {"X", DBL, VAR, ro, solved, [](M m, int j) { return solution_element(m, &Solution::x, j, "X"); }, nullptr,
     nullptr},
    {"RC", DBL, VAR, ro, solved, [](M m, int j) { return solution_element(m, &Solution::rc, j, "RC"); }, nullptr,
     nullptr},
    {"VBasis", INT, VAR, rw, solved, [](M m, int j) { return solution_element(m, &Solution::vbasis, j, "VBasis"); },
     check_vbasis, [](W m, int j, V v) { start_basis_for_write(m).vbasis[j] = v.i; }},
    {"ObjN", DBL, VAR, rw, always,
     [](M m, int j) {
       // With ObjNumber 0 this is the same number as Obj, and the setter below writes to the same
       // place as that of Obj.
       int k = selected_objective(m);
       if (k == 0) return D(m.vars.obj[j]);
       const auto &c = m.extra_objectives[k - 1].coeffs;
       // An extra objective's coefficients may cover fewer columns than the model has, and a
       // column past their end reads as zero: with 3 coefficients, column 5 gives 0.0.
       return D(j < static_cast<int>(c.size()) ? c[j] : 0.0);
     },
     check_objective_number,
     [](W m, int j, V v) {
       if (v.objective == 0) m.vars.obj.set(j, v.d);
       else m.extra_objectives[v.objective - 1].coeffs[j] = v.d;
     }},
    {"IISLB", INT, VAR, ro, iis, [](M m, int j) { return iis_flag(m, &IIS::lb, j, "IISLB"); }, nullptr, nullptr},
    {"IISUB", INT, VAR, ro, iis, [](M m, int j) { return iis_flag(m, &IIS::ub, j, "IISUB"); }, nullptr, nullptr},
    // linear constraints
    {"Sense", CHAR, CONSTR, rw, always, [](M m, int i) { return C(m.rows.sense[i]); }, check_sense_value,
     [](W m, int i, V v) { m.rows.sense[i] = v.c; }},
    {"RHS", DBL, CONSTR, rw, always, [](M m, int i) { return D(m.rows.rhs[i]); }, check_not_nan_value,
     [](W m, int i, V v) { m.rows.rhs[i] = v.d; }},
    {"ConstrName", STR, CONSTR, rw, always, [](M m, int i) { return S(m.rows.name[i]); }, nullptr,
     [](W m, int i, V v) { m.rows.name.set(i, v.s); }},
    {"CTag", STR, CONSTR, rw, always, [](M m, int i) { return S(m.rows.tag[i]); }, check_tag,
     [](W m, int i, V v) { m.rows.tag.set(i, v.s); }},
    {"Pi", DBL, CONSTR, ro, solved, [](M m, int i) { return solution_element(m, &Solution::pi, i, "Pi"); }, nullptr,
     nullptr},
    {"Slack", DBL, CONSTR, ro, solved, [](M m, int i) { return solution_element(m, &Solution::slack, i, "Slack"); },
     nullptr, nullptr},
    {"CBasis", INT, CONSTR, rw, solved, [](M m, int i) { return solution_element(m, &Solution::cbasis, i, "CBasis"); },
     check_cbasis, [](W m, int i, V v) { start_basis_for_write(m).cbasis[i] = v.i; }},
    {"IISConstr", INT, CONSTR, ro, iis, [](M m, int i) { return iis_flag(m, &IIS::rows, i, "IISConstr"); }, nullptr,
     nullptr},
    // SOS constraints
    {"IISSOS", INT, SOS, ro, iis, [](M m, int i) { return iis_flag(m, &IIS::sos, i, "IISSOS"); }, nullptr, nullptr},
    // quadratic constraints
    {"QCSense", CHAR, QCONSTR, rw, always, [](M m, int i) { return C(m.qconstrs.sense[i]); }, check_sense_value,
     [](W m, int i, V v) { m.qconstrs.sense[i] = v.c; }},
    {"QCRHS", DBL, QCONSTR, rw, always, [](M m, int i) { return D(m.qconstrs.rhs[i]); }, check_not_nan_value,
     [](W m, int i, V v) { m.qconstrs.rhs[i] = v.d; }},
    {"QCName", STR, QCONSTR, rw, always, [](M m, int i) { return S(m.qconstrs.name[i]); }, nullptr,
     [](W m, int i, V v) { m.qconstrs.name.set(i, v.s); }},
    {"QCTag", STR, QCONSTR, rw, always, [](M m, int i) { return S(m.qconstrs.tag[i]); }, check_tag,
     [](W m, int i, V v) { m.qconstrs.tag.set(i, v.s); }},
    {"QCPi", DBL, QCONSTR, ro, solved, nullptr, nullptr, nullptr},
    {"QCSlack", DBL, QCONSTR, ro, solved, nullptr, nullptr, nullptr},
    {"IISQConstr", INT, QCONSTR, ro, iis, nullptr, nullptr, nullptr},  // such models have no IIS
    // general constraints
    {"GenConstrType", INT, GENCONSTR, ro, always, [](M m, int i) { return I(m.genconstrs.family[i]); }, nullptr,
     nullptr},
    {"GenConstrName", STR, GENCONSTR, rw, always, [](M m, int i) { return S(m.genconstrs.name[i]); }, nullptr,
     [](W m, int i, V v) { m.genconstrs.name.set(i, v.s); }},
    {"IISGenConstr", INT, GENCONSTR, ro, iis,
     [](M m, int i) { return iis_flag(m, &IIS::genconstrs, i, "IISGenConstr"); }, nullptr, nullptr},
    // nonlinear constraints
    {"NLConstrName", STR, NLCONSTR, rw, always, [](M m, int i) { return S(m.nlconstrs.name[i]); }, nullptr,
     [](W m, int i, V v) { m.nlconstrs.name.set(i, v.s); }},
};

// Taken from the table itself, so a new row is counted without another edit.
constexpr int kAttrCount = sizeof(kAttrs) / sizeof(kAttrs[0]);

}  // namespace

// Solution values exist only after a solve that produced them; the message says why one is missing.
void fail_not_solved(const TVRmodel &m, const char *name) {
  // Builds the message from three cases: nothing solved yet, a solve that found no solution, and a
  // solve that found one but not this value. With solcount 2 and an empty rc, asking for RC gives
  // the third text. The first test has to stay first, because the other two read through
  // m.solution.
  std::string text = std::string("Unable to retrieve attribute '") + name + "': ";
  if (!m.solution)
    text += "no solution available (Status LOADED): call optimize()";
  else if (m.solution->solcount == 0)
    text += std::string("no solution available (Status ") + status_name(m.solution->status) + ")";
  else
    text += std::string("not computed by the last solve (Status ") + status_name(m.solution->status) + ")";
  // This call has to throw: the getters go on to use the value as present once fail_not_solved has
  // been passed.
  fail(TVR_ERROR_DATA_NOT_AVAILABLE, text);
}

// Together with attr_def this lets a caller walk the whole table, with indices from 0 to
// attr_count() - 1; attr_def does not test its index.
int attr_count() { return kAttrCount; }
const AttrDef &attr_def(int i) { return kAttrs[i]; }

// Finds an attribute whatever the case of its name, so "objval" gives ObjVal. Comparing the
// lengths first keeps "Obj" from matching ObjVal, and bounding the comparison means that the view
// need not end in a zero. The first match wins, so two rows must differ in more than case. The
// pointer refers to the static table and is not to be freed.
const AttrDef *find_attr(std::string_view name) {
  for (const AttrDef &a : kAttrs)
    if (std::char_traits<char>::length(a.name) == name.size() && strncasecmp(a.name, name.data(), name.size()) == 0)
      return &a;
  // An unknown name is no failure here: the caller gets null and decides how to report it.
  return nullptr;
}

}  // namespace tvr
