"""Points of small MIPs found in exact arithmetic: a branch and bound over GLPK's exact simplex (`glpsol
--exact`, rational from the doubles as given), for models whose coefficients HiGHS refuses (beyond 1e15) or
takes for 0 (below 1e-9). Each point is the LP's with its integer columns fixed at whole values: it keeps
the model as written, to the rounding of its continuous values to doubles. A model is given as a
`Quadratic` without quadratic parts (tests/fuzz/optima.py)."""
import os
import subprocess
import tempfile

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
