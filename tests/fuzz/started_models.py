"""Seeded random MIPs and continuous nonlinear models solved from a start (Var.Start) under a limit or a
stop at a random moment (tests/fuzz/stopped_solves.py's limits and callback): a complete start that
satisfies the model (a solution of it, at times its optimum), one that breaks it but keeps a solution's
integer values, one of random values, and a partial one (a solution with some variables unset). Every
answer must satisfy the model; where the start satisfies the model, keeps a solution's integer values or
leaves only continuous variables unset, there must be an answer, never worse than that solution, and a
solution limit of 1 ends with a start that satisfies the model as it is (but for general constraints,
whose solution is polished). Models: those of tests/fuzz/lazy_models.py with every row given (general
constraints among them), knapsacks with a continuous column, market splits, SOS sets over such rows, such
rows moved by a hair about the tolerances (a search must not call infeasible what a start shows
feasible), integer models whose relaxation is unbounded (then UNBOUNDED beside a start that satisfies
them, never infeasible), nonconvex ones for the spatial branch and bound and convex quadratic ones for
the nonlinear branch and bound; the linear ones at times with LazyConstraints set (the start is dropped
only where a callback told of solutions may add lazy constraints). Continuous ones over the nonlinear
roads, drawn apart: indefinite quadratics (the spatial search, or Ipopt with NonConvex 1), columns of
nonlinear functions (Ipopt) and convex squares whose optimum lies far out beside concave ones, stopped by
terminate() from another thread too. Run as `python -m tests.fuzz.started_models SEED COUNT`; exit status
3 at the first model with faults."""
import random
import sys
import warnings

import numpy as np

from tavrinpy import TVR, nlfunc

from . import lazy_models
from .model_batches import main
from .oracle import Solution, status_name
from .stopped_solves import STOP_STATUS, Entered, callback_stop, market_split, quiet, set_limits, stop_later

TOL = 1e-6  # objective values, relative
STOPS = ("time", "nodes", "iterations", "solutions", "callback")
STARTS = ("satisfies", "integers kept", "random", "partial")


def knapsacks(r):
    """Integer items under a few capacity rows, and a continuous column worth the capacity left on the
    first: a search of many nodes, from the feasible point 0."""
    n, rows = r.randint(15, 45), r.randint(1, 4)
    m = quiet(r)
    x = [m.addVar(ub=r.randint(1, 3), vtype=TVR.INTEGER) for _ in range(n)]
    spare = m.addVar(ub=r.randint(10, 100))
    for k in range(rows):
        weights = [r.randint(5, 60) for _ in range(n)]
        row = sum(w * v for w, v in zip(weights, x))
        m.addConstr(row + spare <= 0.3 * sum(weights) if k == 0 else row <= 0.3 * sum(weights))
    m.setObjective(sum(r.randint(1, 40) * v for v in x) + r.choice([0.1, 0.5, 2]) * spare, TVR.MAXIMIZE)
    return m


def with_sets(seed):
    """Rows near a point (tests/fuzz/lazy_models.py) over columns that are not negative, and an SOS1 or
    SOS2 set over a few of them: a random start breaks the set as often as not."""
    spec = lazy_models.random_model(seed, 2)
    cols, rows, hidden, _, obj, sense = spec
    cols = [(vtype, max(lb, 0), max(ub, 0)) for vtype, lb, ub in cols]
    m = lazy_models.build((cols, rows, hidden, [], obj, sense), range(len(rows)))[0]
    r = random.Random(seed * 3 + 2)
    x = m.getVars()
    if len(x) >= 2:
        members = r.sample(x, r.randint(2, min(5, len(x))))
        m.addSOS(r.choice([TVR.SOS_TYPE1, TVR.SOS_TYPE2]), members, list(range(1, len(members) + 1)))
    return m


def rows_a_hair_off(seed):
    """Rows near a point (tests/fuzz/lazy_models.py) with their sides moved by a hair, about the
    tolerances: the engine's checks of a start and its searches must agree on what meets them."""
    cols, rows, hidden, general, obj, sense = lazy_models.random_model(seed, 2)
    r = random.Random(seed * 5 + 3)
    hair = r.choice([2e-7, 6e-7, 3e-6])
    rows = [(idx, coef, s, rhs + r.choice([-1, 1]) * hair * (1 + abs(rhs))) for idx, coef, s, rhs in rows]
    return lazy_models.build((cols, rows, hidden, general, obj, sense), range(len(rows)))[0]


def rising_ray(r):
    """Integer columns without upper bounds, each within a band of the last (x_k - 1 <= x_{k+1} <= 2 x_k
    + 1), and an objective that rises along them: the relaxation and the model are unbounded."""
    m = quiet(r)
    n = r.randint(2, 6)
    x = [m.addVar(vtype=r.choice([TVR.INTEGER, TVR.CONTINUOUS]) if k else TVR.INTEGER) for k in range(n)]
    for a, b in zip(x, x[1:]):
        m.addConstr(b >= a - 1)
        m.addConstr(b <= 2 * a + 1)
    m.addConstr(sum(x) >= r.randint(0, 4))
    m.setObjective(sum(r.randint(1, 4) * v for v in x), TVR.MAXIMIZE)
    return m


def bilinear(r):
    """Products of bounded integer and continuous columns in the objective and a row: the spatial
    branch and bound."""
    m = quiet(r)
    n = r.randint(3, 6)
    x = [m.addVar(lb=-r.randint(0, 3), ub=r.randint(1, 3), vtype=r.choice([TVR.INTEGER, TVR.CONTINUOUS]) if k else
                  TVR.INTEGER) for k in range(n)]
    pairs = [r.sample(x, 2) for _ in range(r.randint(1, n))]
    m.addConstr(sum(r.choice([-1, 1, 2]) * a * b for a, b in pairs[:2]) <= r.randint(0, 4))
    m.addConstr(sum(r.randint(-2, 2) * v for v in x) <= r.randint(1, 5))
    m.setObjective(sum(r.uniform(-2, 2) * a * b for a, b in pairs) + sum(r.uniform(-1, 1) * v for v in x))
    return m


def convex_integer(r):
    """A convex quadratic objective over integers under a row and at times a ball: the nonlinear branch
    and bound."""
    m = quiet(r)
    n = r.randint(2, 6)
    x = [m.addVar(lb=-3, ub=3, vtype=TVR.INTEGER) for _ in range(n)]
    m.addConstr(sum(r.randint(-2, 3) * v for v in x) <= r.randint(1, 6))
    if r.random() < 0.5:
        m.addConstr(sum(v * v for v in x) <= 2 * n)
    m.setObjective(sum((v - r.uniform(-2, 2)) * (v - r.uniform(-2, 2)) for v in x))
    return m


def indefinite(r, local=False):
    """An indefinite quadratic objective over continuous columns in boxes, under linear rows and at times a
    bilinear row: the spatial branch and bound, or Ipopt with NonConvex 1."""
    m = quiet(r)
    n = r.choice([r.randint(2, 8), r.randint(10, 20)])  # the larger ones search for seconds
    x = [m.addVar(lb=-r.randint(1, 3), ub=r.randint(1, 3)) for _ in range(n)]
    for _ in range(r.randint(1, 3)):
        m.addConstr(sum(r.randint(-2, 2) * v for v in x) <= r.randint(0, 4))
    if r.random() < 0.4:
        a, b = r.sample(x, 2)
        m.addConstr(r.choice([-1, 1]) * a * b + r.uniform(-1, 1) * a <= r.randint(0, 2))
    pairs = [(a, b) for a in x for b in x if r.random() < 0.4]
    concave = r.choice(x)  # never convex: a convex QP goes to CLP, which takes no start
    m.setObjective(sum(r.uniform(-2, 2) * a * b for a, b in pairs) + sum(r.uniform(-1, 1) * v for v in x) -
                   r.uniform(4, 8) * len(x) * concave * concave)
    if local:
        m.Params.NonConvex = 1
    return m


# y = f(x) over a box where f has a value and derivatives everywhere
FUNCTIONS = (nlfunc.sin, nlfunc.cos, nlfunc.tanh, lambda u: nlfunc.exp(0.5 * u), lambda u: nlfunc.square(u) * u,
             lambda u: nlfunc.sin(u) * u)


def function_rows(r):
    """Columns y = f(a x + b) by nonlinear general constraints (Ipopt, locally), beside linear rows and a
    linear or quadratic objective over both."""
    m = quiet(r)
    n = r.randint(1, 8)
    x = [m.addVar(lb=-r.randint(1, 4), ub=r.randint(1, 4)) for _ in range(n)]
    y = [m.addVar(lb=-30, ub=30) for _ in range(r.randint(1, 6))]
    for v in y:
        f = r.choice(FUNCTIONS)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            m.addGenConstrNL(v, f(r.choice([-1, 0.5, 1, 2]) * r.choice(x) + r.choice([0.0, 0.5, -1.0])))
    m.addConstr(sum(r.randint(-2, 2) * v for v in x + y) <= r.randint(0, 5))
    objective = sum(r.uniform(-2, 2) * v for v in x + y)
    if r.random() < 0.5:
        objective += sum(r.uniform(-1, 1) * a * b for a, b in zip(x, y))
    m.setObjective(objective, r.choice([TVR.MINIMIZE, TVR.MAXIMIZE]))
    return m


def far_squares(r):
    """Convex squares of columns without an upper bound, whose optimum lies out to 1e10 (beyond the spatial
    relaxation's farthest tangent), beside concave ones of bounded columns: bounded, of a known optimum
    (kept as the model's attribute `_optimum`)."""
    m = quiet(r)
    optimum, objective = 0.0, 0.0
    for _ in range(r.randint(1, 3)):
        a, b = r.choice([1e-3, 1, 10]), 10.0 ** r.randint(0, 10)
        x = m.addVar(lb=r.choice([0.0, -TVR.INFINITY]))
        objective += a * x * x - b * x
        optimum -= b * b / (4 * a)
    for _ in range(r.randint(1, 2)):
        c, d, ub = r.uniform(0.5, 2), r.uniform(-1, 1), r.randint(1, 3)
        y = m.addVar(ub=ub)
        objective += -c * y * y + d * y
        optimum += min(0.0, -c * ub * ub + d * ub)
    m.setObjective(objective)
    m._optimum = optimum
    return m


NEW_KINDS = {"sets": with_sets, "rows a hair off": rows_a_hair_off, "rising ray": rising_ray, "bilinear": bilinear,
             "convex integer": convex_integer}
# continuous models over the nonlinear roads, drawn apart again
CONTINUOUS_KINDS = {"indefinite": indefinite, "indefinite locally": lambda r: indefinite(r, True),
                    "function rows": function_rows, "far squares": far_squares}
NONLINEAR = ("bilinear", "convex integer") + tuple(CONTINUOUS_KINDS)


def random_model(seed):
    """The model's kind and its builder, by seed."""
    r = random.Random(seed)
    kind = r.choices(["rows near a point", "knapsacks", "market split"], [6, 3, 1])[0]
    continuous = random.Random(seed * 13 + 5)
    if continuous.random() < 0.25:
        kind = continuous.choice(sorted(CONTINUOUS_KINDS))
        return kind, lambda: CONTINUOUS_KINDS[kind](random.Random(seed))
    newer = random.Random(seed * 11 + 11)  # drawn apart, so that the first kinds' models stay as they were
    if newer.random() < 0.4:
        kind = newer.choices(list(NEW_KINDS), [3, 2, 2, 2, 1])[0]
        return kind, lambda: NEW_KINDS[kind](seed if kind in ("sets", "rows a hair off") else random.Random(seed))
    if kind == "rows near a point":
        spec = lazy_models.random_model(seed, r.randint(1, 5))
        return kind, lambda: lazy_models.build(spec, range(len(spec[1])))[0]
    return kind, lambda: (knapsacks if kind == "knapsacks" else market_split)(random.Random(seed))


def a_solution(m, r):
    """A solution of m, its optimum at times (a copy solved with a random objective, or its own, and
    stopped at a solution limit); None where none was found."""
    c = m.copy()
    c.Params.OutputFlag = 0
    c.Params.TimeLimit = 3
    if r.random() < 0.6:
        c.setObjective(sum(r.uniform(-3, 3) * v for v in c.getVars()))
        c.Params.SolutionLimit = r.randint(1, 3)
    c.optimize()
    point = [v.X for v in c.getVars()] if c.SolCount else None
    c.dispose()
    return point


def random_value(r, v):
    lo, hi = max(v.LB, -10), min(v.UB, 10)
    return r.randint(int(np.ceil(lo)), int(np.floor(hi))) if v.VType != "C" else r.uniform(lo - 1, hi + 1)


def start_of(r, kind, point, m):
    """The start values (None: unset) and the objective that the answer must reach (None: any)."""
    x = m.getVars()
    if kind == "random" or point is None:
        return [random_value(r, v) for v in x], None
    if kind == "satisfies":
        return list(point), objective(point, m)
    if kind == "integers kept":
        # continuous values anywhere (out of their bounds too), integer values off by less than a half
        return [r.uniform(-20, 20) if v.VType == "C" else value + r.uniform(-0.45, 0.45)
                for v, value in zip(x, point)], objective(point, m)
    unset = [r.random() < r.uniform(0.1, 0.9) for _ in x]
    start = [None if off else value for off, value in zip(unset, point)]
    only_continuous = all(v.VType == "C" for v, off in zip(x, unset) if off)
    return start, objective(point, m) if only_continuous else None


def objective(values, m):
    """The objective of m (linear or quadratic) at the values of its variables."""
    at = dict(zip((v.__cindex__() for v in m.getVars()), values))
    f = m.getObjective()
    quadratic = hasattr(f, "getLinExpr")
    linear = f.getLinExpr() if quadratic else f
    value = linear.getConstant() + sum(linear.getCoeff(k) * at[linear.getVar(k).__cindex__()]
                                       for k in range(linear.size()))
    if quadratic:
        value += sum(f.getCoeff(k) * at[f.getVar1(k).__cindex__()] * at[f.getVar2(k).__cindex__()]
                     for k in range(f.size()))
    return value


def objective_bound(m):
    """ObjBound, None where the solve computed none."""
    try:
        return m.ObjBound
    except AttributeError:
        return None


def faults(seed):
    kind, build = random_model(seed)
    r = random.Random(seed * 7 + 1)
    m = build()
    m.update()
    x = m.getVars()
    point = a_solution(m, r)
    start_kind = r.choice(STARTS)
    start, reach = start_of(r, start_kind, point, m)
    if kind in NONLINEAR and start_kind != "satisfies":
        reach = None  # the searches over nonlinear models take only a start that satisfies the model
    for v, value in zip(x, start):
        if value is not None:
            v.Start = value
    stop = r.choice(STOPS + ("terminate",) if kind in CONTINUOUS_KINDS else STOPS)
    set_limits(m, r, stop)
    # lazy constraints may come from a callback told of solutions only (the stop's): the start is
    # dropped then
    lazy = kind not in NONLINEAR and r.random() < 0.2
    if lazy:
        m.Params.LazyConstraints = 1
        reach = None if stop == "callback" else reach
    if stop == "terminate":
        stop_later(m, Entered(m), r.choice([0.0, 1e-4, 1e-3, r.uniform(0, 0.05), r.uniform(0, 0.5)]), [])
    m.optimize(callback_stop(r, []) if stop == "callback" else None)
    what = f"{kind} model, start {start_kind}, stopped by {stop}{', lazy' if lazy else ''}: status " \
        f"{status_name(m.Status)}"
    found = []
    allowed = {TVR.OPTIMAL, STOP_STATUS[stop], TVR.TIME_LIMIT} | ({TVR.INFEASIBLE} if reach is None else set())
    # a start that satisfies the model shows it feasible: an unbounded relaxation makes it unbounded
    if kind == "rising ray":
        allowed |= {TVR.UNBOUNDED} | ({TVR.INF_OR_UNBD} if reach is None else set())
    if kind in NONLINEAR:
        allowed.add(TVR.SUBOPTIMAL)
    # Ipopt may fail to converge; beside a start that satisfies the model, its verdict of infeasible is
    # its failure (NUMERIC, the start the answer). Every indefinite model holds 0.
    if kind in CONTINUOUS_KINDS:
        allowed.add(TVR.NUMERIC)
    if kind in ("indefinite", "far squares"):
        allowed.discard(TVR.INFEASIBLE)
    if m.Status not in allowed:
        found.append(f"{what} not allowed")
    if m.SolCount:
        found += [f"{what}: {broken}" for broken in Solution(m).violations()[:3]]
    optimum = getattr(m, "_optimum", None)
    if optimum is not None and m.Status == TVR.OPTIMAL and m.ObjVal - optimum > 1e-4 * (1 + abs(optimum)):
        found.append(f"{what}: optimal {m.ObjVal}, where the optimum is {optimum}")
    if m.Status == TVR.UNBOUNDED:
        reach = None  # no solution is the answer
    if reach is not None and not m.SolCount:
        found.append(f"{what} without a solution, where the start gives one of objective {reach}")
    elif reach is not None and m.ModelSense * (m.ObjVal - reach) > TOL * (1 + abs(reach)):
        found.append(f"{what}: objective {m.ObjVal}, worse than {reach}")
    # a bound lies on the near side of every solution, the start's among them
    bound = objective_bound(m)
    if reach is not None and bound is not None and m.ModelSense * (bound - reach) > TOL * (1 + abs(reach)):
        found.append(f"{what}: bound {bound} beyond the start's objective {reach}")
    # (a solution of general constraints is polished: its continuous part solved again, never worse)
    if reach is not None and start_kind == "satisfies" and m.Params.SolutionLimit == 1 and not m.NumGenConstrs:
        answer = [v.X for v in x] if m.SolCount else []
        if m.Status != TVR.SOLUTION_LIMIT or not np.allclose(answer, start, rtol=0, atol=1e-9):
            found.append(f"{what}: a solution limit of 1 did not end with the start")
    m.dispose()
    return found


if __name__ == "__main__":
    sys.exit(main(faults, lambda seed: random_model(seed)[0]))
