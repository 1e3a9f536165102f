/*
 * Evaluates functions made of linear terms, quadratic terms and a weighted tree, with sparse
 * gradients and Hessians. Construction merges the columns of the three parts into one sorted list
 * and stores each term's position in it, so that evaluation needs no searching. Second derivatives
 * go to slots of a HessianPattern that several functions can share; a slot keeps its number as the
 * table grows, so positions stored earlier stay valid.
 */
#include "engine/nlp/functions.hpp"

#include <algorithm>
#include <cmath>

namespace tvr {
namespace {

// The distinct columns of a function in increasing order, and where each stands among them: by a
// table over the columns where they repeat many times over (a dense row's million terms over a
// thousand columns, which a sort and a search per term took a tenth of a second over), else by a
// sort and a binary search.
class ColumnPlaces {
 public:
  explicit ColumnPlaces(std::vector<int> columns) : columns_(std::move(columns)) {
    if (columns_.empty()) return;
    const int last = *std::max_element(columns_.begin(), columns_.end());
    // The table is used where it has at most four places per given column: with a largest column
    // of 1000, 251 entries take the table and 250 the sort.
    if (columns_.size() < static_cast<size_t>(last) / 4 + 1) {
      std::sort(columns_.begin(), columns_.end());
      columns_.erase(std::unique(columns_.begin(), columns_.end()), columns_.end());
      return;
    }
    table_.assign(static_cast<size_t>(last) + 1, -1);
    // 0 marks a column as present until the loop below, which visits each column once, replaces
    // the mark by its place.
    for (int c : columns_) table_[c] = 0;
    columns_.clear();
    for (int c = 0; c <= last; ++c)
      if (table_[c] == 0) {
        table_[c] = static_cast<int>(columns_.size());
        columns_.push_back(c);
      }
  }
  // col must be one of the given columns: for another, the search returns some other column's
  // place or the end.
  int place(int col) const {
    if (!table_.empty()) return table_[col];
    return static_cast<int>(std::lower_bound(columns_.begin(), columns_.end(), col) - columns_.begin());
  }
  // Empties columns_, which place() searches when there is no table, so it must come last.
  std::vector<int> take() { return std::move(columns_); }

 private:
  std::vector<int> columns_, table_;
};

}  // namespace

int HessianPattern::slot(int a, int b) {
  // Must come first: it makes the empty table usable, keeps free places so that the probing ends,
  // and does any growing before a reference into places_ is taken.
  reserve(1);
  const uint64_t wanted = key(a, b);
  const size_t mask = places_.size() - 1;
  for (size_t k = home(wanted);; k = (k + 1) & mask) {
    Place &place = places_[k];
    if (place.key == wanted) return place.slot;
    if (place.key == kFree) {
      place = {wanted, static_cast<int>(rows_.size())};
      rows_.push_back(std::max(a, b));
      cols_.push_back(std::min(a, b));
      return place.slot;
    }
  }
}

void HessianPattern::reserve(size_t more) {
  // At least twice as many places as entries, and no fewer than 64: with 32 held, asking for one
  // more wants 66 and grows the table to 128.
  const size_t wanted = 2 * (rows_.size() + more);
  if (wanted <= places_.size()) return;
  int bits = std::max(bits_, 6);
  while ((size_t{1} << bits) < wanted) ++bits;
  rebuild(bits);
}

void HessianPattern::rebuild(int bits) {
  // home() shifts by bits_, so it must be set before entries are placed again.
  bits_ = bits;
  places_.assign(size_t{1} << bits_, Place{});
  const size_t mask = places_.size() - 1;
  for (size_t s = 0; s < rows_.size(); ++s) {
    const uint64_t placed = key(rows_[s], cols_[s]);
    size_t k = home(placed);
    while (places_[k].key != kFree) k = (k + 1) & mask;
    places_[k] = {placed, static_cast<int>(s)};
  }
}

// Terms of a function between two looks at what may cut its construction short.
constexpr size_t kTermsPerLook = size_t{1} << 16;

SmoothFunction::SmoothFunction(const NlFunction &f, HessianPattern *hessian, const std::function<bool()> &over)
    : lval_(f.lval), qrow_(f.qrow), qcol_(f.qcol), qval_(f.qval), weight_(f.weight) {
  if (!f.tree.opcode.empty())
    tree_ = std::make_unique<NlExpression>(static_cast<int>(f.tree.opcode.size()), f.tree.opcode.data(),
                                           f.tree.data.data(), f.tree.parent.data());
  std::vector<int> columns = f.lind;
  columns.insert(columns.end(), f.qrow.begin(), f.qrow.end());
  columns.insert(columns.end(), f.qcol.begin(), f.qcol.end());
  if (tree_) columns.insert(columns.end(), tree_->columns().begin(), tree_->columns().end());
  ColumnPlaces places(std::move(columns));
  for (int c : f.lind) lslot_.push_back(places.place(c));
  // An upper bound, as terms that share an entry are counted separately.
  if (hessian) hessian->reserve(qval_.size() + (tree_ ? tree_->hessian_pairs().size() : 0));
  qslot_row_.reserve(qval_.size());
  qslot_col_.reserve(qval_.size());
  qhess_.reserve(qval_.size());
  for (size_t k = 0; k < qval_.size(); ++k) {
    // First asked at k = 65535, so a function with fewer quadratic terms never asks here. Slots
    // already taken in the shared pattern stay there after the throw.
    if (over && k % kTermsPerLook == kTermsPerLook - 1 && over()) throw BuildCutShort{};
    qslot_row_.push_back(places.place(qrow_[k]));
    qslot_col_.push_back(places.place(qcol_[k]));
    if (hessian) qhess_.push_back(hessian->slot(qrow_[k], qcol_[k]));
  }
  if (tree_) {
    for (int c : tree_->columns()) tree_slot_.push_back(places.place(c));
    // The tree's pairs are in local variables; they go through its columns to a slot, and pairs
    // that repeat share one.
    if (hessian)
      for (auto [a, b] : tree_->hessian_pairs())
        tree_hess_.push_back(hessian->slot(tree_->columns()[a], tree_->columns()[b]));
    tree_grad_.resize(tree_->columns().size());
    tree_pairs_.resize(tree_hess_.size());
  }
  columns_ = places.take();
}

// out is left alone where the tree fails, but is written where the sum itself is not finite.
bool SmoothFunction::value(const double *x, double &out, bool at_any_slope) {
  double v = 0.0;
  for (size_t k = 0; k < lval_.size(); ++k) v += lval_[k] * x[columns_[lslot_[k]]];
  for (size_t k = 0; k < qval_.size(); ++k) v += qval_[k] * x[qrow_[k]] * x[qcol_[k]];
  if (tree_) {
    double t;
    if (!tree_->value(x, t, at_any_slope)) return false;
    v += weight_ * t;
  }
  out = v;
  return std::isfinite(v);
}

bool SmoothFunction::gradient(const double *x, double *out) {
  std::fill(out, out + columns_.size(), 0.0);
  for (size_t k = 0; k < lval_.size(); ++k) out[lslot_[k]] += lval_[k];
  for (size_t k = 0; k < qval_.size(); ++k) {
    // A square has the same slot on both lines, which gives its factor 2: 3x^2 at x = 2 adds 6
    // twice, making 12.
    out[qslot_row_[k]] += qval_[k] * x[qcol_[k]];
    out[qslot_col_[k]] += qval_[k] * x[qrow_[k]];
  }
  if (tree_) {
    std::fill(tree_grad_.begin(), tree_grad_.end(), 0.0);
    if (!tree_->gradient(x, weight_, tree_grad_.data())) return false;
    for (size_t k = 0; k < tree_grad_.size(); ++k) out[tree_slot_[k]] += tree_grad_[k];
  }
  return true;
}

bool SmoothFunction::hessian(const double *x, double weight, double *values) {
  // A zero weight skips the tree, so a function with a zero multiplier cannot fail here.
  if (weight == 0.0) return true;
  // Entries are stored for one triangle only: 3xy contributes 3 to its single entry, 3x^2
  // contributes 6 on the diagonal.
  for (size_t k = 0; k < qval_.size(); ++k) values[qhess_[k]] += weight * qval_[k] * (qrow_[k] == qcol_[k] ? 2.0 : 1.0);
  if (tree_) {
    // The tree adds to what it is given, so the last call's entries must go first.
    std::fill(tree_pairs_.begin(), tree_pairs_.end(), 0.0);
    if (!tree_->hessian(x, weight * weight_, tree_pairs_.data())) return false;
    for (size_t k = 0; k < tree_pairs_.size(); ++k) values[tree_hess_[k]] += tree_pairs_[k];
  }
  return true;
}

bool nonlinear_rows_hold(const Problem &p, const std::vector<double> &x, double tol) {
  const NonlinearPart &part = *p.nonlinear;
  for (size_t i = 0; i < part.rows.size(); ++i) {
    SmoothFunction f(part.rows[i], nullptr);
    double v;
    if (!f.value(x.data(), v, true)) return false;  // a value, also where a slope is infinite
    // With tol 1e-6, a row of value 500 may pass its side by 5e-4, one of value 0.2 by 1e-6.
    double allowed = tol * std::max(1.0, std::fabs(v));
    if (v < part.rowlb[i] - allowed || v > part.rowub[i] + allowed) return false;
  }
  return broken_norm(part, x, tol) == nullptr;
}

}  // namespace tvr
