// The linear relaxation of the lifted model over a box, solved by CLP's dual simplex from the last
// basis: the lifted rows and objective, and each product's envelopes over the box's bounds of its
// factors. Products x_a x_b of two columns take McCormick's envelopes; a square x^2 takes the secant
// from above and tangents from below (at the bounds, the middle, the points kept for every box,
// and, in a few rounds, at the points where the relaxation's solution falls below the square).
#pragma once
#include <ClpSimplex.hpp>

#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/global/lifted.hpp"
#include "engine/handlers.hpp"

namespace tvr {

class Relaxation {
 public:
  Relaxation(const Problem &p, const Lifted &lifted, const Limits &limits, SolveControl &control);

  struct Answer {
    int status = TVR_NUMERIC;  // OPTIMAL, INFEASIBLE, UNBOUNDED, or what stopped CLP
    double value = 0.0;        // of the minimised objective, without the constant
    std::vector<double> x;     // per lifted column, when optimal
    std::vector<double> ray;   // per lifted column, when unbounded and CLP has one
  };
  // lo, hi: the box, per lifted column; seconds: the time left.
  Answer solve(const std::vector<double> &lo, const std::vector<double> &hi, double seconds);

  // A tangent of the square that is product k, at t, in every relaxation from now on.
  void keep_tangent(int k, double t) { kept_[k].push_back(t); }
  double iterations() const { return iterations_; }

 private:
  struct Rows {
    std::vector<double> lower, upper, values;
    std::vector<int> columns;
    std::vector<CoinBigIndex> starts{0};
    // lower <= sum v x[col] <= upper, without its zero terms
    void add(std::initializer_list<std::pair<int, double>> terms, double lower, double upper);
  };
  void add_envelopes(const std::vector<double> &lo, const std::vector<double> &hi, Rows &rows) const;
  // Tangents where the solution falls below a square whose lower envelope is needed; false for none.
  bool add_violated_tangents(const double *x, Rows &rows) const;
  void replace_extra_rows(const Rows &rows);
  void append_rows(const Rows &rows);
  int status() const;

  const Lifted &lifted_;
  ClpSimplex clp_;
  ClpStopCheck stop_;
  int base_rows_;
  std::vector<std::vector<double>> kept_;  // per product: tangent points kept for every box
  double iterations_ = 0.0;
};

}  // namespace tvr
