"""Seeded random convex models over small integer columns whose rows come in parallel pairs: each row
drawn around a planted integral point x0 is given again times a factor (2 x1 - 2 x2 = 10 beside
-x1 + x2 = -5), with the same side or a looser one. The objective is c.x plus squares s (g.x)^2 with
s > 0, minimised or maximised (its negation); some models take convex quadratic rows (h.x)^2 <= R
that x0 meets. Columns lie in small boxes, given as bounds or as rows of one column. Oracle: every
integer point of the boxes, its feasibility and value in fractions. A convex model must be answered
OPTIMAL at its optimum (within the gaps) with a bound that holds, or at least honestly: SUBOPTIMAL
no better than the optimum and without a bound. Run as `python -m tests.fuzz.parallel_rows SEED
COUNT`: each fault printed, exit status 3 on a fault."""
import itertools
import random
import sys
from dataclasses import dataclass
from fractions import Fraction

from tavrinpy import TVR, Model

from .interpreters import checked_draws, seeds_checked
from .oracle import GAP_TOL, Unsound, judge_solution, status_name
from .quadratic_rays import state_rows_and_objective

INF = float("inf")
FACTORS = [Fraction(-2), Fraction(-1), Fraction(1, 2), Fraction(2), Fraction(3)]


@dataclass
class Drawn:
    x0: list
    box: list  # (lo, hi) per column
    as_rows: list  # per column: its box given as rows, the column free
    rows: list  # (a, sense, rhs) with sense "=", "<" or ">", Fractions
    squares: list  # (s, g)
    qrows: list  # (h, R): (h.x)^2 <= R
    obj: list
    maximize: bool
    params: dict


def dot(a, x):
    return sum(Fraction(u) * v for u, v in zip(a, x))


def draw(seed):
    r = random.Random(seed)
    n = r.randint(2, 4)
    x0 = [r.randint(-3, 3) for _ in range(n)]
    box = [(v - r.randint(0, 3), v + r.randint(0, 3)) for v in x0]
    as_rows = [r.random() < 0.3 for _ in range(n)]
    rows = []
    for _ in range(r.randint(1, 3)):
        a = [r.randint(-3, 3) for _ in range(n)]
        if not any(a):
            a[r.randrange(n)] = 1
        sense = r.choice("=<>")
        rhs = dot(a, x0) + {"=": 0, "<": r.randint(0, 2), ">": -r.randint(0, 2)}[sense]
        rows.append((a, sense, rhs))
        k = r.choice(FACTORS)
        loose = 0 if sense == "=" or r.random() < 0.5 else r.randint(0, 2)
        twin_sense = sense if k > 0 or sense == "=" else {"<": ">", ">": "<"}[sense]
        twin_rhs = k * rhs + (loose if twin_sense == "<" else -loose)
        rows.append(([k * v for v in a], twin_sense, twin_rhs))
    r.shuffle(rows)
    squares = [(r.choice([1, 1, 2, 3]), [r.randint(-2, 2) for _ in range(n)]) for _ in range(r.randint(1, 2))]
    qrows = []
    if r.random() < 0.3:
        h = [r.randint(-2, 2) for _ in range(n)]
        qrows.append((h, dot(h, x0) ** 2 + r.randint(0, 4)))
    obj = [r.randint(-4, 4) for _ in range(n)]
    params = {"Presolve": r.choice([-1, 0]), "Threads": r.choice([0, 1])}
    return Drawn(x0, box, as_rows, rows, squares, qrows, obj, r.random() < 0.3, params)


def objective_at(d, x):
    """The minimised objective (the maximised one negated) at x, in fractions."""
    return dot(d.obj, x) + sum(s * dot(g, x) ** 2 for s, g in d.squares)


def feasible(d, x):
    for a, sense, rhs in d.rows:
        v = dot(a, x)
        if (sense == "=" and v != rhs) or (sense == "<" and v > rhs) or (sense == ">" and v < rhs):
            return False
    return all(dot(h, x) ** 2 <= bound for h, bound in d.qrows)


def optimum(d):
    """The least minimised objective over the integer points of the boxes (x0 among them)."""
    return min(objective_at(d, x) for x in itertools.product(*[range(lo, hi + 1) for lo, hi in d.box])
               if feasible(d, x))


def solve(d):
    m = Model("parallel_rows")
    m.Params.OutputFlag = 0
    m.Params.TimeLimit = 20
    for k, v in d.params.items():
        m.setParam(k, v)
    xs = []
    for j, (lo, hi) in enumerate(d.box):
        free = d.as_rows[j]
        x = m.addVar(lb=-INF if free else lo, ub=INF if free else hi, vtype=TVR.INTEGER, name=f"x{j}")
        if free:
            m.addLConstr(x, ">=", lo)
            m.addLConstr(x, "<=", hi)
        xs.append(x)
    state_rows_and_objective(m, xs, d)
    m.optimize()
    return m


def check(d):
    m = solve(d)
    try:
        judge_solution(m, "answer")
        status = m.Status
        if status not in (TVR.OPTIMAL, TVR.SUBOPTIMAL, TVR.NUMERIC):
            return [f"status {status_name(status)} of a convex model with a solution"]
        if m.SolCount == 0:
            return [] if status != TVR.OPTIMAL else ["OPTIMAL without a solution"]
        sign = -1 if d.maximize else 1
        best = float(optimum(d))
        value = sign * m.ObjVal  # minimised
        slack = GAP_TOL * (1 + abs(best))
        if value < best - slack:
            return [f"ObjVal {m.ObjVal} beyond the optimum {sign * best}"]
        if status == TVR.OPTIMAL:
            if value > best + slack:
                return [f"OPTIMAL {m.ObjVal} short of the optimum {sign * best}"]
            if sign * m.ObjBound > best + slack:
                return [f"bound {m.ObjBound} beyond the optimum {sign * best}"]
        return []
    finally:
        m.dispose()


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), checked_draws(draw, check)))
