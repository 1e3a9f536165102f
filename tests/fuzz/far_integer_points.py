"""Seeded random MIPs whose one planted integer point lies at 1e6..1e11 and meets some of its rows
exactly, some columns free or open, some in an SOS1 set that the point keeps; a third of them made
infeasible by a twin of a row that no point can meet with it. Searches hold rows within an absolute
tolerance, finer than the doubles' step at those values, and so called such models infeasible; the
search again at the rows' rounding is stopped here at random moments: by TimeLimit, NodeLimit,
IterationLimit, or terminate() at a random line of the log or where that search begins.
Sound: never INFEASIBLE where the point is planted; an OPTIMAL no worse than the point; a limit's
status only where a limit or the stop was set; every solution keeps the model, and none is answered
for a twin beyond what the tolerances allow. Run as `python -m tests.fuzz.far_integer_points SEED
COUNT`: each fault printed, exit status 3 on a fault."""
import random
import sys
from dataclasses import dataclass
from fractions import Fraction

from tavrinpy import TVR, Model

from .interpreters import checked_draws, seeds_checked
from .oracle import FEAS_TOL, GAP_TOL, LIMITS, Solution, Unsound, status_name

COEFS = [-3, -2, -1, 1, 2, 3, 0.5]
SCALES = [10**6, 10**8, 10**9, 4 * 10**9, 10**10, 2 * 10**10, 10**11]
STOPS = ["none", "time", "nodes", "iterations", "line", "search again"]


@dataclass
class Drawn:
    """A model as plain data: column types and bounds, rows A x (sense) rhs, the objective (minimised),
    an SOS1 set over every column or none, the planted point (None for a twin), and the stop."""
    vtype: list
    lb: list
    ub: list
    A: list
    sense: list
    rhs: list
    obj: list
    sos: bool
    point: list
    stop: str
    stop_at: float


def columns(r, x0):
    """Bounds and types of columns around the point: half of the sides open, a fifth continuous."""
    lb = [-float("inf") if r.random() < 0.5 else min(0, x) - r.choice([0, 3]) for x in x0]
    ub = [float("inf") if r.random() < 0.5 else max(0, x) + r.choice([0, 3]) for x in x0]
    return lb, ub, ["I" if r.random() < 0.8 else "C" for _ in x0]


def rows_through(r, x0, row):
    """One to four rows drawn by row() that x0 meets exactly, and for 30% of models a twin of the first
    that no point meets with it; the rows, and whether a twin came."""
    A, sense, rhs = [], [], []
    twin = r.random() < 0.3
    for _ in range(r.randint(1, 4)):
        a = row()
        if not any(a):
            continue
        at = sum(c * x for c, x in zip(a, x0))  # exact: the coefficients are halves, the point whole
        s = r.choice("<>=")
        A.append(a)
        sense.append(s)
        rhs.append(at)
        if twin and len(A) == 1:
            # no point keeps both, as far apart as the rows' relative tolerance allows at the point
            gap = max(1.0, 1e-4 * max(abs(c * x) for c, x in zip(a, x0)))
            A.append(a)
            sense.append({"<": ">", ">": "<", "=": "="}[s])
            rhs.append(at + gap if s != ">" else at - gap)
    return A, sense, rhs, twin and bool(A)


def drawn_stop(r):
    stop = r.choice(STOPS)
    stop_at = {"time": r.choice([0.0, 0.001, 0.003, 0.01, 0.03]), "nodes": r.randint(0, 30),
               "iterations": r.randint(0, 30), "line": r.randint(1, 12)}.get(stop, 0)
    return stop, stop_at


def draw(seed):
    r = random.Random(seed)
    n = r.randint(2, 5)
    scale = r.choice(SCALES)
    sos = r.random() < 0.25
    x0 = [0] * n
    for j in (r.sample(range(n), 1) if sos else range(n)):
        x0[j] = r.choice([0, r.randint(-3, 3) * scale + r.randint(-5, 5)])
    lb, ub, vtype = columns(r, x0)
    A, sense, rhs, twinned = rows_through(r, x0, lambda: [r.choice([0, *COEFS]) for _ in range(n)])
    stop, stop_at = drawn_stop(r)
    return Drawn(vtype, lb, ub, A, sense, rhs, [r.choice([-1, 0, 1]) for _ in range(n)], sos,
                 None if twinned else x0, stop, stop_at)


def solve(d):
    m = Model("far_integer_points")
    m.Params.OutputFlag = 1
    m.Params.LogToConsole = 0
    m.Params.TimeLimit = 20  # these take milliseconds: more is a search without end
    xs = [m.addVar(lb=lo, ub=hi, vtype=t) for lo, hi, t in zip(d.lb, d.ub, d.vtype)]
    senses = {"=": "==", "<": "<=", ">": ">="}
    for a, s, b in zip(d.A, d.sense, d.rhs):
        m.addLConstr(sum(c * x for c, x in zip(a, xs) if c), senses[s], b)
    if d.sos:
        m.addSOS(TVR.SOS_TYPE1, xs, list(range(1, len(xs) + 1)))
    m.setObjective(sum(c * x for c, x in zip(d.obj, xs) if c))
    if d.stop == "time":
        m.Params.TimeLimit = d.stop_at
    elif d.stop == "nodes":
        m.Params.NodeLimit = d.stop_at
    elif d.stop == "iterations":
        m.Params.IterationLimit = d.stop_at
    lines = [0]

    def stop_in_the_log(model, where):
        if where != TVR.Callback.MESSAGE:
            return
        lines[0] += 1
        text = model.cbGet(TVR.Callback.MSG_STRING)
        if (d.stop == "line" and lines[0] == d.stop_at) or (d.stop == "search again" and "searching again" in text):
            model.terminate()

    # (a callback turns preprocessing off: only where it stops the solve)
    m.optimize(stop_in_the_log if d.stop in ("line", "search again") else None)
    return m


def check(d):
    m = solve(d)
    try:
        if m.SolCount:
            s = Solution(m)
            wrong = s.violations()
            if wrong:
                raise Unsound(f"status {status_name(m.Status)} with a solution that breaks the model: " +
                              "; ".join(wrong[:6]))
            # ObjVal against the objective at the point in exact arithmetic, to the rounding of its terms
            # (the model's own getValue() sums terms of 3e11 in doubles)
            exact = sum(Fraction(c) * Fraction(float(x)) for c, x in zip(d.obj, s.x))
            terms = sum(abs(c * x) for c, x in zip(d.obj, s.x))
            if abs(Fraction(m.ObjVal) - exact) > FEAS_TOL * (1 + abs(exact)) + 1e-15 * terms:
                raise Unsound(f"ObjVal {m.ObjVal} but the objective at the solution is {float(exact)}")
        found = []
        if d.stop == "none" and m.Status in LIMITS - {TVR.TIME_LIMIT}:
            found.append(f"status {status_name(m.Status)} without a limit or a stop")
        if d.point is not None:
            if m.Status == TVR.INFEASIBLE:
                found.append("status INFEASIBLE, the planted point keeps the model")
            at = sum(c * x for c, x in zip(d.obj, d.point))
            if m.Status == TVR.OPTIMAL and m.ObjVal - at > GAP_TOL * (1 + abs(at)):
                found.append(f"ObjVal {m.ObjVal}, worse than the planted point's {at}")
        return found
    finally:
        m.dispose()


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), checked_draws(draw, check)))
