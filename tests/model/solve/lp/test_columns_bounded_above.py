"""Models whose columns have an upper bound but no lower bound, each solution checked against the model
and the known optimum (found by the random call sequences): CLP's quadratic simplex stalled beside such
a column, and the search over a quadratic objective took a node beside a far bound for infeasible."""
import pytest

from tavrinpy._tvr import TVR

from ...solution_checks import quiet, solved

INF = TVR.INFINITY


def qp_row_pins_the_column(m):
    """x at the row's bound -0.75 costs 1; x = 1.25 costs nothing."""
    x, p, n = m.addVar(lb=-INF, ub=3.25), m.addVar(), m.addVar()
    m.addConstr(2 * x >= -1.5)
    m.addConstr(0.5 * x + p - n == 0.625)
    m.setObjective(p * p + n * n)
    return 0.0


def qp_maximised_with_a_cross_term(m):
    """Both columns end at their upper bounds 2 and -1.5, where the objective still rises."""
    x, y = m.addVar(lb=-INF, ub=2), m.addVar(lb=-INF, ub=-1.5)
    m.addConstr(x - y >= 1.5)
    m.setObjective(-(x * x + x * y + y * y) + 4 * x, TVR.MAXIMIZE)
    return 4.75


def qp_abs_of_the_column(m):
    v0, v1, p, n = m.addVar(lb=-INF, ub=10), m.addVar(lb=-INF, ub=10), m.addVar(), m.addVar()
    m.addGenConstrAbs(v1, v0)
    m.addConstr(-3 * v0 + p - n == 4.5)
    m.setObjective(p * p + n * n)
    return 0.0  # v0 = -1.5


@pytest.mark.parametrize("build", [qp_row_pins_the_column, qp_maximised_with_a_cross_term, qp_abs_of_the_column])
def test_optimum(build):
    m = quiet()
    optimum = build(m)
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)


def test_reduced_costs_of_columns_at_their_upper_bound():
    m = quiet()
    qp_maximised_with_a_cross_term(m)
    solved(m)
    x, y = m.getVars()
    assert (x.X, y.X, x.RC, y.RC, m.getConstrs()[0].Pi) == pytest.approx((2.0, -1.5, 1.5, 1.0, 0.0), abs=1e-6)
