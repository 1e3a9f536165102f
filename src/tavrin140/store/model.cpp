/*
 * Bookkeeping shared by the calls that add to and read the model: filling the per-kind tables with
 * defaults, cutting them back, counting elements and checking arguments. The tables hold applied
 * and queued elements together, so a table's size against `applied` tells what still waits for an
 * update. The checks build on these counts: check_terms goes through check_indices, which takes
 * its limit from addressable, and check_block asks check_room before it looks at the arrays.
 */
#include <algorithm>
#include <cctype>
#include <cmath>

#include "store/model.hpp"

#include "store/checks.hpp"

namespace tvr {

const char *kind_noun(Kind kind) {
  static const char *const nouns[kKinds] = {"variable",           "linear constraint",
                                            "SOS constraint",     "quadratic constraint",
                                            "general constraint", "nonlinear constraint"};
  return nouns[kind];
}

void VarTable::append(int n, const double *o, const double *l, const double *u, const char *t,
                      const char *const *names) {
  // Only vtype needs this: the other columns carry their own default and take the null pointer
  // themselves.
  auto column = [n](auto &values, const auto *given, auto preset) {
    if (given)
      values.append(given, given + n);
    else
      values.append_copies(n, preset);
  };
  obj.append(n, o);
  lb.append(n, l);
  ub.append(n, u);
  start.append(n, nullptr);
  column(vtype, t, TVR_CONTINUOUS);
  // Unnamed variables are pushed too, so that the name list's size keeps up with the number of
  // variables.
  for (int j = 0; j < n; ++j) name.push_back(names ? names[j] : nullptr);
}

void VarTable::truncate(int n) {
  obj.resize(n);
  lb.resize(n);
  ub.resize(n);
  start.resize(n);
  vtype.resize(n);
  name.resize(n);
  tag.resize(n);
}

// Each table drops the elements from n on, the way a refused addition is undone.
void RowTable::truncate(int n) {
  // beg[n] is where row n starts, hence the number of terms the first n rows hold. With beg {0, 2,
  // 5} and n = 1, two terms stay and beg becomes {0, 2}; its extra entry is the end of the last
  // row.
  ind.resize(beg[n]);
  val.resize(beg[n]);
  beg.resize(n + 1);
  sense.resize(n);
  rhs.resize(n);
  range_lower.resize(n);
  name.resize(n);
  tag.resize(n);
}

void QConstrTable::truncate(int n) {
  // The linear and quadratic parts have separate starts, so each is cut at its own offset.
  lind.resize(lbeg[n]);
  lval.resize(lbeg[n]);
  lbeg.resize(n + 1);
  qrow.resize(qbeg[n]);
  qcol.resize(qbeg[n]);
  qval.resize(qbeg[n]);
  qbeg.resize(n + 1);
  sense.resize(n);
  rhs.resize(n);
  name.resize(n);
  tag.resize(n);
}

void SosTable::truncate(int n) {
  ind.resize(beg[n]);
  weight.resize(beg[n]);
  beg.resize(n + 1);
  type.resize(n);
}

void GenConstrTable::truncate(int n) {
  // The number of ints and of doubles differs from record to record, hence two start arrays.
  ints.resize(ibeg[n]);
  dbls.resize(dbeg[n]);
  ibeg.resize(n + 1);
  dbeg.resize(n + 1);
  family.resize(n);
  name.resize(n);
  options.resize(n);
}

void NLConstrTable::truncate(int n) {
  // The three node arrays run in parallel, so one start array cuts them all.
  opcode.resize(beg[n]);
  parent.resize(beg[n]);
  data.resize(beg[n]);
  beg.resize(n + 1);
  sense.resize(n);
  rhs.resize(n);
  name.resize(n);
}

Bounds column_bounds(const TVRmodel &m, int j) {
  double lb = m.vars.lb[j], ub = m.vars.ub[j];
  if (m.vars.vtype[j] != TVR_BINARY) return {lb, ub};
  // Stored bounds of [-1, 5] give [0, 1], while a binary fixed at [0, 0] stays fixed.
  return {std::max(lb, 0.0), std::min(ub, 1.0)};
}

int element_count(const TVRmodel &m, Kind kind) {
  switch (kind) {
    case kVar:
      return m.vars.size();
    case kConstr:
      return m.rows.size();
    case kSos:
      return m.sos.size();
    case kQConstr:
      return m.qconstrs.size();
    case kGenConstr:
      return m.genconstrs.size();
    case kNLConstr:
      return m.nlconstrs.size();
    default:
      return 0;
  }
}

bool has_pending_changes(const TVRmodel &m) {
  // A size other than the applied count means queued additions; deletions wait in lists of their
  // own and need their own test.
  for (int k = 0; k < kKinds; ++k)
    if (element_count(m, Kind(k)) != m.applied[k] || !m.pending_deletions[k].empty()) return true;
  return !m.pending_ranges.empty() || !m.pending_coefs.empty() || !m.pending_changes.empty() ||
         m.pending_nlobj.has_value();
}

int addressable(const TVRmodel &m, Kind kind) {
  return m.env->params.get_int(Param::UpdateMode) == 1 ? element_count(m, kind) : m.applied[kind];
}

void check_room(const TVRmodel &m, Kind kind, long long more) {
  // Summed in 64 bits, so a count near the limit cannot wrap before the comparison.
  long long after = element_count(m, kind) + more;
  // The update makes one variable for each queued range, so these already take up room.
  if (kind == kVar) after += static_cast<long long>(m.pending_ranges.size());
  if (after > 2000000000LL) fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, std::string("Too many ") + kind_noun(kind) + "s");
}

void check_index(const TVRmodel &m, Kind kind, int index) {
  int limit = addressable(m, kind);
  if (index < 0 || index >= limit)
    fail(TVR_ERROR_INDEX_OUT_OF_RANGE, std::string("Index ") + std::to_string(index) + " out of range for " +
                                           kind_noun(kind) + "s (" + std::to_string(limit) + " addressable)");
}

void check_applied_index(const TVRmodel &m, Kind kind, int index) {
  // With 3 applied elements and 5 in the table, index 4 gets the advice to update, while 5 and -1
  // fall through to the plain range message below.
  if (index >= m.applied[kind] && index < element_count(m, kind)) {
    std::string noun = kind_noun(kind);
    noun[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(noun[0])));
    fail(TVR_ERROR_INDEX_OUT_OF_RANGE, noun + " " + std::to_string(index) + " is " + kAwaitingUpdate);
  }
  if (index < 0 || index >= m.applied[kind])
    fail(TVR_ERROR_INDEX_OUT_OF_RANGE, std::string("Index ") + std::to_string(index) + " out of range for " +
                                           kind_noun(kind) + "s (" + std::to_string(m.applied[kind]) +
                                           " in the model)");
}

void check_indices(const TVRmodel &m, Kind kind, int n, const int *ind) {
  check_count(n, "count");
  if (n == 0) return;
  require(ind, "index array");
  // The limit is looked up once for the whole list; check_index looks it up again only for an
  // index already known to be bad, to word the error.
  int limit = addressable(m, kind);
  for (int k = 0; k < n; ++k)
    if (ind[k] < 0 || ind[k] >= limit) check_index(m, kind, ind[k]);  // throws with the message
}

void check_terms(const TVRmodel &m, int n, const int *ind, const double *val) {
  check_indices(m, kVar, n, ind);
  if (n == 0) return;
  require(val, "coefficient array");
  for (int k = 0; k < n; ++k) {
    check_not_nan(val[k], "Coefficient");
    // no solver takes it, and it turns every product with it into NaN
    if (std::isinf(val[k])) fail(TVR_ERROR_INVALID_ARGUMENT, "Coefficient is infinite");
  }
}

bool check_block(const TVRmodel &m, Kind kind, int count, const char *senses, const double *rhs) {
  check_count(count, "number of constraints");
  if (count == 0) return false;
  // Room comes before the arrays, so an oversized block is refused without scanning it.
  check_room(m, kind, count);
  require(senses, "senses");
  require(rhs, "right-hand sides");
  for (int i = 0; i < count; ++i) {
    check_sense(senses[i]);
    check_not_nan(rhs[i], "Right-hand side");
  }
  return true;
}

}  // namespace tvr
