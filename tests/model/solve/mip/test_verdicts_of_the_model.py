"""Verdicts of integer and SOS models reached where the engine held columns to bounds of its own
(windows along rays, the reach of free members and of the general constraints' added columns): each
stands only where the model as given proves it, by a point and an improving ray, or by a search for
any point without those bounds."""
import pytest

from tavrinpy._core import max_
from tavrinpy._tvr import TVR

from ...solution_checks import INF, broken, quiet


def three_free_integers(m):
    """x0 + x1 + x2 == -5 over free integers, min -x1 + 2 x2: a point and the ray (0, 1, -1)."""
    x = [m.addVar(lb=-INF, vtype=TVR.INTEGER) for _ in range(3)]
    m.addConstr(x[0] + x[1] + x[2] == -5)
    m.setObjective(-x[1] + 2 * x[2])


def free_max_beside_a_far_row(m):
    """y = max(x, -1) over x free: y - x grows without end along x -> -inf from a point at the reach."""
    x, y = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(y == max_([x], constant=-1.0))
    m.addConstr(y + 2 * x <= 3)
    m.setObjective(y - x, TVR.MAXIMIZE)


@pytest.mark.parametrize("build", [three_free_integers, free_max_beside_a_far_row])
@pytest.mark.parametrize("presolve", [-1, 0])
def test_an_unbounded_model_is_proven_so(build, presolve):
    m = quiet()
    m.Params.Presolve = presolve
    build(m)
    m.optimize()
    assert m.Status == TVR.UNBOUNDED and m.SolCount == 0


def set_of_two_free(m, ub):
    """min -x0 - x1 with |x0 - x1| <= ub over x0, x1 free in one SOS1 set: the relaxation without the
    set runs out along (1, 1), the model ends at -ub with one of them there."""
    x = [m.addVar(lb=-INF) for _ in range(2)]
    m.addSOS(TVR.SOS_TYPE1, x, [1, 2])
    m.addConstr(x[0] - x[1] <= ub)
    m.addConstr(x[1] - x[0] <= ub)
    m.setObjective(-x[0] - x[1])


@pytest.mark.parametrize("ub", [1e3, 1e7, 1e9])
def test_a_model_bounded_by_its_set_is_never_unbounded(ub):
    m = quiet()
    set_of_two_free(m, ub)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(-ub, rel=1e-9)


@pytest.mark.parametrize("cap", [None, 50.0])
def test_an_infeasible_max_over_a_free_variable_is_proven_without_the_reach(cap):
    """y = max(x, -1), y >= x + 1 with x >= 0: no point, though the relaxation without the set has many."""
    m = quiet()
    x, y = m.addVar(ub=INF if cap is None else cap), m.addVar(lb=-INF)
    m.addConstr(y == max_([x], constant=-1.0))
    m.addConstr(y - x >= 1)
    m.setObjective(y, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE and m.SolCount == 0


def beside_a_bound_within_tolerance(m):
    """min 1e-7 x0 - 5 x1 over 0.3 x0 - 7.0e13 x1 == 2, x1 in [0, 3.5] integer: the relaxation's optimum puts x1
    at -2.8e-14 (x0 at 0), and CBC's LPs from it found no point; x1 = 0, x0 = 6.67 holds the model."""
    x0, x1 = m.addVar(lb=-INF, ub=1e15, obj=1e-7), m.addVar(ub=3.5, vtype=TVR.INTEGER, obj=-5)
    m.addConstr(-7.25 * x0 - 9.2e-11 * x1 <= 0)
    m.addConstr(2 * x0 >= -2.5)
    m.addConstr(0.3 * x0 - 70221987130964.8 * x1 == 2)


def beyond_the_lp_infinity(m):
    """min 0.3 x0 + 7.25 x1 + 7.25 x2 over 3e-19 x0 - 1.13e13 x1 - 2.3e-20 x2 <= 5: the optimum puts x2 at
    -1.9e33, beyond CLP's infinity of 1e30, where CBC's check of the pump's point found no point beside it."""
    x0 = m.addVar(lb=-3.5, ub=10, vtype=TVR.INTEGER, obj=0.3)
    x1 = m.addVar(lb=-INF, ub=4, vtype=TVR.INTEGER, obj=7.25)
    x2 = m.addVar(lb=-INF, ub=1e15, obj=7.25)
    m.addConstr(2.969090614549947e-19 * x0 - 11306393086264.28 * x1 - 2.3199569991136644e-20 * x2 <= 5)


# the outside readers drop the coefficients of 1e-19 and 1e-20 of the model beyond CLP's infinity, and
# export the other's 70221987130964.8 to seven digits
@pytest.mark.parametrize("build, value", [
    pytest.param(beside_a_bound_within_tolerance, 2 / 3 * 1e-6, marks=pytest.mark.readers_disagree),
    pytest.param(beyond_the_lp_infinity, -1.4133253315771302e34, marks=pytest.mark.readers_disagree)])
@pytest.mark.parametrize("presolve", [-1, 0])
def test_a_feasible_model_is_never_called_infeasible(build, value, presolve):
    m = quiet()
    m.Params.Presolve = presolve
    build(m)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL) and broken(m) == []
    assert m.ObjVal == pytest.approx(value, rel=1e-9)
