"""Integer points far out that meet their rows exactly: the search holds rows within an absolute
tolerance, finer than the doubles' step at those values, and called such models infeasible, or
answered an optimum worse than such a point, or rounded a value past its bound."""
import subprocess
import sys

import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...solution_checks import broken

# the cbc program calls these models infeasible or answers worse optima: the faults mended here
pytestmark = pytest.mark.readers_disagree


def integers_far_out():
    """(200000000001, 300000000004), the one point, meets every row, an equality and three inequalities
    of 3e11, some exactly; integers at 2e11 lie beyond what the search resolves (4.5e10 at IntFeasTol
    1e-5)."""
    m = Model("integers far out")
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=-3, ub=200000000004, vtype=TVR.INTEGER)
    x1 = m.addVar(lb=-float("inf"), ub=300000000007, vtype=TVR.INTEGER)
    m.addConstr(-3 * x0 + 3 * x1 <= 300000000009)
    m.addConstr(-2 * x0 + x1 == -99999999998)
    m.addConstr(-2 * x1 >= -600000000008)
    m.addConstr(3 * x0 - 2 * x1 <= -5)
    m.setObjective(-x0)
    return m


def test_rows_met_only_by_integers_beyond_the_search_are_never_infeasible():
    """No verdict is reached there: INFEASIBLE was answered."""
    m = integers_far_out()
    m.optimize()
    assert m.Status in (TVR.NUMERIC, TVR.OPTIMAL)
    if m.Status == TVR.OPTIMAL:
        assert broken(m) == []
        assert m.ObjVal == pytest.approx(-200000000001, rel=1e-12)


def tight_at_one_point():
    """(-300000000005, -1, 0, 0) meets every row exactly, and with x3 = 0 no other point does: the
    relaxation, its rows held within 1e-7 at 6e11, lost it, and 1 was answered, its bound 1."""
    m = Model("tight at one point")
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=-300000000005, ub=3)
    x1 = m.addVar(lb=-1, ub=0)
    x2 = m.addVar(lb=-float("inf"), ub=0)
    x3 = m.addVar(ub=3, vtype=TVR.INTEGER)
    m.addConstr(2 * x0 - 2 * x1 + 3 * x2 == -600000000008)
    m.addConstr(0.5 * x0 - x1 + 3 * x2 + x3 >= -150000000001.5)
    m.addConstr(-2 * x0 - 2 * x1 + 0.5 * x3 <= 600000000012)
    m.setObjective(-x2 + x3)
    return m


def test_an_optimum_at_a_point_the_rows_meet_only_at_their_rounding_is_found():
    m = tight_at_one_point()
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(0, abs=1e-9)
    assert m.ObjBound <= 1e-9


@pytest.mark.parametrize("threads", [0, 1])
def test_preprocessing_that_crosses_the_bounds_of_the_one_point_is_checked_without_it(threads):
    """(-2000000005, 0, -4) is the one point of the rows of 4e9, all tight there: integer preprocessing
    fixed x0 and x1 and tightened x2's bounds across each other, and the search again at the rows'
    rounding, preprocessed too, called the model infeasible as well."""
    m = Model("crossed by preprocessing")
    m.Params.OutputFlag = 0
    m.Params.Threads = threads
    x0 = m.addVar(lb=-2000000005, ub=0, vtype=TVR.INTEGER, obj=-1)
    x1 = m.addVar(ub=3, vtype=TVR.INTEGER, obj=-1)
    x2 = m.addVar(lb=-float("inf"), obj=1)
    m.addConstr(2 * x0 + 0.5 * x1 + 3 * x2 >= -4000000022)
    m.addConstr(-2 * x0 + x1 + 3 * x2 == 3999999998)
    m.addConstr(2 * x0 - 3 * x1 - x2 <= -4000000006)
    m.addConstr(2 * x0 + 2 * x2 <= -4000000018)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert [v.X for v in m.getVars()] == pytest.approx([-2000000005, 0, -4], abs=1e-6)
    assert m.ObjBound <= 2000000001 + 1e-6


@pytest.mark.parametrize("build, solutions", [(integers_far_out, 0), (tight_at_one_point, 1)])
def test_a_stop_in_the_search_again_at_the_rows_rounding_claims_nothing(build, solutions):
    """The first search's INFEASIBLE, reached finer than the rows resolve, stood where the stop ended the
    search again at their rounding; a first optimum is proven by that search only."""
    m = build()
    m.Params.OutputFlag = 1
    m.Params.LogToConsole = 0

    def stop_at_the_search_again(model, where):
        if where == TVR.Callback.MESSAGE and "searching again" in model.cbGet(TVR.Callback.MSG_STRING):
            model.terminate()

    m.optimize(stop_at_the_search_again)
    assert (m.Status, m.SolCount) == (TVR.INTERRUPTED, solutions)
    if solutions:
        assert broken(m) == []


def test_a_value_rounded_past_its_bound_ends_no_process():
    """The relaxation put x1 3.1e-5 above its bound of 3e10, within the tolerance of those rows; a dive
    took it for fractional and set its lower bound to 30000000001, crossing the upper, and CLP
    asserted on the crossed bounds (the process ended)."""
    m = Model("rounded past its bound")
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=-float("inf"), ub=0, vtype=TVR.INTEGER)
    x1 = m.addVar(lb=-float("inf"), vtype=TVR.INTEGER)
    x2 = m.addVar(lb=-20000000000, vtype=TVR.INTEGER)
    x3 = m.addVar(lb=-3, ub=8)
    m.addConstr(2 * x0 - 2 * x1 - 2 * x2 + 0.5 * x3 <= -19999999997.5)
    m.addConstr(-2 * x0 + 3 * x1 + 3 * x2 - 2 * x3 == 29999999990)
    m.addConstr(-x0 + 0.5 * x2 - 2 * x3 <= -10000000010)
    m.addConstr(-3 * x0 - 2 * x1 - 2 * x2 + 2 * x3 == -19999999990)
    m.setObjective(-x0 - x1 - x2)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(-1e10, rel=1e-12)


@pytest.mark.parametrize("tolerance", [1e-7, 1e-4])
def test_a_column_open_below_fixed_at_its_far_upper_bound_ends_no_process(tolerance):
    """A row fixes x1 at its upper bound 8000000003, x1 open below: the way back from preprocessing
    left it counted at its open bound, which 1e-8 from 8000000003 (no step of the doubles there)
    could not mend, and the way back asserted (the process ended)."""
    m = Model("open below, fixed far out")
    m.Params.OutputFlag = 0
    m.Params.FeasibilityTol = tolerance
    x0 = m.addVar(lb=-11999999996, vtype=TVR.INTEGER)
    x1 = m.addVar(lb=-float("inf"), ub=8000000003, vtype=TVR.INTEGER)
    x2 = m.addVar(lb=-float("inf"), vtype=TVR.INTEGER)
    m.addConstr(-2 * x0 + x1 - x2 <= 31999999995)
    m.addConstr(2 * x0 + 2 * x1 - x2 >= -7999999986)
    m.addConstr(3 * x1 == 24000000009)
    m.setObjective(x0)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == -11999999996


UNIT_STEPS_TO_2E11 = """
import sys
from tavrinpy._model import Model
from tavrinpy._tvr import TVR
m = Model("unit steps")
m.Params.OutputFlag = 0
if sys.argv[1] == "limit":
    m.Params.TimeLimit = 20
m.addVar(lb=-3)
x1 = m.addVar(ub=200000000000)
x2 = m.addVar(vtype=TVR.INTEGER)
x3 = m.addVar(ub=6, vtype=TVR.INTEGER)
m.addConstr(x1 + 2 * x2 - 2 * x3 <= 199999999991)
m.setObjective(x1 + x2)
m.optimize()
print(m.Status, m.ObjVal)
"""


@pytest.mark.parametrize("limit", ["none", "limit"])
def test_a_greedy_heuristic_that_steps_a_unit_at_a_time_returns(limit):
    """x2 integer without an upper bound in a row of side 2e11: CBC's greedy equality heuristic raised it
    a unit a step without a look at the clock, and the search never returned, under TimeLimit 20 too."""
    child = subprocess.run([sys.executable, "-c", UNIT_STEPS_TO_2E11, limit], capture_output=True, text=True,
                           timeout=300)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == [str(TVR.OPTIMAL), "0.0"]


def unbounded_beside_cancelling_terms(integer_first):
    """x1 = 2 + 4 (x0 + x2) and the rows pin x0 + x2 at -1; x0 - x2 falls without end along (-1, 0, 1).
    The root's LP called the relaxation infeasible (terms of 2e11 cancel to sides of 1), and the search
    answered the first point its heuristics found (-5e10) as optimal, its bound the same."""
    m = Model("unbounded beside cancelling terms")
    m.Params.OutputFlag = 0
    inf = float("inf")
    x0 = m.addVar(lb=-inf, vtype=TVR.INTEGER if integer_first else TVR.CONTINUOUS)
    x1 = m.addVar(lb=-inf, vtype=TVR.INTEGER)
    x2 = m.addVar(lb=-inf)
    m.addConstr(-2 * x0 + 0.5 * x1 - 2 * x2 == 1)
    m.addConstr(3 * x0 - 2 * x1 + 3 * x2 <= 1)
    m.addConstr(-2 * x0 + x1 - 2 * x2 <= 0)
    m.setObjective(x0 - x2)
    return m


@pytest.mark.parametrize("integer_first", [True, False])
@pytest.mark.parametrize("presolve", [-1, 0])
def test_an_unbounded_mip_whose_terms_cancel_is_never_optimal(integer_first, presolve):
    m = unbounded_beside_cancelling_terms(integer_first)
    m.Params.Presolve = presolve
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)
