"""Nonlinear models whose column can take one value only, at the edge of a function's domain: the
bounds, or the domain itself, leave that point alone. The function has a value there and no
derivative; the model is evaluated there (its one point), or is infeasible where no point of the
bounds has a value."""
import warnings

import pytest

from tavrinpy import nlfunc
from tavrinpy._tvr import TVR

from ...hard_models import run_script
from ...log_capture import logged  # noqa: F401 (fixture)

# (bounds of x, objective); the one point is the one where every argument is 0: the objective 0
ONE_POINT = {
    "sqrt(x), x in [-1, 0]": ("lb=-1, ub=0", "nlfunc.sqrt(x)"),
    "sqrt(x), x fixed at 0": ("lb=0, ub=0", "nlfunc.sqrt(x)"),
    "sqrt(x - 1) + sqrt(1 - x), x in [-5, 5]": ("lb=-5, ub=5", "nlfunc.sqrt(x - 1) + nlfunc.sqrt(1 - x)"),
}


@pytest.mark.parametrize("name", ONE_POINT)
def test_a_function_that_leaves_its_column_one_point_is_evaluated_there(name):
    """Each ended the interpreter (a segmentation fault in Ipopt, handed a model without a free column
    and a derivative it could not evaluate at the start): each runs in an interpreter of its own."""
    bounds, objective = ONE_POINT[name]
    out = run_script(f"""
        from tavrinpy import Model, TVR, nlfunc
        m = Model("domain_point")
        m.Params.OutputFlag = 0
        x = m.addVar({bounds})
        m.setObjective({objective}, TVR.MINIMIZE)
        m.optimize()
        print(m.Status, m.SolCount, m.ObjVal, x.X)
    """, timeout=120)
    status, count, objective, x = out.split()
    assert int(status) == TVR.OPTIMAL and int(count) == 1  # the only point there is
    assert (float(objective), float(x)) == (0.0, 1.0 if "1 - x" in name else 0.0)


@pytest.mark.parametrize("vtype", [TVR.CONTINUOUS, TVR.INTEGER])
@pytest.mark.parametrize("form", ["row", "general"])
@pytest.mark.parametrize("lb, ub", [(-1, 0), (-4, 0), (0, 0)])
def test_a_row_over_a_column_held_at_the_edge_answers_its_optimum(quiet_model, form, lb, ub, vtype):
    """y >= sqrt(x) (or y = sqrt(x)) with x held at 0: Ipopt was asked for sqrt's slope at 0, and the
    solve ended NUMERIC; with x integer, the branch and bound checked its answer by that slope too,
    and ran Ipopt beyond sqrt's domain. The optimum of x + y is 0."""
    m = quiet_model
    x = m.addVar(lb=lb, ub=ub, vtype=vtype, name="x")
    y = m.addVar(lb=-10, name="y")
    if form == "row":
        m.addConstr(y >= nlfunc.sqrt(x))
    else:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            m.addGenConstrNL(y, nlfunc.sqrt(x))
    m.setObjective(x + y, TVR.MINIMIZE)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL) and m.SolCount == 1
    assert (x.X, y.X, m.ObjVal) == pytest.approx((0.0, 0.0, 0.0), abs=1e-6)


@pytest.mark.parametrize("f, lb, ub", [
    (nlfunc.sqrt, -3, -1),  # below sqrt's domain
    (nlfunc.log, -1, 0),  # log has no value at 0
    (nlfunc.log10, 0, 0),
    (lambda u: nlfunc.sqrt(u) + nlfunc.log(-u), -2, 2),  # the domains meet nowhere
])
@pytest.mark.parametrize("form", ["objective", "row"])
def test_bounds_without_a_point_of_the_domain_make_the_model_infeasible(logged, f, lb, ub, form):  # noqa: F811
    m = logged.model
    x = m.addVar(lb=lb, ub=ub, name="x")
    if form == "objective":
        m.setObjective(f(x) + x, TVR.MINIMIZE)
    else:
        y = m.addVar(lb=-10, ub=10, name="y")
        m.addConstr(y >= f(x))
        m.setObjective(y, TVR.MINIMIZE)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE and m.SolCount == 0
    assert any("has no value anywhere within the bounds of its variable" in line for line in logged.lines())
