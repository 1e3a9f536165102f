"""Seeded random convex QPs whose optimum is planted by its optimality conditions: a point x0 (small
whole values, some at bounds of 1e9..1e12 far from zero), rows that x0 meets (held or with slack, some
sides as far), bounds (free, open on a side, boxed, fixed, far), multipliers of the right sign on the
rows and bounds that hold x0, and a singular or regular H = G'G; c is then -H x0 plus the multipliers'
sum, so that x0 is an optimum and its value, computed exactly, the optimum. Some models make a few
columns integer (x0 is whole there, so the value stays the optimum), maximise the negated objective,
write the squares as (g.x)^2 or as expanded terms, pick a Method or no presolve, or are stopped by a
TimeLimit, an IterationLimit or terminate() from another thread.
Sound answers: OPTIMAL no worse than the optimum (within 1e-6 relative, the MIP gap for integer
columns), a limit's or a stop's status, or SUBOPTIMAL or NUMERIC (no claim); never INFEASIBLE or
unbounded; a point answered keeps the model, with ObjVal its value (computed exactly) to the rounding
of the objective's terms; no ObjBound beyond the optimum. Run as
`python -m tests.fuzz.convex_qps SEED COUNT`: each fault printed with its model, exit status 3 on one."""
import random
import sys
import threading
from dataclasses import dataclass
from fractions import Fraction

from tavrinpy import TVR, Model, quicksum

from .interpreters import checked_draws, seeds_checked
from .oracle import GAP_TOL, LIMITS, Solution, Unsound, expect_status

INF = TVR.INFINITY
FAR = [1e9, 1e10, 1e11, 1e12]
OPT_TOL = 1e-6


@dataclass
class Drawn:
    """min 0.5 sum (G x)^2 + c.x (sense -1: max of its negation) over rows (coefficients, sense, rhs) and
    bounds; integer columns `integers`; `expanded`: the squares written term by term; `method`,
    `presolve` parameters (None: the default); `stop`: ("time", s), ("iterations", n), ("terminate", s)
    or None; x0 the planted optimum."""
    x0: list
    lb: list
    ub: list
    rows: list
    G: list
    c: list
    optimum: Fraction
    sense: int
    integers: list
    expanded: bool
    method: object
    presolve: object
    stop: object


def side_of(r, far):
    """How far a bound or row side lies from x0: one step, a few, or far (where far models draw it)."""
    return r.choice([1, 3, 7] + ([r.choice(FAR)] if far else []))


def draw(seed):
    r = random.Random(seed)
    n = r.randint(2, 8)
    far = r.random() < 0.5
    x0 = [r.randint(-5, 5) for _ in range(n)]
    lb, ub, mu = [], [], []
    for j in range(n):
        kind = r.choice(["free", "lower", "upper", "between", "fixed", "far lower", "far upper"] if far else
                        ["free", "lower", "upper", "between", "fixed"])
        if kind.startswith("far"):  # x0 at a far bound, as a column a cost drives there
            x0[j] = -r.choice(FAR) if kind == "far lower" else r.choice(FAR)
            kind = kind[4:]
        lo = x0[j] - side_of(r, far) if r.random() < 0.5 else -INF
        hi = x0[j] + side_of(r, far) if r.random() < 0.5 else INF
        m = Fraction(r.choice([0, 1, 2, 3]), r.choice([1, 2]))
        if kind == "free":
            lo, hi, m = -INF, INF, 0
        elif kind == "lower":
            lo = x0[j]
        elif kind == "upper":
            hi, m = x0[j], -m
        elif kind == "fixed":
            lo = hi = x0[j]
            m *= r.choice([-1, 1])
        else:
            m = 0
        lb.append(lo)
        ub.append(hi)
        mu.append(m)
    rows, grad = [], [Fraction(v) for v in mu]
    for _ in range(r.randint(1, 4)):
        coef = [r.choice([0, 0, -3, -2, -1, 1, 2, 3]) for _ in range(n)]
        if not any(coef):
            coef[r.randrange(n)] = 1
        activity = sum(a * v for a, v in zip(coef, x0))
        sense = r.choice("<>=")
        held = sense == "=" or r.random() < 0.6
        lam = Fraction(r.choice([0, 1, 2, 3]), r.choice([1, 2])) if held else 0
        if sense == "<":
            lam = -lam
        elif sense == "=":
            lam *= r.choice([-1, 1])
        slack = 0 if held else side_of(r, far)
        rhs = activity + slack if sense == "<" else activity - slack
        rows.append((coef, sense, rhs))
        grad = [g + lam * a for g, a in zip(grad, coef)]
    G = [[r.choice([0, 0, -2, -1, 1, 2]) for _ in range(n)] for _ in range(r.randint(1, n))]
    Hx0 = [sum(Fraction(g[i] * g[j]) * x0[j] for g in G for j in range(n)) for i in range(n)]
    c = [grad[i] - Hx0[i] for i in range(n)]
    optimum = sum(Fraction(sum(g[j] * x0[j] for j in range(n))) ** 2 for g in G) / 2 + \
        sum(ci * v for ci, v in zip(c, x0))
    integers = [j for j in range(n) if r.random() < 0.2]
    stop = r.choice([None] * 6 + [("time", r.choice([0.001, 0.01, 0.05])), ("iterations", r.randint(0, 5)),
                                  ("terminate", r.choice([0.0, 0.005, 0.02]))])
    return Drawn(x0, lb, ub, rows, G, [float(v) for v in c], optimum, r.choice([1, -1]), integers,
                 r.random() < 0.5, r.choice([None, None, 0, 1, 2]), r.choice([None, None, 0]), stop)


def exact_value(d, x):
    """The objective at x in the model's sense, computed exactly."""
    squares = sum(Fraction(sum(Fraction(a) * Fraction(v) for a, v in zip(g, x))) ** 2 for g in d.G) / 2
    return d.sense * (squares + sum(Fraction(a) * Fraction(v) for a, v in zip(d.c, x)))


def terms_at(d, x):
    """The size of the objective's terms at x."""
    squares = sum(sum(abs(a * v) for a, v in zip(g, x)) ** 2 for g in d.G) / 2
    return squares + sum(abs(a * v) for a, v in zip(d.c, x))


def build(d):
    m = Model()
    m.Params.OutputFlag = 0
    n = len(d.lb)
    x = [m.addVar(lb=lo, ub=hi, vtype=TVR.INTEGER if j in d.integers else TVR.CONTINUOUS, name=f"x{j}")
         for j, (lo, hi) in enumerate(zip(d.lb, d.ub))]
    for coef, sense, rhs in d.rows:
        row = quicksum(a * v for a, v in zip(coef, x) if a)
        m.addConstr(row <= rhs if sense == "<" else row >= rhs if sense == ">" else row == rhs)
    if d.expanded:
        squares = quicksum(0.5 * g[i] * g[j] * x[i] * x[j] for g in d.G for i in range(n) for j in range(n)
                           if g[i] and g[j])
    else:
        squares = quicksum(0.5 * (quicksum(a * v for a, v in zip(g, x) if a)) ** 2 for g in d.G if any(g))
    objective = squares + quicksum(a * v for a, v in zip(d.c, x) if a)
    m.setObjective(objective if d.sense == 1 else -objective, TVR.MINIMIZE if d.sense == 1 else TVR.MAXIMIZE)
    if d.method is not None:
        m.Params.Method = d.method
    if d.presolve is not None:
        m.Params.Presolve = d.presolve
    return m


def check(d):
    m = build(d)
    stopped = set()
    timer = None
    if d.stop:
        kind, value = d.stop
        if kind == "time":
            m.Params.TimeLimit = value
            stopped = {TVR.TIME_LIMIT}
        elif kind == "iterations":
            m.Params.IterationLimit = value
            stopped = {TVR.ITERATION_LIMIT}
        else:
            m.update()
            timer = threading.Timer(value, m.terminate)
            timer.start()
            stopped = {TVR.INTERRUPTED}
    m.optimize()
    if timer:
        timer.join()
    mip = bool(d.integers)
    expect_status(m.Status, {TVR.OPTIMAL, TVR.SUBOPTIMAL, TVR.NUMERIC} | (stopped & LIMITS), "the QP")
    optimum = float(d.optimum) * d.sense
    # the rounding of the objective's terms, which may cancel, at the planted optimum and at the point
    # answered: an optimal face may run out far (5e9, where terms of 5e19 sum to 32)
    answered = [v.X for v in m.getVars()] if m.SolCount else d.x0
    rounding = 1e-12 * max(terms_at(d, d.x0), terms_at(d, answered))
    if m.SolCount:
        wrong = Solution(m).violations()
        if wrong:
            raise Unsound(f"status {m.Status} with a point that breaks the model: {'; '.join(wrong[:4])}")
        value = float(exact_value(d, answered))
        if abs(m.ObjVal - value) > OPT_TOL * (1 + abs(value)) + rounding:
            raise Unsound(f"ObjVal {m.ObjVal}, the objective at the point answered {value}")
    # an optimum no worse than the planted one (a better one holds the rows only within their tolerances,
    # which grow with their terms)
    tol = (GAP_TOL if mip else OPT_TOL) * (1 + abs(optimum)) + rounding
    if m.Status == TVR.OPTIMAL and d.sense * (m.ObjVal - optimum) > tol:
        raise Unsound(f"OPTIMAL {m.ObjVal} where the optimum is {optimum}")
    try:
        bound = m.ObjBound
    except AttributeError:  # not computed by this solve
        return []
    if abs(bound) < INF and d.sense * (bound - optimum) > tol:
        raise Unsound(f"ObjBound {bound} beyond the optimum {optimum} (status {m.Status})")
    return []


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), checked_draws(draw, check)))
