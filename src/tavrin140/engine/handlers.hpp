// The engines' message handlers and the simplex's event handler: log lines go to the solve's log
// sink (never to stdout); each simplex iteration reports to the callback and looks at the stop flag.
#pragma once
#include <ClpEventHandler.hpp>
#include <CoinMessageHandler.hpp>

#include <iostream>
#include <streambuf>
#include <string>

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

// While it lives, what CLP writes to std::cout itself (the barrier's Cholesky size) goes to the
// solve's log as lines instead of the console. Solves run one at a time, so the swap is safe.
class CoutToLog : public std::streambuf {
 public:
  explicit CoutToLog(const SolveControl &control) : control_(&control), saved_(std::cout.rdbuf(this)) {}
  ~CoutToLog() override {
    std::cout.rdbuf(saved_);
    if (!line_.empty()) emit();
  }
  CoutToLog(const CoutToLog &) = delete;
  CoutToLog &operator=(const CoutToLog &) = delete;

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
      emit();
    } else {
      line_.push_back(static_cast<char>(c));
    }
    return c;
  }

 private:
  void emit() {
    if (control_->log) control_->log(line_ + "\n");
    line_.clear();
  }

  const SolveControl *control_;
  std::streambuf *saved_;
  std::string line_;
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
          case 1201: *static_cast<double *>(out) = p_->model_objective(model_->objectiveValue()); return true;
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
