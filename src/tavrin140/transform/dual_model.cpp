// The LP dual. With the primal in minimising form (c negated when maximising), each finite side
// of a row gets a dual variable (>= 0 for a lower side, <= 0 for an upper side, free for an
// equation) whose objective coefficient is that side, and each finite bound the same as a row of
// its own; the dual constraint of column j is A_j'y + (bound duals) = c_j. A bound of 0 opposite an
// infinite one needs no dual variable: it turns the equation into <= c_j (lower bound 0) or
// >= c_j (upper bound 0). The dual maximises for a minimised primal and minimises the negated
// objective for a maximised one, so both optima are equal.
#include "engine/engine.hpp"
#include "store/failure.hpp"
#include "transform/derived_models.hpp"
#include "transform/model_builder.hpp"

namespace tvr {
namespace {

bool finite(double v) { return v > -kInfinite && v < kInfinite; }

struct ColumnRow {  // one dual constraint
  std::vector<int> ind;
  std::vector<double> val;
  double lower = 0.0, upper = 0.0;
};

}  // namespace

OwnedModel dual_model(const TVRmodel &m) {
  Problem p = build_problem(m);
  // general constraints would come as the columns and rows of their reformulation (binaries among
  // them), nonlinear rows not at all
  if (p.general || p.nonlinear)
    fail(TVR_ERROR_NOT_SUPPORTED,
         "Only models with linear constraints alone (no quadratic, nonlinear or general "
         "constraints) and one linear objective can be dualized");
  if (p.is_mip()) fail(TVR_ERROR_NOT_FOR_MIP, "The dual of a MIP model is not defined");
  if (p.is_qp() || !p.levels.empty())
    fail(TVR_ERROR_NOT_SUPPORTED, "Only models with one linear objective can be dualized");
  // bounds that no value meets: a lower bound of +infinity (an upper one of -infinity) has no dual
  // variable to stand for it
  if (screen(p) == Screened::kInfeasible)
    fail(TVR_ERROR_NUMERIC, "The model's bounds admit no value: it is infeasible, and its dual is not formed");
  ModelBuilder dual(m);
  const double sign = p.sense;  // dual objective coefficients are negated for a maximised primal
  std::vector<ColumnRow> rows(p.numcols);
  // dual variables of the rows: first per row, the terms of each go into the dual constraints
  std::vector<int> first(p.numrows + 1, 0);
  std::vector<int> vars;
  for (int i = 0; i < p.numrows; ++i) {
    std::string name = element_name(m.rows.name, i, "R");
    double lo = p.rowlb[i], up = p.rowub[i];
    first[i] = static_cast<int>(vars.size());
    if (lo == up) {
      vars.push_back(dual.add_var(sign * lo, -TVR_INFINITY, TVR_INFINITY, TVR_CONTINUOUS, name));
    } else {
      bool both = finite(lo) && finite(up);
      if (finite(lo))
        vars.push_back(dual.add_var(sign * lo, 0.0, TVR_INFINITY, TVR_CONTINUOUS, both ? name + "_lo" : name));
      if (finite(up))
        vars.push_back(dual.add_var(sign * up, -TVR_INFINITY, 0.0, TVR_CONTINUOUS, both ? name + "_up" : name));
    }
  }
  first[p.numrows] = static_cast<int>(vars.size());
  for (int j = 0; j < p.numcols; ++j) {
    ColumnRow &row = rows[j];
    for (int64_t k = p.colbeg[j]; k < p.colbeg[j + 1]; ++k)
      for (int v = first[p.colrow[k]]; v < first[p.colrow[k] + 1]; ++v) {
        row.ind.push_back(vars[v]);
        row.val.push_back(p.colval[k]);
      }
  }
  for (int j = 0; j < p.numcols; ++j) {
    std::string name = element_name(m.vars.name, j, "C");
    double lb = p.collb[j], ub = p.colub[j], c = p.obj[j];
    rows[j].lower = rows[j].upper = c;
    if (lb == 0.0 && !finite(ub)) {
      rows[j].lower = -TVR_INFINITY;
    } else if (ub == 0.0 && !finite(lb)) {
      rows[j].upper = TVR_INFINITY;
    } else {
      if (finite(lb)) {
        rows[j].ind.push_back(dual.add_var(sign * lb, 0.0, TVR_INFINITY, TVR_CONTINUOUS, "lb_" + name));
        rows[j].val.push_back(1.0);
      }
      if (finite(ub)) {
        rows[j].ind.push_back(dual.add_var(sign * ub, -TVR_INFINITY, 0.0, TVR_CONTINUOUS, "ub_" + name));
        rows[j].val.push_back(1.0);
      }
    }
  }
  for (int j = 0; j < p.numcols; ++j)
    dual.add_row(rows[j].ind, rows[j].val, rows[j].lower, rows[j].upper, element_name(m.vars.name, j, "C"));
  dual.set_objective(-p.sense, p.objcon);
  return dual.finish();
}

}  // namespace tvr
