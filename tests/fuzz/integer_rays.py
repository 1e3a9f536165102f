"""Seeded random MIPs over integer columns free or open on one side, built around a planted integral
point x0 and a planted integral ray d that keeps every row (equality rows a.d = 0, inequalities
a.d <= 0) and every bound, with costs falling along it (c.d < 0): such a model is unbounded
(x0 + t d for t = 0, 1, ... is a solution, its objective without a floor). Its bounded twin adds the
row c.x >= c.(x0 + K d), which x0 + K d meets with equality: its optimum is exactly that value (a
search that ends at its node limit there is honest, its point checked).
Some models take a continuous column with a coefficient of 1/2 or 1/3 beside the integers (x0 + x1 +
x2 == -5 with free integers, minimise -x1 + 2 x2, was called infeasible). Run as
`python -m tests.fuzz.integer_rays SEED COUNT`: each fault printed, exit status 3 on a fault."""
import random
import sys
from dataclasses import dataclass
from fractions import Fraction

from tavrinpy import TVR, Model

from .interpreters import checked_draws, seeds_checked
from .oracle import GAP_TOL, Unsound, judge_solution, status_name

INF = float("inf")


@dataclass
class Drawn:
    vtype: list
    lb: list
    ub: list
    A: list  # rows as Fractions
    sense: list  # "=" or "<"
    rhs: list
    obj: list
    bounded: bool  # the twin with c.x >= floor_value
    floor_value: Fraction
    maximize: bool
    params: dict


def draw(seed):
    r = random.Random(seed)
    F = Fraction
    n = r.randint(2, 4)
    vtype = ["I"] * n + (["C"] if r.random() < 0.3 else [])
    n = len(vtype)
    d = [r.choice([-2, -1, -1, 0, 1, 1, 2]) for _ in range(n)]
    if not any(d[j] for j in range(n) if vtype[j] == "I"):
        d[0] = 1
    x0 = [r.randint(-6, 6) for _ in range(n)]
    lb, ub = [], []
    for j in range(n):
        kind = r.choice(["free", "free", "lower", "upper", "box"]) if d[j] == 0 else "free"
        if d[j] > 0:
            kind = r.choice(["free", "lower"])
        if d[j] < 0:
            kind = r.choice(["free", "upper"])
        lb.append(-INF if kind in ("free", "upper") else x0[j] - r.randint(0, 3))
        ub.append(INF if kind in ("free", "lower") else x0[j] + r.randint(0, 3))
    A, sense, rhs = [], [], []
    for _ in range(r.randint(1, 2)):
        a = [F(r.choice([-3, -2, -1, 0, 1, 1, 2, 3])) for _ in range(n)]
        for j in range(n):
            if vtype[j] == "C" and a[j] and r.random() < 0.5:
                a[j] = F(r.choice([1, -1]), r.choice([2, 3]))
        if r.random() < 0.6:
            k = next(j for j in range(n) if d[j])  # a.d = 0 through a_k
            a[k] -= sum(a[j] * d[j] for j in range(n)) / d[k]
            sense.append("=")
            rhs.append(sum(a[j] * x0[j] for j in range(n)))
        else:
            if sum(a[j] * d[j] for j in range(n)) > 0:
                a = [-v for v in a]
            sense.append("<")
            rhs.append(sum(a[j] * x0[j] for j in range(n)) + r.randint(0, 3))
        A.append(a)
    obj = [F(r.randint(-3, 3)) for _ in range(n)]
    slope = sum(obj[j] * d[j] for j in range(n))
    if slope >= 0:
        k = next(j for j in range(n) if d[j])
        obj[k] -= (slope + r.randint(1, 2)) / d[k]
    steps = r.randint(0, 5)
    floor_value = sum(obj[j] * (x0[j] + steps * d[j]) for j in range(n))
    params = {"Presolve": r.choice([-1, 0, 1, 2]), "Cuts": r.choice([-1, -1, 0]),
              "Heuristics": r.choice([-1, -1, 0]), "Threads": r.choice([0, 1])}
    return Drawn(vtype, lb, ub, A, sense, rhs, obj, r.random() < 0.5, floor_value, r.random() < 0.25, params)


def solve(d):
    m = Model("integer_rays")
    m.Params.OutputFlag = 0
    # a search that runs on at tens of thousands of nodes a second grows by gigabytes: the node
    # limit bounds the memory too
    m.Params.TimeLimit = 30
    m.Params.NodeLimit = 20000
    for k, v in d.params.items():
        m.setParam(k, v)
    xs = [m.addVar(lb=lo, ub=hi, vtype=t, name=f"x{j}") for j, (lo, hi, t) in enumerate(zip(d.lb, d.ub, d.vtype))]
    for a, s, b in zip(d.A, d.sense, d.rhs):
        m.addLConstr(sum(float(v) * x for v, x in zip(a, xs) if v), "==" if s == "=" else "<=", float(b))
    # maximising -c.x is minimising c.x
    sign = -1 if d.maximize else 1
    cost = sum(float(c) * x for c, x in zip(d.obj, xs) if c)
    if d.bounded:
        m.addLConstr(cost, ">=", float(d.floor_value))
    m.setObjective(sign * cost, TVR.MAXIMIZE if d.maximize else TVR.MINIMIZE)
    m.optimize()
    return m


def check(d):
    m = solve(d)
    try:
        judge_solution(m, "answer")
        if not d.bounded:
            if m.Status not in (TVR.UNBOUNDED, TVR.INF_OR_UNBD):
                return [f"status {status_name(m.Status)} of an unbounded model"]
            return []
        want = float(d.floor_value) * (-1 if d.maximize else 1)
        slack = GAP_TOL * (1 + abs(want))
        if m.Status in (TVR.NODE_LIMIT, TVR.TIME_LIMIT):
            return [] if m.SolCount == 0 or (m.ObjVal - want) * (-1 if d.maximize else 1) >= -slack else [
                f"ObjVal {m.ObjVal} beyond the optimum {want}"]
        if m.Status not in (TVR.OPTIMAL, TVR.SUBOPTIMAL) or m.SolCount == 0:
            return [f"status {status_name(m.Status)}, the optimum is {want}"]
        if (m.ObjVal - want) * (-1 if d.maximize else 1) < -slack:
            return [f"ObjVal {m.ObjVal} beyond the optimum {want}"]
        if m.Status == TVR.OPTIMAL and abs(m.ObjVal - want) > slack:
            return [f"OPTIMAL {m.ObjVal}, the optimum is {want}"]
        return []
    finally:
        m.dispose()


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), checked_draws(draw, check)))
