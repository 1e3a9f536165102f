"""What integer preprocessing may conclude: it called small feasible MIPs infeasible (a reduction of
its presolve, a binary fixed both ways by bounds compared without tolerance) and an unbounded one
infeasible; a row over integers that no multiple of its coefficients' divisor meets is infeasible
at once. Each answer is checked against the model, not only by its status."""
import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...solution_checks import INF, broken


def quiet_model(presolve):
    m = Model("preprocessing")
    m.Params.OutputFlag = 0
    m.Params.Presolve = presolve
    return m


def below_two_columns(m):
    """t below x and below k, x tied to y by an equality: t only bounded from below, its cost 0;
    CoinUtils' dual reductions in preprocessing called it infeasible. Optimum k = 0, x = 0.5."""
    k = m.addVar(lb=-2, ub=0, vtype=TVR.INTEGER, name="k")
    x = m.addVar(lb=-INF, ub=0.5, name="x")
    y = m.addVar(ub=3, name="y")
    t = m.addVar(lb=-3, name="t")
    m.addConstr(-3 * x + y == -0.5)
    m.addConstr(-y <= 3)
    m.addConstr(t - x <= 0)
    m.addConstr(t - k <= 0)
    m.setObjective(-k - x)
    return -0.5


def binary_pinned_by_two_rows(m):
    """With b = 0 or b = 1 one row puts x at most a rounding below its lower bound 2: preprocessing
    compared the bounds without tolerance, fixed b both ways and called it infeasible."""
    x = m.addVar(lb=2, ub=2.000019831546231, obj=1, name="x")
    b = m.addVar(vtype=TVR.BINARY, name="b")
    m.addConstr(x + 0.20007177876715265 * b <= 2.2000717787671524)
    m.addConstr(x - 0.20007177876715265 * b <= 1.9999999999999998)
    return 2.0


@pytest.mark.parametrize("presolve", [-1, 0, 1, 2])
@pytest.mark.parametrize("build", [
    below_two_columns,
    # the cbc program's export shows another coefficient of b in the second row
    pytest.param(binary_pinned_by_two_rows, marks=pytest.mark.readers_disagree),
])
def test_feasible_mips_that_preprocessing_called_infeasible(build, presolve):
    m = quiet_model(presolve)
    optimum = build(m)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum)


def pinned_binary_beside_a_hard_knapsack(m):
    """binary_pinned_by_two_rows beside an equality knapsack that a search without preprocessing
    meets only after a few hundred nodes: preprocessing's infeasible was taken once those first
    nodes had found nothing."""
    optimum = binary_pinned_by_two_rows(m)
    weights = [990298, 159298, 196033, 188994, 478596, 976084, 277297, 871720, 948258, 802263, 995310,
               423104, 363804, 735378, 322527, 736277]
    z = m.addVars(len(weights), vtype=TVR.BINARY, name="z")
    m.addConstr(sum(w * z[j] for j, w in enumerate(weights)) == 2962099)
    return optimum


@pytest.mark.readers_disagree  # the cbc program's export shows another coefficient of b in the second row
@pytest.mark.parametrize("presolve", [-1, 0])
def test_a_feasible_mip_is_searched_to_the_end_where_preprocessing_called_it_infeasible(presolve):
    m = quiet_model(presolve)
    optimum = pinned_binary_beside_a_hard_knapsack(m)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum)


def tiny_coefficient_row(m):
    """The row's coefficient of b is what rounding left of a big-M that the other rows make needless;
    over it CLP's scaling called the relaxation optimal, then preprocessing (or the search) the
    model infeasible. x falls without end."""
    x = m.addVar(lb=-INF, name="x")
    b = m.addVar(vtype=TVR.BINARY, name="b")
    m.addConstr(1.5 * x - b <= -1.125)
    m.addConstr(-0.5 * x - b >= 0.375)
    m.addConstr(-3 * x + 3.241851231905457e-14 * b >= 2.25)
    m.setObjective(-0.5 * x - 0.5 * b, TVR.MAXIMIZE)
    return x


def indicator_of_a_row_that_holds_anyway(m):
    """The same through an indicator: its big-M is the tiny coefficient above."""
    x = m.addVar(lb=-INF, name="x")
    b = m.addVar(vtype=TVR.BINARY, name="b")
    m.addConstr(1.5 * x - b <= -1.125)
    m.addConstr(-0.5 * x - b >= 0.375)
    m.addGenConstrIndicator(b, 0, -3 * x >= 2.25)
    m.setObjective(-0.5 * x - 0.5 * b, TVR.MAXIMIZE)
    return x


@pytest.mark.parametrize("presolve", [-1, 0])
@pytest.mark.parametrize("build", [tiny_coefficient_row, indicator_of_a_row_that_holds_anyway])
def test_an_unbounded_mip_is_not_called_infeasible(build, presolve):
    m = quiet_model(presolve)
    x = build(m)
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD) and m.SolCount == 0
    x.LB = -100
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(50) and x.X == pytest.approx(-100)


# Rows over integer variables in [0, 10] (and f fixed at 1, c continuous): coefficients, lower and
# upper side, and whether an integer point meets them.
ROWS = {
    "even-terms-odd-sum": ([2, 4, -6], 3, 3, False),
    "range-between-multiples-of-three": ([6, -9], 1, 2, False),
    "fixed-column-makes-the-sum-even": ([2, 2, "f"], 3, 3, True),
    "continuous-column-fills-the-gap": ([2, 2, "c"], 3, 3, True),
}


@pytest.mark.parametrize("presolve", [-1, 1, 2])
@pytest.mark.parametrize("row", ROWS)
def test_rows_that_no_multiple_of_the_divisor_meets(row, presolve):
    coefficients, lower, upper, feasible = ROWS[row]
    m = quiet_model(presolve)
    terms = []
    for a in coefficients:
        if a == "f":
            terms.append(m.addVar(lb=1, ub=1, vtype=TVR.INTEGER))
        elif a == "c":
            terms.append(0.5 * m.addVar(ub=10))
        else:
            terms.append(a * m.addVar(ub=10, vtype=TVR.INTEGER, obj=1))
    lhs = sum(terms[1:], terms[0])
    if lower == upper:
        m.addConstr(lhs == lower)
    else:
        m.addRange(lhs, lower, upper)
    m.optimize()
    if feasible:
        assert m.Status == TVR.OPTIMAL and broken(m) == []
    else:
        assert m.Status == TVR.INFEASIBLE and m.NodeCount == 0


@pytest.mark.parametrize("presolve", [-1, 1])
@pytest.mark.parametrize("coefficients, rest, lower, upper, feasible", [
    ((2, 4, -6), None, 7, 7, False),             # every value of the integer terms is even
    ((2, 4, -6), None, 6.5, 7.5, False),         # through a range column
    ((2, 4, -6), (0, 0.5), 7, 7, False),         # s reaches no even value
    ((0.5, 1, 0.5), None, 0.25, 0.25, False),    # halves
    ((0.3, 0.6, 0.9), None, 0.1, 0.2, False),    # tenths, multiples of 0.3
    ((2, 4, -6), (0, 1), 7, 7, True),
    ((2, 4, -6), (-INF, 0), 7, 7, True),
    ((2, 4, -6), None, 6, 6, True),
    ((0.5, 1, 0.5), None, 1.5, 1.5, True)])
def test_rows_over_integers_without_bounds_that_no_multiple_meets(coefficients, rest, lower, upper, feasible,
                                                                  presolve):
    """Integer columns without bounds, and a continuous column s beside them in some: a search would
    branch without end over a row that no multiple of the integer terms' divisor meets (62,000 nodes
    in 5 s for 6.5 <= 2x + 4y - 6z <= 7.5), which is infeasible at once."""
    m = quiet_model(presolve)
    m.Params.TimeLimit = 600  # a guard: the solve returns at all
    x = [m.addVar(lb=-INF, vtype=TVR.INTEGER) for _ in coefficients]
    s = m.addVar(lb=rest[0], ub=rest[1]) if rest else 0
    m.addRange(sum(a * v for a, v in zip(coefficients, x)) + s, lower, upper)
    m.optimize()
    if feasible:
        assert m.Status == TVR.OPTIMAL and broken(m) == []
    else:
        assert m.Status == TVR.INFEASIBLE and m.NodeCount == 0


def continuous_column_set_by_an_integer_row(m, first):
    """x1 continuous, its best value (6 + 5 x2) / 4 set by the row it shares with the integer x2:
    preprocessing made x1 integer (the only continuous column of a two-term row of integral numbers)
    and ended at -4, x1 = 3, x2 = 2. Optimum -4.5 at x1 = 2.75, x2 = 1."""
    x1 = x2 = None
    for name in ("x1", "x2") if first == "x1" else ("x2", "x1"):
        if name == "x1":
            x1 = m.addVar(ub=3, name="x1")
        else:
            x2 = m.addVar(ub=2, vtype=TVR.INTEGER, name="x2")
    m.addConstr(4 * x1 - 5 * x2 <= 6)
    m.setObjective(-2 * x1 + x2)
    return x1


@pytest.mark.readers_disagree  # the cbc program makes x1 integer too (-4, not -4.5)
@pytest.mark.parametrize("presolve", [-1, 0, 1, 2])
@pytest.mark.parametrize("first", ["x1", "x2"])
def test_a_continuous_column_stays_continuous(presolve, first):
    m = quiet_model(presolve)
    x1 = continuous_column_set_by_an_integer_row(m, first)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(-4.5) and m.ObjBound <= -4.5 + 1e-9 and x1.X == pytest.approx(2.75)


@pytest.mark.parametrize("presolve, cuts, heuristics, threads", [
    (-1, -1, -1, 0), (0, -1, -1, 0), (1, -1, -1, 0), (2, -1, -1, 0), (-1, 0, -1, 0), (-1, -1, 0, 0), (-1, -1, -1, 1),
])
@pytest.mark.parametrize("vtype1, a1", [("I", 1.0), ("C", 1.0), ("I", 0.5), ("I", 1 / 3)])
def test_free_integer_columns_along_an_integral_ray_are_not_called_infeasible(presolve, cuts, heuristics, threads,
                                                                              vtype1, a1):
    """x0 + x1 + x2 == -5 over free columns, minimise -x1 + 2 x2: (-5, 0, 0) is a solution and (1, 0, -1)
    improves without end. Both simplex methods put the root relaxation at (-5, 2e15, -2e15) and called
    it optimal; every child of the search was infeasible."""
    m = quiet_model(presolve)
    m.Params.Cuts, m.Params.Heuristics, m.Params.Threads = cuts, heuristics, threads
    x = [m.addVar(lb=-INF, vtype=t, name=f"x{j}") for j, t in enumerate(("I", vtype1, "I"))]
    m.addConstr(x[0] + a1 * x[1] + x[2] == -5)
    m.setObjective(-x[1] + 2 * x[2])
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)
    assert m.SolCount == 0 or broken(m) == []
