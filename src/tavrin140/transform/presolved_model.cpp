// The presolved model: CLP's presolve of a linear or mixed-integer linear model, general
// constraints as the columns and rows of their reformulation. What it keeps keeps its name (an
// unnamed element is named after its original index), so the reduced model maps back to the
// original by name; the reformulation's columns and rows are numbered after the model's own.
#include <ClpPresolve.hpp>
#include <ClpSimplex.hpp>

#include <memory>

#include "engine/engine.hpp"
#include "engine/reformulation/reformulation.hpp"
#include "store/failure.hpp"
#include "transform/derived_models.hpp"
#include "transform/model_builder.hpp"

namespace tvr {
namespace {

double model_bound(double v) { return v >= kNoBound ? TVR_INFINITY : v <= -kNoBound ? -TVR_INFINITY : v; }

[[noreturn]] void infeasible_or_unbounded() {
  fail(TVR_ERROR_NUMERIC, "Presolve found the model infeasible or unbounded");
}

void load(const Problem &p, ClpSimplex &clp) {
  std::vector<CoinBigIndex> colbeg(p.colbeg.begin(), p.colbeg.end());
  clp.loadProblem(p.numcols, p.numrows, colbeg.data(), p.colrow.data(), p.colval.data(), p.collb.data(), p.colub.data(),
                  p.obj.data(), p.rowlb.data(), p.rowub.data());
  for (int j = 0; j < p.numcols; ++j)
    if (p.integer[j]) clp.setInteger(j);
}

// Without SOS constraints the reformulation of general constraints is the same model, except where
// it approximates a function.
bool approximated(const Problem &p) {
  for (const GeneralCheck &g : p.general->checks)
    if (g.approximation > 0.0) return true;
  return false;
}

}  // namespace

OwnedModel presolved_model(const TVRmodel &m) {
  Problem p = build_problem(m, true, true);  // its solutions keep the general constraints' values
  if (!p.sostype.empty() || p.is_qp() || !p.levels.empty() || p.nonlinear)
    fail(TVR_ERROR_NOT_SUPPORTED,
         "Only models with linear constraints, no SOS constraints (nor general constraints whose linear form "
         "needs them) and one linear objective can be presolved");
  if (p.general && approximated(p))
    fail(TVR_ERROR_NOT_SUPPORTED, "Models with general constraints that are approximated cannot be presolved");
  if (screen(p) == Screened::kInfeasible) infeasible_or_unbounded();
  ClpSimplex original;
  original.setLogLevel(0);
  load(p, original);
  ClpPresolve presolve;
  // Its implied-free substitution loses a bound that another row implies where range rows bring
  // columns of their own (a bounded LP came back unbounded): the reduced model must stay the model
  presolve.setDoImpliedFree(false);
  std::unique_ptr<ClpSimplex> reduced(presolve.presolvedModel(original, 1e-8, true, 5));
  if (!reduced) infeasible_or_unbounded();
  const int *columns = presolve.originalColumns(), *rows = presolve.originalRows();
  ModelBuilder result(m);
  const int n = reduced->numberColumns();
  for (int j = 0; j < n; ++j) {
    int original_j = columns[j];
    bool own = original_j < p.model_cols();
    char vtype = own && m.vars.vtype[original_j] == TVR_BINARY ? TVR_BINARY
                 : reduced->isInteger(j)                       ? TVR_INTEGER
                                                               : TVR_CONTINUOUS;
    result.add_var(p.sense * reduced->objective()[j], model_bound(reduced->columnLower()[j]),
                   model_bound(reduced->columnUpper()[j]), vtype, element_name(m.vars.name, original_j, "C"));
  }
  // the reduced rows from its column-wise matrix
  const CoinPackedMatrix &matrix = *reduced->matrix();
  std::vector<std::vector<int>> ind(reduced->numberRows());
  std::vector<std::vector<double>> val(reduced->numberRows());
  for (int j = 0; j < n; ++j)
    for (CoinBigIndex k = matrix.getVectorStarts()[j]; k < matrix.getVectorStarts()[j] + matrix.getVectorLengths()[j];
         ++k) {
      ind[matrix.getIndices()[k]].push_back(j);
      val[matrix.getIndices()[k]].push_back(matrix.getElements()[k]);
    }
  for (int i = 0; i < reduced->numberRows(); ++i)
    result.add_row(ind[i], val[i], model_bound(reduced->rowLower()[i]), model_bound(reduced->rowUpper()[i]),
                   element_name(m.rows.name, rows[i], "R"));
  result.set_objective(p.sense, p.objcon - p.sense * reduced->objectiveOffset());
  return result.finish();
}

}  // namespace tvr
