"""Values the engines cannot take: huge or infinite coefficients are refused with a clear error, bounds
that no value meets make the model infeasible, in LP and MIP alike, and never reach an engine."""
import math

import pytest

from tavrinpy import nlfunc
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

INF = math.inf


def two_vars(vtype="C"):
    m = Model()
    m.Params.OutputFlag = 0
    x, y = m.addVar(ub=10, name="x", vtype=vtype), m.addVar(ub=10, name="y")
    m.setObjective(x + y)
    c = m.addConstr(x + y >= 1)
    m.addConstr(x - y <= 3)
    m.update()
    return m, x, y, c


@pytest.mark.parametrize("vtype", ["C", "I"])
@pytest.mark.parametrize("value, shown", [(1e25, "1e+25"), (1e30, "1e+30"), (INF, "1e+100"), (-INF, "-1e+100")])
def test_huge_objective_coefficients_are_refused(vtype, value, shown):
    m, x, _, _ = two_vars(vtype)
    x.Obj = value
    with pytest.raises(TavrinError) as failure:
        m.optimize()
    assert (failure.value.errno, str(failure.value)) == (
        TVR.Error.NUMERIC,
        f"TVRoptimize: Objective coefficient {shown} of variable 0 is too large for the solver "
        "(magnitude 1e25 or more)")


def test_huge_objective_weights_are_refused():
    m, x, _, _ = two_vars()
    m.setObjectiveN(-x, 1, weight=1e25)
    with pytest.raises(TavrinError) as failure:
        m.optimize()
    assert failure.value.errno == TVR.Error.NUMERIC


@pytest.mark.parametrize("vtype", ["C", "I"])
def test_huge_constraint_coefficients_are_refused(vtype):
    m, x, y, _ = two_vars(vtype)
    m.addConstr(1e25 * x + y >= 1)
    with pytest.raises(TavrinError) as failure:
        m.optimize()
    assert (failure.value.errno, str(failure.value)) == (
        TVR.Error.NUMERIC, "TVRoptimize: Constraint coefficient 1e+25 of variable 0 is too large for the solver "
                           "(magnitude 1e25 or more)")


@pytest.mark.parametrize("kind", ["integer", "sos", "two objectives"])
@pytest.mark.parametrize("value, shown", [(-9.9999e24, "-9.9999e+24"), (1.0000001e20, "1e+20")])
def test_constraint_coefficients_above_1e20_are_refused(kind, value, shown):
    """Found by the random call sequences: CLP ended the process beside such a coefficient, in CBC's
    first step (its dual simplex on a copy of the relaxation) and in the warm start of a second
    objective."""
    m, x, y, _ = two_vars("I" if kind == "integer" else "C")
    if kind == "sos":
        m.addSOS(TVR.SOS_TYPE1, [x, y], [1, 2])
    if kind == "two objectives":
        m.setObjectiveN(x, 0, priority=2)
        m.setObjectiveN(-y, 1, priority=1)
    m.addConstr(value * x == 3.57)
    with pytest.raises(TavrinError) as failure:
        m.optimize()
    assert (failure.value.errno, str(failure.value)) == (
        TVR.Error.NUMERIC, f"TVRoptimize: Constraint coefficient {shown} of variable 0 is too large for the solver "
                           "(magnitude above 1e20)")


def set_rhs(m, x, y, c, value):
    c.RHS = value


def set_lb(m, x, y, c, value):
    x.UB = INF
    x.LB = value


def empty_domain(m, x, y, c, value):
    y.LB, y.UB = 5, 1


def fractional_fixing(m, x, y, c, value):
    m.addVar(lb=value, ub=value, vtype="I")


@pytest.mark.parametrize("vtype", ["C", "I"])
@pytest.mark.parametrize("change, value", [
    (set_rhs, INF), (set_rhs, 1e25), (set_rhs, 1e100), (set_lb, 1e25), (set_lb, INF), (empty_domain, None),
    (fractional_fixing, 0.5)])
def test_bounds_no_value_meets_make_the_model_infeasible(vtype, change, value):
    m, x, y, c = two_vars(vtype)
    change(m, x, y, c, value)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE


def test_iis_of_an_infinite_right_hand_side():
    m, x, _, _ = two_vars()
    far = m.addConstr(x >= 1e30, name="far")
    m.computeIIS()
    assert [c.ConstrName for c in m.getConstrs() if c.IISConstr] == ["far"]
    assert far.IISConstr


def test_large_but_finite_values_still_solve():
    m, x, y, _ = two_vars("I")
    m.addConstr(1e20 * x + y >= 1)
    m.optimize()
    assert (m.Status, m.ObjVal) == (TVR.OPTIMAL, 1.0)


def test_an_integer_with_a_fractional_bound_beside_an_sos():
    """Found by the random call sequences: CBC took the fractional bound for a solution value."""
    m = Model()
    m.Params.OutputFlag = 0
    x, y = m.addVar(lb=-INF, name="x"), m.addVar(lb=2.5, name="y")
    z = m.addVar(lb=-6.57, ub=INF, vtype="I", name="z")
    m.addConstr(-2.35 * x + 8.49 * y <= -6.7)
    m.addSOS(TVR.SOS_TYPE1, [x], [1])
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert z.X == pytest.approx(round(z.X)) and z.X >= -6


def test_an_empty_row_beside_a_free_integer():
    """Found by the random call sequences: CBC's strong branching tripped over the empty row."""
    m = Model()
    m.Params.OutputFlag = 0
    x, y = m.addVar(lb=-INF, ub=1, vtype="I"), m.addVar(ub=10, vtype="I")
    m.addConstr(0 * x <= 1.12)
    m.addConstr(-0.2486 * x - 3.5838 * y == -3.8225)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE


@pytest.mark.parametrize("bound", [INF, 1e9])
def test_integers_of_a_huge_range(bound):
    """Found by the random call sequences: CBC's strong branching tripped over such integers."""
    m = Model()
    m.Params.OutputFlag = 0
    x, y = m.addVar(lb=-bound, ub=bound, vtype="I"), m.addVar(lb=-INF, ub=5)
    m.addConstr(7.4139 * x <= 5.0988)
    m.addConstr(5.4459 * x - y >= 0)
    m.setObjective(-x)
    m.optimize()
    assert (m.Status, x.X, y.X) == (TVR.OPTIMAL, 0.0, pytest.approx(0.0))


def free_integer_beside_a_1e20_coefficient(m):
    """With UpdateMode 1 the range row has a range variable, and the relaxation puts x at 2.5e19; with 0 it
    is a row of two sides, the relaxation keeps x near 0.5 and CBC's preprocessing probes it out there."""
    x = m.addVar(lb=-INF, vtype="I", name="x")
    y = m.addVar(lb=-INF, ub=1, vtype="I", name="y")
    m.update()
    m.addRange(-4.0794 * x + 1e20 * y, -3.4495, -1.8262)


def integer_at_a_huge_bound(m):
    x = m.addVar(ub=1e20, vtype="I", name="x")
    y = m.addVar(ub=10, vtype="I", name="y")
    m.update()
    m.addConstr(x - 2.7 * y >= -5)
    m.setObjective(-x - y)


@pytest.mark.parametrize("update_mode", [0, 1])
@pytest.mark.parametrize("build", [free_integer_beside_a_1e20_coefficient, integer_at_a_huge_bound])
def test_integers_that_cbc_would_take_beyond_2_to_the_53(build, update_mode):
    """Found by the random call sequences: CBC's probing, or its check of a solution, asserted on such a
    column (the process ended). No integer solution is found there."""
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.UpdateMode = update_mode
    build(m)
    m.optimize()
    assert m.Status in (TVR.NUMERIC, TVR.INFEASIBLE) and m.SolCount == 0


@pytest.mark.parametrize("update_mode", [0, 1])
def test_iis_whose_deletion_filter_frees_integers_beside_a_1e20_coefficient(update_mode):
    """The filter drops the binaries' bounds: free integers beside 1e20, as above."""
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.UpdateMode = update_mode
    a, b = m.addVar(ub=10, vtype="B", name="a"), m.addVar(ub=10, vtype="B", name="b")
    m.update()
    m.addConstr(0 * a <= -9.0953, name="empty")
    m.addRange(-4.0794 * a + 1e20 * b, -3.4495, -1.8262, name="far")
    m.computeIIS()
    assert {c.ConstrName for c in m.getConstrs() if c.IISConstr} in ({"empty"}, {"far"})


def test_sos_members_that_cannot_be_zero_are_refused():
    m = Model()
    m.Params.OutputFlag = 0
    x, y = m.addVar(lb=3.2, name="x"), m.addVar(name="y")
    m.addSOS(TVR.SOS_TYPE1, [x, y], [1, 2])
    with pytest.raises(TavrinError) as failure:
        m.optimize()
    assert (failure.value.errno, str(failure.value)) == (
        TVR.Error.NOT_SUPPORTED, "TVRoptimize: SOS constraint 0: variable 0 cannot be zero (0 is outside its bounds), "
                                 "which this solver does not support in SOS constraints")


def test_empty_rows_that_exclude_zero_are_infeasible():
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVar(vtype="I", ub=3)
    m.addConstr(0 * x >= 1)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE


def test_a_free_row_in_a_mip():
    """Found by the random call sequences: CBC's strong branching tripped over a row without finite bounds."""
    m = Model()
    m.Params.OutputFlag = 0
    x, y = m.addVar(lb=1, vtype="I"), m.addVar(lb=1, vtype="I")
    free = m.addConstr(-5.04 * x <= INF)
    m.addConstr(-x + 2.03 * y >= 9.675)
    m.setObjective(x + y)
    m.optimize()
    assert (m.Status, x.X, y.X) == (TVR.OPTIMAL, 1.0, 6.0)
    assert free.Slack > 1e90  # the free row keeps its slack


def test_huge_sos_weights_are_refused():
    """Found by the random call sequences: CBC asserted on equal huge weights."""
    m = Model()
    m.Params.OutputFlag = 0
    x = [m.addVar(lb=-8.6) for _ in range(2)]
    m.addSOS(TVR.SOS_TYPE1, x, [1e30, 1e30])
    with pytest.raises(TavrinError) as failure:
        m.optimize()
    assert (failure.value.errno, str(failure.value)) == (
        TVR.Error.NUMERIC,
        "TVRoptimize: SOS weight 1e+30 of variable 0 is too large for the solver (magnitude 1e25 or more)")


def lower_bound_by_add_var(m):
    return m.addVar(lb=INF, ub=3.0)


def lower_bound_by_attribute(m):
    x = m.addMVar(1, ub=3.0)
    x.LB = INF
    return x[0]


def lower_bound_by_add_mvar(m):
    return m.addMVar(1, lb=INF, ub=3.0)[0]


def upper_bound_minus_infinity(m):
    return m.addVar(lb=0.0, ub=-INF)


def empty_finite_interval(m):
    return m.addVar(lb=5.0, ub=3.0)


@pytest.mark.parametrize("variable", [lower_bound_by_add_var, lower_bound_by_attribute, lower_bound_by_add_mvar,
                                      upper_bound_minus_infinity, empty_finite_interval])
def test_bounds_no_value_meets_never_reach_presolve_or_the_dual(variable):
    """Found by the random call sequences: COIN-OR's presolve asserted on a lower bound of +inf under an equation."""
    m = Model()
    m.Params.OutputFlag = 0
    x = variable(m)
    m.addConstr(-2 * x == -1)
    m.update()
    for derive, message in [(m.presolve, "TVRpresolvemodel: Presolve found the model infeasible or unbounded"),
                            (m.dualize, "TVRdualmodel: The model's bounds admit no value: it is infeasible, and its "
                                        "dual is not formed")]:
        with pytest.raises(TavrinError) as failure:
            derive()
        assert (failure.value.errno, str(failure.value)) == (TVR.Error.NUMERIC, message)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE
    relaxed = m.relax()
    relaxed.optimize()
    assert relaxed.Status == TVR.INFEASIBLE


def test_huge_coefficients_never_reach_presolve():
    m, x, y, _ = two_vars()
    m.addConstr(1e30 * x + y >= 1)
    m.update()
    with pytest.raises(TavrinError) as failure:
        m.presolve()
    assert (failure.value.errno, str(failure.value)) == (
        TVR.Error.NUMERIC, "TVRpresolvemodel: Constraint coefficient 1e+30 of variable 0 is too large for the solver "
                           "(magnitude 1e25 or more)")


@pytest.mark.parametrize("row", [lambda x: nlfunc.exp(x) >= INF, lambda x: nlfunc.exp(x) >= 1e30,
                                 lambda x: nlfunc.exp(x) == INF, lambda x: nlfunc.exp(x) <= -INF,
                                 lambda x: x * x <= -INF, lambda x: x * x >= INF])
def test_nonlinear_rows_with_an_infinite_side_are_infeasible(row):
    """A side at the largest double kept the nonlinear engine from ever converging."""
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVar(ub=2)
    m.addConstr(row(x))
    m.setObjective(x, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE


# Terms too small to matter are left out of what the MIP search sees; a small coefficient over a
# column of a wide range is not one of them: it moves its row by far more than the tolerances. The
# callback keeps the search on the model's own rows (and the model from the outside readers, which
# take 1e-13 for 0).
def test_a_small_coefficient_over_a_wide_column_keeps_its_effect():
    m = Model()
    m.Params.OutputFlag = 0
    x, y, b = m.addVar(ub=2), m.addVar(lb=1e9, ub=1e9), m.addVar(vtype=TVR.BINARY)
    m.addConstr(x - 1e-13 * y <= 1)
    m.setObjective(x + b, TVR.MAXIMIZE)
    m.optimize(lambda model, where: None)
    assert m.Status == TVR.OPTIMAL and x.X == pytest.approx(1.0001, abs=1e-7)
