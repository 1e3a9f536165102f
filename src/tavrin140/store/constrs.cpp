/*
 * Adds linear, range, quadratic and SOS constraints to a model in two phases: input is checked
 * first, then copied inside store_all_or_nothing, so a refused argument leaves the constraint
 * tables as they were. The tables are flat, with the terms of all constraints end to end and a
 * start array that receives the new end after each constraint. Row and quadratic terms are
 * normalized in place after the copy, which can shorten them, so that end is known only
 * afterwards.
 */
#include "store/constrs.hpp"

#include <algorithm>

#include "store/checks.hpp"
#include "store/terms.hpp"

namespace tvr {
namespace {

// Stores one checked row, its terms in normal form; the caller undoes a partial row.
void store_row(RowTable &r, int n, const int *ind, const double *val, char sense, double rhs, double range_lower,
               const char *name) {
  // The last start is the end of the previous row, so beg needs an entry even when there are no
  // rows. With beg {0, 3} and four given terms of which three are kept, beg becomes {0, 3, 6}.
  int64_t first = r.beg.back();
  r.ind.append(ind, ind + n);
  r.val.append(val, val + n);
  // Works on the table's copy, so the caller's arrays stay untouched; the two resizes then cut off
  // the tail left over.
  int kept = normalize_terms(n, r.ind.data() + first, r.val.data() + first);
  r.ind.resize(first + kept);
  r.val.resize(first + kept);
  r.beg.push_back(first + kept);
  r.sense.push_back(sense);
  r.rhs.push_back(rhs);
  r.range_lower.push_back(range_lower);
  r.name.push_back(name);
}

// Appends ind/val[n] in normal form to the flat arrays; answers the count kept.
int append_terms(std::vector<int> &ind_out, std::vector<double> &val_out, int n, const int *ind, const double *val) {
  size_t first = ind_out.size();
  ind_out.insert(ind_out.end(), ind, ind + n);
  val_out.insert(val_out.end(), val, val + n);
  int kept = normalize_terms(n, ind_out.data() + first, val_out.data() + first);
  ind_out.resize(first + kept);
  val_out.resize(first + kept);
  return kept;
}

void check_qconstr(const TVRmodel &m, int numlnz, const int *lind, const double *lval, int numqnz, const int *qrow,
                   const int *qcol, const double *qval, char sense, double rhs) {
  check_terms(m, numlnz, lind, lval);
  check_terms(m, numqnz, qrow, qval);
  // The line before covers qrow together with the values, so only the second index of each product
  // is left to check.
  check_indices(m, kVar, numqnz, qcol);
  check_sense(sense);
  check_not_nan(rhs, "Right-hand side");
}

// Stores one checked quadratic constraint, its terms in normal form; the caller undoes a partial one.
void store_qconstr(QConstrTable &q, int numlnz, const int *lind, const double *lval, int numqnz, const int *qrow,
                   const int *qcol, const double *qval, char sense, double rhs, const char *name) {
  append_terms(q.lind, q.lval, numlnz, lind, lval);
  q.lbeg.push_back(static_cast<int64_t>(q.lind.size()));
  size_t first = q.qrow.size();
  q.qrow.insert(q.qrow.end(), qrow, qrow + numqnz);
  q.qcol.insert(q.qcol.end(), qcol, qcol + numqnz);
  q.qval.insert(q.qval.end(), qval, qval + numqnz);
  // The three arrays run in parallel, so all must be cut to the same kept length before the end is
  // recorded.
  int kept = normalize_triples(numqnz, q.qrow.data() + first, q.qcol.data() + first, q.qval.data() + first);
  q.qrow.resize(first + kept);
  q.qcol.resize(first + kept);
  q.qval.resize(first + kept);
  q.qbeg.push_back(static_cast<int64_t>(q.qrow.size()));
  q.sense.push_back(sense);
  q.rhs.push_back(rhs);
  q.name.push_back(name);
}

}  // namespace

void append_row(TVRmodel &m, int n, const int *ind, const double *val, char sense, double rhs, double range_lower,
                const char *name) {
  check_room(m, kConstr, 1);
  check_terms(m, n, ind, val);
  check_sense(sense);
  check_not_nan(rhs, "Right-hand side");
  store_all_or_nothing(m.rows, [&] { store_row(m.rows, n, ind, val, sense, rhs, range_lower, name); });
}

void append_rows(TVRmodel &m, int count, int numnz, const int *beg, const int *ind, const double *val,
                 const char *senses, const double *rhs, const char *const *names) {
  check_count(numnz, "number of nonzeros");
  if (!check_block(m, kConstr, count, senses, rhs)) return;
  // The starts serve as offsets into ind and val below, so they are proven first. With beg {0, 2}
  // and numnz 5, row 0 has two terms and row 1 has three.
  check_starts(count, beg, numnz, "row starts");
  check_terms(m, numnz, ind, val);
  RowTable &r = m.rows;
  store_all_or_nothing(r, [&] {
    // An upper bound: normal form may keep fewer than numnz terms.
    r.ind.reserve(r.ind.size() + numnz);
    r.val.reserve(r.val.size() + numnz);
    for (int i = 0; i < count; ++i) {
      int end = block_end(i, count, beg, numnz);
      store_row(r, end - beg[i], ind + beg[i], val + beg[i], senses[i], rhs[i], -TVR_INFINITY,
                names ? names[i] : nullptr);
    }
  });
}

void append_range_row(TVRmodel &m, int n, const int *ind, const double *val, double lower, double upper,
                      const char *name) {
  check_not_nan(lower, "Lower bound");
  check_not_nan(upper, "Upper bound");
  bool lower_infinite = lower <= -kInfinite, upper_infinite = upper >= kInfinite;
  // The caller makes a handle for a range variable exactly in this case, so only then is one added.
  if (m.env->params.get_int(Param::UpdateMode) == 1 && lower_infinite == upper_infinite) {
    // terms - r = 0 with lower <= r <= upper
    check_room(m, kVar, 1);
    append_row(m, n, ind, val, TVR_EQUAL, 0.0, -TVR_INFINITY, name);
    // Must follow append_row: the row just stored is the last one, so size() - 1 is its index.
    m.pending_ranges.push_back({m.rows.size() - 1, lower, upper});
  } else if (lower_infinite) {
    // Outside update mode 1 a free row comes here too and is stored with its infinite upper side
    // as rhs.
    append_row(m, n, ind, val, TVR_LESS_EQUAL, upper, -TVR_INFINITY, name);
  } else if (upper_infinite) {
    append_row(m, n, ind, val, TVR_GREATER_EQUAL, lower, -TVR_INFINITY, name);
  } else {
    // Both sides fit in one row: 2 <= x + y <= 5 is stored as x + y <= 5 with range_lower 2.
    append_row(m, n, ind, val, TVR_LESS_EQUAL, upper, lower, name);
  }
}

void append_qconstr(TVRmodel &m, int numlnz, const int *lind, const double *lval, int numqnz, const int *qrow,
                    const int *qcol, const double *qval, char sense, double rhs, const char *name) {
  check_room(m, kQConstr, 1);
  check_qconstr(m, numlnz, lind, lval, numqnz, qrow, qcol, qval, sense, rhs);
  store_all_or_nothing(
      m.qconstrs, [&] { store_qconstr(m.qconstrs, numlnz, lind, lval, numqnz, qrow, qcol, qval, sense, rhs, name); });
}

void append_qconstrs(TVRmodel &m, int count, int numlnz, const int *lbeg, const int *lind, const double *lval,
                     int numqnz, const int *qbeg, const int *qrow, const int *qcol, const double *qval,
                     const char *senses, const double *rhs, const char *const *names) {
  check_count(numlnz, "number of linear terms");
  check_count(numqnz, "number of quadratic terms");
  if (!check_block(m, kQConstr, count, senses, rhs)) return;
  check_starts(count, lbeg, numlnz, "linear term starts");
  check_starts(count, qbeg, numqnz, "quadratic term starts");
  for (int i = 0; i < count; ++i) {
    // Linear and quadratic parts have separate starts, and either may be empty: lbeg {0, 0} with
    // numlnz 2 gives constraint 0 no linear terms and constraint 1 both.
    int lend = block_end(i, count, lbeg, numlnz), qend = block_end(i, count, qbeg, numqnz);
    check_qconstr(m, lend - lbeg[i], lind + lbeg[i], lval + lbeg[i], qend - qbeg[i], qrow + qbeg[i], qcol + qbeg[i],
                  qval + qbeg[i], senses[i], rhs[i]);
  }
  store_all_or_nothing(m.qconstrs, [&] {
    for (int i = 0; i < count; ++i) {
      int lend = block_end(i, count, lbeg, numlnz), qend = block_end(i, count, qbeg, numqnz);
      store_qconstr(m.qconstrs, lend - lbeg[i], lind + lbeg[i], lval + lbeg[i], qend - qbeg[i], qrow + qbeg[i],
                    qcol + qbeg[i], qval + qbeg[i], senses[i], rhs[i], names ? names[i] : nullptr);
    }
  });
}

void append_sos(TVRmodel &m, int numsos, int nummembers, const int *types, const int *beg, const int *ind,
                const double *weight) {
  check_count(numsos, "number of SOS constraints");
  check_count(nummembers, "number of members");
  // With nothing to add, the arrays are not looked at and may be null.
  if (numsos == 0) return;
  check_room(m, kSos, numsos);
  require(types, "SOS types");
  check_starts(numsos, beg, nummembers, "SOS starts");
  check_terms(m, nummembers, ind, weight);
  std::vector<int> members;
  for (int s = 0; s < numsos; ++s) {
    if (types[s] != TVR_SOS_TYPE1 && types[s] != TVR_SOS_TYPE2)
      fail(TVR_ERROR_INVALID_ARGUMENT, "Invalid SOS type " + std::to_string(types[s]));
    int end = block_end(s, numsos, beg, nummembers);
    // Sorting brings duplicates side by side, {4, 1, 4} becoming {1, 4, 4}. It is done on a copy
    // because ind must keep its order to stay paired with weight.
    members.assign(ind + beg[s], ind + end);
    std::sort(members.begin(), members.end());
    if (std::adjacent_find(members.begin(), members.end()) != members.end())
      fail(TVR_ERROR_DUPLICATES, "Duplicate variable in an SOS constraint");
  }
  SosTable &t = m.sos;
  store_all_or_nothing(t, [&] {
    for (int s = 0; s < numsos; ++s) {
      int end = block_end(s, numsos, beg, nummembers);
      // Members keep the order given and are not put in normal form, so each start advances by
      // exactly the number passed in.
      t.ind.insert(t.ind.end(), ind + beg[s], ind + end);
      t.weight.insert(t.weight.end(), weight + beg[s], weight + end);
      t.beg.push_back(static_cast<int64_t>(t.ind.size()));
      t.type.push_back(types[s]);
    }
  });
}

}  // namespace tvr
