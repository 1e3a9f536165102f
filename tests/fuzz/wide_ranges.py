"""Seeded random LPs and MIPs of 2 to 6 columns whose coefficients lie 1e8 to 1e22 from 1: one or a few huge or
tiny coefficients beside ordinary ones, bounds up to 1e15, free and integer columns, equality rows. COIN-OR
ended the process on such models; each is solved in an interpreter of its own, so that a death is seen
(and counted: the run goes on).
Every answer is checked against the model, none trusted to its status: a solution must hold the model; an
optimum must be no worse than a point of the oracle's (HiGHS's, or one found over GLPK's exact simplex)
that holds the model; INFEASIBLE must not meet such a point; nor may ObjBound pass it. A refusal is an
answer (it names the row and the spread). Run as `python -m tests.fuzz.wide_ranges SEED COUNT` (models SEED,
SEED+1, ...); it prints each fault with the model, and exits with status 3 where there was one."""
import json
import random
import subprocess
import sys
from dataclasses import dataclass, field

import numpy as np
from numpy import inf

from tavrinpy import TVR, LinExpr, Model
from tavrinpy._exception import TavrinError

from .interpreters import ROOT, seeds_checked
from .oracle import Solution, status_name
from .started_models import objective_bound

ORDINARY = [-7.25, -5, -2, -1, -0.3, 0.3, 1, 2, 5, 7.25]
SIDES = [-2.5, -2, 0, 2, 5, 1e10]
POINT_TOL = 1e-9  # a HiGHS point holds the model within this, relative to its terms
OBJ_TOL = 1e-6  # relative
# a MIP is optimal within the default MIPGap of its best bound, which is checked on its own (model
# 38117186: -3386859.6 with its bound at -3386865.2, the oracle's point at -3386864.4)
MIP_GAP = 1e-4
HIGHS_SECONDS = 30  # HiGHS has searched some of these models for minutes
ORACLE_SECONDS = 2 * HIGHS_SECONDS  # and overstayed that limit without end: the model is left undecided


@dataclass
class Drawn:
    """min c'x over lb <= x <= ub, lo <= Ax <= hi, integer columns marked (prints as text that rebuilds it)."""
    c: list
    lb: list
    ub: list
    integer: list
    A: list
    lo: list
    hi: list
    params: dict = field(default_factory=dict)  # Presolve and Method where drawn


def bounds(r):
    kind = r.choice(["nonneg", "free", "below", "above", "box", "far"])
    return {"nonneg": (0.0, inf), "free": (-inf, inf), "below": (r.choice([-3.5, -3, 1.5]), inf),
            "above": (-inf, r.choice([4, 1e15])), "box": (r.choice([-3.5, 0]), r.choice([3.5, 10])),
            "far": (r.choice([0, -inf]), 1e15)}[kind]


# Models from this seed on are of the second kind: integer columns open on one side, see draw_open_integers
OPEN_INTEGERS = 10_000_000
# from this one on of the third: equality rows beside a coefficient of 1e17..1e22, see draw_huge_terms
HUGE_TERMS = 20_000_000
# and from this one on of the fourth: tiny and huge coefficients in the same rows, see draw_tiny_beside_huge
TINY_BESIDE_HUGE = 20_100_000
# from this one on of the fifth: optima off the relaxation's over rows of 1e-21..1e12, see draw_off_root
OFF_ROOT = 30_000_000


def draw(seed):
    """Model `seed`: ordinary coefficients with one to three of magnitude 1e8..1e20 or its inverse, a
    third of the models LPs."""
    if seed >= OFF_ROOT:
        return draw_off_root(seed)
    if seed >= TINY_BESIDE_HUGE:
        return draw_tiny_beside_huge(seed)
    if seed >= HUGE_TERMS:
        return draw_huge_terms(seed)
    if seed >= OPEN_INTEGERS:
        return draw_open_integers(seed)
    r = random.Random(seed)
    n, rows = r.randint(2, 6), r.randint(1, 4)
    lb, ub = map(list, zip(*[bounds(r) for _ in range(n)]))
    integer = [r.random() < 0.5 for _ in range(n)] if r.random() < 2 / 3 else [False] * n
    for j in range(n):
        if integer[j] and r.random() < 0.3:
            lb[j], ub[j] = 0.0, 1.0
    A = [[r.choice(ORDINARY) if r.random() < 0.7 else 0.0 for _ in range(n)] for _ in range(rows)]
    for _ in range(r.randint(1, 3)):
        magnitude = 10.0 ** r.uniform(8, 20)
        A[r.randrange(rows)][r.randrange(n)] = r.choice([-1, 1]) * (magnitude if r.random() < 0.6 else 1 / magnitude)
    lo, hi = [], []
    for _ in range(rows):
        side, kind = r.choice(SIDES), r.choice("<>=")
        lo.append(side if kind in ">=" else -inf)
        hi.append(side if kind in "<=" else inf)
    c = [r.choice(ORDINARY + [0, 0, 1e-7]) for _ in range(n)]
    return Drawn(c=c, lb=lb, ub=ub, integer=integer, A=A, lo=lo, hi=hi)


def draw_open_integers(seed):
    """Model `seed` of the second kind: MIPs whose integer columns are open on one side, each with one
    or two coefficients of magnitude 1e15..1e20 beside ordinary ones (rows that imply each other's
    bounds can run them off toward the largest double)."""
    r = random.Random(seed)
    n, rows = r.randint(2, 5), r.randint(1, 4)
    lb, ub = map(list, zip(*[bounds(r) for _ in range(n)]))
    integer = [r.random() < 0.5 for _ in range(n)]
    integer[r.randrange(n)] = True
    A = [[r.choice(ORDINARY) if r.random() < 0.7 else 0.0 for _ in range(n)] for _ in range(rows)]
    for j in range(n):
        if not integer[j]:
            continue
        lb[j], ub[j] = (r.choice([-3.5, -3, 0, 1.5]), inf) if r.random() < 0.5 else (-inf, r.choice([-2, 0, 4]))
        for _ in range(r.randint(1, 2)):
            A[r.randrange(rows)][j] = r.choice([-1, 1]) * 10.0 ** r.uniform(15, 20)
    lo, hi = [], []
    for _ in range(rows):
        side, kind = r.choice(SIDES), r.choice("<>=")
        lo.append(side if kind in ">=" else -inf)
        hi.append(side if kind in "<=" else inf)
    c = [r.choice(ORDINARY + [0]) for _ in range(n)]
    return Drawn(c=c, lb=lb, ub=ub, integer=integer, A=A, lo=lo, hi=hi)


def draw_huge_terms(seed):
    """Model `seed` of the third kind: equality rows each with one coefficient of magnitude 1e17..1e22
    (past 1e20 a refusal) beside ordinary ones, over integer and continuous columns, some fixed, boxed or
    free, a side at times as far out, each solved under a Presolve and Method drawn. A column fixed
    beside such a term (by its bounds, by presolve or probing, by the search or the way back from
    preprocessing) moves the row's side past what COIN-OR's presolve holds finite: its implied-free step
    asserted where it substituted a free column with a cost out of the row (model 947412)."""
    r = random.Random(seed)
    n, rows = r.randint(2, 5), r.randint(1, 3)
    lb, ub = map(list, zip(*[bounds(r) for _ in range(n)]))
    integer = [r.random() < 0.5 for _ in range(n)] if r.random() < 2 / 3 else [False] * n
    for j in range(n):
        if r.random() < 0.15:
            lb[j] = ub[j] = r.choice([1.0, -3.0, 10.0])
        elif integer[j] and r.random() < 0.5:
            lb[j], ub[j] = 0.0, r.choice([1.0, 10.0])
    A = [[r.choice(ORDINARY) if r.random() < 0.7 else 0.0 for _ in range(n)] for _ in range(rows)]
    lo, hi = [], []
    for i in range(rows):
        huge = i == 0 or r.random() < 0.5
        if huge:
            # mostly on an integer column, where the search and the way back fix it
            on = [j for j in range(n) if integer[j]] if r.random() < 0.7 else []
            magnitude = 10.0 ** (r.uniform(17, 20) if r.random() < 0.8 else r.uniform(20, 22))
            A[i][r.choice(on) if on else r.randrange(n)] = r.choice([-1, 1]) * magnitude
        side = r.choice(SIDES) if r.random() < 0.8 else r.choice([-1, 1]) * 10.0 ** r.uniform(15, 22)
        kind = "=" if huge or r.random() < 0.3 else r.choice("<>")
        lo.append(side if kind in ">=" else -inf)
        hi.append(side if kind in "<=" else inf)
    c = [r.choice(ORDINARY + [0]) for _ in range(n)]
    params = {"Presolve": r.choice([-1, 0, 1, 2]), "Method": r.choice([-1, 0, 1, 2])}
    return Drawn(c=c, lb=lb, ub=ub, integer=integer, A=A, lo=lo, hi=hi, params=params)


def draw_tiny_beside_huge(seed):
    """Model `seed` of the fourth kind: MIPs whose rows hold a coefficient of 1e-22..1e-15 beside ordinary
    ones and one of 1e10..1e20 (in the same row or another), which CLP's scaling sets against each other
    (its prices then prove no optimum in the model's units: model 731065)."""
    r = random.Random(seed)
    n, rows = r.randint(2, 5), r.randint(1, 4)
    lb, ub = map(list, zip(*[bounds(r) for _ in range(n)]))
    integer = [r.random() < 0.5 for _ in range(n)]
    integer[r.randrange(n)] = True
    A = [[r.choice(ORDINARY) if r.random() < 0.7 else 0.0 for _ in range(n)] for _ in range(rows)]
    for _ in range(r.randint(1, 3)):
        i, j, k = r.randrange(rows), r.randrange(n), r.randrange(n)
        A[i][j] = r.choice([-1, 1]) * 10.0 ** r.uniform(-22, -15)
        A[i if r.random() < 0.5 else r.randrange(rows)][k] = r.choice([-1, 1]) * 10.0 ** r.uniform(10, 20)
    lo, hi = [], []
    for _ in range(rows):
        side, kind = r.choice(SIDES), r.choice("<>=")
        lo.append(side if kind in ">=" else -inf)
        hi.append(side if kind in "<=" else inf)
    c = [r.choice(ORDINARY + [0]) for _ in range(n)]
    return Drawn(c=c, lb=lb, ub=ub, integer=integer, A=A, lo=lo, hi=hi)


def integer_bounds(r):
    return r.choice([(-inf, inf), (-3.5, 3.5), (-10.0, 10.0), (0.0, 1.0), (r.choice([-3.0, 0.0]), inf),
                     (-inf, r.choice([0.0, 4.0]))])


def draw_off_root(seed):
    """Model `seed` of the fifth kind: MIPs of two to four integer columns, free, open on a side or boxed, and
    at times a continuous one, whose rows mix coefficients of 1e-21..1e12: two of 1e6..1e12 on integer columns
    at a ratio that is no integer, so that the relaxation's optimum lies off the integers, beside ordinary
    and tiny ones. CBC's Gomory and two-step MIR cuts from such a row (-2.7e11 and 1.4e12) cut off the
    optimum at the root (model 20165063)."""
    r = random.Random(seed)
    integers, continuous = r.randint(2, 4), r.choice([0, 0, 1])
    n, rows = integers + continuous, r.randint(1, 3)
    integer = [True] * integers + [False] * continuous
    r.shuffle(integer)
    column_bounds = [integer_bounds(r) if t else r.choice([(0.0, 10.0), (-3.5, 3.5), (0.0, inf)]) for t in integer]
    lb, ub = map(list, zip(*column_bounds))
    on_integers = [j for j in range(n) if integer[j]]
    A = [[0.0] * n for _ in range(rows)]
    lo, hi = [], []
    for i in range(rows):
        j, k = r.sample(on_integers, 2)
        big = 10.0 ** r.uniform(6, 12)
        A[i][j] = r.choice([-1, 1]) * big
        A[i][k] = r.choice([-1, 1]) * big * 10.0 ** r.uniform(-1, 1)
        for m in range(n):
            if m not in (j, k) and r.random() < 0.5:
                A[i][m] = r.choice([-1, 1]) * 10.0 ** r.uniform(-21, 12) if r.random() < 0.6 else r.choice(ORDINARY)
        side = r.choice([0.0, 0.0, r.choice(SIDES), r.choice([-1, 1]) * big * r.uniform(0, 5)])
        kind = r.choice("<<>>=") if r.random() < 0.2 else r.choice("<>")
        lo.append(side if kind in ">=" else -inf)
        hi.append(side if kind in "<=" else inf)
    c = [r.choice(ORDINARY) for _ in range(n)]
    return Drawn(c=c, lb=lb, ub=ub, integer=integer, A=A, lo=lo, hi=hi)


def build(d):
    m = Model()
    m.Params.OutputFlag = 0
    for name, value in d.params.items():
        setattr(m.Params, name, value)
    x = [m.addVar(lb=a, ub=b, obj=cost, vtype=TVR.INTEGER if t else TVR.CONTINUOUS)
         for a, b, cost, t in zip(d.lb, d.ub, d.c, d.integer)]
    for row, lower, upper in zip(d.A, d.lo, d.hi):
        expr = LinExpr([(a, v) for a, v in zip(row, x) if a != 0])
        if lower == upper:
            m.addConstr(expr == lower)
        elif np.isfinite(lower):
            m.addConstr(expr >= lower)
        else:
            m.addConstr(expr <= upper)
    return m


def as_quadratic(d):
    from .optima import Quadratic  # scipy: the oracle's, not the interpreters' that solve
    n = len(d.c)
    return Quadratic(c=np.array(d.c), Q=np.zeros((n, n)), constant=0.0, lb=np.array(d.lb, dtype=float),
                     ub=np.array(d.ub, dtype=float), integer=np.array(d.integer), A=np.array(d.A),
                     lo=np.array(d.lo, dtype=float), hi=np.array(d.hi, dtype=float))


def breaks_a_row_as_written(q, x):
    """Whether x breaks a row by more than POINT_TOL of its own terms and side, however small they are: 1.7e-14
    over 5.8e-15 x1 <= 0 at x1 = 3 is within any tolerance and yet the whole row (model 3100134)."""
    if not len(q.lo):
        return False
    act = q.A @ x
    over = np.maximum(q.lo - act, act - q.hi)
    sides = np.where(np.isfinite(q.lo), np.abs(q.lo), 0) + np.where(np.isfinite(q.hi), np.abs(q.hi), 0)
    size = np.abs(q.A) @ np.abs(x) + sides
    return bool(np.any(over > POINT_TOL * size))


def oracle(d):
    """The best of HiGHS's best point (value, x) with its integers rounded, the best that a search over exact
    LPs finds and the best whole point of an enumeration (pure integer models), of those that hold the model,
    its rows as written; else None (within HiGHS's
    integrality tolerance a huge coefficient makes up rows: model 200050; HiGHS refuses coefficients beyond
    1e15)."""
    from .exact_points import best_point, enumerated_point
    from .optima import linear_optimum
    q = as_quadratic(d)
    points = []
    enumerated = enumerated_point(q)
    if enumerated is not None:
        points.append(enumerated[1])
    found = linear_optimum(q, HIGHS_SECONDS)
    if found is not None:
        points.append(np.where(q.integer, np.round(found[1]), found[1]))
    exact = best_point(q)
    if exact is not None:
        points.append(exact[1])
    held = [(q.value(x), x) for x in points if q.violation(x) <= POINT_TOL and not breaks_a_row_as_written(q, x)]
    return min(held, key=lambda point: point[0], default=None)


def answer(seed):
    """Model `seed` solved here: its status, objective and the ways its solution breaks it, or the refusal."""
    m = build(draw(seed))
    # a search over integer columns open on a side need not end (an equality of three such columns that
    # no integers meet: model 10000091); TIME_LIMIT is an answer, judged as any other
    m.Params.TimeLimit = 20
    try:
        m.optimize()
    except TavrinError as e:
        return {"refused": e.errno, "message": str(e)}
    return {"status": m.Status, "objective": m.ObjVal if m.SolCount else None,
            "bound": objective_bound(m) if m.IsMIP else None,
            "violations": Solution(m).violations() if m.SolCount else []}


def answer_apart(seed):
    """answer(seed) from an interpreter of its own, or how it died."""
    done = subprocess.run([sys.executable, "-m", "tests.fuzz.wide_ranges", "answer", str(seed)], capture_output=True,
                          text=True, timeout=300, cwd=ROOT)
    # the last line: CLP writes some of its messages to stdout whatever the log level
    if done.returncode != 0:
        return {"died": done.returncode, "output": done.stderr[-400:]}
    return json.loads(done.stdout.splitlines()[-1])


def faults(seed):
    from .oracle_worker import OracleCrashed, apart_within
    d = draw(seed)
    got = answer_apart(seed)
    if "died" in got:
        return [f"the interpreter died ({got['died']}): {got['output']}"]
    if "refused" in got:
        return [] if got["refused"] == TVR.Error.NUMERIC else [f"refused with error {got['refused']}: {got['message']}"]
    try:
        point = apart_within(ORACLE_SECONDS, oracle, d)
    except OracleCrashed:
        point = None
    status, value, found = got["status"], got["objective"], list(got["violations"])
    if status == TVR.OPTIMAL and point is not None:
        if value > point[0] + max(OBJ_TOL * (1 + abs(point[0])), MIP_GAP * abs(value) if any(d.integer) else 0):
            found.append(f"OPTIMAL {value}, the oracle's point holds the model at {point[0]}")
    bound = got["bound"]
    if bound is not None and point is not None and bound > point[0] + OBJ_TOL * (1 + abs(point[0])):
        found.append(f"ObjBound {bound}, the oracle's point holds the model at {point[0]}")
    if status == TVR.INFEASIBLE and point is not None:
        found.append(f"INFEASIBLE, the oracle's point {list(point[1])} holds the model")
    # UNBOUNDED is not judged: HiGHS's rays, of length 1, must lower the objective by RAY_TOL, and one
    # that moves a column by 1e14 for each unit of another (model 200258) lowers it by 1e-13
    return [f"status {status_name(status)}: {f}" for f in found]


if __name__ == "__main__":
    if sys.argv[1] == "answer":
        print(json.dumps(answer(int(sys.argv[2]))))
        sys.exit(0)
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), lambda seed: (faults(seed), draw(seed))))
