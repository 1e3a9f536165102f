"""Continuous nonlinear models solved locally: known optima, the suboptimal status and its log line,
what is refused, domain errors, and expression values computed by the library against numpy."""
import math
import random

import numpy as np
import pytest

from tavrinpy import nlfunc
from tavrinpy._core import NLExpr, _ExprTree
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401 (fixture)

LOCAL_OPTIMUM_LINE = "Local optimum found; the model is not convex by construction, so it is reported as suboptimal"


@pytest.fixture
def model():
    m = Model("nlp")
    m.setParam("OutputFlag", 0)
    yield m
    m.dispose()


def expr_of(var):
    return NLExpr(_ExprTree._from_var(var))


def test_rosenbrock_from_a_start_point(model):
    x, y = model.addVar(lb=-10, name="x"), model.addVar(lb=-10, name="y")
    x.Start, y.Start = -1.2, 1.0
    model.setObjective((1 - x) ** 2 + 100 * nlfunc.square(y - x ** 2))
    model.optimize()
    assert model.Status == TVR.SUBOPTIMAL and model.SolCount == 1
    assert (x.X, y.X) == pytest.approx((1.0, 1.0), abs=1e-5)
    assert model.ObjVal == pytest.approx(0.0, abs=1e-9)


def test_hock_schittkowski_71(model):
    x = [model.addVar(lb=1, ub=5, name=f"x{i}") for i in range(4)]
    for v, s in zip(x, (1, 5, 5, 1)):
        v.Start = s
    model.setObjective(expr_of(x[0]) * x[3] * (x[0] + x[1] + x[2]) + x[2])
    model.addConstr(expr_of(x[0]) * x[1] * x[2] * x[3] >= 25)
    model.addQConstr(x[0] ** 2 + x[1] ** 2 + x[2] ** 2 + x[3] ** 2 == 40)
    model.optimize()
    assert model.Status == TVR.SUBOPTIMAL
    assert model.ObjVal == pytest.approx(17.0140173, abs=1e-6)
    assert [v.X for v in x] == pytest.approx([1.0, 4.7429994, 3.8211503, 1.3794082], abs=1e-5)


def test_convex_qcqp(model):
    # min x + y  s.t.  x^2 + y^2 <= 2,  x - y <= 1 (a linear row):  x = y = -1; convex, so optimal
    x, y = model.addVar(lb=-5, name="x"), model.addVar(lb=-5, name="y")
    model.addQConstr(x * x + y * y <= 2)
    row = model.addLConstr(x - y, "<", 1)
    model.setObjective(x + y)
    model.optimize()
    assert model.Status == TVR.OPTIMAL
    assert (model.ObjVal, model.ObjBound, x.X, y.X) == pytest.approx((-2.0, -2.0, -1.0, -1.0), abs=1e-6)
    assert row.Slack == pytest.approx(1.0, abs=1e-6)


@pytest.mark.parametrize("sense, start, optimum, at", [
    (TVR.MAXIMIZE, 1.0, 1.0 + 3.0, math.pi / 2),
    (TVR.MINIMIZE, 4.0, -1.0 + 3.0, 3 * math.pi / 2),
])
def test_nonlinear_objective_through_set_objective(model, sense, start, optimum, at):
    x = model.addVar(ub=6, name="x")
    x.Start = start
    model.setObjective(nlfunc.sin(x) + 3.0, sense)
    model.optimize()
    assert model.Status == TVR.SUBOPTIMAL
    assert (model.ObjVal, x.X) == pytest.approx((optimum, at), abs=1e-6)


def test_a_nonlinear_objective_with_linear_rows(model):
    # max log(x) + log(y)  s.t.  x + 2y <= 4:  x = 2, y = 1
    x, y = model.addVar(lb=1e-3, name="x"), model.addVar(lb=1e-3, name="y")
    row = model.addLConstr(x + 2 * y, "<", 4)
    model.setObjective(nlfunc.log(x) + nlfunc.log(y), TVR.MAXIMIZE)
    model.optimize()
    assert (x.X, y.X) == pytest.approx((2.0, 1.0), abs=1e-6)
    assert model.ObjVal == pytest.approx(math.log(2.0), abs=1e-8)
    assert row.Pi == pytest.approx(0.5, abs=1e-6)  # d objective / d rhs


def test_the_log_says_why_the_status_is_suboptimal(logged):  # noqa: F811
    m = logged.model
    x = m.addVar(lb=0.5, ub=2, name="x")
    m.setObjective(nlfunc.exp(x))
    m.optimize()
    assert m.Status == TVR.SUBOPTIMAL
    assert LOCAL_OPTIMUM_LINE in logged.lines()


@pytest.mark.parametrize("build, message", [
    (lambda m, x: m.setObjectiveN(x + 0, 1), "Models with multiple objectives and nonlinear terms"),
])
def test_what_the_engine_refuses(model, build, message):
    x = model.addVar(ub=1, name="x")
    build(model, x)
    model.addNLConstr(nlfunc.sin(x), "<", 0.5)
    model.update()
    with pytest.raises(TavrinError) as info:
        model.optimize()
    assert info.value.errno == TVR.ERROR_NOT_SUPPORTED
    assert str(info.value) == "TVRoptimize: " + message + " are not supported by this solver"


@pytest.mark.parametrize("objective, start", [
    (lambda x: nlfunc.log(x) + x, -0.5),  # the log of a negative number
    (lambda x: 1 / (x + nlfunc.square(x) * 0), 0.0),  # a division by zero
])
def test_domain_errors_at_the_start_end_with_a_numeric_status(model, objective, start):
    x = model.addVar(lb=-1, ub=1, name="x")
    x.Start = start
    model.setObjective(objective(x))
    model.optimize()
    assert model.Status == TVR.NUMERIC and model.SolCount == 0


def test_local_infeasibility(model):
    x = model.addVar(lb=-1, ub=1, name="x")
    model.addNLConstr(nlfunc.exp(x), "<", 0.1)
    model.optimize()
    assert model.Status == TVR.INFEASIBLE


@pytest.mark.parametrize("integer", [False, True], ids=["continuous", "integer"])
def test_a_solve_that_never_converges_stops_at_the_cap_without_an_answer(model, integer):
    """t = xy - 1 with t^2 + y^2 minimised: the infimum 0 lies out at y -> 0, x -> infinity, and
    Ipopt walks on forever without IterationLimit; capped, the solve proves nothing, neither
    infeasibility nor a local optimum (also as the relaxation of an integer model)."""
    x, y, t = (model.addVar(lb=-TVR.INFINITY, name=n) for n in "xyt")
    x.Start, y.Start = 2.0, 1.0
    model.addNLConstr(t - x * y, "=", -1)
    objective = t * t + y * y
    if integer:
        k = model.addVar(ub=3, vtype=TVR.INTEGER, name="k")
        objective = objective + (k - 1.3) * (k - 1.3)
    model.setObjective(objective)
    model.optimize()
    assert model.Status == TVR.NUMERIC and model.SolCount == 0
    assert model.IterCount <= 3000


@pytest.mark.parametrize("integer", [False, True], ids=["continuous", "integer"])
def test_diverging_iterates_under_a_bounded_objective_prove_nothing(model, integer):
    """x / sqrt(1 + x^2) - y >= 1 holds only for y < 0 and, as y -> 0, only far out in x: Ipopt's
    iterates diverge while (y - 0.5)^2 stays above 0.25. That is no unbounded objective (nor, for
    the integer model, an infeasible or unbounded one)."""
    x, y = model.addVar(lb=-TVR.INFINITY, name="x"), model.addVar(lb=-TVR.INFINITY, name="y")
    x.Start, y.Start = 1.0, 1.0
    model.addNLConstr(x / nlfunc.sqrt(1 + x * x) - y, ">=", 1)
    objective = (y - 0.5) * (y - 0.5)
    if integer:
        k = model.addVar(ub=3, vtype=TVR.INTEGER, name="k")
        k.Start = 1.0
        objective = objective + (k - 1.3) * (k - 1.3)
    model.setObjective(objective)
    model.optimize()
    assert model.Status == TVR.NUMERIC and model.SolCount == 0


def test_iteration_limit(model):
    x, y = model.addVar(lb=-10, name="x"), model.addVar(lb=-10, name="y")
    x.Start, y.Start = -1.2, 1.0
    model.setObjective((1 - x) ** 2 + 100 * nlfunc.square(y - x ** 2))
    model.setParam("IterationLimit", 2)
    model.optimize()
    assert model.Status == TVR.ITERATION_LIMIT


# Random expressions over three fixed variables: the library's value (the objective of a model whose
# variables are all fixed) against numpy's.
UNARY = [
    (nlfunc.sin, np.sin), (nlfunc.cos, np.cos), (nlfunc.exp, np.exp),
    (nlfunc.tanh, np.tanh), (nlfunc.logistic, lambda v: 1 / (1 + np.exp(-v))), (nlfunc.square, np.square),
    (lambda e: nlfunc.sqrt(1 + nlfunc.square(e)), lambda v: np.sqrt(1 + v * v)),
    (lambda e: nlfunc.log(2 + nlfunc.sin(e)), lambda v: np.log(2 + np.sin(v))),
    (lambda e: nlfunc.log2(2 + nlfunc.cos(e)), lambda v: np.log2(2 + np.cos(v))),
    (lambda e: nlfunc.log10(1 + nlfunc.square(e)), lambda v: np.log10(1 + v * v)),
    (lambda e: nlfunc.signpow(nlfunc.tanh(e), 2.5), lambda v: np.sign(np.tanh(v)) * np.abs(np.tanh(v)) ** 2.5),
    (lambda e: -e, np.negative),
]
BINARY = [
    (lambda a, b: a + b, np.add), (lambda a, b: a - b, np.subtract), (lambda a, b: a * b, np.multiply),
    (lambda a, b: a / (2 + nlfunc.sin(b)), lambda a, b: a / (2 + np.sin(b))),
]


def random_expression(rng, leaves, depth):
    if depth == 0 or rng.random() < 0.2:
        if rng.random() < 0.3:
            c = rng.uniform(-2, 2)
            return NLExpr(_ExprTree._from_constant(c)), np.float64(c)
        var, value = rng.choice(leaves)
        return expr_of(var), value
    if rng.random() < 0.5:
        build, reference = rng.choice(UNARY)
        e, v = random_expression(rng, leaves, depth - 1)
        return build(e), reference(v)
    build, reference = rng.choice(BINARY)
    (a, va), (b, vb) = random_expression(rng, leaves, depth - 1), random_expression(rng, leaves, depth - 1)
    return build(a, b), reference(va, vb)


@pytest.mark.parametrize("seed", range(40))
def test_random_expressions_agree_with_numpy(model, seed):
    rng = random.Random(seed)
    values = [rng.uniform(-1.5, 1.5) for _ in range(3)]
    leaves = [(model.addVar(lb=v, ub=v, name=f"v{i}"), np.float64(v)) for i, v in enumerate(values)]
    expr, expected = random_expression(rng, leaves, 5)
    model.setObjective(expr)
    model.optimize()
    assert model.Status == TVR.SUBOPTIMAL
    assert model.ObjVal == pytest.approx(float(expected), rel=1e-9, abs=1e-9)


def test_a_time_limit_reached_while_solving(model):
    x, y = model.addVar(lb=-10, name="x"), model.addVar(lb=-10, name="y")
    x.Start, y.Start = -1.2, 1.0
    model.setObjective((1 - x) ** 2 + 100 * nlfunc.square(y - x ** 2))
    model.setParam("TimeLimit", 1e-12)
    model.optimize()
    assert model.Status == TVR.TIME_LIMIT and model.SolCount == 0


def test_solved_in_the_background(model):
    x = model.addVar(lb=0.5, ub=2, name="x")
    model.setObjective(nlfunc.exp(x) - 2 * x)
    model.optimizeAsync()
    model.sync()
    assert model.Status == TVR.SUBOPTIMAL
    assert x.X == pytest.approx(math.log(2.0), abs=1e-7)


def test_maximised_quadratic_constraints_and_duals(model):
    # max x + y  s.t.  x^2 + y^2 <= 8 (quadratic),  x <= 1.5 (a linear row):  x = 1.5, y = sqrt(5.75)
    x, y = model.addVar(lb=-5, name="x"), model.addVar(lb=-5, name="y")
    model.addQConstr(x * x + y * y <= 8)
    row = model.addLConstr(x, "<", 1.5)
    model.setObjective(x + y, TVR.MAXIMIZE)
    model.optimize()
    y_star = math.sqrt(5.75)
    assert (x.X, y.X, model.ObjVal) == pytest.approx((1.5, y_star, 1.5 + y_star), abs=1e-6)
    # d objective / d rhs of the row: 1 - x / y (the circle's multiplier is 1 / (2y))
    assert row.Pi == pytest.approx(1 - 1.5 / y_star, abs=1e-6)


def test_an_irreducible_subsystem_is_not_sought_among_nonlinear_constraints(model):
    x = model.addVar(ub=1, name="x")
    model.addNLConstr(nlfunc.exp(x), "<", 0.1)
    model.update()
    with pytest.raises(TavrinError) as info:
        model.computeIIS()
    assert info.value.errno == TVR.ERROR_NOT_SUPPORTED
    assert str(info.value) == "TVRcomputeIIS: Models with nonlinear constraints are not supported by this solver"


def empty_sum(model):
    """A constant 0 as the nonlinear functions see it: the sum of an MVar with an extent 0."""
    return model.addMVar((1, 0)).sum(axis=1)


@pytest.mark.parametrize("build, status, objective", [
    (lambda m, c: m.addConstr(nlfunc.log(c) >= -1), TVR.NUMERIC, None),  # the log of 0
    (lambda m, c: m.addConstr(nlfunc.sqrt(c - 1) <= 3), TVR.NUMERIC, None),
    (lambda m, c: m.addConstr(nlfunc.log(c + math.inf) <= 3), TVR.NUMERIC, None),
    (lambda m, c: m.setObjective(nlfunc.log(c)), TVR.NUMERIC, None),
    (lambda m, c: m.addConstr(nlfunc.exp(c) >= 2), TVR.INFEASIBLE, None),
    (lambda m, c: (m.addConstr(nlfunc.exp(c) == 1), m.setAttr("ObjCon", 3.5)), TVR.OPTIMAL, 3.5),
    (lambda m, c: m.setObjective(nlfunc.exp(c) + 2, TVR.MAXIMIZE), TVR.OPTIMAL, 3.0),
])
@pytest.mark.parametrize("with_sos", [False, True])
def test_a_model_without_variables_is_decided_without_the_engine(model, build, status, objective, with_sos):
    """Found by the random call sequences: the nonlinear engines crashed on a model without variables,
    the branch and bound too (an SOS constraint over none makes the model mixed-integer)."""
    build(model, empty_sum(model))
    if with_sos:
        model.addSOS(TVR.SOS_TYPE2, [])
    model.optimize()
    assert model.NumVars == 0 and model.Status == status
    assert model.SolCount == (status == TVR.OPTIMAL)
    if objective is not None:
        assert model.ObjVal == objective


def test_constant_rows_beside_variables_are_judged_alone(model):
    # max x + 2y  s.t.  x + y <= 4, exp(x) <= 10, y <= 5 and twice exp(0) == 1:  x = 0, y = 4
    x, y = model.addVar(ub=3, name="x"), model.addVar(ub=5, name="y")
    row = model.addConstr(x + y <= 4)
    for _ in range(2):  # as equations handed on they left the engine too few degrees of freedom
        model.addConstr(nlfunc.exp(empty_sum(model)) == 1)
    model.addConstr(nlfunc.exp(x) <= 10)
    model.setObjective(x + 2 * y, TVR.MAXIMIZE)
    model.optimize()
    assert model.Status == TVR.SUBOPTIMAL
    assert (x.X, y.X, model.ObjVal) == pytest.approx((0.0, 4.0, 8.0), abs=1e-6)
    assert row.Pi == pytest.approx(2.0, abs=1e-6)
    model.addConstr(nlfunc.exp(empty_sum(model)) >= 2)
    model.optimize()
    assert model.Status == TVR.INFEASIBLE
