// TVRupdatemodel: applies every queued change. Survivors of each kind keep their order and are
// numbered from 0; additions follow in append order; range variables come after all other new
// variables. Deleting a variable drops its terms from rows, quadratic terms, objectives and SOS
// constraints; a general or nonlinear constraint or nonlinear objective that still needs it makes
// the update fail before anything changes.
#include "store/update.hpp"

#include <algorithm>

#include "store/failure.hpp"
#include "store/genconstr_families.hpp"
#include "store/model.hpp"

namespace tvr {
namespace {

using Marks = std::vector<char>;  // 1 = delete

// An index queued twice sets the same flag twice, so repeated deletions do no harm. The size has
// to cover every queued index.
Marks deletion_marks(const TVRmodel &m, Kind kind, int size) {
  Marks del(size, 0);
  for (int i : m.pending_deletions[kind]) del[i] = 1;
  return del;
}

bool any(const Marks &del) { return std::find(del.begin(), del.end(), 1) != del.end(); }

// New position of every old one; -1 for deleted.
std::vector<int> renumbering(const Marks &del) {
  // For del {0, 1, 0} the result is {0, -1, 1}.
  std::vector<int> to(del.size());
  int next = 0;
  for (size_t i = 0; i < del.size(); ++i) to[i] = del[i] ? -1 : next++;
  return to;
}

template <class... Arrays>
void drop_marked(const Marks &del, Arrays &...arrays) {
  // Compacts the parallel arrays in place in a single pass. Position out never gets ahead of i, so
  // no entry is overwritten before it has been moved.
  size_t out = 0;
  for (size_t i = 0; i < del.size(); ++i) {
    if (del[i]) continue;
    if (out != i) ((arrays[out] = std::move(arrays[i])), ...);  // self-move would empty a string
    ++out;
  }
  (arrays.resize(out), ...);
}

// Drops whole segments [beg[i], beg[i+1]) of the parallel arrays where del[i].
template <class Starts, class... Arrays>
void drop_marked_segments(Starts &beg, const Marks &del, Arrays &...arrays) {
  // The old start of a segment is carried in a variable because beg is rewritten during the pass.
  // With beg {0, 2, 5, 6} and the middle segment deleted, two entries stay, three are skipped and
  // one moves to position 2, which leaves beg {0, 2, 3}.
  int64_t out = 0, start = beg[0];
  size_t segments = 0;
  for (size_t i = 0; i < del.size(); ++i) {
    int64_t end = beg[i + 1];
    if (!del[i]) {
      for (int64_t k = start; k < end; ++k, ++out) ((arrays[out] = arrays[k]), ...);
      beg[++segments] = out;
    }
    start = end;
  }
  beg.resize(segments + 1);
  (arrays.resize(out), ...);
}

// Keeps the entries k with keep(k) inside every segment of beg.
template <class Starts, class Keep, class... Arrays>
void filter_entries(Starts &beg, Keep keep, Arrays &...arrays) {
  // The number of segments stays the same, and one that loses all its entries remains as an empty
  // one. Since out never exceeds k, keep(k) still sees the original entry. Dropping entry 1 from
  // beg {0, 2, 3} gives {0, 1, 2}.
  int64_t out = 0, start = beg[0];
  for (size_t i = 0; i + 1 < beg.size(); ++i) {
    int64_t end = beg[i + 1];
    for (int64_t k = start; k < end; ++k)
      if (keep(k)) {
        ((arrays[out] = arrays[k]), ...);
        ++out;
      }
    start = end;
    beg[i + 1] = out;
  }
  (arrays.resize(out), ...);
}

// Term lists lose the deleted columns; the rest are renumbered (order is kept, so rows stay sorted).
template <class Starts, class Ints, class Doubles>
void remap_columns(Starts &beg, Ints &ind, Doubles &val, const std::vector<int> &to) {
  // Filtering comes before renumbering: once the deleted columns are gone, no -1 can get into ind.
  // With column 1 deleted, a row over columns 0, 1 and 2 ends up over 0 and 1.
  filter_entries(
      beg, [&](int64_t k) { return to[ind[k]] >= 0; }, ind, val);
  for (int &c : ind) c = to[c];
}

void remap_pairs(std::vector<int64_t> &beg, std::vector<int> &a, std::vector<int> &b, std::vector<double> &val,
                 const std::vector<int> &to) {
  // A product goes as soon as either of its two variables is deleted.
  filter_entries(
      beg, [&](int64_t k) { return to[a[k]] >= 0 && to[b[k]] >= 0; }, a, b, val);
  for (int &c : a) c = to[c];
  for (int &c : b) c = to[c];
}

bool tree_uses_deleted(int n, const int *opcode, const double *data, const Marks &del) {
  bool uses = false;
  // A variable node keeps its column index in data as a double, hence the cast.
  for_each_variable_node(n, opcode, [&](int node) { uses = uses || del[static_cast<int>(data[node])]; });
  return uses;
}

// Only reads the model, so a failure here leaves the whole queue and every table as they were.
// Constraints that are being deleted in the same update are passed over, which lets a variable and
// the constraint using it go together.
void check_no_lost_references(TVRmodel &m, const Marks &var_del) {
  if (!any(var_del)) return;
  Marks gen_del = deletion_marks(m, kGenConstr, m.genconstrs.size());
  for (int g = 0; g < m.genconstrs.size(); ++g) {
    if (gen_del[g]) continue;
    for_each_genconstr_column(m.genconstrs, g, [&](int &col) {
      if (var_del[col])
        fail(TVR_ERROR_INVALID_ARGUMENT,
             "General constraint " + std::to_string(g) + " uses deleted variable " + std::to_string(col));
    });
  }
  Marks nl_del = deletion_marks(m, kNLConstr, m.nlconstrs.size());
  const NLConstrTable &nl = m.nlconstrs;
  for (int c = 0; c < nl.size(); ++c)
    if (!nl_del[c] && tree_uses_deleted(static_cast<int>(nl.beg[c + 1] - nl.beg[c]), nl.opcode.data() + nl.beg[c],
                                        nl.data.data() + nl.beg[c], var_del))
      fail(TVR_ERROR_INVALID_ARGUMENT, "Nonlinear constraint " + std::to_string(c) + " uses a deleted variable");
  // A queued objective is about to replace the present one, so only the queued one has to be free
  // of deleted variables.
  const NLTree &obj = m.pending_nlobj ? *m.pending_nlobj : m.nlobj;
  if (tree_uses_deleted(static_cast<int>(obj.opcode.size()), obj.opcode.data(), obj.data.data(), var_del))
    fail(TVR_ERROR_INVALID_ARGUMENT, "The nonlinear objective uses a deleted variable");
}

// Also for a range row deleted before this update: the caller has counted its variable.
void make_range_variables(TVRmodel &m) {
  // Each range gets a variable bounded by its two limits, which enters the row with coefficient
  // -1. The coefficient is only queued here, so this has to run before apply_coef_changes.
  for (const PendingRange &r : m.pending_ranges) {
    m.vars.append(0.0, r.lower, r.upper, TVR_CONTINUOUS, nullptr);
    m.pending_coefs.push_back({r.row, m.vars.size() - 1, -1.0});
  }
}

// Sets the queued coefficients (the last change of an entry wins; 0 removes it).
void apply_coef_changes(RowTable &r, std::vector<CoefChange> &changes) {
  if (changes.empty()) return;
  // The sort must be stable: changes to the same entry stay in the order they were queued, and the
  // merge below takes the last of them.
  std::stable_sort(changes.begin(), changes.end(), [](const CoefChange &a, const CoefChange &b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  // The merged rows go into new arrays, as a row may grow and would overrun the next one if edited
  // in place. The reserved room is an upper bound, reached when every change adds a new entry.
  PodVector<int64_t> beg{0};
  PodVector<int> ind;
  PodVector<double> val;
  beg.reserve(r.beg.size());
  ind.reserve(r.ind.size() + changes.size());
  val.reserve(r.ind.size() + changes.size());
  size_t c = 0;
  for (int row = 0; row < r.size(); ++row) {
    int64_t k = r.beg[row], end = r.beg[row + 1];
    auto emit = [&](int col, double v) {
      if (v == 0.0) return;
      ind.push_back(col);
      val.push_back(v);
    };
    while (k < end || (c < changes.size() && changes[c].row == row)) {
      // Merges two lists sorted by column; on a tie the change goes first so that it can replace
      // the stored entry. Take a row with 2 in column 1 and 5 in column 4, and changes setting
      // column 1 to 0 and column 3 to 7: column 1 vanishes, 7 is put in at column 3, and the 5 is
      // copied.
      bool change_next = c < changes.size() && changes[c].row == row && (k >= end || changes[c].col <= r.ind[k]);
      if (!change_next) {
        emit(r.ind[k], r.val[k]);
        ++k;
        continue;
      }
      int col = changes[c].col;
      while (c + 1 < changes.size() && changes[c + 1].row == row && changes[c + 1].col == col) ++c;
      emit(col, changes[c].val);
      ++c;
      // Steps over the stored value that the change has replaced; otherwise the column would
      // appear twice.
      if (k < end && r.ind[k] == col) ++k;
    }
    beg.push_back(static_cast<int64_t>(ind.size()));
  }
  r.beg.swap(beg);
  r.ind.swap(ind);
  r.val.swap(val);
}

// Everything that names a variable by its column is renumbered here through the same map. Anything
// left out would point to a different variable afterwards.
void delete_vars(TVRmodel &m, const Marks &del) {
  if (!any(del)) return;
  std::vector<int> to = renumbering(del);
  VarTable &v = m.vars;
  drop_marked(del, v.vtype);
  for (auto *values : {&v.obj, &v.lb, &v.ub, &v.start}) values->drop_marked(del);
  v.name.drop_marked(del);
  v.tag.drop_marked(del);
  remap_columns(m.rows.beg, m.rows.ind, m.rows.val, to);
  remap_columns(m.qconstrs.lbeg, m.qconstrs.lind, m.qconstrs.lval, to);
  remap_pairs(m.qconstrs.qbeg, m.qconstrs.qrow, m.qconstrs.qcol, m.qconstrs.qval, to);
  remap_columns(m.sos.beg, m.sos.ind, m.sos.weight, to);
  // The quadratic objective has no segment starts of its own, so all its terms are treated as a
  // single segment.
  std::vector<int64_t> whole{0, static_cast<int64_t>(m.qobj.row.size())};
  remap_pairs(whole, m.qobj.row, m.qobj.col, m.qobj.val, to);
  for (ExtraObjective &o : m.extra_objectives) drop_marked(del, o.coeffs);
  // Erased before the renumbering, while p.col is still an old position that del can be asked
  // about.
  std::erase_if(m.pwlobj, [&](const PwlObjective &p) { return del[p.col]; });
  for (PwlObjective &p : m.pwlobj) p.col = to[p.col];
  // Constraints about to be deleted may get -1 here; delete_elements removes them afterwards. The
  // ones that stay were cleared of deleted variables by check_no_lost_references.
  for (int g = 0; g < m.genconstrs.size(); ++g) for_each_genconstr_column(m.genconstrs, g, [&](int &c) { c = to[c]; });
  NLConstrTable &nl = m.nlconstrs;
  for_each_variable_node(static_cast<int>(nl.opcode.size()), nl.opcode.data(),
                         [&](int node) { nl.data[node] = to[static_cast<int>(nl.data[node])]; });
  for_each_variable_node(static_cast<int>(m.nlobj.opcode.size()), m.nlobj.opcode.data(),
                         [&](int node) { m.nlobj.data[node] = to[static_cast<int>(m.nlobj.data[node])]; });
}

// The row marks come from the caller, which needs the same ones for the warm start. The other
// kinds build theirs here, so their queued deletions must not be cleared earlier.
void delete_elements(TVRmodel &m, const Marks &row_del) {
  RowTable &r = m.rows;
  drop_marked_segments(r.beg, row_del, r.ind, r.val);
  drop_marked(row_del, r.sense, r.rhs, r.range_lower);
  r.name.drop_marked(row_del);
  r.tag.drop_marked(row_del);

  Marks del = deletion_marks(m, kSos, m.sos.size());
  drop_marked_segments(m.sos.beg, del, m.sos.ind, m.sos.weight);
  drop_marked(del, m.sos.type);

  QConstrTable &q = m.qconstrs;
  del = deletion_marks(m, kQConstr, q.size());
  drop_marked_segments(q.lbeg, del, q.lind, q.lval);
  drop_marked_segments(q.qbeg, del, q.qrow, q.qcol, q.qval);
  drop_marked(del, q.sense, q.rhs);
  q.name.drop_marked(del);
  q.tag.drop_marked(del);

  GenConstrTable &g = m.genconstrs;
  del = deletion_marks(m, kGenConstr, g.size());
  drop_marked_segments(g.ibeg, del, g.ints);
  drop_marked_segments(g.dbeg, del, g.dbls);
  drop_marked(del, g.family, g.options);
  g.name.drop_marked(del);

  NLConstrTable &nl = m.nlconstrs;
  del = deletion_marks(m, kNLConstr, nl.size());
  drop_marked_segments(nl.beg, del, nl.opcode, nl.parent, nl.data);
  drop_marked(del, nl.sense, nl.rhs);
  nl.name.drop_marked(del);
}

}  // namespace

// Both reasons to refuse are tested before the model is touched. Additions and queued changes then
// go in under the old numbering, and deletions come last because they renumber what remains.
// Clearing the queues at the end makes a second call return at once.
void apply_pending(TVRmodel &m) {
  if (!has_pending_changes(m)) return;  // updates are frequent; most find nothing to do
  // the running solve's results would land on other elements
  if (m.solve_running && m.solve_running(m))
    fail(TVR_ERROR_OPTIMIZATION_IN_PROGRESS, "The model cannot be changed while an optimization of it is in progress");
  Marks var_del = deletion_marks(m, kVar, m.vars.size());
  check_no_lost_references(m, var_del);
  Marks row_del = deletion_marks(m, kConstr, m.rows.size());
  make_range_variables(m);
  // The range variables just made are new, so their marks are 0 and they survive.
  var_del.resize(m.vars.size(), 0);
  // Has to follow make_range_variables, so that the sizes include its variables and match the
  // marks given to drop_deleted below.
  grow_warm_start(m.warm_start, m.vars.size(), m.rows.size());
  for (ExtraObjective &o : m.extra_objectives) o.coeffs.resize(m.vars.size(), 0.0);
  for (auto &change : m.pending_changes) change(m);
  apply_coef_changes(m.rows, m.pending_coefs);
  // Moved in before delete_vars, which renumbers the variables of m.nlobj and not those of the
  // queued objective.
  if (m.pending_nlobj) m.nlobj = std::move(*m.pending_nlobj);
  delete_vars(m, var_del);
  delete_elements(m, row_del);
  drop_deleted(m.warm_start, var_del, row_del);
  for (int k = 0; k < kKinds; ++k) {
    // Counted after the deletions, so queued additions now count as applied and deleted elements
    // no longer do.
    m.applied[k] = element_count(m, Kind(k));
    m.pending_deletions[k].clear();
  }
  m.pending_ranges.clear();
  m.pending_coefs.clear();
  m.pending_changes.clear();
  m.pending_nlobj.reset();
  m.columns.reset();
  // Results are indexed by the old elements and describe the old data, so they go even when only a
  // value has changed.
  m.solution.reset();
  m.iis.reset();
}

// Only notes the indices; the elements keep their places and numbers until apply_pending runs.
void queue_deletions(TVRmodel &m, Kind kind, int num, const int *ind) {
  check_indices(m, kind, num, ind);
  for (int k = 0; k < num; ++k) m.pending_deletions[kind].push_back(ind[k]);
}

}  // namespace tvr
