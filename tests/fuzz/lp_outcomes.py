"""Seeded random LPs with many free and one-sided columns, most of them unbounded or infeasible, solved by
every LP method from nothing and then again after random edits (an added column, a changed
coefficient, a changed bound), each re-solve going on from what the last one left. Every answer is
checked against the model as it stands, none of it trusted to the status: an optimum must hold the
model and match HiGHS's; UNBOUNDED needs a point of the model and a ray along which the objective falls
without end, INFEASIBLE no point, INF_OR_UNBD one of the two, each found by scipy's HiGHS; no other
status is sound. A second family (`scaled`) draws LPs stated in numbers from 1 to 1e9 whose rows mix
coefficients of 1 and 1e8, judged against GLPK's rational simplex (`glpsol --exact`); NUMERIC is an
honest answer there, counted. Run as `python -m tests.fuzz.lp_outcomes SEED COUNT [scaled|mixed]`
(models SEED, SEED+1, ...; `mixed`: the generator whose LPs 24 and 44 found unproven optima); it
prints each fault with the model, and exits with status 3 on a fault."""
import collections
import os
import random
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

import numpy as np
from numpy import inf

from tavrinpy import TVR, LinExpr, Model

from .model_batches import main
from .optima import Quadratic, linear_outcome
from .oracle import Solution, status_name
from .oracle_worker import OracleCrashed, apart

METHODS = (-1, 0, 1, 2)
COEFS = [-5, -3, -2, -1, -0.5, 0.5, 1, 2, 3, 5]
VALUES = [-4, -2.5, -1, -0.5, 0, 0.5, 1, 2, 3.5]
OBJ_TOL = 1e-6  # relative


@dataclass
class Drawn:
    """An LP as plain data (it prints as text that rebuilds it, with numpy's inf): min c'x over
    lb <= x <= ub and lo <= Ax <= hi, the edits made to it in turn, and the threads of the automatic
    method. An edit is ("column", lb, ub, cost, {row: coefficient}), ("coef", row, column, value) or
    ("bound", column, "lb" or "ub", value)."""
    c: list
    lb: list
    ub: list
    A: list
    lo: list
    hi: list
    edits: list = field(default_factory=list)
    threads: int = 1


def bounds_around(r, value, free_share):
    """Free with the given share, else a lower bound, an upper bound or both, some way off value."""
    if r.random() < free_share:
        return -inf, inf
    below, above = value - r.choice([0, 0.5, 2]), value + r.choice([0, 0.5, 2])
    kind = r.choice(["lower", "upper", "box"])
    return (below if kind != "upper" else -inf), (above if kind != "lower" else inf)


def sides_around(r, activity):
    kind = r.choice("<<>>=r")
    slack = r.choice([0, 0.5, 1, 3])
    if kind == "=":
        return activity, activity
    if kind == "r":
        return activity - slack, activity + r.choice([0, 1, 4])
    return (-inf, activity + slack) if kind == "<" else (activity - slack, inf)


def dual_feasible_costs(r, A, lb, ub, lo, hi):
    """Costs under which the LP is bounded below: c = A'y + d with each price y and reduced cost d of
    the sign its row's or column's bounds allow."""
    def signed(lower, upper):
        v = r.choice(COEFS + [0, 0])
        if np.isfinite(lower) and np.isfinite(upper):
            return v
        if np.isfinite(lower):
            return abs(v)
        return -abs(v) if np.isfinite(upper) else 0.0
    y = np.array([signed(a, b) for a, b in zip(lo, hi)])
    d = np.array([signed(a, b) for a, b in zip(lb, ub)])
    return A.T @ y + d


def random_edit(r, n, rows, point):
    kind = r.choice(["column", "coef", "bound", "bound"])
    if kind == "column":
        lower, upper = bounds_around(r, 0.0, 0.5)
        picked = r.sample(range(rows), min(rows, r.randint(1, 3)))
        return ("column", lower, upper, r.choice(COEFS + [0]), {i: r.choice(COEFS) for i in picked})
    if kind == "coef":
        return ("coef", r.randrange(rows), r.randrange(n), r.choice(COEFS + [0]))
    j = r.randrange(n)
    value = r.choice([-inf, inf, point[j] + r.choice([-3, -1, 0, 1, 3])])
    return ("bound", j, r.choice(["lb", "ub"]), float(value))


def draw(seed):
    """Model `seed`: columns around a planted point (often free), rows through it; costs that keep it
    bounded, or any costs (mostly unbounded then), or two rows that no point meets. Some are the size
    of a barrier's work (hundreds of rows), some stated in large numbers."""
    r = random.Random(seed)
    size = r.choice(["small"] * 3 + ["medium"] * 2 + ["large"])
    n = {"small": r.randint(2, 8), "medium": r.randint(10, 40), "large": r.randint(120, 380)}[size]
    rows = max(1, int(n * r.uniform(0.3, 1.0)))
    free_share = r.uniform(0.2, 0.7)
    point = np.array([r.choice(VALUES) for _ in range(n)])
    lb, ub = map(np.array, zip(*[bounds_around(r, v, free_share) for v in point]))
    A = np.zeros((rows, n))
    for i in range(rows):
        for j in r.sample(range(n), r.randint(1, min(n, 12))):
            A[i, j] = r.choice(COEFS)
    lo, hi = map(np.array, zip(*[sides_around(r, a) for a in A @ point]))
    kind = r.choice(["bounded", "any costs", "any costs", "infeasible"])
    if kind == "bounded":
        c = dual_feasible_costs(r, A, lb, ub, lo, hi)
    else:
        c = np.array([r.choice(COEFS + [0]) for _ in range(n)])
    if kind == "infeasible":
        a = np.array([r.choice(COEFS + [0, 0]) for _ in range(n)])
        a[r.randrange(n)] = r.choice(COEFS)
        at = float(a @ point)
        A = np.vstack([A, a, a])
        lo, hi = np.append(lo, [-inf, at + r.choice([0.5, 1, 3])]), np.append(hi, [at, inf])
    if r.random() < 0.15:  # stated in large numbers
        scale = 10.0 ** r.choice([3, 6, 8])
        point, lb, ub, lo, hi = point * scale, lb * scale, ub * scale, lo * scale, hi * scale
    edits = [random_edit(r, n, len(lo), point) for _ in range(r.randint(1, 3))]
    return Drawn(c=c.tolist(), lb=lb.tolist(), ub=ub.tolist(), A=A.tolist(), lo=lo.tolist(), hi=hi.tolist(),
                 edits=edits, threads=r.choice([1, 3]))


def edited(d, edit):
    """d after the edit."""
    c, lb, ub, A = list(d.c), list(d.lb), list(d.ub), [list(row) for row in d.A]
    if edit[0] == "column":
        _, lower, upper, cost, coefficients = edit
        c.append(cost)
        lb.append(lower)
        ub.append(upper)
        for i, row in enumerate(A):
            row.append(coefficients.get(i, 0.0))
    elif edit[0] == "coef":
        A[edit[1]][edit[2]] = edit[3]
    else:
        (lb if edit[2] == "lb" else ub)[edit[1]] = edit[3]
    return Drawn(c=c, lb=lb, ub=ub, A=A, lo=d.lo, hi=d.hi, edits=[], threads=d.threads)


def as_quadratic(d):
    n = len(d.c)
    return Quadratic(c=np.array(d.c), Q=np.zeros((n, n)), constant=0.0, lb=np.array(d.lb), ub=np.array(d.ub),
                     integer=np.zeros(n, dtype=bool), A=np.array(d.A).reshape(len(d.lo), n), lo=np.array(d.lo),
                     hi=np.array(d.hi))


def build(d, method):
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.Method = method
    m.Params.Threads = d.threads if method == -1 else 1
    x = [m.addVar(lb=lower, ub=upper, obj=cost) for lower, upper, cost in zip(d.lb, d.ub, d.c)]
    for row, lower, upper in zip(d.A, d.lo, d.hi):
        expr = LinExpr([(a, v) for a, v in zip(row, x) if a != 0])
        if lower == upper:
            m.addConstr(expr == lower)
        elif np.isfinite(lower) and np.isfinite(upper):
            m.addRange(expr, lower, upper)
        elif np.isfinite(lower):
            m.addConstr(expr >= lower)
        else:
            m.addConstr(expr <= upper)
    return m


def apply(m, edit):
    constrs, x = m.getConstrs(), m.getVars()
    if edit[0] == "column":
        _, lower, upper, cost, coefficients = edit
        v = m.addVar(lb=lower, ub=upper, obj=cost)
        for i, a in coefficients.items():
            m.chgCoeff(constrs[i], v, a)
    elif edit[0] == "coef":
        m.chgCoeff(constrs[edit[1]], x[edit[2]], edit[3])
    else:
        setattr(x[edit[1]], "LB" if edit[2] == "lb" else "UB", edit[3])


def judge(m, outcome, what, honest=(), oracle="HiGHS"):
    """The faults of m's answer against the model's outcome by the oracle; a status in `honest` claims
    nothing and is none."""
    kind, value = outcome
    status = m.Status
    TALLY[status_name(status)] += 1
    if status in honest:
        return []
    if kind == "unknown":  # an optimum must still hold the model
        return [f"{what}: {v}" for v in Solution(m).violations()] if status == TVR.OPTIMAL else []
    sound = {"optimal": {TVR.OPTIMAL}, "infeasible": {TVR.INFEASIBLE, TVR.INF_OR_UNBD},
             "unbounded": {TVR.UNBOUNDED, TVR.INF_OR_UNBD}}[kind]
    if status == TVR.OPTIMAL and kind == "infeasible" and not Solution(m).violations():
        return []  # a point of the model proves HiGHS wrong (it was, on an LP stated in 1e8)
    if status not in sound:
        return [f"{what}: status {status_name(status)} where {oracle} finds the LP {kind}"]
    if status != TVR.OPTIMAL:
        return []
    faults = [f"{what}: {v}" for v in Solution(m).violations()]
    if abs(m.ObjVal - value) > OBJ_TOL * (1 + abs(value)):
        faults.append(f"{what}: objective {m.ObjVal}, {oracle}'s optimum {value}")
    return faults


TALLY = collections.Counter()  # the statuses judged, by name


def outcomes_of(states):
    return [linear_outcome(as_quadratic(s)) for s in states]


def solved_by_every_method(d, outcomes, honest=(), oracle="HiGHS"):
    """The faults of every method's answers to d and its edits in turn, each re-solve from the last."""
    found = []
    for method in METHODS:
        m = build(d, method)
        for k, (edit, outcome) in enumerate(zip([None] + d.edits, outcomes)):
            if edit is not None:
                apply(m, edit)
            m.optimize()
            what = f"Method {method}, " + (f"after edit {k}" if k else "from nothing")
            found += judge(m, outcome, what, honest, oracle)
        m.dispose()
    return found


def states_of(d):
    states = [d]
    for edit in d.edits:
        states.append(edited(states[-1], edit))
    return states


def faults(seed):
    states = states_of(d := draw(seed))
    try:
        outcomes = apart(outcomes_of, states)
    except OracleCrashed:
        outcomes = [("unknown", None)] * len(states)
    return solved_by_every_method(d, outcomes)


MAGNITUDES = [1.0, 1e3, 1e6, 1e8, 1e9]


def draw_scaled(seed):
    """Scaled model `seed`: rows whose coefficients are small numbers times 1 or the model's large one
    (1e3 to 1e8), sides and bounds at 1 to 1e9, free and half-free columns, any costs; planted through
    a point or not, so that many are unbounded or infeasible; edited after. Every number is an integer
    or a short binary fraction: glpsol --exact takes others in with an error of 1e-10 (1275.112 as
    1275.1119998815), which moved the optimum of an LP whose objective cancels by 1e-6."""
    r = random.Random(seed)
    n, rows = r.randint(2, 24), r.randint(1, 20)
    big = r.choice([1e3, 1e6, 1e8, 1e8])
    A = np.array([[r.choice([0, 0, 0, 1, -1, 2, -0.5]) * r.choice([1.0, big]) for _ in range(n)] for _ in range(rows)])
    lb = np.array([r.choice([-inf, -inf, 0.0, -1.0, -r.choice(MAGNITUDES)]) for _ in range(n)])
    ub = np.array([r.choice([inf, inf, 3.0, r.choice(MAGNITUDES)]) for _ in range(n)])
    if r.random() < 0.5:  # rows through a point of the bounds: a point exists
        point = np.array([min(max(r.randint(-5, 5) * r.choice(MAGNITUDES[:3]), lo), hi) for lo, hi in zip(lb, ub)])
        sides = [sides_around(r, a) for a in A @ point]
        lo = np.array([np.floor(a - abs(a) * 1e-3 * r.random()) for a, _ in sides])
        hi = np.array([np.ceil(b + abs(b) * 1e-3 * r.random()) for _, b in sides])
    else:
        side = np.array([r.randint(-20, 20) / 4 * r.choice([1.0, big, r.choice(MAGNITUDES)]) for _ in range(rows)])
        kinds = [r.choice("<<<>=r") for _ in range(rows)]
        lo = np.array([-inf if k == "<" else v for k, v in zip(kinds, side)])
        hi = np.array([inf if k == ">" else v + (np.ceil(abs(v) * r.random()) if k == "r" else 0.0)
                       for k, v in zip(kinds, side)])
    c = np.array([r.randint(-8, 8) / 8 * r.choice([1.0, 1.0, big]) for _ in range(n)])
    edits = []
    for _ in range(r.randint(1, 3)):
        edit = random_edit(r, n, rows, np.zeros(n))
        if edit[0] == "coef":
            edit = (*edit[:3], edit[3] * r.choice([1.0, big]))
        elif edit[0] == "bound":  # an open side opens the bound's own way
            value = edit[3] * r.choice(MAGNITUDES) if np.isfinite(edit[3]) else -inf if edit[2] == "lb" else inf
            edit = (*edit[:3], value)
        edits.append(edit)
    return Drawn(c=c.tolist(), lb=lb.tolist(), ub=ub.tolist(), A=A.tolist(), lo=lo.tolist(), hi=hi.tolist(),
                 edits=edits, threads=r.choice([1, 0]))


def mps_text(d):
    """d as free MPS, every number exact (a range as two rows: lo + range would round)."""
    rows, col_terms = [], [[] for _ in d.c]
    for i, (row, lower, upper) in enumerate(zip(d.A, d.lo, d.hi)):
        sides = [("E", lower)] if lower == upper else []
        if lower != upper:
            sides += [("G", lower)] if np.isfinite(lower) else []
            sides += [("L", upper)] if np.isfinite(upper) else []
        for k, (sense, rhs) in enumerate(sides or [("N", 0.0)]):
            rows.append((f"r{i}_{k}", sense, rhs))
            for j, a in enumerate(row):
                if a:
                    col_terms[j].append((f"r{i}_{k}", a))
    out = ["NAME scaled", "ROWS", " N obj"] + [f" {sense} {name}" for name, sense, _ in rows] + ["COLUMNS"]
    for j, cost in enumerate(d.c):
        out.append(f" x{j} obj {cost:.17g}")
        out += [f" x{j} {name} {a:.17g}" for name, a in col_terms[j]]
    out += ["RHS"] + [f" rhs {name} {rhs:.17g}" for name, sense, rhs in rows if sense != "N"] + ["BOUNDS"]
    for j, (lower, upper) in enumerate(zip(d.lb, d.ub)):
        if lower == upper:
            out.append(f" FX bnd x{j} {lower:.17g}")
            continue
        out.append(f" MI bnd x{j}" if lower == -inf else f" LO bnd x{j} {lower:.17g}")
        out.append(f" PL bnd x{j}" if upper == inf else f" UP bnd x{j} {upper:.17g}")
    return "\n".join(out + ["ENDATA", ""])


def exact_outcome(d, seconds=120):
    """("optimal", value), ("infeasible", None), ("unbounded", None) or ("unknown", None) of d by
    glpsol --exact (a rational simplex: no tolerance, no rounding)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "m.mps")
        with open(path, "w") as f:
            f.write(mps_text(d))
        try:
            subprocess.run(["glpsol", "--freemps", path, "--exact", "-w", path + ".sol"], capture_output=True,
                           timeout=seconds)
            line = next(v for v in open(path + ".sol").read().splitlines() if v.startswith("s bas"))
        except (subprocess.TimeoutExpired, OSError, StopIteration):
            return ("unknown", None)
    primal, dual, value = line.split()[4:7]
    if primal == "n":
        return ("infeasible", None)
    if primal == "f" and dual == "f":
        return ("optimal", float(value))
    return ("unbounded", None) if primal == "f" and dual == "n" else ("unknown", None)


def scaled_faults(seed):
    states = states_of(d := draw_scaled(seed))
    return solved_by_every_method(d, [exact_outcome(s) for s in states], (TVR.NUMERIC,), "glpsol --exact")


# LPs of the generator that found the barrier's and the primal simplex's optima without proof: its
# rows mix 1 and 1e8 (seed 24 unbounded, 44 optimal), and GLPK's exact verdicts when glpsol is absent
MIXED_EXACT = {24: ("unbounded", None), 44: ("optimal", -0.1890439826)}


def draw_mixed(seed):
    r = random.Random(seed)
    n, rows = r.randint(2, 30), r.randint(1, 25)
    scale = r.choice([1, 1, 1e3, 1e6, 1e8])
    A = [[r.choice([0, 0, 0, 1, -1, 2, -0.5]) * r.choice([1, scale]) for _ in range(n)] for _ in range(rows)]
    b = [r.uniform(-5, 5) * r.choice([1, scale]) for _ in range(rows)]
    c = [r.uniform(-1, 1) for _ in range(n)]
    lb = [r.choice([-inf, 0.0, -1.0]) for _ in range(n)]
    ub = [r.choice([inf, inf, 3.0]) for _ in range(n)]
    return Drawn(c=c, lb=lb, ub=ub, A=[[float(a) for a in row] for row in A], lo=[-inf] * rows, hi=b,
                 threads=r.choice([1, 0]))


def mixed_faults(seed):
    d = draw_mixed(seed)
    outcome = exact_outcome(d) if shutil.which("glpsol") else MIXED_EXACT[seed]
    if shutil.which("glpsol") and seed in MIXED_EXACT:
        kind, value = MIXED_EXACT[seed]
        assert outcome[0] == kind and (value is None or abs(outcome[1] - value) <= 1e-9), outcome
    return solved_by_every_method(d, [outcome], (TVR.NUMERIC,), "glpsol --exact")


if __name__ == "__main__":
    family = sys.argv.pop(3) if len(sys.argv) > 3 else "planted"
    faults_of, drawn = {"planted": (faults, draw), "scaled": (scaled_faults, draw_scaled),
                        "mixed": (mixed_faults, draw_mixed)}[family]
    code = main(faults_of, drawn)
    print("statuses:", dict(sorted(TALLY.items())))
    sys.exit(code)
