#include "engine/global/lifted.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/nlp/problem.hpp"

namespace tvr {
namespace {

double times(double a, double b) { return a == 0.0 || b == 0.0 ? 0.0 : a * b; }

constexpr int64_t kChunk = 4096;  // terms between two looks at `over`

// Thrown where `over` holds: the lifting ends.
struct CutShort {};

// Rows and objective collected term by term, each product numbered at its first appearance.
class Builder {
 public:
  Builder(Lifted &lifted, const std::function<bool()> &over) : lifted_(lifted), over_(over) {}

  // Counts n terms, and ends the lifting where `over` holds after a chunk of them.
  void count(int64_t n) {
    terms_ += n;
    if (terms_ < kChunk) return;
    terms_ = 0;
    if (over_ && over_()) throw CutShort();
  }

  int product(int a, int b) {
    if (a > b) std::swap(a, b);
    auto [at, fresh] = index_.try_emplace({a, b}, static_cast<int>(lifted_.products.size()));
    if (fresh) lifted_.products.push_back({a, b});
    return lifted_.numcols + at->second;
  }

  // The terms of f (without a tree) into `into`, by lifted column.
  void add(const NlFunction &f, std::map<int, double> &into) {
    for (size_t k = 0; k < f.lind.size(); ++k) into[f.lind[k]] += f.lval[k];
    for (size_t k = 0; k < f.qval.size(); ++k) {
      into[product(f.qrow[k], f.qcol[k])] += f.qval[k];
      count(1);
    }
  }

  void add_row(const std::map<int, double> &terms, double lower, double upper) {
    for (const auto &[col, v] : terms) {
      if (v == 0.0) continue;
      lifted_.rowind.push_back(col);
      lifted_.rowval.push_back(v);
    }
    lifted_.rowbeg.push_back(static_cast<int64_t>(lifted_.rowind.size()));
    lifted_.rowlb.push_back(lower);
    lifted_.rowub.push_back(upper);
    count(static_cast<int64_t>(terms.size()));
  }

 private:
  Lifted &lifted_;
  const std::function<bool()> &over_;
  int64_t terms_ = 0;
  std::map<std::pair<int, int>, int> index_;
};

// Which envelopes each product needs: those that keep the relaxation from improving on the model
// through it, by the sign of its coefficient in the minimised objective and each row's finite sides.
void mark_needed_sides(Lifted &lifted) {
  int n = lifted.numcols;
  auto need = [&](int col, double v, bool upper_side) {
    if (col < n || v == 0.0) return;
    Product &pr = lifted.products[col - n];
    if ((v > 0.0) == upper_side)
      pr.under = true;
    else
      pr.over = true;
  };
  for (int j = n; j < lifted.columns(); ++j) need(j, lifted.obj[j], true);
  for (int i = 0; i < lifted.rows(); ++i)
    for (int64_t k = lifted.rowbeg[i]; k < lifted.rowbeg[i + 1]; ++k) {
      if (lifted.rowub[i] < kNoBound) need(lifted.rowind[k], lifted.rowval[k], true);
      if (lifted.rowlb[i] > -kNoBound) need(lifted.rowind[k], lifted.rowval[k], false);
    }
}

}  // namespace

void product_range(double xl, double xu, double yl, double yu, double &lower, double &upper) {
  double c[] = {times(xl, yl), times(xl, yu), times(xu, yl), times(xu, yu)};
  lower = *std::min_element(c, c + 4);
  upper = *std::max_element(c, c + 4);
}

Lifted unlifted(const Problem &p) {
  Lifted lifted;
  lifted.numcols = p.numcols;
  lifted.obj.assign(p.numcols, 0.0);
  lifted.collb.assign(p.collb.begin(), p.collb.end());
  lifted.colub.assign(p.colub.begin(), p.colub.end());
  lifted.integer.assign(p.integer.begin(), p.integer.end());
  lifted.cut_short = true;
  return lifted;
}

Lifted lift(const Problem &p, const std::function<bool()> &over) try {
  const NonlinearPart &part = *p.nonlinear;
  Lifted lifted;
  lifted.numcols = p.numcols;
  Builder build(lifted, over);
  // the minimised objective: linear, x'Hx / 2 (H by column, each pair once), the part's terms
  std::map<int, double> objective;
  for (int j = 0; j < p.numcols; ++j) objective[j] += p.obj[j];
  if (!p.qbeg.empty())
    for (int j = 0; j < p.numcols; ++j)
      for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k) {
        objective[build.product(j, p.qrow[k])] += p.qrow[k] == j ? 0.5 * p.qval[k] : p.qval[k];
        build.count(1);
      }
  build.add(part.objective, objective);
  std::vector<std::map<int, double>> rows(p.numrows);
  for (int j = 0; j < p.numcols; ++j)
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) rows[p.colrow[k]][j] += p.colval[k];
  for (int i = 0; i < p.numrows; ++i) build.add_row(rows[i], p.rowlb[i], p.rowub[i]);
  for (size_t i = 0; i < part.rows.size(); ++i) {
    std::map<int, double> terms;
    build.add(part.rows[i], terms);
    build.add_row(terms, part.rowlb[i], part.rowub[i]);
  }
  int columns = lifted.columns();
  lifted.obj.assign(columns, 0.0);
  for (const auto &[col, v] : objective) lifted.obj[col] = v;
  lifted.collb.assign(p.collb.begin(), p.collb.end());
  lifted.colub.assign(p.colub.begin(), p.colub.end());
  lifted.integer.assign(p.integer.begin(), p.integer.end());
  lifted.integer.resize(columns, 0);
  for (const Product &pr : lifted.products) {
    double lower, upper;
    product_range(p.collb[pr.a], p.colub[pr.a], p.collb[pr.b], p.colub[pr.b], lower, upper);
    if (pr.a == pr.b) lower = std::max(lower, 0.0);
    lifted.collb.push_back(lower);
    lifted.colub.push_back(upper);
  }
  mark_needed_sides(lifted);
  lifted.own_rows = lifted.rows();
  lifted.own_products = lifted.products.size();
  return lifted;
} catch (const CutShort &) {
  return unlifted(p);
}

std::vector<char> factors_needing_bounds(const Lifted &lifted) {
  std::vector<char> needs(lifted.numcols, 0);
  for (const Product &pr : lifted.products)
    if ((pr.a != pr.b && (pr.under || pr.over)) || pr.over) needs[pr.a] = needs[pr.b] = 1;
  return needs;
}

std::vector<double> with_products(const Lifted &lifted, const std::vector<double> &x) {
  std::vector<double> all(x.begin(), x.begin() + lifted.numcols);
  for (const Product &pr : lifted.products) all.push_back(x[pr.a] * x[pr.b]);
  return all;
}

double lifted_objective(const Lifted &lifted, const std::vector<double> &x) {
  std::vector<double> all = with_products(lifted, x);
  double v = 0.0;
  for (int j = 0; j < lifted.columns(); ++j) v += lifted.obj[j] * all[j];
  return v;
}

bool satisfies_lifted(const Lifted &lifted, const Limits &limits, const std::vector<double> &x) {
  // relative to the size of the value, as the engines' own checks after scaling
  auto within = [&](double v, double lower, double upper) {
    double tol = limits.feasibility_tol * 10 * std::max(1.0, std::fabs(v));
    return v >= lower - tol && v <= upper + tol;
  };
  for (int j = 0; j < lifted.numcols; ++j) {
    if (!std::isfinite(x[j]) || !within(x[j], lifted.collb[j], lifted.colub[j])) return false;
    if (lifted.integer[j] && std::fabs(x[j] - std::round(x[j])) > limits.int_feas_tol) return false;
  }
  std::vector<double> all = with_products(lifted, x);
  for (int i = 0; i < lifted.own_rows; ++i) {
    double activity = 0.0;
    for (int64_t k = lifted.rowbeg[i]; k < lifted.rowbeg[i + 1]; ++k)
      activity += lifted.rowval[k] * all[lifted.rowind[k]];
    if (!within(activity, lifted.rowlb[i], lifted.rowub[i])) return false;
  }
  return true;
}

}  // namespace tvr
