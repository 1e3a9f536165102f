// Reading back rows, columns, coefficients, quadratic constraints, SOS constraints and quadratic
// objective terms of the model as of the last update. Variable-size data comes in two calls: NULL
// arrays give only the counts.
#include <algorithm>
#include <limits>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/model.hpp"

namespace tvr {
namespace {

// Accepts applied elements only. The end is computed in 64 bits so that a large start plus len
// cannot overflow. An empty range right at the end is valid: start 5, len 0 with 5 applied.
void check_range(const TVRmodel &m, Kind kind, int start, int len) {
  int64_t end = static_cast<int64_t>(start) + len;
  if (start >= 0 && len >= 0 && end <= m.applied[kind]) return;
  std::string range = std::string("Range ") + std::to_string(start) + ".." + std::to_string(end);
  // Tells elements that exist but await the update from ones that do not exist at all. With 5
  // applied and an element_count of 7, start 4 and len 2 end at 6 and get this message; len 4 ends
  // at 8 and gets the next one.
  if (start >= 0 && len >= 0 && end <= element_count(m, kind))
    fail(TVR_ERROR_INDEX_OUT_OF_RANGE, range + " of " + kind_noun(kind) + "s reaches elements " + kAwaitingUpdate);
  fail(TVR_ERROR_INDEX_OUT_OF_RANGE,
       range + " out of range for " + kind_noun(kind) + "s (" + std::to_string(m.applied[kind]) + " in the model)");
}

// Copies segments [first, first+len) of a compressed form; beg written relative to the first one.
template <class Count, class Start, class Starts, class Ints, class Doubles>
void copy_segments(const Starts &seg, const Ints &ind, const Doubles &val, int first, int len, Count *countP,
                   Start *beg, int *ind_out, double *val_out) {
  // seg has one entry more than there are segments, so seg[first + len] exists even for the last
  // one. For seg = 0, 2, 5, 6 with first 1 and len 2, origin is 2, total is 4 and beg becomes 0,
  // 3.
  int64_t origin = seg[first], total = seg[first + len] - origin;
  // Checked before any output is written, so a count that does not fit leaves the caller's arrays
  // alone.
  if (static_cast<uint64_t>(total) > static_cast<uint64_t>(std::numeric_limits<Count>::max()))
    fail(TVR_ERROR_EXCEED_2B_NONZEROS, "Too many nonzeros for a 32-bit count: use the TVRX... call");
  *countP = static_cast<Count>(total);
  // Only len starts are written; the end of the last segment is *countP.
  if (beg)
    for (int k = 0; k < len; ++k) beg[k] = static_cast<Start>(seg[first + k] - origin);
  if (ind_out) std::copy(ind.begin() + origin, ind.begin() + origin + total, ind_out);
  if (val_out) std::copy(val.begin() + origin, val.begin() + origin + total, val_out);
}

// Turns the row-wise matrix into a column-wise one by a counting sort, in time proportional to
// nonzeros plus rows and columns.
ColumnView columns_of(const TVRmodel &m) {
  ColumnView v;
  int nvars = m.applied[kVar], nrows = m.applied[kConstr];
  int64_t nnz = m.rows.beg[nrows];
  v.beg.assign(nvars + 1, 0);
  // Counts are stored one place to the right, so the running sum below turns them into starts.
  // With 3 columns, row 0 in columns 0 and 2 and row 1 in column 0, beg goes from 0, 2, 0, 1 to 0,
  // 2, 2, 3.
  for (int64_t k = 0; k < nnz; ++k) ++v.beg[m.rows.ind[k] + 1];
  for (int j = 0; j < nvars; ++j) v.beg[j + 1] += v.beg[j];
  v.row.resize(nnz);
  v.val.resize(nnz);
  // Next free slot of each column; a separate copy, because beg must keep the starts.
  std::vector<int64_t> next(v.beg.begin(), v.beg.end() - 1);
  // Visiting rows in order leaves the row indexes of each column ascending.
  for (int i = 0; i < nrows; ++i)
    for (int64_t k = m.rows.beg[i]; k < m.rows.beg[i + 1]; ++k) {
      int64_t at = next[m.rows.ind[k]]++;
      v.row[at] = i;
      v.val[at] = m.rows.val[k];
    }
  return v;
}

template <class Count, class Start>
void get_rows(const TVRmodel &m, Count *numnzP, Start *beg, int *ind, double *val, int start, int len) {
  require(numnzP, "count pointer");
  check_range(m, kConstr, start, len);
  copy_segments(m.rows.beg, m.rows.ind, m.rows.val, start, len, numnzP, beg, ind, val);
}

template <class Count, class Start>
void get_columns(TVRmodel &m, Count *numnzP, Start *beg, int *ind, double *val, int start, int len) {
  require(numnzP, "count pointer");
  check_range(m, kVar, start, len);
  // Built on first use and kept in the model. There is no check for staleness here, so code that
  // changes the applied rows or columns must reset m.columns.
  if (!m.columns) m.columns = columns_of(m);
  const ColumnView &v = *m.columns;
  copy_segments(v.beg, v.row, v.val, start, len, numnzP, beg, ind, val);
}

double coefficient(const TVRmodel &m, int row, int col) {
  check_applied_index(m, kConstr, row);
  check_applied_index(m, kVar, col);
  auto first = m.rows.ind.begin() + m.rows.beg[row], last = m.rows.ind.begin() + m.rows.beg[row + 1];
  // The binary search needs each row's column indexes in ascending order. An absent entry reads as
  // 0: for columns 1, 4, 7 and col 5 the search stops at 7.
  auto it = std::lower_bound(first, last, col);
  return it != last && *it == col ? m.rows.val[it - m.rows.ind.begin()] : 0.0;
}

void get_qconstr(const TVRmodel &m, int qc, int *numlnzP, int *lind, double *lval, int *numqnzP, int *qrow, int *qcol,
                 double *qval) {
  check_applied_index(m, kQConstr, qc);
  const QConstrTable &q = m.qconstrs;
  // Both count pointers are optional in this call, but copy_segments writes its count
  // unconditionally, so the counts go to locals first.
  int numlnz = 0, numqnz = 0;
  // The cast gives the template a type for Start, which a bare nullptr could not.
  copy_segments(q.lbeg, q.lind, q.lval, qc, 1, &numlnz, static_cast<int *>(nullptr), lind, lval);
  copy_segments(q.qbeg, q.qrow, q.qval, qc, 1, &numqnz, static_cast<int *>(nullptr), qrow, qval);
  // copy_segments handles one index array, so the second one is copied here over the same range as
  // qrow.
  if (qcol) std::copy(q.qcol.begin() + q.qbeg[qc], q.qcol.begin() + q.qbeg[qc + 1], qcol);
  if (numlnzP) *numlnzP = numlnz;
  if (numqnzP) *numqnzP = numqnz;
}

// Member arrays are sized by the count, but types and beg hold one entry per set, len in all.
void get_sos(const TVRmodel &m, int *nummembersP, int *types, int *beg, int *ind, double *weight, int start, int len) {
  require(nummembersP, "count pointer");
  check_range(m, kSos, start, len);
  copy_segments(m.sos.beg, m.sos.ind, m.sos.weight, start, len, nummembersP, beg, ind, weight);
  if (types) std::copy(m.sos.type.begin() + start, m.sos.type.begin() + start + len, types);
}

// Returns all terms at once, as parallel arrays, with no range to choose.
void get_q(const TVRmodel &m, int *numqnzP, int *qrow, int *qcol, double *qval) {
  require(numqnzP, "count pointer");
  const QuadTerms &q = m.qobj;
  *numqnzP = static_cast<int>(q.val.size());
  if (qrow) std::copy(q.row.begin(), q.row.end(), qrow);
  if (qcol) std::copy(q.col.begin(), q.col.end(), qcol);
  if (qval) std::copy(q.val.begin(), q.val.end(), qval);
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRgetconstrs(TVRmodel *model, int *numnzP, int *cbeg, int *cind, double *cval, int start, int len) {
  return call("TVRgetconstrs", model, [&](TVRmodel &m) { tvr::get_rows(m, numnzP, cbeg, cind, cval, start, len); });
}

int TVRXgetconstrs(TVRmodel *model, size_t *numnzP, size_t *cbeg, int *cind, double *cval, int start, int len) {
  // The size_t arguments select the instantiation whose count is not held to 32 bits.
  return call("TVRXgetconstrs", model, [&](TVRmodel &m) { tvr::get_rows(m, numnzP, cbeg, cind, cval, start, len); });
}

int TVRXgetvars(TVRmodel *model, size_t *numnzP, size_t *vbeg, int *vind, double *vval, int start, int len) {
  return call("TVRXgetvars", model, [&](TVRmodel &m) { tvr::get_columns(m, numnzP, vbeg, vind, vval, start, len); });
}

int TVRgetcoeff(TVRmodel *model, int constr, int var, double *valP) {
  return call("TVRgetcoeff", model, [&](TVRmodel &m) {
    tvr::require(valP, "value pointer");
    *valP = tvr::coefficient(m, constr, var);
  });
}

int TVRgetqconstr(TVRmodel *model, int qconstr, int *numlnzP, int *lvarind, double *lval, int *numqnzP, int *qrow,
                  int *qcol, double *qval) {
  return call("TVRgetqconstr", model,
              [&](TVRmodel &m) { tvr::get_qconstr(m, qconstr, numlnzP, lvarind, lval, numqnzP, qrow, qcol, qval); });
}

int TVRgetsos(TVRmodel *model, int *nummembersP, int *sostype, int *beg, int *ind, double *weight, int start, int len) {
  return call("TVRgetsos", model,
              [&](TVRmodel &m) { tvr::get_sos(m, nummembersP, sostype, beg, ind, weight, start, len); });
}

int TVRgetq(TVRmodel *model, int *numqnzP, int *qrow, int *qcol, double *qval) {
  return call("TVRgetq", model, [&](TVRmodel &m) { tvr::get_q(m, numqnzP, qrow, qcol, qval); });
}

}  // extern "C"
