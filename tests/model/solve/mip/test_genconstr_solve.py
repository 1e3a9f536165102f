"""Models with general constraints and piecewise-linear objectives solved to known optima; each
solution is checked against the general constraints, evaluated here from what the getters return.
The model keeps its own elements: the engine's added columns never show."""
import math
import warnings

import numpy as np
import pytest

from tavrinpy._core import abs_, and_, max_, min_, or_
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR
from tavrinpy._zandor import MVar

from ...element_models import free_dropped_models  # noqa: F401 (fixture)
from ...solution_checks import INF, TOL, broken, pwl_value


def quiet(name):
    m = Model(name)
    m.Params.OutputFlag = 0
    return m


def solved(m):
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    return m


@pytest.mark.parametrize("spell", [list, lambda f: dict(enumerate(f)).values(), lambda f: (v for v in f)],
                         ids=["list", "dict values", "generator"])
def test_minimise_the_max_of_three_affine_functions(spell):
    m = quiet("minmax")
    x = m.addVar(lb=-10, ub=10, name="x")
    z = m.addVar(lb=-INF, name="z")
    f = [m.addVar(lb=-INF, name=f"f{k}") for k in range(3)]
    for v, e in zip(f, (2 * x + 1, -x + 4, 0.5 * x + 2)):
        m.addConstr(v == e)
    m.addConstr(z == max_(spell(f)))
    m.setObjective(z)
    solved(m)
    assert (x.X, z.X, m.ObjVal) == pytest.approx((1.0, 3.0, 3.0))
    # the engine's added columns and rows never show
    assert (m.NumVars, m.NumConstrs, m.NumGenConstrs) == (5, 3, 1)
    assert len(m.getAttr("X", m.getVars())) == 5 and len(m.getAttr("Slack", m.getConstrs())) == 3


def test_maximise_the_min_with_a_constant_and_unbounded_operands():
    m = quiet("maxmin")
    x, y = m.addVar(lb=-INF, name="x"), m.addVar(lb=-INF, name="y")
    z = m.addVar(lb=-INF, name="z")
    m.addConstr(x + y == 10)
    m.addConstr(z == min_(x, y, constant=4))
    m.setObjective(z, TVR.MAXIMIZE)
    solved(m)
    assert z.X == pytest.approx(4.0)
    assert min(x.X, y.X) >= 4 - TOL


def test_operands_bounded_only_through_rows():
    m = quiet("row bounds")
    x, y, z = (m.addVar(lb=-INF, name=n) for n in "xyz")
    m.addConstr(x <= 5)
    m.addConstr(2 * y - x <= 1)
    m.addConstr(x + y >= -8)
    m.addConstr(z == max_(x, y))
    m.setObjective(z, TVR.MAXIMIZE)
    solved(m)
    assert z.X == pytest.approx(5.0)
    m.setObjective(z, TVR.MINIMIZE)
    solved(m)
    assert z.X == pytest.approx(-8 / 2)


def test_fixed_charge_with_indicators():
    m = quiet("fixed charge")
    open_ = [m.addVar(vtype="B", name=f"open{k}") for k in range(2)]
    ship = [m.addVar(ub=INF, name=f"ship{k}") for k in range(2)]  # no upper bound: SOS1 path
    m.addConstr(ship[0] + ship[1] >= 30)
    m.addConstr(ship[1] <= 25)
    for b, s in zip(open_, ship):
        m.addConstr((b == 0) >> (s <= 0))
    m.setObjective(2 * ship[0] + 1 * ship[1] + 100 * open_[0] + 10 * open_[1])
    solved(m)
    assert m.ObjVal == pytest.approx(2 * 5 + 25 + 100 + 10)  # better than 2 * 30 + 100 from site 0 alone
    assert [round(b.X) for b in open_] == [1, 1]


def test_indicator_with_bounds_uses_both_values():
    m = quiet("indicator")
    b = m.addVar(vtype="B", name="b")
    x = m.addVar(lb=-5, ub=5, name="x")
    m.addGenConstrIndicator(b, True, x, TVR.GREATER_EQUAL, 3)
    m.addGenConstrIndicator(b, False, x, TVR.EQUAL, -2)
    m.setObjective(x + 4 * b)
    solved(m)
    assert (b.X, x.X) == pytest.approx((0.0, -2.0))


def scalar_indicator(m, b, value, x, y, sense, rhs):
    m.addGenConstrIndicator(b, value, x + y, sense, rhs)


def operator_indicator(m, b, value, x, y, sense, rhs):
    implied = {"<": x + y <= rhs, ">": x + y >= rhs, "=": x + y == rhs}[sense]
    m.addConstr((b == value) >> implied)


def matrix_indicator(m, b, value, x, y, sense, rhs):
    m.addGenConstrIndicator(MVar.fromlist([b]), np.array([value]), MVar.fromlist([x]) + MVar.fromlist([y]), sense,
                            np.array([rhs]))


@pytest.mark.parametrize("sense, rhs, holds", [
    (">", INF, False), (">", 1e30, False), (">", math.inf, False), ("<", -INF, False), ("<", -1e30, False),
    ("<", -math.inf, False), ("=", INF, False), ("=", -math.inf, False),
    ("<", INF, True), ("<", 1e30, True), (">", -math.inf, True),
])
@pytest.mark.parametrize("value", [0, 1])
@pytest.mark.parametrize("add", [scalar_indicator, operator_indicator, matrix_indicator],
                         ids=["scalar", "operator", "matrix"])
def test_an_indicator_with_an_infinite_rhs(sense, rhs, holds, value, add):
    """x + y against an infinite rhs never holds (b takes the other value) or always holds (nothing
    imposed); max x + [b == value] with x, y in [0, 5] is 6 where the row always holds, else 5."""
    m = quiet("infinite rhs")
    x, y = m.addVar(ub=5, name="x"), m.addVar(ub=5, name="y")
    b = m.addVar(vtype="B", name="b")
    add(m, b, value, x, y, sense, rhs)
    m.setObjective(x + (b if value else 1 - b), TVR.MAXIMIZE)
    solved(m)
    assert (b.X, x.X, m.ObjVal) == pytest.approx((value if holds else 1 - value, 5, 6 if holds else 5))


def trigger_model(vtype, lb, ub):
    """max xc + z, z in [0, 10], with (xc == 1) >> (z <= 3): xc continuous in [0, 5] may take 5 beside
    z = 10; read as a binary, the optimum would be 10."""
    m = quiet("trigger")
    xc = m.addVar(lb=lb, ub=ub, vtype=vtype, name="xc")
    z = m.addVar(ub=10, name="z")
    m.addConstr((xc == 1) >> (z <= 3), name="g")
    m.setObjective(xc + z, TVR.MAXIMIZE)
    return m, xc


@pytest.mark.parametrize("vtype, lb, ub", [("B", 0, 1), ("B", 0, 5), ("I", 0, 1)])
def test_an_indicator_over_a_binary_or_an_integer_within_0_and_1_solves(vtype, lb, ub):
    m, xc = trigger_model(vtype, lb, ub)
    solved(m)
    assert m.ObjVal == pytest.approx(10) and (xc.X, m.getVarByName("z").X) == pytest.approx((0, 10))


def logic_model(function, role, vtype, lb, ub):
    """max r + x1 + x2 with r = function(x1, x2): the column in `role` (r or x2) is of type vtype."""
    m = quiet("logic")
    types = {"r": "B", "x1": "B", "x2": "B", role: vtype}
    v = {name: m.addVar(lb=lb if name == role else 0, ub=ub if name == role else 1, vtype=types[name], name=name)
         for name in ("r", "x1", "x2")}
    m.addConstr(v["r"] == function(v["x1"], v["x2"]), name="g")
    m.setObjective(v["r"] + v["x1"] + v["x2"], TVR.MAXIMIZE)
    return m, v


# the constraint g of a model and the column, named, that must be binary: the refusal's middle part
LOGIC_COLUMNS = {
    "indicator": lambda vtype, lb, ub: (trigger_model(vtype, lb, ub), "(Indicator) is triggered by", 0, "xc"),
    "and resultant": lambda vtype, lb, ub: (logic_model(and_, "r", vtype, lb, ub), "(And) takes", 0, "r"),
    "and argument": lambda vtype, lb, ub: (logic_model(and_, "x2", vtype, lb, ub), "(And) takes", 2, "x2"),
    "or resultant": lambda vtype, lb, ub: (logic_model(or_, "r", vtype, lb, ub), "(Or) takes", 0, "r"),
    "or argument": lambda vtype, lb, ub: (logic_model(or_, "x2", vtype, lb, ub), "(Or) takes", 2, "x2"),
}


@pytest.mark.parametrize("case", LOGIC_COLUMNS)
@pytest.mark.parametrize("vtype, lb, ub, kind", [
    ("C", 0, 5, "continuous"), ("C", 0, 1, "continuous"), ("I", 0, 5, "general integer"),
    ("I", -1, 1, "general integer"), ("S", 1, 5, "semi-continuous"), ("N", 1, 5, "semi-integer"),
])
@pytest.mark.parametrize("retyped", [False, True], ids=["typed-so", "retyped-after-adding"])
def test_a_logic_constraint_over_a_variable_that_is_not_binary_is_refused_at_the_solve(
        case, vtype, lb, ub, kind, retyped):
    (m, _), role, column, name = LOGIC_COLUMNS[case](TVR.BINARY if retyped else vtype, lb, ub)
    m.update()
    var = m.getVarByName(name)
    if retyped:
        var.VType = vtype
    message = f"The general constraint 0 'g' {role} the {kind} variable {column} '{name}', which must be binary"
    # (computeIIS refuses semi-continuous columns before it reads any general constraint)
    runs = [(m.optimize, "TVRoptimize")] + ([(m.computeIIS, "TVRcomputeIIS")] if vtype in "CI" else [])
    for run, function in runs:
        with pytest.raises(TavrinError) as e:
            run()
        assert (e.value.errno, str(e.value)) == (TVR.ERROR_INVALID_ARGUMENT, f"{function}: {message}")
    assert m.SolCount == 0 and var.VType == vtype


@pytest.mark.parametrize("function, optimum", [(and_, 3), (or_, 3)], ids=["and", "or"])
@pytest.mark.parametrize("vtype, lb, ub", [("B", 0, 1), ("I", 0, 1)])
def test_an_and_or_an_or_over_binaries_or_integers_within_0_and_1_solves(function, optimum, vtype, lb, ub):
    m, v = logic_model(function, "x2", vtype, lb, ub)
    solved(m)
    assert m.ObjVal == pytest.approx(optimum) and [v[n].X for n in ("r", "x1", "x2")] == pytest.approx([1, 1, 1])


def test_pwl_cost_curve_objective():
    m = quiet("pwl objective")
    x = m.addVar(ub=10, name="x")
    y = m.addVar(ub=10, name="y")
    m.addConstr(x + y >= 12)
    m.setPWLObj(x, [0, 2, 5, 10], [10, 4, 3, 8])
    m.setPWLObj(y, [0, 4, 10], [0, 2, 14])
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert m.ObjVal == pytest.approx(pwl_value([0, 2, 5, 10], [10, 4, 3, 8], x.X)
                                     + pwl_value([0, 4, 10], [0, 2, 14], y.X))
    assert (x.X, y.X, m.ObjVal) == pytest.approx((8.0, 4.0, 6 + 2))


def test_pwl_constraint_with_jump_and_extension():
    m = quiet("pwl")
    x = m.addVar(lb=-2, ub=6, name="x")
    y = m.addVar(lb=-INF, name="y")
    m.addGenConstrPWL(x, y, [0, 1, 1, 2], [0, 1, 3, 4])
    m.setObjective(y + 0.5 * x)
    solved(m)
    assert (x.X, y.X) == pytest.approx((-2.0, -2.0))
    m.setObjective(y - 2 * x)
    solved(m)
    assert (x.X, y.X) == pytest.approx((6.0, 8.0))  # along the last segment beyond x = 2


def test_pwl_over_x_bounded_on_one_side_by_a_row():
    m = quiet("pwl one side")
    x = m.addVar(lb=-INF, ub=5, name="x")
    y = m.addVar(lb=-INF, name="y")
    m.addGenConstrPWL(x, y, [0, 1, 2], [0, 1, 0])  # a tent: y falls on both sides
    m.addConstr(x >= -4)
    m.setObjective(y)
    solved(m)
    assert (x.X, y.X) == pytest.approx((-4.0, -4.0))


@pytest.mark.parametrize("ypts, sense, row, expected", [
    # a tent: y = 2 - x beyond x = 2, so x - y >= 3 holds from x = 2.5 on
    ([0, 1, 0], TVR.MAXIMIZE, lambda x, y: x - y >= 3, (2.5, -0.5)),
    # end slopes both 1: x - y reaches 1 only on the falling segment
    ([0, 1, 0, 1], TVR.MINIMIZE, lambda x, y: x - y >= 1, (1.5, 0.5)),
])
def test_pwl_over_a_free_x(ypts, sense, row, expected):
    m = quiet("pwl free")
    x, y = m.addVar(lb=-INF, name="x"), m.addVar(lb=-INF, name="y")
    m.addGenConstrPWL(x, y, list(range(len(ypts))), ypts)
    m.addConstr(row(x, y))
    m.setObjective(y if sense == TVR.MAXIMIZE else x, sense)
    solved(m)
    assert (x.X, y.X) == pytest.approx(expected)


def test_indicators_over_a_free_variable():
    m = quiet("free indicators")
    x, b = m.addVar(lb=-INF, name="x"), m.addVar(vtype="B", name="b")
    m.addGenConstrIndicator(b, 0, x, TVR.LESS_EQUAL, 5)
    m.addGenConstrIndicator(b, 1, x, TVR.LESS_EQUAL, 10)
    m.setObjective(x - 3 * b, TVR.MAXIMIZE)
    solved(m)
    assert (x.X, b.X, m.ObjVal) == pytest.approx((10.0, 1.0, 7.0))


@pytest.mark.parametrize("build, objective", [
    (lambda m, x, y: m.addGenConstrPWL(x, y, [0, 1, 2], [0, 1, 0]), lambda x, y: y),  # y falls without end
    (lambda m, x, y: m.addConstr(y == abs_(x)), lambda x, y: x),
])
def test_unbounded_models_are_reported_as_such(build, objective):
    m = quiet("unbounded")
    x, y = m.addVar(lb=-INF, name="x"), m.addVar(lb=-INF, name="y")
    build(m, x, y)
    m.addConstr(x + y <= 10)
    m.setObjective(objective(x, y))
    m.optimize()
    assert m.Status == TVR.UNBOUNDED and m.SolCount == 0


def cos_and_max_over_an_integer_without_lower_bound(m):
    k = m.addVar(lb=-INF, ub=1, vtype=TVR.INTEGER, name="k")
    u, x = m.addVar(lb=-INF, name="u"), m.addVar(lb=-4, ub=4, name="x")
    c, z = m.addVar(lb=-INF, name="c"), m.addVar(lb=-INF, name="z")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrCos(x, c)
    m.addConstr(z == max_([k, u], constant=3))
    m.addConstr(-x + 3 * z - k >= 9)


def max_over_an_integer_without_lower_bound(m):
    k = m.addVar(lb=-INF, ub=1, vtype=TVR.INTEGER, name="k")
    u, z = m.addVar(lb=-INF, name="u"), m.addVar(lb=-INF, name="z")
    m.addConstr(z == max_([k, u], constant=3))
    m.addConstr(3 * z - k >= 9)


@pytest.mark.parametrize("build", [cos_and_max_over_an_integer_without_lower_bound,
                                   max_over_an_integer_without_lower_bound])
def test_a_model_without_objective_is_never_unbounded(build):
    """Any feasible point is optimal, one that the engine takes far out included (found by the random
    call sequences)."""
    m = quiet("no objective")
    build(m)
    solved(m)
    assert m.ObjVal == 0


def test_logistic_over_a_wide_range_keeps_its_feasible_points():
    """x reaches +-10004 through rows, where the logistic's breakpoints take values down to 1e-272:
    as coefficients they skewed the whole matrix, and the search lost every point of count 0
    (found by the random call sequences, as a feasibility relaxation)."""
    m = quiet("wide logistic")
    u, x, y = (m.addVar(lb=-INF, name=n) for n in "uxy")
    reach = {n: m.addVar(name=n) for n in ("below_x", "above_x", "above_u", "row")}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLogistic(x, y)
    m.addConstr(3 * x - 2.5 * y >= -5.25)
    m.addConstr(-u - 2 * x - reach["row"] == 2)
    m.addConstr(x + reach["below_x"] >= -4)
    m.addConstr(x - reach["above_x"] <= 4)
    m.addConstr(u - reach["above_u"] <= -1)
    used = [m.addVar(vtype=TVR.BINARY, name=f"uses_{n}") for n in reach]
    for r, b in zip(reach.values(), used):
        m.addConstr(r <= 1e4 * b)
    m.setObjective(sum(used))
    solved(m)
    assert m.ObjVal == 0


@pytest.mark.parametrize("value", [0, 1])
def test_indicators_over_a_free_variable_with_their_binary_fixed(value):
    """With b fixed one indicator always holds and the other never applies."""
    m = quiet("fixed binary")
    x, b = m.addVar(lb=-INF, name="x"), m.addVar(vtype="B", lb=value, ub=value, name="b")
    m.addGenConstrIndicator(b, value, x, TVR.EQUAL, 7)
    m.addGenConstrIndicator(b, 1 - value, x, TVR.LESS_EQUAL, -3)
    m.setObjective(x)
    solved(m)
    assert x.X == pytest.approx(7)


def exp_of(m, x, y):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrExp(x, y)


def unbounded_until_capped(m, x, cap):
    """m has no optimum, x without an upper bound; with x <= cap it solves with x at the cap."""
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD) and m.SolCount == 0
    x.UB = cap
    solved(m)
    assert x.X == pytest.approx(cap)
    x.UB = INF


# One general constraint of each family over operands a, b in [0, 1] and a result r, with the
# variable types of (a, b, r).
FAMILIES = [
    pytest.param(lambda m, a, b, r: m.addGenConstrMax(r, [a, b], constant=-1.0), "CCC", id="max"),
    pytest.param(lambda m, a, b, r: m.addGenConstrMin(r, [a, b], constant=2.0), "CCC", id="min"),
    pytest.param(lambda m, a, b, r: m.addGenConstrMin(r, [], constant=-2.0), "CCC", id="min-of-a-constant"),
    pytest.param(lambda m, a, b, r: m.addGenConstrAbs(r, a), "CCC", id="abs"),
    pytest.param(lambda m, a, b, r: m.addGenConstrAnd(r, [a, b]), "BBB", id="and"),
    pytest.param(lambda m, a, b, r: m.addGenConstrOr(r, [a, b]), "BBB", id="or"),
    pytest.param(lambda m, a, b, r: m.addGenConstrNorm(r, [a, b], 1), "CCC", id="1-norm"),
    pytest.param(lambda m, a, b, r: m.addGenConstrNorm(r, [a, b], TVR.INFINITY), "CCC", id="infinity-norm"),
    pytest.param(lambda m, a, b, r: m.addGenConstrIndicator(a, True, b + r <= 1), "BCC", id="indicator"),
    pytest.param(lambda m, a, b, r: m.addGenConstrPWL(a, r, [0, 0.5, 0.5, 1], [0, 1, 2, 3]), "CCC", id="pwl"),
    pytest.param(lambda m, a, b, r: exp_of(m, a, r), "CCC", id="exp"),
]


@pytest.mark.parametrize("x_type", ["C", "I"])
@pytest.mark.parametrize("family, vtypes", FAMILIES)
def test_unbounded_and_infeasible_models_with_each_family(family, vtypes, x_type):
    """x grows without limit in no row, beside the family and an indicator; the same model with x
    capped solves, and with a row that a and b cannot meet it is infeasible."""
    m = quiet("open")
    x = m.addVar(obj=1, vtype=x_type, name="x")
    a, b = (m.addVar(ub=1, vtype=t, name=n) for t, n in zip(vtypes, "ab"))
    r = m.addVar(lb=-20, ub=20, vtype=vtypes[2], name="r")
    family(m, a, b, r)
    switch, w = m.addVar(vtype="B", name="switch"), m.addVar(ub=5, name="w")
    m.addGenConstrIndicator(switch, True, w <= 1)
    m.ModelSense = TVR.MAXIMIZE
    unbounded_until_capped(m, x, 100)
    m.addConstr(a + b >= 3, name="beyond")
    m.optimize()
    assert m.Status == TVR.INFEASIBLE and m.SolCount == 0


@pytest.mark.parametrize("b_type", ["B", "C"])
def test_rows_that_no_point_meets_make_a_function_constraint_infeasible(b_type):
    """v = -1 and v - b >= -0.5 need b <= -0.5; the bounds that the rows imply cross, and x's bounds
    taken from them would run off to where exp(x) is not finite."""
    m = quiet("crossed")
    b = m.addVar(ub=1, vtype=b_type, name="b")
    v, x, y = m.addVar(lb=-4, ub=0, name="v"), m.addVar(lb=-2, ub=2, name="x"), m.addVar(lb=-10, ub=10, name="y")
    exp_of(m, x, y)
    m.addConstr(b + x + 3 * v == -2)
    m.addConstr(v == -1)
    m.addConstr(v - b >= -0.5)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE and m.SolCount == 0


def forced_on(m, x, y):
    """The indicator's binary set, so that its constraint must hold."""
    b, = (v for v in m.getVars() if v.VarName == "b")
    m.addConstr(b >= 1)
    m.addConstr(x >= 6)


@pytest.mark.parametrize("build, beyond", [
    pytest.param(lambda m, x, y: m.addGenConstrMax(y, [x], constant=-1.0), lambda m, x, y: m.addConstr(y - x >= 1),
                 id="max"),
    pytest.param(lambda m, x, y: m.addGenConstrNorm(y, [x], 1), lambda m, x, y: m.addConstr(y - x >= 1), id="norm"),
    pytest.param(lambda m, x, y: (m.addGenConstrIndicator(m.addVar(vtype="B", name="b"), True, x <= 5),
                                  m.addConstr(y == x)), forced_on, id="indicator"),
    # y = x up to 1, a jump to 3, then slope 2: y - 2x stays at most 1
    pytest.param(lambda m, x, y: m.addGenConstrPWL(x, y, [0, 1, 1, 2], [0, 1, 3, 5]),
                 lambda m, x, y: m.addConstr(y - 2 * x >= 10), id="pwl"),
])
def test_unbounded_through_the_general_constraint(build, beyond):
    """Maximise y, which the general constraint lets grow with x >= 0."""
    m = quiet("through")
    x, y = m.addVar(name="x"), m.addVar(lb=-INF, name="y")
    build(m, x, y)
    m.setObjective(y, TVR.MAXIMIZE)
    unbounded_until_capped(m, x, 50)
    beyond(m, x, y)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE and m.SolCount == 0


def test_a_far_value_that_costs_nothing_is_no_ray():
    """CBC gives an integer without bounds in no row a far value: the model is not unbounded for it."""
    m = quiet("far")
    m.addVar(lb=-INF, vtype="I", name="far")
    x, y = m.addVar(ub=10, name="x"), m.addVar(lb=-5, name="y")
    m.addGenConstrPWL(x, y, [-4.9, -1.96, 0.29, 1.12], [-3.4, 1.02, 3.7, 1.86])
    m.setObjective(x + 0)
    solved(m)
    assert x.X == pytest.approx(0.0, abs=1e-9)


def test_pwl_jump_takes_one_of_its_two_values():
    m = quiet("jump")
    x = m.addVar(lb=-2, ub=6, name="x")
    y = m.addVar(lb=-INF, name="y")
    m.addGenConstrPWL(x, y, [0, 1, 1, 2], [0, 1, 3, 4])
    m.addConstr(x == 1)
    m.addConstr(y >= 2)
    m.setObjective(y)
    solved(m)
    assert y.X == pytest.approx(3.0)


def test_facility_with_and_or_logic():
    m = quiet("facility logic")
    site = [m.addVar(vtype="B", name=f"site{k}") for k in range(3)]
    both, any_ = m.addVar(vtype="B", name="both"), m.addVar(vtype="B", name="any")
    m.addConstr(both == and_(site[0], site[1]))
    m.addConstr(any_ == or_(site))
    m.addConstr(any_ >= 1)
    # opening 0 and 1 together earns a bonus
    m.setObjective(5 * site[0] + 6 * site[1] + 12 * site[2] - 8 * both)
    solved(m)
    assert [round(v.X) for v in site] == [1, 1, 0]
    assert m.ObjVal == pytest.approx(3.0)


def test_abs_and_norms():
    m = quiet("norms")
    x, y = m.addVar(lb=-5, ub=5, name="x"), m.addVar(lb=-5, ub=5, name="y")
    a, n1, ninf = m.addVar(name="a"), m.addVar(name="n1"), m.addVar(name="ninf")
    m.addConstr(a == abs_(x))
    m.addGenConstrNorm(n1, [x, y], 1)
    m.addGenConstrNorm(ninf, [x, y], float("inf"))
    m.addConstr(x - y == 3)
    m.setObjective(n1 + ninf + 0.1 * a - 0.01 * x)
    solved(m)
    assert (x.X, y.X, n1.X, ninf.X) == pytest.approx((1.5, -1.5, 3.0, 1.5))


def norms_pinned_by_their_rows(m, ray=False):
    """The rows fix y at 1.5 and y = |x| pins x to its bound -1.5: integer preprocessing of the
    equivalent model, whose bounds carry rounding, once took that for infeasible. With `ray`, a
    column outside every row makes the model unbounded."""
    c = m.addVar(lb=-0.75, ub=-0.75, name="c")
    x = m.addVar(lb=-1.5, ub=-0.5, name="x")
    y = m.addVar(lb=-INF, name="y")
    n1, a = m.addVar(lb=2, name="n1"), m.addVar(lb=0.5, name="a")
    m.addGenConstrNorm(y, [x, x], float("inf"))
    m.addGenConstrNorm(n1, [y, x], 1)
    m.addConstr(a == abs_(x))
    m.addConstr(2 * c + 0.5 * y == -0.75)
    m.addRange(-2 * y, -3.5, -3)
    objective = -0.5 * y + a + 2 * n1
    if ray:
        objective += 3 * m.addVar(lb=-INF, ub=0, name="r")
    m.setObjective(objective)
    return {x: -1.5, y: 1.5, n1: 3.0, a: 1.5}, 6.75


def abs_power_and_jumps(m):
    """A big-M row of y = |x| left slack by 1e-5 of its binary: CBC took the root relaxation after a
    cut for integral, turned down its rounding and dropped the node, the whole tree."""
    x = m.addVar(lb=-6.5, name="x")
    y = m.addVar(lb=1, ub=11, name="y")
    u = m.addVar(lb=-2, ub=3, name="u")
    v = m.addVar(lb=-INF, ub=2.25, name="v")
    w = m.addVar(lb=-1.25, ub=3.75, name="w")
    m.addGenConstrAbs(y, x)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrPow(u, v, 2)
    m.addGenConstrPWL(x, w, [-8.5, -8.5, -2.5, -2.5], [-1.5, 0.0, -3.0, 2.5])
    m.addConstr(-u - 0.5 * x + 0.5 * y >= 1.5)
    m.setObjective(-x + v)
    return {x: -1.0, u: -0.5}, 1.25


def pwl_and_norm_at_one_point(m):
    """The least violation of a range, where a piecewise-linear function and a 1-norm leave one point:
    CBC's probing over the norm's columns as far out as the open reach called it infeasible."""
    x = m.addVar(lb=-1, ub=1, vtype="I", name="x")
    y = m.addVar(lb=-INF, ub=-4 / 3, name="y")
    b = m.addVar(vtype="B", name="b")
    c = m.addVar(vtype="B", name="c")
    n = m.addVar(lb=8 / 3, ub=8 / 3, name="n")
    above, below = m.addVar(name="above"), m.addVar(name="below")
    m.addRange(3 * y + above - below, -5.0, -1.0)
    m.addGenConstrPWL(x, y, [-5.0, -2.0, 1.0, 3.0], [2.0, -1.0, -2.0, -3.0])
    m.addGenConstrAnd(c, [b])
    m.addGenConstrNorm(n, [c, y, y], 1.0)
    m.setObjective(above + below)
    return {x: -1.0, y: -4 / 3, c: 0.0}, 0.0


@pytest.mark.parametrize("build", [norms_pinned_by_their_rows, abs_power_and_jumps, pwl_and_norm_at_one_point])
@pytest.mark.parametrize("presolve", [-1, 0])
def test_feasible_models_that_the_search_once_called_infeasible(build, presolve):
    m = quiet(build.__name__)
    m.Params.Presolve = presolve
    values, optimum = build(m)
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-3)
    assert [v.X for v in values] == pytest.approx(list(values.values()), abs=1e-2)


@pytest.mark.parametrize("limit", [20, 30])
def test_the_search_again_gets_only_what_the_first_left_of_the_limits(limit):
    """The first search turns down its root's candidate and ends after 28 iterations; the search
    again from there may not start on a fresh allowance (it took 45 iterations in all, OPTIMAL)."""
    m = quiet("limit")
    abs_power_and_jumps(m)
    m.Params.IterationLimit = limit
    m.optimize()
    assert m.Status == TVR.ITERATION_LIMIT
    assert m.SolCount == 0 or broken(m) == []


def test_a_ray_beside_norms_pinned_by_their_rows():
    m = quiet("ray")
    norms_pinned_by_their_rows(m, ray=True)
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)


@pytest.mark.parametrize("kind, a, f", [
    ("Exp", None, math.exp),
    ("Log", None, math.log),
    ("Pow", 2, lambda v: v * v),
    ("Sin", None, math.sin),
])
def test_function_constraints_are_approximated(kind, a, f):
    m = quiet("functions")
    x = m.addVar(lb=0.5, ub=2.5, name="x")
    y = m.addVar(lb=-INF, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        args = (x, y) if a is None else (x, y, a)
        getattr(m, f"addGenConstr{kind}")(*args, options="FuncPieceError=1e-4")
    m.addConstr(x == 1.7)
    m.setObjective(y)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert y.X == pytest.approx(f(1.7), abs=2e-4)


def test_polynomial_with_piece_count():
    m = quiet("poly")
    x, y = m.addVar(lb=-1, ub=2, name="x"), m.addVar(lb=-INF, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrPoly(x, y, [1, 0, -1], options="FuncPieces=3")  # x^2 - 1 through -1, 0, 1, 2
    m.setObjective(y)
    m.optimize()
    assert (x.X, y.X) == pytest.approx((0.0, -1.0))


def test_two_norm_through_the_nonlinear_engine():
    m = quiet("norm2")
    x = m.addVars(2, lb=1, ub=1, name="x")
    y = m.addVar(name="y")
    m.addGenConstrNorm(y, x.values(), 2)
    m.optimize()
    assert y.X == pytest.approx(2 ** 0.5, abs=1e-6)


@pytest.mark.parametrize("build, words", [
    (lambda m, x, y: m.addGenConstrNorm(y, [x], 0), "0-norm"),
    (lambda m, x, y: m.addGenConstrExp(x, y, name="growth"), "'growth'"),
    (lambda m, x, y: m.addGenConstrLog(y, x, name="lg"), "'lg'"),
])
def test_refused_with_the_constraint_named(build, words):
    m = quiet("refused")
    x = m.addVar(lb=-INF, name="x")
    y = m.addVar(lb=-3, ub=-1, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        build(m, x, y)
    with pytest.raises(TavrinError) as e:
        m.optimize()
    assert e.value.errno == TVR.ERROR_NOT_SUPPORTED and words in str(e.value)


@pytest.mark.parametrize("options", [None, "FuncPieces=64"])
def test_function_too_wide_for_its_error_is_refused_unless_the_pieces_are_given(options):
    """x^3 over [0, 1e4] within the default error would take millions of pieces: a coarser
    stand-in is no answer to that request. A piece count asks for the coarse one."""
    m = quiet("wide power")
    x, y = m.addVar(lb=-1e4, ub=1e4, name="x"), m.addVar(lb=-INF, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrPow(x, y, 3, name="cube", options=options)
    m.addConstr(x >= 0)
    m.setObjective(y)
    if options is None:
        with pytest.raises(TavrinError) as e:
            m.optimize()
        assert e.value.errno == TVR.ERROR_NOT_SUPPORTED
        assert "'cube' (Pow) cannot be approximated: its x variable's bounds [0, 10000] need more than" \
            in str(e.value)
        return
    m.optimize()
    assert m.Status == TVR.OPTIMAL and (x.X, y.X) == pytest.approx((0.0, 0.0))


def test_piece_count_parameter_and_the_approximation_error_it_allows():
    m = quiet("pieces")
    m.Params.FuncPieces = 2
    x, y = m.addVar(lb=-1, ub=1, name="x"), m.addVar(lb=-INF, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrPow(x, y, 2)
    m.addConstr(x + y == 0.75)  # bounds neither x nor y
    m.optimize()
    # y = |x| from the breakpoints -1, 0, 1: x = y = 0.375, within the approximation's error of x^2
    assert m.Status == TVR.OPTIMAL and (x.X, y.X) == pytest.approx((0.375, 0.375))


def test_log_near_zero_is_approximated_where_it_bends():
    m = quiet("log")
    x, y = m.addVar(lb=0, ub=100, name="x"), m.addVar(lb=-INF, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLog(x, y, options="FuncPieceError=1e-3")
    for value in (0.01, 0.3, 42.0):
        c = m.addConstr(x == value)
        m.optimize()
        assert m.Status == TVR.OPTIMAL and y.X == pytest.approx(math.log(value), abs=1.1e-3)
        m.remove(c)


def test_huge_finite_bounds_take_the_sos1_form():
    m = quiet("huge bounds")
    b = m.addVar(vtype="B", name="b")
    x = m.addVar(lb=-1e20, ub=1e20, name="x")
    z = m.addVar(lb=-1e20, ub=1e20, name="z")
    m.addGenConstrIndicator(b, True, x, TVR.LESS_EQUAL, -3)
    m.addConstr(z == abs_(x))
    m.addConstr(x >= -7)
    m.setObjective(z - 4 * b)
    solved(m)
    assert (b.X, x.X, z.X) == pytest.approx((1.0, -3.0, 3.0))


@pytest.mark.parametrize("objective, status, optimum", [("bounded", TVR.OPTIMAL, 6.14180278798171),
                                                        ("max", TVR.UNBOUNDED, None)])
def test_a_free_variable_under_a_max_is_unbounded_only_where_the_objective_follows_it(objective, status, optimum):
    # x3 (integer, no upper bound) under the max runs as far as the engine lets it at no cost
    m = quiet("far")
    x0 = m.addVar(vtype="B", name="x0")
    x3 = m.addVar(lb=2, vtype="I", name="x3")
    x4 = m.addVar(lb=-8, ub=0, name="x4")
    x5 = m.addVar(lb=4, name="x5")
    x6 = m.addVar(lb=0.25, ub=5, name="x6")
    x7 = m.addVar(lb=0.13955135239879368, ub=4.139551352398794, name="x7")
    m.addConstr(-2 * x7 - 2.5 * x4 + 2 * x6 >= 13.033397295202413)
    m.addGenConstrMax(x5, [x0, x3, x4])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLogA(x6, x7, 2)
    m.setObjective(-2 * x4 if objective == "bounded" else -x5)
    m.optimize()
    assert m.Status == status
    if optimum is not None:
        assert m.ObjVal == pytest.approx(optimum, rel=1e-4)
        assert x5.X == pytest.approx(max(x0.X, x3.X, x4.X))
        assert x7.X == pytest.approx(math.log2(x6.X), abs=1e-2)
        assert -2 * x7.X - 2.5 * x4.X + 2 * x6.X >= 13.033397295202413 - TOL


@pytest.mark.parametrize("vtype", ["C", "I"])
def test_a_piecewise_linear_function_of_a_free_variable_beside_a_min_of_it(vtype):
    """Both ends of the function continue along x, which nothing bounds: the relaxation may run out
    along both at once, far and cancelling; the search must still find the optimum at x = -1."""
    m = quiet("rays")
    n = m.addVar(lb=2.5, ub=5, vtype="I")
    x = m.addVar(lb=-INF, vtype=vtype)
    lo = m.addVar(lb=-1)
    y = m.addVar(lb=-1.4, ub=3.6)
    m.addRange(-2.5 * n - 3 * y, -3.8, -3.3)
    m.addConstr(3 * n + lo - 0.5 * y <= 8.7)
    m.addConstr(lo == min_(x, constant=1))
    m.addGenConstrPWL(x, y, [-4.5, -2.0], [0.0, -1.0])
    m.setObjective(2 * lo + x + n - 0.5 * y, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(0.7)
    assert (n.X, x.X, lo.X, y.X) == pytest.approx((3, -1, -1, -1.4), abs=1e-6)


@pytest.mark.parametrize("ray, status, optimum", [(False, TVR.OPTIMAL, -8.125), (True, TVR.UNBOUNDED, None)])
def test_cuts_over_the_reach_of_a_free_variable_keep_the_optimum(ray, status, optimum):
    """|v| of a v without a lower bound reaches out to the engine's far bound, where the relaxation
    takes it: cuts derived over that bound cut off every solution."""
    m = quiet("far cuts")
    n = m.addVar(lb=-2.5, vtype="I")
    k = m.addVar(lb=2, ub=5, vtype="I")
    u = m.addVar(lb=0.75, ub=3.75)
    v = m.addVar(lb=-INF, ub=2.75)
    w = m.addVar(lb=-4, ub=4)
    a = m.addVar(lb=1.75)
    r = m.addVar()
    m.addConstr(2.5 * v <= 4.375)
    m.addConstr(-k - 0.5 * n + 2 * v <= 1.5)
    m.addRange(u - 2 * w + 3 * n, -6.25, -2.25)
    m.addGenConstrMin(v, [u, k])
    m.addGenConstrNorm(a, [v], 1.0)
    m.setObjective(-v + n + k - 0.5 * u - 2 * a - w - (r if ray else 0))
    m.optimize()
    assert m.Status == status
    if optimum is not None:
        assert m.ObjVal == pytest.approx(optimum)
        assert not broken(m)


def test_a_function_of_a_free_variable_that_rows_make_integer_keeps_its_solutions():
    """x has no bounds, and its row with binaries makes it integer: probing bounds it at 1e20 for the
    search, and a rounding cut over those bounds lost the row's right-hand side (x / 2 - a + b <= 0
    beside x / 2 - a + b = 2), cutting off every solution."""
    m = quiet("free x")
    n = m.addVar(lb=-4, ub=0, vtype="I")
    a, b, both = (m.addVar(vtype="B") for _ in range(3))
    x = m.addVar(lb=-INF)
    y = m.addVar(lb=-9.12, ub=10.88)
    m.addConstr(-a + b + 0.5 * x == 2)
    m.addRange(-3 * a - n - 2 * both - b, -0.5, 1.0)
    m.addConstr(-3 * y + 0.5 * b <= 1.86)
    m.addConstr(both == and_(a, b))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLogistic(x, y)
    m.setObjective(-0.5 * a, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(0.0, abs=1e-9)
    assert not broken(m)


def test_the_polished_solution_of_a_piecewise_linear_model_is_no_worse_than_the_search():
    """The least violation of bounds around a piecewise-linear function is 0 (x = -3, y = -1): the
    search finds it, and the polish, whose own short search over the SOS set stops at a worse point,
    must not replace it."""
    m = quiet("polish")
    x, y = m.addVar(lb=-4.0, name="x"), m.addVar(lb=-2, ub=0, name="y")
    m.addGenConstrPWL(x, y, [-7.0, -5.5, -3.5, -2.5, -2.0], [-3.0, 2.5, -2.5, 0.5, 1.0])
    m.feasRelax(0, False, [x, y], [10.0, 10.0], [2.0, 10.0], [], [])
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(0.0, abs=1e-9)
    assert y.X == pytest.approx(pwl_value([-7.0, -5.5, -3.5, -2.5, -2.0], [-3.0, 2.5, -2.5, 0.5, 1.0], x.X))


def test_a_column_its_rows_never_stop_makes_the_model_unbounded_beside_reaching_columns():
    """n rises without limit at a profit (its one row only ever loosens) while u runs out to the
    engine's reach under the min: CLP weighed the infeasibilities against an objective of 1e10 and
    called the relaxation infeasible."""
    m = quiet("ray column")
    n = m.addVar(lb=-2.5, name="n")
    fixed = m.addVar(lb=-2.5, ub=-2.5, name="fixed")
    u = m.addVar(lb=-0.75, name="u")
    a = m.addVar(lb=-0.5, ub=3.5, name="a")
    w = m.addVar(lb=0.25, ub=5, name="w")
    v = m.addVar(lb=0.25, ub=5, name="v")
    log_v = m.addVar(lb=-8.069262662437113, ub=3.9307373375628862, name="log_v")
    log_w = m.addVar(lb=-10.169899036795398, name="log_w")
    lo = m.addVar(lb=-4.15625, ub=0.84375, name="lo")
    m.addConstr(-2 * a + v - w - fixed == 0.46875)
    m.addConstr(-1.5 * n <= 4.75)
    m.addConstr(0.5 * w - 2 * a + log_w - 2 * v <= -8.373024036795398)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLog(w, log_w)
        m.addGenConstrLogA(v, log_v, 2)
    m.addGenConstrMin(lo, [w, u, u])
    m.setObjective(a + 2 * log_w + 2 * n + 2 * u - 0.5 * fixed - 2 * log_v, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.UNBOUNDED


def test_a_search_that_calls_a_feasible_model_with_far_reaching_columns_infeasible_is_checked():
    """The quadratic least violation of a feasible model with a max and a 1-norm over free variables:
    Ipopt's relaxations beside columns reaching 1e10 out ended the search INFEASIBLE. Within a
    shorter reach the model has a point: the answer is no longer INFEASIBLE, and the point holds."""
    m = quiet("checked infeasible")
    a, b = m.addVar(lb=-INF, ub=-4.5, name="a"), m.addVar(lb=-INF, name="b")
    c, d = m.addVar(lb=-2.25, ub=-2.25, name="c"), m.addVar(lb=-INF, name="d")
    m.addConstr(3 * c + 0.5 * a <= -8.0)
    m.addConstr(2 * c == -4.5)
    m.addConstr(c == max_(b, b, a))
    m.addGenConstrNorm(d, [a, a, c], 1.0)
    m.setObjective(-1.0 * c, TVR.MAXIMIZE)
    m.feasRelaxS(1, False, True, False)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.NUMERIC) and m.SolCount == 1
    assert m.ObjVal == pytest.approx(0.0, abs=1e-5)
    assert not broken(m)
