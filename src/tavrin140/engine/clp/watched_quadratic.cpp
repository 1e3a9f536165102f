#include "engine/clp/watched_quadratic.hpp"

#include <ClpQuadraticObjective.hpp>
#include <CoinTime.hpp>

namespace tvr {

enum class WatchEnd { none, stopped, out_of_time, stalled };

// Shared by the objective's copies: CLP works on a clone of the one it is given.
struct WatchedObjective::Watch {
  Watch(const SolveControl &control, double moves) : control(control), moves(moves) {}
  const SolveControl &control;
  const double moves;
  WatchEnd end = WatchEnd::none;
  int iterations = -1;
  double moves_since = 0.0;

  // A search for a column starts at clp's point: it asks the objective's value there. Once ended,
  // clp's iteration limit and status end its loops as they come back to them; only here, within
  // the iterations (CLP's start-up asks the reduced gradient too, and asserts on the status it set).
  void search_starts(ClpSimplex &clp) {
    if (clp.numberIterations() != iterations) {
      iterations = clp.numberIterations();
      moves_since = 0.0;
    } else if (++moves_since > moves && end == WatchEnd::none) {
      end = WatchEnd::stalled;
    }
    if (end == WatchEnd::none) return;
    clp.setMaximumIterations(clp.numberIterations());
    clp.setProblemStatus(3);
  }

  // Every pass of a search looks at the stop and the clock.
  void pass(const ClpSimplex &clp) {
    if (end != WatchEnd::none) return;
    double deadline = -1.0;
    clp.getDblParam(ClpMaxWallSeconds, deadline);
    if (control.lps_stopping())
      end = WatchEnd::stopped;
    else if (deadline >= 0.0 && CoinWallclockTime() >= deadline)
      end = WatchEnd::out_of_time;
  }
};

namespace {

class Watched : public ClpQuadraticObjective {
 public:
  Watched(const ClpQuadraticObjective &q, int type, std::shared_ptr<WatchedObjective::Watch> watch)
      : ClpQuadraticObjective(q, type), watch_(std::move(watch)) {}
  double reducedGradient(ClpSimplex *model, double *region, bool useFeasibleCosts) override {
    watch_->pass(*model);
    return ClpQuadraticObjective::reducedGradient(model, region, useFeasibleCosts);
  }
  double stepLength(ClpSimplex *model, const double *solution, const double *change, double maximumTheta,
                    double &currentObj, double &predictedObj, double &thetaObj) override {
    if (change == solution && maximumTheta == 0.0) watch_->search_starts(*model);
    return ClpQuadraticObjective::stepLength(model, solution, change, maximumTheta, currentObj, predictedObj, thetaObj);
  }
  ClpObjective *clone() const override { return new Watched(*this); }

 private:
  std::shared_ptr<WatchedObjective::Watch> watch_;
};

// CLP's primal() puts a full-matrix copy of a plain quadratic objective in place of the one it is
// given where the model is unscaled; the watch is that copy already, or it would be lost.
int copy_type(const ClpSimplex &clp, const ClpQuadraticObjective &q, WatchedObjective::Matrix matrix) {
  bool unscaled = clp.rowScale() == nullptr && clp.scalingFlag() == 0 && clp.objectiveScale() == 1.0;
  return matrix == WatchedObjective::Matrix::for_reduced_gradient && !q.fullMatrix() && unscaled ? 1 : 0;
}

}  // namespace

WatchedObjective::WatchedObjective(ClpSimplex &clp, const SolveControl &control, double moves, Matrix matrix)
    : clp_(clp), own_(clp.objectiveAsObject()->clone()), watch_(std::make_shared<Watch>(control, moves)) {
  const auto &q = dynamic_cast<const ClpQuadraticObjective &>(*own_);
  Watched watched(q, copy_type(clp, q, matrix), watch_);
  clp.setObjective(&watched);
}

WatchedObjective::~WatchedObjective() { clp_.setObjective(own_.get()); }

void WatchedObjective::mark_status() const {
  WatchEnd end = watch_->end;
  // CLP's nonlinear primal reads the event handler's stop as "looks unbounded" and goes on, to end
  // on another status: a stop that came is the end
  if (end == WatchEnd::none && watch_->control.lps_stopping()) end = WatchEnd::stopped;
  if (end == WatchEnd::none || clp_.status() == 0) return;
  clp_.setProblemStatus(end == WatchEnd::stopped ? 5 : end == WatchEnd::out_of_time ? 3 : 4);
  if (end == WatchEnd::out_of_time) clp_.setSecondaryStatus(9);
}

}  // namespace tvr
