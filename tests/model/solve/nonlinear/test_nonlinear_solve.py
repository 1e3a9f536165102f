"""Continuous nonlinear models solved locally: known optima, the suboptimal status and its log line,
what is refused, domain errors, and expression values computed by the library against numpy."""
import math
import random

import numpy as np
import pytest

from tavrinpy import nlfunc
from tavrinpy._core import NLExpr, _ExprTree
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401 (fixture)
from ...pooling_models import pooling_model, random_pooling
from ...solution_checks import worst_violation

LOCAL_OPTIMUM_LINE = "Local optimum found; the model is not convex by construction, so it is reported as suboptimal"


def expr_of(var):
    return NLExpr(_ExprTree._from_var(var))


def test_rosenbrock_from_a_start_point(quiet_model):
    x, y = quiet_model.addVar(lb=-10, name="x"), quiet_model.addVar(lb=-10, name="y")
    x.Start, y.Start = -1.2, 1.0
    quiet_model.setObjective((1 - x) ** 2 + 100 * nlfunc.square(y - x ** 2))
    quiet_model.optimize()
    assert quiet_model.Status == TVR.SUBOPTIMAL and quiet_model.SolCount == 1
    assert (x.X, y.X) == pytest.approx((1.0, 1.0), abs=1e-5)
    assert quiet_model.ObjVal == pytest.approx(0.0, abs=1e-9)


def test_hock_schittkowski_71(quiet_model):
    x = [quiet_model.addVar(lb=1, ub=5, name=f"x{i}") for i in range(4)]
    for v, s in zip(x, (1, 5, 5, 1)):
        v.Start = s
    quiet_model.setObjective(expr_of(x[0]) * x[3] * (x[0] + x[1] + x[2]) + x[2])
    quiet_model.addConstr(expr_of(x[0]) * x[1] * x[2] * x[3] >= 25)
    quiet_model.addQConstr(x[0] ** 2 + x[1] ** 2 + x[2] ** 2 + x[3] ** 2 == 40)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.SUBOPTIMAL
    assert quiet_model.ObjVal == pytest.approx(17.0140173, abs=1e-6)
    assert [v.X for v in x] == pytest.approx([1.0, 4.7429994, 3.8211503, 1.3794082], abs=1e-5)


def test_convex_qcqp(quiet_model):
    # min x + y  s.t.  x^2 + y^2 <= 2,  x - y <= 1 (a linear row):  x = y = -1; convex, so optimal
    x, y = quiet_model.addVar(lb=-5, name="x"), quiet_model.addVar(lb=-5, name="y")
    quiet_model.addQConstr(x * x + y * y <= 2)
    row = quiet_model.addLConstr(x - y, "<", 1)
    quiet_model.setObjective(x + y)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.OPTIMAL
    assert (quiet_model.ObjVal, quiet_model.ObjBound, x.X, y.X) == pytest.approx((-2.0, -2.0, -1.0, -1.0), abs=1e-6)
    assert row.Slack == pytest.approx(1.0, abs=1e-6)


@pytest.mark.parametrize("sense, start, optimum, at", [
    (TVR.MAXIMIZE, 1.0, 1.0 + 3.0, math.pi / 2),
    (TVR.MINIMIZE, 4.0, -1.0 + 3.0, 3 * math.pi / 2),
])
def test_nonlinear_objective_through_set_objective(quiet_model, sense, start, optimum, at):
    x = quiet_model.addVar(ub=6, name="x")
    x.Start = start
    quiet_model.setObjective(nlfunc.sin(x) + 3.0, sense)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.SUBOPTIMAL
    assert (quiet_model.ObjVal, x.X) == pytest.approx((optimum, at), abs=1e-6)


def test_a_nonlinear_objective_with_linear_rows(quiet_model):
    # max log(x) + log(y)  s.t.  x + 2y <= 4:  x = 2, y = 1
    x, y = quiet_model.addVar(lb=1e-3, name="x"), quiet_model.addVar(lb=1e-3, name="y")
    row = quiet_model.addLConstr(x + 2 * y, "<", 4)
    quiet_model.setObjective(nlfunc.log(x) + nlfunc.log(y), TVR.MAXIMIZE)
    quiet_model.optimize()
    assert (x.X, y.X) == pytest.approx((2.0, 1.0), abs=1e-6)
    assert quiet_model.ObjVal == pytest.approx(math.log(2.0), abs=1e-8)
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
def test_what_the_engine_refuses(quiet_model, build, message):
    x = quiet_model.addVar(ub=1, name="x")
    build(quiet_model, x)
    quiet_model.addNLConstr(nlfunc.sin(x), "<", 0.5)
    quiet_model.update()
    with pytest.raises(TavrinError) as info:
        quiet_model.optimize()
    assert info.value.errno == TVR.ERROR_NOT_SUPPORTED
    assert str(info.value) == "TVRoptimize: " + message + " are not supported by this solver"


@pytest.mark.parametrize("objective, start", [
    (lambda x: nlfunc.log(x) + x, -0.5),  # the log of a negative number
    (lambda x: 1 / (x + nlfunc.square(x) * 0), 0.0),  # a division by zero
])
def test_domain_errors_at_the_start_end_with_a_numeric_status(quiet_model, objective, start):
    x = quiet_model.addVar(lb=-1, ub=1, name="x")
    x.Start = start
    quiet_model.setObjective(objective(x))
    quiet_model.optimize()
    assert quiet_model.Status == TVR.NUMERIC and quiet_model.SolCount == 0


def test_a_domain_error_at_the_start_given_names_that_start_in_the_log(logged):  # noqa: F811
    m = logged.model
    x = m.addVar(lb=-1, ub=1, name="x")
    x.Start = -0.5
    m.setObjective(nlfunc.log(x) + x)
    m.optimize()
    assert m.Status == TVR.NUMERIC
    assert any("started from the Start values given; Start values on the variables can help" in line
               for line in logged.lines())


def distances_to_customers(m):
    """A facility F and six customers, d_i >= sqrt(dx_i^2 + dy_i^2) written with sqrt, the sum of the
    d_i minimised: at the default start every dx_i and dy_i is 0, where sqrt has no derivative. The
    optimum is the geometric median, found by Weiszfeld's iteration."""
    pts = np.random.default_rng(0).random((6, 2)) * 100
    f = m.addVars(2, lb=-TVR.INFINITY, name="F")
    ds = []
    for i, (px, py) in enumerate(pts):
        d, dx, dy = m.addVar(name=f"d{i}"), m.addVar(lb=-TVR.INFINITY), m.addVar(lb=-TVR.INFINITY)
        m.addConstr(dx == f[0] - px)
        m.addConstr(dy == f[1] - py)
        m.addConstr(d >= nlfunc.sqrt(dx * dx + dy * dy))
        ds.append(d)
    m.setObjective(sum(ds[1:], ds[0] + 0))
    median = pts.mean(axis=0)
    for _ in range(2000):
        w = 1 / np.linalg.norm(pts - median, axis=1)
        median = (pts * w[:, None]).sum(axis=0) / w.sum()
    return np.linalg.norm(pts - median, axis=1).sum()


def log_of_a_square(m):
    """x^2 - log(x^2) for a free x: no value at 0, the default start; least 1 at x = +-1."""
    x = m.addVar(lb=-TVR.INFINITY, name="x")
    m.setObjective(expr_of(x) * x - nlfunc.log(expr_of(x) * x))
    return 1.0


def a_fractional_power(m):
    """|x|^1.5 - x, (x^2)^0.75 as written, for a free x: no derivative at 0; least -4/27."""
    x = m.addVar(lb=-TVR.INFINITY, name="x")
    m.setObjective((expr_of(x) * x) ** 0.75 - x)
    return -4 / 27


def a_division(m):
    """x^2 + 1/x^2 for a free x: no value at 0; least 2 at x = +-1."""
    x = m.addVar(lb=-TVR.INFINITY, name="x")
    m.setObjective(expr_of(x) * x + 1 / (expr_of(x) * x))
    return 2.0


@pytest.mark.parametrize("build", [distances_to_customers, log_of_a_square, a_fractional_power, a_division],
                         ids=lambda f: f.__name__)
def test_the_default_start_avoids_points_without_a_derivative(quiet_model, build):
    optimum = build(quiet_model)
    quiet_model.optimize()
    assert quiet_model.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL) and quiet_model.SolCount == 1
    assert worst_violation(quiet_model) <= 1e-6
    assert quiet_model.ObjVal == pytest.approx(optimum, abs=1e-5)


def test_local_infeasibility(quiet_model):
    x = quiet_model.addVar(lb=-1, ub=1, name="x")
    quiet_model.addNLConstr(nlfunc.exp(x), "<", 0.1)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.INFEASIBLE


@pytest.mark.parametrize("integer", [False, True], ids=["continuous", "integer"])
def test_a_solve_that_never_converges_stops_at_the_cap_without_an_answer(quiet_model, integer):
    """t = xy - 1 with t^2 + y^2 minimised: the infimum 0 lies out at y -> 0, x -> infinity, and
    Ipopt walks on forever without IterationLimit; capped, the solve proves nothing, neither
    infeasibility nor a local optimum (also as the relaxation of an integer model)."""
    x, y, t = (quiet_model.addVar(lb=-TVR.INFINITY, name=n) for n in "xyt")
    x.Start, y.Start = 2.0, 1.0
    quiet_model.addNLConstr(t - x * y, "=", -1)
    objective = t * t + y * y
    if integer:
        k = quiet_model.addVar(ub=3, vtype=TVR.INTEGER, name="k")
        objective = objective + (k - 1.3) * (k - 1.3)
    quiet_model.setObjective(objective)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.NUMERIC and quiet_model.SolCount == 0
    assert quiet_model.IterCount <= 3000


@pytest.mark.parametrize("integer", [False, True], ids=["continuous", "integer"])
def test_diverging_iterates_under_a_bounded_objective_prove_nothing(quiet_model, integer):
    """x / sqrt(1 + x^2) - y >= 1 holds only for y < 0 and, as y -> 0, only far out in x: Ipopt's
    iterates diverge while (y - 0.5)^2 stays above 0.25. That is no unbounded objective (nor, for
    the integer model, an infeasible or unbounded one)."""
    x, y = quiet_model.addVar(lb=-TVR.INFINITY, name="x"), quiet_model.addVar(lb=-TVR.INFINITY, name="y")
    x.Start, y.Start = 1.0, 1.0
    quiet_model.addNLConstr(x / nlfunc.sqrt(1 + x * x) - y, ">=", 1)
    objective = (y - 0.5) * (y - 0.5)
    if integer:
        k = quiet_model.addVar(ub=3, vtype=TVR.INTEGER, name="k")
        k.Start = 1.0
        objective = objective + (k - 1.3) * (k - 1.3)
    quiet_model.setObjective(objective)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.NUMERIC and quiet_model.SolCount == 0


def test_iteration_limit(quiet_model):
    x, y = quiet_model.addVar(lb=-10, name="x"), quiet_model.addVar(lb=-10, name="y")
    x.Start, y.Start = -1.2, 1.0
    quiet_model.setObjective((1 - x) ** 2 + 100 * nlfunc.square(y - x ** 2))
    quiet_model.setParam("IterationLimit", 2)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.ITERATION_LIMIT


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
def test_random_expressions_agree_with_numpy(quiet_model, seed):
    rng = random.Random(seed)
    values = [rng.uniform(-1.5, 1.5) for _ in range(3)]
    leaves = [(quiet_model.addVar(lb=v, ub=v, name=f"v{i}"), np.float64(v)) for i, v in enumerate(values)]
    expr, expected = random_expression(rng, leaves, 5)
    quiet_model.setObjective(expr)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.OPTIMAL  # every variable fixed: the one point, evaluated without Ipopt
    assert quiet_model.ObjVal == pytest.approx(float(expected), rel=1e-9, abs=1e-9)


@pytest.mark.parametrize("started", [False, True], ids=["", "start"])
def test_a_time_limit_reached_while_solving(quiet_model, started):
    """Without a start there is no answer; a start that satisfies the model (every point does) is one."""
    x, y = quiet_model.addVar(lb=-10, name="x"), quiet_model.addVar(lb=-10, name="y")
    if started:
        x.Start, y.Start = -1.2, 1.0
    quiet_model.setObjective((1 - x) ** 2 + 100 * nlfunc.square(y - x ** 2))
    quiet_model.setParam("TimeLimit", 1e-12)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.TIME_LIMIT and quiet_model.SolCount == started
    if started:
        assert (x.X, y.X, quiet_model.ObjVal) == pytest.approx((-1.2, 1.0, 2.2 ** 2 + 100 * 0.44 ** 2))


def test_solved_in_the_background(quiet_model):
    x = quiet_model.addVar(lb=0.5, ub=2, name="x")
    quiet_model.setObjective(nlfunc.exp(x) - 2 * x)
    quiet_model.optimizeAsync()
    quiet_model.sync()
    assert quiet_model.Status == TVR.SUBOPTIMAL
    assert x.X == pytest.approx(math.log(2.0), abs=1e-7)


def test_maximised_quadratic_constraints_and_duals(quiet_model):
    # max x + y  s.t.  x^2 + y^2 <= 8 (quadratic),  x <= 1.5 (a linear row):  x = 1.5, y = sqrt(5.75)
    x, y = quiet_model.addVar(lb=-5, name="x"), quiet_model.addVar(lb=-5, name="y")
    quiet_model.addQConstr(x * x + y * y <= 8)
    row = quiet_model.addLConstr(x, "<", 1.5)
    quiet_model.setObjective(x + y, TVR.MAXIMIZE)
    quiet_model.optimize()
    y_star = math.sqrt(5.75)
    assert (x.X, y.X, quiet_model.ObjVal) == pytest.approx((1.5, y_star, 1.5 + y_star), abs=1e-6)
    # d objective / d rhs of the row: 1 - x / y (the circle's multiplier is 1 / (2y))
    assert row.Pi == pytest.approx(1 - 1.5 / y_star, abs=1e-6)


def test_an_irreducible_subsystem_is_not_sought_among_nonlinear_constraints(quiet_model):
    x = quiet_model.addVar(ub=1, name="x")
    quiet_model.addNLConstr(nlfunc.exp(x), "<", 0.1)
    quiet_model.update()
    with pytest.raises(TavrinError) as info:
        quiet_model.computeIIS()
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
def test_a_model_without_variables_is_decided_without_the_engine(quiet_model, build, status, objective, with_sos):
    """Found by the random call sequences: the nonlinear engines crashed on a model without variables,
    the branch and bound too (an SOS constraint over none makes the model mixed-integer)."""
    build(quiet_model, empty_sum(quiet_model))
    if with_sos:
        quiet_model.addSOS(TVR.SOS_TYPE2, [])
    quiet_model.optimize()
    assert quiet_model.NumVars == 0 and quiet_model.Status == status
    assert quiet_model.SolCount == (status == TVR.OPTIMAL)
    if objective is not None:
        assert quiet_model.ObjVal == objective


def test_constant_rows_beside_variables_are_judged_alone(quiet_model):
    # max x + 2y  s.t.  x + y <= 4, exp(x) <= 10, y <= 5 and twice exp(0) == 1:  x = 0, y = 4
    x, y = quiet_model.addVar(ub=3, name="x"), quiet_model.addVar(ub=5, name="y")
    row = quiet_model.addConstr(x + y <= 4)
    for _ in range(2):  # as equations handed on they left the engine too few degrees of freedom
        quiet_model.addConstr(nlfunc.exp(empty_sum(quiet_model)) == 1)
    quiet_model.addConstr(nlfunc.exp(x) <= 10)
    quiet_model.setObjective(x + 2 * y, TVR.MAXIMIZE)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.SUBOPTIMAL
    assert (x.X, y.X, quiet_model.ObjVal) == pytest.approx((0.0, 4.0, 8.0), abs=1e-6)
    assert row.Pi == pytest.approx(2.0, abs=1e-6)
    quiet_model.addConstr(nlfunc.exp(empty_sum(quiet_model)) >= 2)
    quiet_model.optimize()
    assert quiet_model.Status == TVR.INFEASIBLE


@pytest.mark.parametrize("seed, tolerance", [(7, 1e-7), (14, 1e-7), (14, 1e-8)])
def test_a_local_answer_holds_rows_and_bounds_within_the_feasibility_tolerance(seed, tolerance):
    # Flows bounded by hundreds: Ipopt, left to relax the bounds by a fraction of their size, broke
    # the pools' equations by 2e-6 once its point was put back within them.
    m, *_ = pooling_model(random_pooling(seed), wide_qualities=True, NonConvex=1, FeasibilityTol=tolerance)
    m.optimize()
    assert m.Status == TVR.SUBOPTIMAL
    assert worst_violation(m) <= tolerance


# min y + 0.1 x (+ 0.1 z) with y == f(u): f is 0 where its argument u is, its slope infinite there, and
# the optimum puts u at 0, where Ipopt has no multiplier to balance that slope: it failed after its
# 3000 iterations (NUMERIC, no solution). Below the edge (lb -5) f has no value. (f, u, lb, optimum)
EDGE_MODELS = {
    "sqrt at its bound": (nlfunc.sqrt, lambda x, z: x, 0.0, 0.0),
    "sqrt with its domain below the bound": (nlfunc.sqrt, lambda x, z: x, -5.0, 0.0),
    "sqrt of an affine argument": (nlfunc.sqrt, lambda x, z: 2 * x - 1, 0.0, 0.05),
    "sqrt of a difference": (nlfunc.sqrt, lambda x, z: x - z, 0.0, 0.0),
    "a power of 0.5": (lambda u: NLExpr(NLExpr._coerce_to_exprtree(u)) ** 0.5, lambda x, z: x, -5.0, 0.0),
    "a power of 0.75": (lambda u: NLExpr(NLExpr._coerce_to_exprtree(u)) ** 0.75, lambda x, z: x, 0.0, 0.0),
    "a power of 1.5": (lambda u: NLExpr(NLExpr._coerce_to_exprtree(u)) ** 1.5, lambda x, z: x, 0.0, 0.0),
    "signpow of 0.5": (lambda u: nlfunc.signpow(u, 0.5), lambda x, z: x, 0.0, 0.0),
}


@pytest.mark.parametrize("name", EDGE_MODELS)
def test_an_optimum_at_the_edge_of_a_functions_domain_is_found(quiet_model, name):
    f, argument, lb, optimum = EDGE_MODELS[name]
    m = quiet_model
    x = m.addVar(lb=lb, ub=5, name="x")
    z = m.addVar(ub=2, name="z")
    y = m.addVar(lb=-1e20, name="y")
    m.addConstr(y == f(argument(x, z)))
    m.setObjective(y + 0.1 * x + 0.1 * z, TVR.MINIMIZE)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL) and m.SolCount == 1
    u = {"sqrt of an affine argument": 2 * x.X - 1, "sqrt of a difference": x.X - z.X}.get(name, x.X)
    assert u >= 0 and x.LB <= x.X <= x.UB and 0 <= z.X <= 2
    value = {"a power of 0.75": u ** 0.75, "a power of 1.5": u ** 1.5}.get(name, math.sqrt(u))
    assert y.X == pytest.approx(value, abs=1e-6)
    assert m.ObjVal == pytest.approx(y.X + 0.1 * x.X + 0.1 * z.X, abs=1e-9)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)
