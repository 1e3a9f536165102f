"""A MIP start (Var.Start) is the first incumbent: a start that satisfies the model is the answer under
any limit or stop that leaves no better one; one that breaks the model or leaves variables unset is
repaired or completed (its integer values fixed, the rest solved again), else dropped with a log line.
Each answer checked against the model."""
import numpy as np
import pytest

from tavrinpy._helpers import quicksum
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401  (fixture)
from ...solution_checks import broken, quiet


def facility_location(seed=11, sites=10, customers=30):
    """Capacitated facility location with single sourcing: the search needs a while for its optimum."""
    rng = np.random.default_rng(seed)
    fac, cus = range(sites), range(customers)
    fx, cx = rng.uniform(0, 100, size=(sites, 2)), rng.uniform(0, 100, size=(customers, 2))
    demand = [int(rng.integers(5, 30)) for _ in cus]
    cap = [int(rng.integers(60, 160)) for _ in fac]
    fixed = [float(rng.integers(200, 600)) for _ in fac]
    m = quiet("facility")
    y = m.addVars(fac, vtype=TVR.BINARY, name="open")
    x = m.addVars(fac, cus, vtype=TVR.BINARY, name="assign")
    m.addConstrs(x.sum("*", c) == 1 for c in cus)
    m.addConstrs(quicksum(demand[c] * x[f, c] for c in cus) <= cap[f] * y[f] for f in fac)
    m.addConstrs(x[f, c] <= y[f] for f in fac for c in cus)
    m.setObjective(y.prod(dict(enumerate(fixed))) +
                   quicksum(round(float(np.hypot(*(fx[f] - cx[c]))), 2) * demand[c] * 0.1 * x[f, c]
                            for f in fac for c in cus))
    m.update()
    return m


@pytest.fixture(scope="module")
def facility_optimum():
    m = facility_location()
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    return m.ObjVal, [v.X for v in m.getVars()]


def stop_at_first_call(model, where):
    model.terminate()


# (parameter settings, callback, the status the limit gives)
LIMITS = [({"SolutionLimit": 1}, None, TVR.SOLUTION_LIMIT), ({"TimeLimit": 0.01}, None, None),
          ({"TimeLimit": 0.001}, None, TVR.TIME_LIMIT), ({"TimeLimit": 0}, None, TVR.TIME_LIMIT),
          ({"NodeLimit": 0}, None, None), ({"IterationLimit": 0}, None, None),
          ({}, stop_at_first_call, None)]


@pytest.mark.parametrize("params, callback, status", LIMITS)
def test_a_limit_never_answers_worse_than_the_start(facility_optimum, params, callback, status):
    """The optimum given as the start: each limit ends with it (or as good), not with a worse
    incumbent or none; the time limits below the time a search takes end with it whatever the
    machine's speed."""
    best, start = facility_optimum
    m = facility_location()
    m.setAttr("Start", m.getVars(), start)
    for name, value in params.items():
        m.setParam(name, value)
    m.optimize(callback)
    assert status is None or m.Status == status
    assert m.SolCount >= 1 and broken(m) == []
    assert m.ObjVal <= best + 1e-6
    if status in (TVR.SOLUTION_LIMIT, TVR.TIME_LIMIT, TVR.INTERRUPTED):
        assert m.getAttr("X", m.getVars()) == pytest.approx(start, abs=1e-9)


@pytest.mark.parametrize("limit", [2, 3])
def test_the_start_counts_towards_the_solution_limit(limit):
    """From a poor start, a solution limit of k ends once the search has found k - 1 better ones (or
    fewer, with the optimum among them)."""
    first = facility_location()
    first.Params.SolutionLimit = 1
    first.optimize()
    m = facility_location()
    m.setAttr("Start", m.getVars(), [v.X for v in first.getVars()])
    m.Params.SolutionLimit = limit
    better = []

    def found(model, where):
        if where == TVR.Callback.MIPSOL and model.cbGet(TVR.Callback.MIPSOL_OBJ) < first.ObjVal - 1e-6:
            better.append(model.cbGet(TVR.Callback.MIPSOL_OBJ))
    m.optimize(found)
    assert m.Status in (TVR.SOLUTION_LIMIT, TVR.OPTIMAL) and broken(m) == []
    assert len(better) == limit - 1 if m.Status == TVR.SOLUTION_LIMIT else len(better) < limit
    assert m.ObjVal == pytest.approx(better[-1])


def small_mip(m):
    """max 5a + 4b + 3c + d - y over integers a, b, c in [0, 3], binary d and continuous y, with
    y >= a + b - 2 and 2a + 3b + c <= 9: the optimum a = 3, b = 0, c = 3, d = 1, y = 1 (24)."""
    a, b, c = (m.addVar(ub=3, vtype=TVR.INTEGER, name=n) for n in "abc")
    d = m.addVar(vtype=TVR.BINARY, name="d")
    y = m.addVar(ub=10, name="y")
    m.addConstr(y >= a + b - 2, name="surplus")
    m.addConstr(2 * a + 3 * b + c <= 9, name="capacity")
    m.setObjective(5 * a + 4 * b + 3 * c + d - y, TVR.MAXIMIZE)
    return [a, b, c, d, y]


# (start values of a, b, c, d, y (None: unset), the answer under SolutionLimit 1, the log line's start)
STARTS = [
    ((1, 1, 0, 0, 0), (1, 1, 0, 0, 0), "The MIP start satisfies the model: objective 9"),
    ((1, 2, 0, 1, None), (1, 2, 0, 1, 1), "The MIP start, completed: objective 13"),
    ((2, None, 1, None, None), (2, 1, 1, 1, 1), "The MIP start, completed: objective 17"),
    ((3, 1, 0, 1, 0), (3, 1, 0, 1, 2), "The MIP start, repaired with its integer values fixed: objective 18"),
    ((2.2, -0.7, 3.4, 1, 5), (2, 0, 3, 1, 0), "The MIP start, repaired with its integer values fixed: objective 20"),
    ((3, 3, 3, 1, 10), None, "The MIP start is not used: it breaks the model, and no solution keeps its integer"),
]


@pytest.mark.parametrize("values, answer, line", STARTS)
def test_a_start_is_taken_completed_repaired_or_dropped(logged, values, answer, line):
    m = logged.model
    x = small_mip(m)
    for v, value in zip(x, values):
        if value is not None:
            v.Start = value
    m.Params.SolutionLimit = 1
    m.optimize()
    assert any(text.startswith(line) for text in logged.lines())
    assert m.SolCount >= 1 and broken(m) == []
    if answer is not None:
        assert m.Status == TVR.SOLUTION_LIMIT
        assert m.getAttr("X", x) == pytest.approx(answer, abs=1e-9)


def test_the_start_counts_before_the_last_incumbent():
    """A second solve starts from the better of the user's start and the last incumbent."""
    m = quiet()
    x = small_mip(m)
    m.optimize()
    assert m.ObjVal == pytest.approx(24)
    m.setAttr("Start", x, [1, 1, 0, 0, 0])
    m.Params.SolutionLimit = 1
    m.optimize()
    assert m.Status == TVR.SOLUTION_LIMIT and m.ObjVal == pytest.approx(24) and broken(m) == []


@pytest.mark.parametrize("scale", [1e-9, 1.0, 1e9])
@pytest.mark.parametrize("params", [{"TimeLimit": 0}, {"SolutionLimit": 1}, {"NodeLimit": 0}])
def test_the_start_on_the_general_constraint_road(params, scale):
    """A max and an indicator through their equivalent model (columns of its own that the start leaves
    unset), with an objective that the engine scales: the start's objective in the model's units."""
    m = quiet()
    a, b = m.addVar(ub=4, vtype=TVR.INTEGER, name="a"), m.addVar(ub=4, vtype=TVR.INTEGER, name="b")
    top, on = m.addVar(ub=10, name="top"), m.addVar(vtype=TVR.BINARY, name="on")
    m.addGenConstrMax(top, [a, b])
    m.addGenConstrIndicator(on, True, a + b <= 3)
    m.addConstr(a + 2 * b >= 3)
    m.setObjective(scale * (top + 3 * a + 2 * b - 2 * on))
    m.setAttr("Start", [a, b, top, on], [1, 1, 1, 1])
    for name, value in params.items():
        m.setParam(name, value)
    m.optimize()
    assert m.SolCount >= 1 and broken(m) == []
    assert m.ObjVal <= scale * 4 * (1 + 1e-9)
    if "NodeLimit" not in params:
        assert [v.X for v in (a, b, top, on)] == pytest.approx([1, 1, 1, 1], abs=1e-9)
        assert m.ObjVal == pytest.approx(scale * 4, rel=1e-9)


def sos_mip(m):
    """Four integers in [0, 2], at most one of them nonzero, at least one unit in all."""
    x = [m.addVar(ub=2, vtype=TVR.INTEGER, name=f"x{j}") for j in range(4)]
    m.addSOS(TVR.SOS_TYPE1, x, [1, 2, 3, 4])
    m.addConstr(quicksum(x) >= 1)
    m.setObjective(quicksum((j + 1) * v for j, v in enumerate(x)))
    return x


def test_the_start_with_sos_constraints_and_lazy_constraints(logged):
    """An SOS start is taken; with LazyConstraints and a callback told of solutions, which may add
    lazy constraints that cut it off, the start is dropped with its reason; without such a callback
    no lazy constraint can come, and the start is taken."""
    m = logged.model
    x = sos_mip(m)
    m.setAttr("Start", x, [0, 0, 2, 0])
    m.Params.SolutionLimit = 1
    m.optimize()
    assert m.Status == TVR.SOLUTION_LIMIT and m.ObjVal == pytest.approx(6) and broken(m) == []
    logged.lines()
    m.Params.LazyConstraints = 1
    m.reset()
    m.optimize(lambda model, where: None)
    assert any(line.startswith("The MIP start is not used: lazy constraints") for line in logged.lines())
    assert broken(m) == []
    m.reset()
    m.optimize()
    assert any(line.startswith("The MIP start satisfies the model") for line in logged.lines())
    assert m.Status == TVR.SOLUTION_LIMIT and m.getAttr("X", x) == pytest.approx([0, 0, 2, 0]) and broken(m) == []


@pytest.mark.parametrize("params", [{"SolutionLimit": 1}, {"TimeLimit": 0}, {}])
def test_a_start_that_breaks_a_set_is_not_the_answer(logged, params):
    """Two members of an SOS1 set away from 0 meet every row: the start breaks the set and is not
    taken as it is."""
    m = logged.model
    x = sos_mip(m)
    m.setAttr("Start", x, [2, 2, 0, 0])
    for name, value in params.items():
        m.setParam(name, value)
    m.optimize()
    assert not any(line.startswith("The MIP start satisfies the model") for line in logged.lines())
    assert m.SolCount == 0 or broken(m) == []


def rising_ray(m, quadratic=False):
    """Integers x <= y <= 2x + 1 without upper bounds: the relaxation and the model are unbounded
    along x = y (the objective max x + y, or min (x - y)^2 - x - y through the nonlinear road)."""
    x, y = m.addVar(vtype=TVR.INTEGER, name="x"), m.addVar(vtype=TVR.INTEGER, name="y")
    m.addConstr(x - y <= 0)
    m.addConstr(y - 2 * x <= 1)
    if quadratic:
        m.setObjective((x - y) * (x - y) - x - y)
    else:
        m.setObjective(x + y, TVR.MAXIMIZE)
    return [x, y], [1, 1]


def between_multiples(rhs):
    """Integers 2x + 4y = rhs, a hair above 4: the start x = 2, y = 0 meets the row within the
    tolerances, though no integers meet it exactly."""
    def build(m):
        x, y = m.addVar(ub=3, vtype=TVR.INTEGER, name="x"), m.addVar(ub=3, vtype=TVR.INTEGER, name="y")
        m.addConstr(2 * x + 4 * y == rhs)
        m.setObjective(x + y, TVR.MAXIMIZE)
        return [x, y], [2, 0]
    return build


# (model, parameters, the status, the answer (None: none)): a start that satisfies the model shows
# it feasible: an unbounded relaxation makes it unbounded (not infeasible or unbounded), and no search
# may call it infeasible (preprocessing that rounded the row's sides across each other ended the
# process; a test of the row's multiples, tighter than the start's check, called it infeasible)
VERDICTS = [
    (rising_ray, {}, TVR.UNBOUNDED, None),
    (lambda m: rising_ray(m, quadratic=True), {}, TVR.UNBOUNDED, None),
    # within the tolerance only: the cbc program calls both infeasible
    pytest.param(between_multiples(4 + 3e-6), {}, TVR.OPTIMAL, [2, 0], marks=pytest.mark.readers_disagree),
    pytest.param(between_multiples(4 + 1e-6), {"IntFeasTol": 1e-9}, TVR.OPTIMAL, [2, 0],
                 marks=pytest.mark.readers_disagree),
]


@pytest.mark.parametrize("build, params, status, answer", VERDICTS)
def test_a_verdict_beside_a_start_that_satisfies_the_model(build, params, status, answer):
    m = quiet()
    x, start = build(m)
    m.setAttr("Start", x, start)
    for name, value in params.items():
        m.setParam(name, value)
    m.optimize()
    assert m.Status == status
    if answer is not None:
        assert m.SolCount >= 1 and broken(m) == [] and m.getAttr("X", x) == pytest.approx(answer, abs=1e-9)


@pytest.mark.parametrize("params", [{"TimeLimit": 0}, {"SolutionLimit": 1}, {"NodeLimit": 0}, {}])
def test_the_start_on_the_global_road(logged, params):
    """A nonconvex model over integer and continuous variables (the spatial branch and bound, optimum
    -10): a start that satisfies it is the first incumbent, so the answer is never worse, and a limit
    that leaves no search ends with it, without a bound; a start that breaks the model is dropped."""
    m = logged.model
    x = [m.addVar(lb=-2, ub=2, vtype=TVR.INTEGER if j < 2 else TVR.CONTINUOUS, name=f"x{j}") for j in range(4)]
    m.addConstr(x[0] * x[1] + x[2] * x[3] <= 1)
    m.setObjective(x[0] * x[2] - x[1] * x[3] + x[0])
    m.setAttr("Start", x, [1, 1, 1, 0])
    for name, value in params.items():
        m.setParam(name, value)
    m.optimize()
    assert any(line.startswith("The MIP start satisfies the model: objective 2") for line in logged.lines())
    assert m.SolCount >= 1 and broken(m) == [] and m.ObjVal <= 2 + 1e-9
    if "TimeLimit" in params or "SolutionLimit" in params:
        assert m.getAttr("X", x) == pytest.approx([1, 1, 1, 0], abs=1e-9)
        with pytest.raises(AttributeError):
            m.ObjBound
    if not params:
        assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(-10) and m.ObjBound <= -10 + 1e-6
    m.setAttr("Start", x, [2, 2, 2, 2])
    m.reset()
    m.optimize()
    assert any(line.startswith("The MIP start is not used") for line in logged.lines())


@pytest.mark.parametrize("params", [{"TimeLimit": 0}, {"SolutionLimit": 1}, {"NodeLimit": 0}, {}])
def test_the_start_on_the_nonlinear_integer_road(logged, params):
    """A convex integer model with a quadratic row: a start that satisfies it is the answer where no
    search runs, and the search's answer is never worse; a start that breaks the ball is dropped."""
    m = logged.model
    x = [m.addVar(lb=-3, ub=3, vtype=TVR.INTEGER, name=f"x{j}") for j in range(4)]
    m.addConstr(quicksum(v * v for v in x) <= 6)
    m.setObjective(quicksum((v - 0.4 * j) * (v - 0.4 * j) for j, v in enumerate(x)) - 2 * x[0])
    m.setAttr("Start", x, [2, 1, 0, 0])
    for name, value in params.items():
        m.setParam(name, value)
    m.optimize()
    assert any(line.startswith("The MIP start satisfies the model: objective") for line in logged.lines())
    start = (2 - 0) ** 2 + (1 - 0.4) ** 2 + 0.8 ** 2 + 1.2 ** 2 - 4
    assert m.SolCount >= 1 and broken(m) == [] and m.ObjVal <= start + 1e-9
    if params and "NodeLimit" not in params:
        assert m.getAttr("X", x) == pytest.approx([2, 1, 0, 0], abs=1e-9)
    m.setAttr("Start", x, [3, 3, 0, 0])
    m.reset()
    m.optimize()
    assert any(line.startswith("The MIP start is not used") for line in logged.lines())


@pytest.mark.parametrize("wheres", [None, [TVR.Callback.MIPSOL]])
def test_a_start_of_every_variable_beside_general_constraints_is_kept_at_a_time_limit(wheres):
    """General constraints add columns of their own, which a start that sets every variable leaves to
    be filled in: at a time limit of 0 too, or the solve ended with no solution (on the road a callback
    at MIPSOL takes)."""
    m = quiet("general start")
    a, b, c, d, y = small_mip(m)
    top = m.addVar(ub=3, vtype=TVR.INTEGER, name="top")
    m.addGenConstrMax(top, [a, b])
    m.addGenConstrIndicator(d, True, c <= 2)
    m.update()
    start = [1, 1, 0, 0, 0, 1]
    m.setAttr("Start", m.getVars(), start)
    m.Params.TimeLimit = 0
    m.optimize(lambda model, where: None, wheres=wheres) if wheres else m.optimize()
    assert m.Status == TVR.TIME_LIMIT and m.SolCount == 1 and broken(m) == []
    assert [v.X for v in m.getVars()] == pytest.approx(start)
