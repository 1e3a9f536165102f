#include "engine/nlp/functions.hpp"

#include <algorithm>
#include <cmath>

namespace tvr {

int HessianPattern::slot(int a, int b) {
  std::pair<int, int> key{std::max(a, b), std::min(a, b)};
  auto [it, added] = slots_.try_emplace(key, static_cast<int>(rows_.size()));
  if (added) {
    rows_.push_back(key.first);
    cols_.push_back(key.second);
  }
  return it->second;
}

SmoothFunction::SmoothFunction(const NlFunction &f, HessianPattern &hessian)
    : lval_(f.lval), qrow_(f.qrow), qcol_(f.qcol), qval_(f.qval), weight_(f.weight) {
  if (!f.tree.opcode.empty())
    tree_ = std::make_unique<NlExpression>(static_cast<int>(f.tree.opcode.size()), f.tree.opcode.data(),
                                           f.tree.data.data(), f.tree.parent.data());
  columns_ = f.lind;
  columns_.insert(columns_.end(), f.qrow.begin(), f.qrow.end());
  columns_.insert(columns_.end(), f.qcol.begin(), f.qcol.end());
  if (tree_) columns_.insert(columns_.end(), tree_->columns().begin(), tree_->columns().end());
  std::sort(columns_.begin(), columns_.end());
  columns_.erase(std::unique(columns_.begin(), columns_.end()), columns_.end());
  for (int c : f.lind) lslot_.push_back(column_slot(c));
  for (size_t k = 0; k < qval_.size(); ++k) {
    qslot_row_.push_back(column_slot(qrow_[k]));
    qslot_col_.push_back(column_slot(qcol_[k]));
    qhess_.push_back(hessian.slot(qrow_[k], qcol_[k]));
  }
  if (tree_) {
    for (int c : tree_->columns()) tree_slot_.push_back(column_slot(c));
    for (auto [a, b] : tree_->hessian_pairs())
      tree_hess_.push_back(hessian.slot(tree_->columns()[a], tree_->columns()[b]));
    tree_grad_.resize(tree_->columns().size());
    tree_pairs_.resize(tree_hess_.size());
  }
}

int SmoothFunction::column_slot(int col) const {
  return static_cast<int>(std::lower_bound(columns_.begin(), columns_.end(), col) - columns_.begin());
}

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
  if (weight == 0.0) return true;
  for (size_t k = 0; k < qval_.size(); ++k) values[qhess_[k]] += weight * qval_[k] * (qrow_[k] == qcol_[k] ? 2.0 : 1.0);
  if (tree_) {
    std::fill(tree_pairs_.begin(), tree_pairs_.end(), 0.0);
    if (!tree_->hessian(x, weight * weight_, tree_pairs_.data())) return false;
    for (size_t k = 0; k < tree_pairs_.size(); ++k) values[tree_hess_[k]] += tree_pairs_[k];
  }
  return true;
}

bool nonlinear_rows_hold(const Problem &p, const std::vector<double> &x, double tol) {
  const NonlinearPart &part = *p.nonlinear;
  HessianPattern unused;
  for (size_t i = 0; i < part.rows.size(); ++i) {
    SmoothFunction f(part.rows[i], unused);
    double v;
    if (!f.value(x.data(), v, true)) return false;  // a value, also where a slope is infinite
    double allowed = tol * std::max(1.0, std::fabs(v));
    if (v < part.rowlb[i] - allowed || v > part.rowub[i] + allowed) return false;
  }
  return broken_norm(part, x, tol) == nullptr;
}

}  // namespace tvr
