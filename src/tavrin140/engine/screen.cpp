// What the engines and COIN-OR's presolve must never be handed: their assertions end the process.
// Huge or infinite coefficients and SOS members that cannot be zero are refused; bounds that no
// value meets decide the answer before any of them starts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/engine.hpp"
#include "engine/nlp/problem.hpp"
#include "store/failure.hpp"

namespace tvr {
namespace {

constexpr double kHuge = 1e25;  // the library's infinity: no coefficient may reach it
// CLP ends the process beside a constraint coefficient above this: in the dual simplex that CBC
// runs on a copy of the relaxation, and in a warm start from an earlier objective's basis
constexpr double kLargestCoefficient = 1e20;

bool huge(double v) { return !(std::fabs(v) < kHuge); }  // NaN included

[[noreturn]] void refuse(const char *what, double v, int column,
                         const char *limit = "solver (magnitude 1e25 or more)") {
  char text[200];
  std::snprintf(text, sizeof text, "%s %g of variable %d is too large for the %s", what, v, column, limit);
  fail(TVR_ERROR_NUMERIC, text);
}

void check_objective(const std::vector<double> &coeffs, const char *what) {
  for (size_t j = 0; j < coeffs.size(); ++j)
    if (huge(coeffs[j])) refuse(what, coeffs[j], static_cast<int>(j));
}

bool empty_interval(double lower, double upper) { return lower > upper || lower >= kNoBound || upper <= -kNoBound; }

// Coefficients per row.
std::vector<int> row_counts(const Problem &p) {
  std::vector<int> count(p.numrows, 0);
  for (int row : p.colrow) ++count[row];
  return count;
}

bool infeasible_bounds(const Problem &p) {
  if (p.rows_contradict_bounds) return true;
  for (int j = 0; j < p.numcols; ++j)
    if (empty_interval(p.collb[j], p.colub[j])) return true;
  std::vector<int> count = row_counts(p);
  for (int i = 0; i < p.numrows; ++i) {
    if (empty_interval(p.rowlb[i], p.rowub[i])) return true;
    if (count[i] == 0 && (p.rowlb[i] > 0.0 || p.rowub[i] < 0.0)) return true;  // 0 outside the row's range
  }
  if (p.nonlinear)  // Ipopt takes a side at the largest double for a finite one and never converges
    for (size_t i = 0; i < p.nonlinear->rowlb.size(); ++i)
      if (empty_interval(p.nonlinear->rowlb[i], p.nonlinear->rowub[i])) return true;
  return false;
}

void refuse_sos_members_away_from_zero(const Problem &p) {
  for (size_t k = 0; k + 1 < p.sosbeg.size(); ++k)
    for (int64_t e = p.sosbeg[k]; e < p.sosbeg[k + 1]; ++e) {
      int j = p.sosind[e];
      if (p.collb[j] > 0.0 || p.colub[j] < 0.0)
        fail(TVR_ERROR_NOT_SUPPORTED, "SOS constraint " + std::to_string(k) + ": variable " + std::to_string(j) +
                                          " cannot be zero (0 is outside its bounds), which this solver does not "
                                          "support in SOS constraints");
    }
}

void refuse_huge_coefficients(const Problem &p) {
  check_objective(p.obj, "Objective coefficient");
  for (const Problem::Level &level : p.levels) check_objective(level.coeffs, "Weighted objective coefficient");
  for (size_t e = 0; e < p.sosweight.size(); ++e)
    if (huge(p.sosweight[e])) refuse("SOS weight", p.sosweight[e], p.sosind[e]);
  for (int j = 0; j < p.numcols; ++j) {
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (huge(p.colval[k]))
        refuse("Constraint coefficient", p.colval[k], j);
      else if (std::fabs(p.colval[k]) > kLargestCoefficient)
        refuse("Constraint coefficient", p.colval[k], j, "solver (magnitude above 1e20)");
    if (!p.qbeg.empty())
      for (int64_t k = p.qbeg[j]; k < p.qbeg[j + 1]; ++k)
        if (huge(p.qval[k])) refuse("Quadratic objective coefficient", p.qval[k], j);
  }
}

}  // namespace

Screened screen(const Problem &p) {
  refuse_huge_coefficients(p);
  if (infeasible_bounds(p)) return Screened::kInfeasible;
  refuse_sos_members_away_from_zero(p);
  return Screened::kPassed;
}

void PresolveReach::stated(double b) {
  if (std::fabs(b) < kNoBound) far_ = std::max(far_, std::fabs(b));
}

void PresolveReach::side(int row, double lower, double upper) {
  stated(lower);
  stated(upper);
  double held = 0.0;
  for (double b : {lower, upper})
    if (std::fabs(b) < kNoBound) held = std::max(held, std::fabs(b));
  rows_[row] += held;
}

void PresolveReach::term(int row, double a, double lower, double upper) {
  if (a == 0.0) return;
  a = std::fabs(a);
  largest_ = std::max(largest_, a);
  least_ = std::min(least_, a);
  double held = 0.0;  // the farthest value at which presolve may fix the column
  for (double b : {lower, upper})
    if (std::fabs(b) < kNoBound) held = std::max(held, std::fabs(b));
  rows_[row] += a * held;
}

double PresolveReach::farthest_side() const {
  return rows_.empty() ? 0.0 : *std::max_element(rows_.begin(), rows_.end());
}

bool PresolveReach::folds_beyond() const { return farthest_side() > kLargestCoefficient; }

bool PresolveReach::shifts_beyond() const {
  if (largest_ == 0.0) return false;
  double spread = largest_ / least_;
  // a bound that presolve implies through a row grows by the row's spread at most
  return largest_ * far_ * spread > kLargestCoefficient || farthest_side() * (1.0 + spread) > kLargestCoefficient;
}

PresolveReach presolve_reach(const Problem &p) {
  PresolveReach reach(p.numrows);
  for (int i = 0; i < p.numrows; ++i) reach.side(i, p.rowlb[i], p.rowub[i]);
  for (int j = 0; j < p.numcols; ++j) {
    reach.stated(p.collb[j]);
    reach.stated(p.colub[j]);
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      reach.term(p.colrow[k], p.colval[k], p.collb[j], p.colub[j]);
  }
  return reach;
}

std::optional<Problem> without_idle_rows(const Problem &p) {
  std::vector<int> count = row_counts(p);
  std::vector<char> idle(p.numrows);
  for (int i = 0; i < p.numrows; ++i) idle[i] = count[i] == 0 || (p.rowlb[i] <= -kNoBound && p.rowub[i] >= kNoBound);
  if (std::find(idle.begin(), idle.end(), 1) == idle.end()) return std::nullopt;
  Problem q = p;
  std::vector<int> to(p.numrows, -1);
  q.numrows = 0;
  q.rowlb.clear();
  q.rowub.clear();
  q.rhs.clear();
  for (int i = 0; i < p.numrows; ++i) {
    if (idle[i]) continue;
    to[i] = q.numrows++;
    q.rowlb.push_back(p.rowlb[i]);
    q.rowub.push_back(p.rowub[i]);
    q.rhs.push_back(p.rhs[i]);
  }
  // entries of the free rows go with them
  q.colrow.clear();
  q.colval.clear();
  for (int j = 0; j < p.numcols; ++j) {
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      if (to[p.colrow[k]] >= 0) {
        q.colrow.push_back(to[p.colrow[k]]);
        q.colval.push_back(p.colval[k]);
      }
    q.colbeg[j + 1] = static_cast<int64_t>(q.colrow.size());
  }
  q.start_cbasis.clear();
  return q;
}

bool far_from_unit(const double *values, size_t n) {
  constexpr double kFar = 1e7;
  for (size_t k = 0; k < n; ++k) {
    double a = std::fabs(values[k]);
    if (a != 0.0 && (a >= kFar || a * kFar <= 1.0)) return true;
  }
  return false;
}

bool has_wide_integers(const Problem &p) {
  constexpr double kWide = 1e6;
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j] && p.collb[j] < 0.0 && !(p.colub[j] - p.collb[j] <= kWide)) return true;  // also infinite
  return false;
}

}  // namespace tvr
