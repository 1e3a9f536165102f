"""Seeded random MIPs over integer columns free or open on one side, beside integer columns in small
boxes and continuous ones, whose rows (equalities most, of integer and half-integer coefficients,
through a planted point) leave the relaxation a fraction that only a parity or a gcd of the open
columns' terms closes (0.5 x0 + 3 x2 + 2 x3 = -5.5 over free x2, x3 asks x0 odd), most often with an
objective that is flat along the open columns' rays. The oracle never asks the package: the
relaxation by HiGHS; where it has an optimum x*, some optimum of the model (if it has one) lies within
n * D of x* in every column (D the largest subdeterminant of the rows made integral), and HiGHS
searches the model within that box; an unbounded relaxation beside the planted point makes the model
unbounded. A bounded model must end OPTIMAL at its optimum (it takes milliseconds: more is a search
without end), unless run `honest`: then an answer that claims nothing (a limit's status, SUBOPTIMAL or
NUMERIC, its point keeping the model) passes too. Every answer is checked against the model. Run as
`python -m tests.fuzz.open_integer_rows SEED COUNT [honest]`: each fault printed, exit status 3 on a
fault."""
import itertools
import math
import random
import sys
from dataclasses import dataclass
from fractions import Fraction

import numpy as np
from numpy import inf
from scipy.optimize import Bounds, LinearConstraint, milp

from tavrinpy import TVR, Model

from .interpreters import seeds_checked
from .oracle import GAP_TOL, LIMITS, Unsound, close, judge_solution, status_name
from .oracle_worker import OracleCrashed, apart
from .sos_models import meets

ORACLE_SECONDS = 20
OPEN_COEFS = [-4, -3, -2, -1, 1, 2, 3, 4, 6]
BOX_COEFS = [Fraction(v, 2) for v in (-3, -2, -1, 1, 2, 3, 4)]
CONTINUOUS_COEFS = [Fraction(-1), Fraction(-1, 2), Fraction(1, 2), Fraction(1), Fraction(1, 3)]


@dataclass
class Drawn:
    """A model as plain data: column types and bounds, rows A x (sense) rhs as Fractions, the
    objective, its sense, the parameters, and whether the planted point keeps the rows."""
    vtype: list
    lb: list
    ub: list
    A: list
    sense: list  # "=", "<" or ">"
    rhs: list
    obj: list
    maximize: bool
    params: dict
    planted: bool


def draw(seed):
    r = random.Random(seed)
    n_open, n_box, n_cont = r.randint(2, 4), r.randint(1, 3), r.choice([0, 0, 1, 2])
    vtype = ["I"] * (n_open + n_box) + ["C"] * n_cont
    n = len(vtype)
    x0 = [Fraction(r.randint(-4, 4)) for _ in range(n_open + n_box)] + \
         [Fraction(r.randint(-8, 8), 2) for _ in range(n_cont)]
    lb, ub = [], []
    for j in range(n):
        if j < n_open:
            kind = r.choice(["free", "free", "lower", "upper"])
            lb.append(-inf if kind in ("free", "upper") else float(x0[j] - r.randint(0, 3)))
            ub.append(inf if kind in ("free", "lower") else float(x0[j] + r.randint(0, 3)))
        elif j < n_open + n_box:
            lb.append(float(x0[j] - r.randint(0, 2)))
            ub.append(float(x0[j] + r.randint(0, 2)))
        elif r.random() < 0.3:
            lb.append(-inf)
            ub.append(inf)
        else:
            lb.append(float(x0[j] - Fraction(r.randint(0, 2), 2)))
            ub.append(float(x0[j] + Fraction(r.randint(0, 2), 2)))
    A, sense, rhs = [], [], []
    planted = True
    equalities = r.randint(1, 3)
    for i in range(equalities + r.choice([0, 0, 1, 2])):
        a = [Fraction(r.choice(OPEN_COEFS)) if j < n_open and r.random() < 0.7 else
             r.choice(BOX_COEFS) if n_open <= j < n_open + n_box and r.random() < 0.6 else
             r.choice(CONTINUOUS_COEFS) if j >= n_open + n_box and r.random() < 0.5 else Fraction(0)
             for j in range(n)]
        while sum(1 for j in range(n_open) if a[j]) < 2:
            a[r.randrange(n_open)] = Fraction(r.choice(OPEN_COEFS))
        at = sum(v * x for v, x in zip(a, x0))
        if i < equalities:
            s = "="
            shift = Fraction(1, 2) if r.random() < 0.1 else Fraction(0)
            planted = planted and shift == 0
        else:
            s = r.choice("<>")
            shift = r.choice([Fraction(0), Fraction(1, 2), Fraction(1), Fraction(5, 2)]) * (1 if s == "<" else -1)
        A.append(a)
        sense.append(s)
        rhs.append(at + shift)
    if r.random() < 0.6:  # flat along every ray the rows leave the open columns
        y = Fraction(r.choice([-2, -1, 1, 2]), r.choice([1, 2]))
        obj = [y * A[0][j] + (Fraction(r.randint(-3, 3), r.choice([1, 2, 4])) if math.isfinite(lb[j]) and
                              math.isfinite(ub[j]) else 0) for j in range(n)]
    else:
        obj = [Fraction(r.randint(-3, 3), r.choice([1, 2])) for _ in range(n)]
    params = {"Presolve": r.choice([-1, -1, 0, 1, 2]), "Cuts": r.choice([-1, -1, 0]),
              "Heuristics": r.choice([-1, -1, 0]), "Threads": r.choice([0, 1])}
    return Drawn(vtype, lb, ub, A, sense, rhs, obj, r.random() < 0.5, params, planted)


def integral_rows(d):
    """The rows, each scaled to integers (the least common multiple of its denominators)."""
    out = []
    for a in d.A:
        k = math.lcm(*(v.denominator for v in a))
        out.append([int(v * k) for v in a])
    return out


def largest_subdeterminant(rows):
    """The largest |det| of a square part of the rows (1 at least: the bounds' unit rows)."""
    best, m, n = 1, len(rows), len(rows[0])
    for size in range(1, min(m, n) + 1):
        for rs in itertools.combinations(range(m), size):
            for cs in itertools.combinations(range(n), size):
                best = max(best, abs(determinant([[Fraction(rows[i][j]) for j in cs] for i in rs])))
    return int(best)


def determinant(a):
    a, det = [row[:] for row in a], Fraction(1)
    for k in range(len(a)):
        pivot = next((i for i in range(k, len(a)) if a[i][k]), None)
        if pivot is None:
            return Fraction(0)
        if pivot != k:
            a[k], a[pivot] = a[pivot], a[k]
            det = -det
        det *= a[k][k]
        for i in range(k + 1, len(a)):
            f = a[i][k] / a[k][k]
            for j in range(k, len(a)):
                a[i][j] -= f * a[k][j]
    return det


def oracle(d):
    """("optimal", value), ("unbounded", None), ("infeasible", None) or ("undecided", None), the value in
    the model's sense."""
    n = len(d.vtype)
    sign = -1.0 if d.maximize else 1.0
    c = sign * np.array([float(v) for v in d.obj])
    A = np.array([[float(v) for v in a] for a in d.A])
    lo = np.array([float(b) if s in "=>" else -inf for s, b in zip(d.sense, d.rhs)])
    hi = np.array([float(b) if s in "=<" else inf for s, b in zip(d.sense, d.rhs)])
    rows = [LinearConstraint(A, lo, hi)]
    integrality = np.array([t == "I" for t in d.vtype], dtype=int)
    relaxed = milp(c, bounds=Bounds(d.lb, d.ub), constraints=rows, options={"presolve": False})
    if relaxed.status == 2:
        return "infeasible", None
    if relaxed.status in (3, 4):
        return ("unbounded", None) if d.planted else ("undecided", None)
    if relaxed.status != 0:
        return "undecided", None
    # some optimum within n * D of the relaxation's x* (Cook, Gerards, Schrijver, Tardos), one more for
    # x*'s rounding
    reach = n * largest_subdeterminant(integral_rows(d)) + 1
    lb = np.maximum(d.lb, np.floor(relaxed.x - reach))
    ub = np.minimum(d.ub, np.ceil(relaxed.x + reach))
    # HiGHS's search with its presolve has ended at points that break a row by 1: both searches, the
    # better point that keeps the model
    found = [milp(c, integrality=integrality, bounds=Bounds(lb, ub), constraints=rows,
                  options={"mip_rel_gap": 0, "presolve": presolve, "time_limit": ORACLE_SECONDS})
             for presolve in (True, False)]
    kept = [res.fun for res in found if res.status == 0 and meets(res.x, lb, ub, A, lo, hi, integrality)]
    if kept:
        return "optimal", sign * min(kept)
    if all(res.status == 2 for res in found):
        return "infeasible", None
    return "undecided", None


def solve(d):
    m = Model("open_integer_rows")
    m.Params.OutputFlag = 0
    m.Params.MIPGap = 0
    m.Params.MIPGapAbs = 0
    m.Params.TimeLimit = 20  # a search of these models takes milliseconds: more is a search without end
    for k, v in d.params.items():
        m.setParam(k, v)
    xs = [m.addVar(lb=lo, ub=hi, vtype=t, name=f"x{j}") for j, (lo, hi, t) in enumerate(zip(d.lb, d.ub, d.vtype))]
    senses = {"=": "==", "<": "<=", ">": ">="}
    for a, s, b in zip(d.A, d.sense, d.rhs):
        m.addLConstr(sum(float(v) * x for v, x in zip(a, xs) if v), senses[s], float(b))
    m.setObjective(sum(float(v) * x for v, x in zip(d.obj, xs) if v), TVR.MAXIMIZE if d.maximize else TVR.MINIMIZE)
    m.optimize()
    return m


def check(d, honest=False):
    try:
        verdict, value = apart(oracle, d)
    except OracleCrashed:
        verdict, value = "undecided", None
    m = solve(d)
    try:
        judge_solution(m, "answer")
        found = []
        sound = {"optimal": {TVR.OPTIMAL}, "unbounded": {TVR.UNBOUNDED, TVR.INF_OR_UNBD},
                 "infeasible": {TVR.INFEASIBLE, TVR.INF_OR_UNBD}}.get(verdict)
        claims_nothing = honest and m.Status in LIMITS | {TVR.SUBOPTIMAL, TVR.NUMERIC}
        if sound is not None and m.Status not in sound and not claims_nothing:
            found.append(f"status {status_name(m.Status)}, the model is {verdict}" +
                         (f" at {value}" if value is not None else ""))
        if verdict == "optimal" and m.SolCount:
            better = (m.ObjVal > value) if d.maximize else (m.ObjVal < value)
            # HiGHS stopping short of the box's optimum shows in an answer that beats it and keeps the model
            if m.Status == TVR.OPTIMAL and not close(m.ObjVal, value, GAP_TOL) and not better:
                found.append(f"ObjVal {m.ObjVal}, the optimum is {value}")
        if verdict == "infeasible" and m.SolCount:
            found.append("a solution of an infeasible model")
        return found
    except Unsound as e:
        return [str(e)]
    finally:
        m.dispose()


if __name__ == "__main__":
    honest = sys.argv[3:] == ["honest"]
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), lambda seed: (check(draw(seed), honest), draw(seed))))
