// The linear relaxation of the lifted model over a box, solved by CLP's dual simplex: the lifted
// rows and objective, and each product's envelopes over the box's bounds of its factors. Products
// x_a x_b of two columns take McCormick's envelopes; a square x^2 takes the secant from above and
// tangents from below (at the bounds, the middle, the points kept for every box, and, in a few
// rounds, at the points where the relaxation's solution falls below the square). A box starts
// from its parent's optimal basis, with the tangents that bind there. A large relaxation's simplex
// runs on a thread of its own, which the search may leave at work at its time limit or a stop.
#pragma once
#include <ClpSimplex.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/global/lifted.hpp"
#include "engine/handlers.hpp"

namespace tvr {

class Relaxation {
 public:
  static constexpr double kFarthestTangent = 1e9;   // beyond, a tangent's right-hand side loses its precision
  static constexpr double kPrimalTolerance = 1e-9;  // of the relaxation's rows

  Relaxation(const Problem &p, const Lifted &lifted, const Limits &limits, SolveControl &control);

  // An optimal basis and the tangent rows (product, point) after the envelopes that bind in it.
  struct Basis {
    std::vector<unsigned char> status;  // columns, then rows: the lifted ones, envelopes, tangents
    std::vector<std::pair<int, double>> tangents;
    int envelope_rows = 0;
  };

  struct Answer {
    int status = TVR_NUMERIC;            // OPTIMAL, INFEASIBLE, UNBOUNDED, or what stopped CLP
    double value = 0.0;                  // of the minimised objective, without the constant
    std::vector<double> x;               // per lifted column, when optimal
    std::vector<double> ray;             // per lifted column, when unbounded and CLP has one
    std::shared_ptr<const Basis> basis;  // when optimal
  };
  // lo, hi: the box, per lifted column; start: the parent's basis (or none); seconds: the time left.
  // Once a solve ended at the time limit or a stop while CLP set itself up, every later one ends so.
  Answer solve(const std::vector<double> &lo, const std::vector<double> &hi, const Basis *start, double seconds);

  // Optimality-based bound tightening over the relaxation that solve() last found optimal: each of
  // `columns` minimised and maximised over it, with the lifted objective at most `cutoff` (infinity
  // for none). lo and hi narrow to what the row prices of those solves prove, whatever the
  // tolerances let CLP stop at. True when a bound moved.
  bool tighten(const std::vector<int> &columns, double cutoff, std::vector<double> &lo, std::vector<double> &hi);

  // A tangent of the square that is product k, at t, in every relaxation from now on.
  void keep_tangent(int k, double t) { kept_[k].push_back(t); }
  double iterations() const { return iterations_; }

 private:
  struct Rows {
    std::vector<double> lower, upper, values;
    std::vector<int> columns;
    std::vector<CoinBigIndex> starts{0};
    std::vector<std::pair<int, double>> tangents;  // per tangent row: product, point
    int count() const { return static_cast<int>(lower.size()); }
    // lower <= sum v x[col] <= upper, without its zero terms
    void add(std::initializer_list<std::pair<int, double>> terms, double lower, double upper);
    void add_tangent(int w, int x, int k, double t);
  };
  // False where `over` held between chunks of products: the rows are not all there.
  bool add_envelopes(const std::vector<double> &lo, const std::vector<double> &hi, Rows &rows,
                     const std::function<bool()> &over) const;
  // Tangents where the solution falls below a square whose lower envelope is needed; false for none.
  bool add_violated_tangents(const double *x, Rows &rows) const;
  void replace_extra_rows(const Rows &rows);
  void append_rows(const Rows &rows);
  void warm_start(const Basis &start);
  std::shared_ptr<const Basis> optimal_basis(int envelope_rows, const std::vector<std::pair<int, double>> &tangents);
  int status() const;
  // CLP's dual (or primal) simplex on the relaxation: 0 once it has ended, or TVR_TIME_LIMIT or
  // TVR_INTERRUPTED where it was left at work within `seconds`.
  int simplex(bool primal, double seconds);
  // The least value of the objective c over the rows and column bounds in CLP, proven from the
  // row prices of its last solve; -infinity where they prove nothing.
  double proven_least(const std::vector<double> &c) const;
  // The least value of sign * x_j, or NaN where the solve fails.
  double least(int j, double sign, std::vector<double> &c);

  const Lifted &lifted_;
  // shared with the simplex's thread, which holds it while left at work
  std::shared_ptr<ClpSimplex> clp_ = std::make_shared<ClpSimplex>();
  const Problem &p_;
  SolveControl &control_;
  ClpStopCheck stop_;
  int base_rows_;
  std::vector<std::vector<double>> kept_;  // per product: tangent points kept for every box
  double iterations_ = 0.0;
  int left_ = 0;  // the status that left a simplex at work
};

}  // namespace tvr
