"""Seeded random MIPs whose rows mix continuous and integer columns, so that a continuous column's
best value is set by a row it shares with an integer column (4 x1 - 5 x2 <= 6: x1 = (6 + 5 x2) / 4).
One to three small integer columns, one or two bounded continuous columns, one to three rows of
small integral or half-integral numbers, under each Presolve setting. Oracle: enumeration of the
integer columns and, for each assignment, the LP over the continuous columns solved exactly (in
fractions, over the vertices of the pairs of its rows and bounds). Run as
`python -m tests.fuzz.mixed_rows SEED COUNT`: each fault printed, exit status 3 on a fault."""
import itertools
import random
import sys
from dataclasses import dataclass
from fractions import Fraction

from tavrinpy import TVR, Model

from .interpreters import checked_draws, seeds_checked
from .oracle import GAP_TOL, Unsound, judge_solution, status_name

NUMBERS = [-5, -4, -3, -2, -1, -0.5, 0.5, 1, 2, 3, 4, 5]


@dataclass
class Drawn:
    ilb: list  # integer columns' bounds
    iub: list
    clb: list  # continuous columns' bounds
    cub: list
    A: list  # rows over the integer columns, then the continuous ones
    sense: list
    rhs: list
    obj: list
    presolve: int
    order: list  # the columns in the order the model adds them (preprocessing reads them so)


def draw(seed):
    r = random.Random(seed)
    if r.random() < 0.4:
        return one_row(r)
    ni, nc, nr = r.choice([1, 1, 2, 3]), r.choice([1, 1, 2]), r.choice([1, 1, 2, 3])
    ilb = [r.choice([0, 0, -2, 1]) for _ in range(ni)]
    iub = [lo + r.randint(1, 4) for lo in ilb]
    clb = [r.choice([0, 0, -1.5, 1]) for _ in range(nc)]
    cub = [lo + r.choice([1, 2, 2.5, 3, 3, 7]) for lo in clb]
    A = []
    for _ in range(nr):
        dense = r.random() < 0.5
        row = [r.choice(NUMBERS) if dense and r.random() < 0.6 else 0 for _ in range(ni + nc)]
        row[r.randrange(ni)] = r.choice(NUMBERS)  # each row shares an integer and a continuous column
        row[ni + r.randrange(nc)] = r.choice(NUMBERS)
        A.append(row)
    sense = [r.choice("<<<>=") for _ in range(nr)]
    rhs = [r.choice([-3, -1, 0, 1, 2, 3, 5, 6, 6, 7.5, 10]) for _ in range(nr)]
    obj = [r.choice([-3, -2, -1, 0, 1, 2, 3]) for _ in range(ni)] + [r.choice([-2, -1, 1, 2]) for _ in range(nc)]
    order = list(range(ni + nc))
    r.shuffle(order)
    return Drawn(ilb, iub, clb, cub, A, sense, rhs, obj, r.choice([-1, 0, 1, 2]), order)


def one_row(r):
    """a x1 + b x2 <= c (or >=), x1 continuous, x2 integer, all numbers small integers."""
    a, b = r.choice([-5, -4, -3, -2, -1, 1, 2, 3, 4, 5]), r.choice([-5, -4, -3, -2, -1, 1, 2, 3, 4, 5])
    lo = r.choice([0, 0, -2])
    order = [0, 1]
    r.shuffle(order)
    return Drawn([lo], [lo + r.randint(1, 4)], [0], [r.randint(1, 4)], [[b, a]], [r.choice("<<>")],
                 [r.randint(-6, 10)], [r.randint(-3, 3), r.choice([-3, -2, -1, 1, 2, 3])], r.choice([-1, 0, 1, 2]),
                 order)


def exact_lp(cons, cost, n):
    """min cost.y over {y: a.y <= b for (a, b) in cons} in fractions, n <= 2 columns, the set bounded
    (the columns' bounds among cons): the optimum, or None where no point meets cons."""
    best = None
    for pick in itertools.combinations(cons, n):
        if n == 1:
            (a, b), = pick
            if a[0] == 0:
                continue
            y = (b / a[0],)
        else:
            (a, b), (c, d) = pick
            det = a[0] * c[1] - a[1] * c[0]
            if det == 0:
                continue
            y = ((b * c[1] - a[1] * d) / det, (a[0] * d - b * c[0]) / det)
        if all(sum(ai * yi for ai, yi in zip(a, y)) <= b for a, b in cons):
            v = sum(ci * yi for ci, yi in zip(cost, y))
            best = v if best is None else min(best, v)
    return best


def optimum(d):
    """The model's optimum in fractions, None where it is infeasible."""
    ni, nc = len(d.ilb), len(d.clb)
    F = Fraction
    best = None
    for xs in itertools.product(*[range(lo, hi + 1) for lo, hi in zip(d.ilb, d.iub)]):
        cons = []
        for j in range(nc):
            unit = [F(int(k == j)) for k in range(nc)]
            cons.append((unit, F(d.cub[j])))
            cons.append(([-u for u in unit], -F(d.clb[j])))
        for row, s, b in zip(d.A, d.sense, d.rhs):
            rest = F(b) - sum(F(row[k]) * xs[k] for k in range(ni))
            a = [F(v) for v in row[ni:]]
            if s in "<=":
                cons.append((a, rest))
            if s in ">=":
                cons.append(([-v for v in a], -rest))
        v = exact_lp(cons, [F(c) for c in d.obj[ni:]], nc)
        if v is not None:
            v += sum(F(d.obj[k]) * xs[k] for k in range(ni))
            best = v if best is None else min(best, v)
    return best


def solve(d):
    m = Model("mixed_rows")
    m.Params.OutputFlag = 0
    m.Params.Presolve = d.presolve
    ni = len(d.ilb)
    lb, ub = d.ilb + d.clb, d.iub + d.cub
    xs = [None] * len(lb)
    for j in d.order:
        integer = j < ni
        xs[j] = m.addVar(lb=lb[j], ub=ub[j], vtype=TVR.INTEGER if integer else TVR.CONTINUOUS,
                         name=f"i{j}" if integer else f"c{j - ni}")
    for row, s, b in zip(d.A, d.sense, d.rhs):
        m.addLConstr(sum(a * x for a, x in zip(row, xs) if a), {"<": "<=", ">": ">=", "=": "=="}[s], b)
    m.setObjective(sum(c * x for c, x in zip(d.obj, xs) if c), TVR.MINIMIZE)
    m.optimize()
    return m


def check(d):
    """The faults of the answer to d."""
    best = optimum(d)
    m = solve(d)
    try:
        judge_solution(m, "answer")
        if best is None:
            if m.Status not in (TVR.INFEASIBLE, TVR.INF_OR_UNBD):
                return [f"status {status_name(m.Status)} of an infeasible model"]
            return []
        value = float(best)
        slack = GAP_TOL * (1 + abs(value))
        if m.Status not in (TVR.OPTIMAL, TVR.SUBOPTIMAL):
            return [f"status {status_name(m.Status)}, the optimum is {value}"]
        if m.ObjVal < value - slack:
            return [f"ObjVal {m.ObjVal} below the optimum {value}"]
        if m.Status == TVR.OPTIMAL and (m.ObjVal > value + slack or m.ObjBound > value + slack):
            return [f"OPTIMAL {m.ObjVal} (bound {m.ObjBound}), the optimum is {value}"]
        return []
    finally:
        m.dispose()


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), checked_draws(draw, check)))
