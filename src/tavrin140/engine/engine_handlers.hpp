// The engines' message handlers and the simplex's event handler: log lines go to the solve's log
// sink (never to stdout); each simplex iteration reports to the callback and looks at the stop flag.
#pragma once
#include <ClpEventHandler.hpp>
#include <CoinMessageHandler.hpp>

#include "engine/engine.hpp"

namespace tvr {

class LogLines : public CoinMessageHandler {
 public:
  explicit LogLines(const SolveControl &control) : control_(&control) {}
  int print() override {
    if (control_->log) control_->log(std::string(messageBuffer()) + "\n");
    return 0;
  }
  CoinMessageHandler *clone() const override { return new LogLines(*this); }

 private:
  const SolveControl *control_;
};

// Reports SIMPLEX for a linear or quadratic program, POLLING for the LPs inside branch and bound.
// With `iterations`, counts every simplex iteration, also those of the copies of the model that
// CLP solves on its way (presolved, crossover): their handlers are clones of this one.
class ClpStopCheck : public ClpEventHandler {
 public:
  ClpStopCheck(SolveControl &control, const Problem &p, int where, double *iterations = nullptr)
      : control_(&control), p_(&p), where_(where), iterations_(iterations) {}
  int event(Event which) override {
    if (which != endOfIteration) return -1;
    if (iterations_) ++*iterations_;
    if (control_->wants(where_))
      control_->report(where_, [this](int what, void *out) {
        switch (what) {
          case 1200: *static_cast<double *>(out) = model_->numberIterations(); return true;
          case 1201: *static_cast<double *>(out) = p_->sense * model_->objectiveValue() + p_->objcon; return true;
          default: return false;
        }
      });
    return control_->stop.load(std::memory_order_relaxed) ? 0 : -1;
  }
  ClpEventHandler *clone() const override { return new ClpStopCheck(*this); }

 private:
  SolveControl *control_;
  const Problem *p_;
  int where_;
  double *iterations_;
};

}  // namespace tvr
