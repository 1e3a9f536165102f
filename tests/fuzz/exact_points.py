"""Points of small MIPs found in exact arithmetic: a branch and bound over GLPK's exact simplex (`glpsol
--exact`, rational from the doubles as given), for models whose coefficients HiGHS refuses (beyond 1e15) or
takes for 0 (below 1e-9). Each point is the LP's with its integer columns fixed at whole values: it keeps
the model as written, to the rounding of its continuous values to doubles. Pure integer models are also
enumerated over their bounds, each row checked exactly. A model is given as a `Quadratic` without quadratic
parts (tests/fuzz/optima.py)."""
import os
import subprocess
import tempfile
from fractions import Fraction

import numpy as np

NODES = 60  # LPs a search may solve; it keeps the best point found by then
SECONDS = 10  # for one LP


def lp_text(q, lb, ub):
    """q's LP relaxation over the column bounds lb, ub in CPLEX LP format, each number exactly as its double."""
    def terms(coefficients):
        out = [f"{'-' if a < 0 else '+'} {abs(a)!r} x{j}" for j, a in enumerate(coefficients) if a != 0]
        return " ".join(out) if out else "0 x0"

    lines = ["Minimize", f" obj: {terms(q.c)}", "Subject To"]
    for i, (row, lo, hi) in enumerate(zip(q.A, q.lo, q.hi)):
        if lo == hi:
            lines.append(f" r{i}: {terms(row)} = {lo!r}")
            continue
        if np.isfinite(lo):
            lines.append(f" r{i}l: {terms(row)} >= {lo!r}")
        if np.isfinite(hi):
            lines.append(f" r{i}u: {terms(row)} <= {hi!r}")
    lines.append("Bounds")
    for j, (a, b) in enumerate(zip(lb, ub)):
        low = "-inf" if a == -np.inf else repr(float(a))
        high = "inf" if b == np.inf else repr(float(b))
        lines.append(f" x{j} free" if low == "-inf" and high == "inf" else f" {low} <= x{j} <= {high}")
    lines.append("End")
    return "\n".join(lines) + "\n"


def solve_lp(q, lb, ub):
    """GLPK's exact simplex on the relaxation within lb, ub: ("optimal", value, x), ("infeasible",), or
    ("other",) where it is unbounded or ends otherwise."""
    with tempfile.TemporaryDirectory() as d:
        model, solution = os.path.join(d, "m.lp"), os.path.join(d, "m.sol")
        with open(model, "w") as f:
            f.write(lp_text(q, lb, ub))
        try:
            subprocess.run(["glpsol", "--lp", model, "--exact", "-w", solution], capture_output=True,
                           timeout=SECONDS, check=False)
        except subprocess.TimeoutExpired:
            return ("other",)
        if not os.path.exists(solution):
            return ("other",)
        with open(solution) as f:
            lines = [line.split() for line in f if line.strip()]
    status = next(line for line in lines if line[0] == "s")
    primal, dual = status[4], status[5]
    if primal == "n":
        return ("infeasible",)
    if primal != "f" or dual != "f":
        return ("other",)
    x = np.zeros(len(q.c))
    for line in lines:
        if line[0] == "j":
            x[int(line[1]) - 1] = float(line[3])
    return ("optimal", float(status[6]), x)


def best_point(q, nodes=NODES):
    """(value, x) of the best point of q found within `nodes` LPs, depth first below the lower child
    bound (an LP's optimum); None where none was found."""
    best = None
    stack = [(np.array(q.lb, dtype=float), np.array(q.ub, dtype=float))]
    for _ in range(nodes):
        if not stack:
            break
        lb, ub = stack.pop()
        solved = solve_lp(q, lb, ub)
        if solved[0] != "optimal" or (best is not None and solved[1] >= best[0]):
            continue
        value, x = solved[1], solved[2]
        fractional = [j for j in range(len(x)) if q.integer[j] and x[j] != np.round(x[j])]
        if not q.integer.any():
            return value, x
        if not fractional:
            # the integer columns at whole values; the continuous ones solved again with them fixed,
            # so that the point is the LP's own
            fixed_lb, fixed_ub = lb.copy(), ub.copy()
            fixed_lb[q.integer] = fixed_ub[q.integer] = np.round(x[q.integer])
            again = solve_lp(q, fixed_lb, fixed_ub)
            if again[0] == "optimal":
                best = (again[1], again[2])
            continue
        j = fractional[0]
        down_ub, up_lb = ub.copy(), lb.copy()
        down_ub[j], up_lb[j] = np.floor(x[j]), np.ceil(x[j])
        stack += [(up_lb, ub), (lb, down_ub)]
    return best


ENUMERATED_WINDOW = 12  # an open side is searched this far past the other side, or past 0
ENUMERATED_POINTS = 200_000  # the most points one enumeration looks at


def whole_range(lb, ub):
    """The whole values of a column within lb, ub, an open side cut ENUMERATED_WINDOW beyond the other or 0."""
    low = np.ceil(lb) if np.isfinite(lb) else min(0.0, ub if np.isfinite(ub) else 0.0) - ENUMERATED_WINDOW
    high = np.floor(ub) if np.isfinite(ub) else max(0.0, low) + ENUMERATED_WINDOW
    return np.arange(low, high + 1)


def holds_exactly(q, x):
    """Whether the whole point x keeps every row of q as written, in exact arithmetic."""
    for row, lo, hi in zip(q.A, q.lo, q.hi):
        activity = sum(Fraction(float(a)) * int(v) for a, v in zip(row, x) if a != 0)
        if (np.isfinite(lo) and activity < Fraction(float(lo))) or (np.isfinite(hi) and activity > Fraction(float(hi))):
            return False
    return True


def enumerated_point(q):
    """(value, x) of the best whole point of q (every column integer) within its bounds, an open side cut as
    whole_range cuts it, its rows checked in exact arithmetic: q's optimum where every column is bounded. None
    where q has a continuous column, the points are more than ENUMERATED_POINTS, or none keeps q."""
    if not q.integer.all():
        return None
    ranges = [whole_range(a, b) for a, b in zip(q.lb, q.ub)]
    if any(len(r) == 0 for r in ranges) or np.prod([float(len(r)) for r in ranges]) > ENUMERATED_POINTS:
        return None
    points = np.array(np.meshgrid(*ranges, indexing="ij")).reshape(len(ranges), -1).T
    if len(q.lo):
        # a wide screen in doubles first; the exact check settles each point it lets through
        act = points @ np.asarray(q.A, dtype=float).T
        size = np.abs(points) @ np.abs(np.asarray(q.A, dtype=float)).T + 1.0
        near = np.all((act >= q.lo - 1e-6 * size) & (act <= q.hi + 1e-6 * size), axis=1)
        points = points[near]
    values = points @ q.c
    for k in np.argsort(values, kind="stable"):
        if holds_exactly(q, points[k]):
            return float(values[k]), points[k].astype(float)
    return None
