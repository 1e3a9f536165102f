"""Seeded random models with a quadratic objective (most with integer columns) over columns free or
open on one side, built around a planted integral point x0 and a planted integral ray d that keeps
every linear row (a.d = 0 or a.d <= 0) and bound. The objective is c.x plus squares s (g.x)^2:
- "flat": every square has g.d = 0 (its value still along d) and c.d < 0: unbounded along d, convex
  where every s > 0;
- "curved": one square of s < 0 has g.d != 0: unbounded along d whatever c is (a local solve);
- "floored": the flat kind's bounded twin, with the row c.x >= c.(x0 + K d) and each square of
  s < 0 held by rows to a box of g.x around x0: its objective has a floor and x0 is a solution.
Some models take quadratic rows (h.x)^2 <= R with h.d = 0 that x0 meets, which the ray keeps.
Unbounded models must not be called optimal or infeasible; convex ones must be proven unbounded
(UNBOUNDED or INF_OR_UNBD) where no limit ends the solve. Floored models must not be called
unbounded or infeasible, and an optimum lies between the floor and x0's value. Every solution is
checked against the model. Run as `python -m tests.fuzz.quadratic_rays SEED COUNT`: each fault
printed, exit status 3 on a fault."""
import random
import sys
from dataclasses import dataclass

from tavrinpy import TVR, Model

from .interpreters import checked_draws, seeds_checked
from .oracle import GAP_TOL, LIMITS, Unsound, judge_solution, status_name

INF = float("inf")


@dataclass
class Drawn:
    kind: str  # "flat", "curved" or "floored"
    x0: list
    vtype: list
    lb: list
    ub: list
    rows: list  # (a, sense, rhs) with sense "=", "<" or ">"
    squares: list  # (s, g)
    qrows: list  # (h, R): (h.x)^2 <= R
    obj: list
    maximize: bool
    params: dict


def dot(a, x):
    return sum(u * v for u, v in zip(a, x))


def orthogonal(r, d, n):
    """A random integral g with g.d = 0 (not all 0)."""
    while True:
        g = [r.randint(-2, 2) for _ in range(n)]
        k = next(j for j in range(n) if d[j])
        t = dot(g, d)
        # g_k - t / d_k keeps g integral where d_k divides t; else scale g by d_k first
        g = [v * d[k] for v in g]
        g[k] -= t
        if any(g):
            return g


def draw(seed):
    r = random.Random(seed)
    kind = r.choice(["flat", "flat", "curved", "floored", "floored"])
    n = r.randint(2, 4)
    vtype = [r.choice("IIC") for _ in range(n)]
    if "I" not in vtype and r.random() < 0.8:
        vtype[0] = "I"
    d = [r.choice([-2, -1, -1, 0, 1, 1, 2]) for _ in range(n)]
    if not any(d):
        d[r.randrange(n)] = 1
    x0 = [r.randint(-4, 4) for _ in range(n)]
    lb, ub = [], []
    for j in range(n):
        side = "free" if d[j] else r.choice(["free", "lower", "upper", "box"])
        if d[j] > 0:
            side = r.choice(["free", "lower"])
        if d[j] < 0:
            side = r.choice(["free", "upper"])
        lb.append(-INF if side in ("free", "upper") else x0[j] - r.randint(0, 3))
        ub.append(INF if side in ("free", "lower") else x0[j] + r.randint(0, 3))
    rows = []
    for _ in range(r.randint(0, 2)):
        a = [r.choice([-3, -2, -1, 0, 1, 1, 2, 3]) for _ in range(n)]
        if r.random() < 0.5:
            a = orthogonal(r, d, n)
            rows.append((a, "=", dot(a, x0)))
        else:
            if dot(a, d) > 0:
                a = [-v for v in a]
            rows.append((a, "<", dot(a, x0) + r.randint(0, 3)))
    squares = []
    for _ in range(r.randint(1, 2)):
        squares.append((r.choice([1, 1, 2, -1]) if kind != "flat" or r.random() < 0.3 else r.choice([1, 2]),
                        orthogonal(r, d, n)))
    if kind == "curved":
        g = [r.randint(-2, 2) for _ in range(n)]
        while dot(g, d) == 0:
            g[r.randrange(n)] += 1
        squares.append((-1, g))
    qrows = []
    if r.random() < 0.3:
        h = orthogonal(r, d, n)
        qrows.append((h, dot(h, x0) ** 2 + r.randint(0, 4)))
    obj = [r.randint(-3, 3) for _ in range(n)]
    slope = dot(obj, d)
    if kind != "curved" and slope >= 0:
        k = next(j for j in range(n) if d[j])
        # c_k lowered by a multiple of sign(d_k) until c.d < 0
        while dot(obj, d) >= 0:
            obj[k] -= 1 if d[k] > 0 else -1
    if kind == "floored":
        rows.append((obj, ">", dot(obj, x0) + r.randint(0, 3) * dot(obj, d)))
        for s, g in squares:
            if s < 0:
                rows.append((g, "<", dot(g, x0) + r.randint(0, 3)))
                rows.append((g, ">", dot(g, x0) - r.randint(0, 3)))
    params = {"Presolve": r.choice([-1, 0]), "Threads": r.choice([0, 1])}
    if any(s < 0 for s, _ in squares):
        params["NonConvex"] = 1  # the global solve needs bounds on every column of a square
    return Drawn(kind, x0, vtype, lb, ub, rows, squares, qrows, obj, r.random() < 0.25, params)


def objective_at(d, x):
    return dot(d.obj, x) + sum(s * dot(g, x) ** 2 for s, g in d.squares)


def floor_of(d):
    """A value no point of a floored model's objective falls below."""
    cost_floor = next(b for a, s, b in d.rows if s == ">" and a == d.obj)
    low = 0.0
    for s, g in d.squares:
        if s < 0:
            hi = next(b for a, t, b in d.rows if a == g and t == "<")
            lo = next(b for a, t, b in d.rows if a == g and t == ">")
            low += s * max(hi * hi, lo * lo)
    return cost_floor + low


def state_rows_and_objective(m, xs, d):
    """d's rows, its squared rows (e * e <= bound) and its objective of a linear part and squares, over xs."""
    def linear(a):
        return sum(float(v) * x for v, x in zip(a, xs) if v)

    for a, s, b in d.rows:
        m.addLConstr(linear(a), {"=": "==", "<": "<=", ">": ">="}[s], float(b))
    for h, bound in d.qrows:
        e = linear(h)
        m.addQConstr(e * e <= float(bound))
    f = linear(d.obj)
    for s, g in d.squares:
        e = linear(g)
        f = f + float(s) * e * e
    m.setObjective(-f if d.maximize else f, TVR.MAXIMIZE if d.maximize else TVR.MINIMIZE)


def solve(d):
    m = Model("quadratic_rays")
    m.Params.OutputFlag = 0
    m.Params.TimeLimit = 20
    m.Params.NodeLimit = 20000
    for k, v in d.params.items():
        m.setParam(k, v)
    xs = [m.addVar(lb=lo, ub=hi, vtype=t, name=f"x{j}") for j, (lo, hi, t) in enumerate(zip(d.lb, d.ub, d.vtype))]
    state_rows_and_objective(m, xs, d)
    m.optimize()
    return m


def check(d):
    m = solve(d)
    try:
        judge_solution(m, "answer")
        sign = -1 if d.maximize else 1
        status = m.Status
        convex = all(s > 0 for s, _ in d.squares)
        if d.kind != "floored":
            if status in (TVR.OPTIMAL, TVR.INFEASIBLE):
                return [f"status {status_name(status)} of an unbounded model"]
            if convex and status not in (TVR.UNBOUNDED, TVR.INF_OR_UNBD) and status not in LIMITS:
                return [f"status {status_name(status)} of a convex unbounded model"]
            return []
        if status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD, TVR.INFEASIBLE):
            return [f"status {status_name(status)}, the model has a floor and a solution"]
        if m.SolCount == 0:
            return [] if status != TVR.OPTIMAL else ["OPTIMAL without a solution"]
        value = sign * m.ObjVal  # in the minimised units of objective_at
        at_x0 = objective_at(d, d.x0)
        slack = GAP_TOL * (1 + abs(at_x0))
        # a value far out is the rounding of the expanded squares' terms (1e16 at 1e8 apart, their
        # sum off by 4 in 40000188)
        x = [v.X for v in m.getVars()]
        terms = sum(abs(c * v) for c, v in zip(d.obj, x))
        terms += sum(sum(abs(a * v) for a, v in zip(g, x)) ** 2 for _, g in d.squares)
        if value < floor_of(d) - slack - 1e-14 * terms:
            return [f"ObjVal {m.ObjVal} below the floor {sign * floor_of(d)}"]
        if status == TVR.OPTIMAL and value > at_x0 + slack:
            return [f"OPTIMAL {m.ObjVal}, worse than the planted point's {sign * at_x0}"]
        return []
    finally:
        m.dispose()


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), checked_draws(draw, check)))
