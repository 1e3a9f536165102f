#include "engine/cbc/model.hpp"

#include <CbcSOS.hpp>
#include <ClpSolve.hpp>

#include <climits>
#include <memory>

#include "engine/cbc/negligible_terms.hpp"
#include "store/failure.hpp"

namespace tvr {

void load_problem(const Problem &p, const Limits &limits, OsiClpSolverInterface &lp) {
  if (!p.colbeg.empty() && p.colbeg.back() > INT_MAX)
    fail(TVR_ERROR_SIZE_LIMIT_EXCEEDED, "Too many nonzeros for the engine");
  std::optional<ColumnMatrix> screened = without_negligible_terms(p);
  const std::vector<int64_t> &beg = screened ? screened->beg : p.colbeg;
  std::vector<CoinBigIndex> colbeg(beg.begin(), beg.end());
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(p.numcols, p.numrows, colbeg.data(), screened ? screened->row.data() : p.colrow.data(),
                 screened ? screened->val.data() : p.colval.data(), p.collb.data(), p.colub.data(), p.obj.data(),
                 p.rowlb.data(), p.rowub.data());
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
