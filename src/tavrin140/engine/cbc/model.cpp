#include "engine/cbc/model.hpp"

#include <CbcSOS.hpp>
#include <ClpSolve.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "store/failure.hpp"

namespace tvr {

namespace {

// The share of the feasibility tolerance that the entries left out of a row may move it by
constexpr double kNegligibleShare = 1e-2;

// p's matrix without the entries that cannot move their row by more than kNegligibleShare of the
// feasibility tolerance together (a tiny coefficient over a bounded column). Beside ordinary
// entries, CLP's scaling makes so much of one that it calls an unbounded relaxation optimal (a
// big-M of 3e-14 that rounding left where the row held anyway).
struct LoadedMatrix {
  std::vector<CoinBigIndex> beg;
  std::vector<int> row;
  std::vector<double> val;
  LoadedMatrix(const Problem &p, const Limits &limits) : beg(1, 0) {
    double negligible = kNegligibleShare * limits.feasibility_tol;
    std::vector<double> left_out(p.numrows, 0.0);
    for (int j = 0; j < p.numcols; ++j) {
      double reach = std::max(std::fabs(p.collb[j]), std::fabs(p.colub[j]));
      for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k) {
        int i = p.colrow[k];
        double moves = std::fabs(p.colval[k]) * reach;
        if (left_out[i] + moves <= negligible) {
          left_out[i] += moves;
          continue;
        }
        row.push_back(i);
        val.push_back(p.colval[k]);
      }
      beg.push_back(static_cast<CoinBigIndex>(row.size()));
    }
  }
};

}  // namespace

void load_problem(const Problem &p, const Limits &limits, OsiClpSolverInterface &lp) {
  if (!p.colbeg.empty() && p.colbeg.back() > INT_MAX)
    fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  LoadedMatrix matrix(p, limits);
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(p.numcols, p.numrows, matrix.beg.data(), matrix.row.data(), matrix.val.data(), p.collb.data(),
                 p.colub.data(), p.obj.data(), p.rowlb.data(), p.rowub.data());
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) lp.setInteger(j);
  lp.setDblParam(OsiPrimalTolerance, limits.feasibility_tol);
  lp.setDblParam(OsiDualTolerance, limits.optimality_tol);
  ClpSolve no_interrupt_handler;  // CLP's own SIGINT handler would swallow the Ctrl-C that stops the solve
  no_interrupt_handler.setSpecialOption(2, 1);
  lp.setSolveOptions(no_interrupt_handler);
}

void add_sos(const Problem &p, CbcModel &cbc) {
  int count = static_cast<int>(p.sostype.size());
  if (count == 0) return;
  std::vector<std::unique_ptr<CbcSOS>> sets;
  std::vector<CbcObject *> objects;
  for (int s = 0; s < count; ++s) {
    int64_t b = p.sosbeg[s];
    sets.push_back(std::make_unique<CbcSOS>(&cbc, static_cast<int>(p.sosbeg[s + 1] - b), p.sosind.data() + b,
                                            p.sosweight.data() + b, s, p.sostype[s]));
    objects.push_back(sets.back().get());
  }
  cbc.addObjects(count, objects.data());  // copies them
  // CBC's dynamic branching decision reads a search node that is missing when it chooses again
  // after strong branching fixed a set (a crash once a solution is known): the classic choice
  // serves models with sets.
  cbc.setNumberBeforeTrust(0);
}

}  // namespace tvr
