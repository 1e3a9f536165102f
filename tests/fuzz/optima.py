"""Optima of small models found without the package: scipy's HiGHS for linear models (with integer
variables or not), and for quadratic ones every assignment of the integer variables with the rest
searched by SLSQP from several starts (the best points of a grid over the box where the model is not
convex). A model is given as a `Quadratic` (minimised; rows and quadratic rows as plain arrays)."""
import itertools
import warnings
from dataclasses import dataclass, field

import numpy as np
from scipy.optimize import Bounds, LinearConstraint, linprog, milp, minimize

ROW_TOL = 1e-8  # a point holds a row within this, relative to the size of its terms
GRID = {1: 41, 2: 21, 3: 11, 4: 7}  # grid points per axis by the number of searched columns
GRID_STARTS = 6  # the best grid points each start a local search
RAY_TOL = 1e-6  # the fall of the objective along the best ray within |d| <= 1 that proves unboundedness


@dataclass
class Quadratic:
    """min x'Qx + c'x + constant over lb <= x <= ub, lo <= Ax <= hi, and x'P_k x + a_k'x <= r_k."""
    c: np.ndarray
    Q: np.ndarray  # symmetric
    constant: float
    lb: np.ndarray
    ub: np.ndarray
    integer: np.ndarray  # bool per column
    A: np.ndarray
    lo: np.ndarray
    hi: np.ndarray
    P: list = field(default_factory=list)  # symmetric matrices
    a: list = field(default_factory=list)
    r: list = field(default_factory=list)

    def value(self, x):
        return float(x @ self.Q @ x + self.c @ x + self.constant)

    def violation(self, x):
        """The largest breach of a row, quadratic row or bound, relative to the size of its terms."""
        worst = 0.0
        if len(self.lo):
            act = self.A @ x
            over = np.maximum(self.lo - act, act - self.hi)
            worst = max(worst, float(np.max(over / (1 + np.abs(self.A) @ np.abs(x)))))
        for P, a, r in zip(self.P, self.a, self.r):
            v = x @ P @ x + a @ x
            worst = max(worst, (v - r) / (1 + abs(r) + abs(x) @ np.abs(P) @ abs(x) + abs(a) @ abs(x)))
        bound = np.maximum(self.lb - x, x - self.ub) / (1 + np.abs(x))
        return max(worst, float(np.max(bound)) if len(x) else 0.0)


def linear_optimum(q, seconds=None):
    """(value, x) of a model without quadratic parts by HiGHS (its best point where `seconds` end its search);
    None where it has no solution."""
    rows = [LinearConstraint(q.A, q.lo, q.hi)] if len(q.lo) else []
    options = {"mip_rel_gap": 0} if seconds is None else {"mip_rel_gap": 0, "time_limit": seconds}
    res = milp(q.c, integrality=q.integer.astype(int), bounds=Bounds(q.lb, q.ub), constraints=rows, options=options)
    if res.x is None:
        return None
    return res.fun + q.constant, res.x


def _lp(c, A, lo, hi, lb, ub):
    """HiGHS's LP solver over lo <= Ax <= hi and lb <= x <= ub (its MIP solver where the LP solver ends
    without a verdict): the result's status is 0 (optimal), 2 (infeasible) or another."""
    upper, lower = np.isfinite(hi), np.isfinite(lo)
    rows = dict(A_ub=np.vstack([A[upper], -A[lower]]), b_ub=np.concatenate([hi[upper], -lo[lower]])) if len(lo) else {}
    res = linprog(c, bounds=list(zip(lb, ub)), method="highs", **rows)
    if res.status in (0, 2):
        return res
    return milp(c, bounds=Bounds(lb, ub), constraints=[LinearConstraint(A, lo, hi)] if len(lo) else [])


def linear_outcome(q):
    """("optimal", value), ("infeasible", None), ("unbounded", None) or ("unknown", None) of a model
    without quadratic parts or integer variables, by HiGHS's LP solver (its MIP solver called a feasible
    LP stated in thousands infeasible): a point of its rows and bounds first, then a ray along which the
    objective falls (a direction within |d| <= 1 that keeps every bound and row side that binds), then
    the optimum; "unknown" where HiGHS contradicts itself or finds neither a point nor infeasibility.
    HiGHS holds rows and bounds within absolute tolerances, which rounding outgrows on a model stated
    in large numbers (it called an LP stated in 1e9 infeasible whose point holds every row to 1e-16),
    and which, in units of the largest number, swallow offsets of a few units (it found a point of an
    LP stated in 1e8 that misses a row by 6): such a model is solved in both units, and where the two
    outcomes differ it is "unknown"."""
    outcome = _linear_outcome(q, 1.0)
    unit = _unit(q)
    if unit == 1.0 or outcome[0] == "unknown":
        return outcome
    return outcome if _linear_outcome(q, unit)[0] == outcome[0] else ("unknown", None)


def _linear_outcome(q, unit):
    """linear_outcome with the point and the optimum sought in units of `unit`."""
    lb, ub, lo, hi = q.lb / unit, q.ub / unit, q.lo / unit, q.hi / unit
    point = _lp(np.zeros_like(q.c), q.A, lo, hi, lb, ub)
    if point.status == 2:
        return "infeasible", None
    if point.status != 0:  # HiGHS found neither a point nor infeasibility (an LP stated in 1e8)
        return "unknown", None
    ray = _lp(q.c, q.A, np.where(np.isfinite(q.lo), 0.0, -np.inf), np.where(np.isfinite(q.hi), 0.0, np.inf),
              np.where(np.isfinite(q.lb), 0.0, -1.0), np.where(np.isfinite(q.ub), 0.0, 1.0))
    if ray.fun < -RAY_TOL:
        return "unbounded", None
    optimum = _lp(q.c, q.A, lo, hi, lb, ub)
    if optimum.status != 0:  # HiGHS contradicts itself (seen on LPs stated in 1e8)
        return "unknown", None
    return "optimal", optimum.fun * unit + q.constant


def _unit(q):
    """1, or for a model stated in numbers beyond a thousand the power of two nearest its largest
    finite bound or row side (dividing by it is exact)."""
    stated = np.abs(np.concatenate([q.lb, q.ub, q.lo, q.hi]))
    largest = float(np.max(stated[np.isfinite(stated)], initial=1.0))
    return 1.0 if largest <= 1e3 else 2.0 ** np.round(np.log2(largest))


def _local(q, fixed, free, x0):
    """SLSQP over the free columns from x0 (the fixed ones at their values): its point, or None."""
    def full(y):
        x = fixed.copy()
        x[free] = y
        return x

    def f(y):
        return q.value(full(y))

    def grad(y):
        x = full(y)
        return ((q.Q + q.Q.T) @ x + q.c)[free]

    cons = []
    for i in range(len(q.lo)):
        row = q.A[i]
        if np.isfinite(q.hi[i]):
            cons.append({"type": "ineq", "fun": lambda y, row=row, h=q.hi[i]: h - row @ full(y),
                         "jac": lambda y, row=row: -row[free]})
        if np.isfinite(q.lo[i]):
            cons.append({"type": "ineq", "fun": lambda y, row=row, lo=q.lo[i]: row @ full(y) - lo,
                         "jac": lambda y, row=row: row[free]})
    for P, a, r in zip(q.P, q.a, q.r):
        cons.append({"type": "ineq", "fun": lambda y, P=P, a=a, r=r: r - full(y) @ P @ full(y) - a @ full(y),
                     "jac": lambda y, P=P, a=a: -((P + P.T) @ full(y) + a)[free]})
    with warnings.catch_warnings():  # steps outside the bounds are clipped: said once per step
        warnings.simplefilter("ignore", RuntimeWarning)
        res = minimize(f, x0, jac=grad, bounds=list(zip(q.lb[free], q.ub[free])), constraints=cons,
                       method="SLSQP", options={"ftol": 1e-14, "maxiter": 1000})
    x = full(np.clip(res.x, q.lb[free], q.ub[free]))
    return x if q.violation(x) <= ROW_TOL else None


def _grid_starts(q, fixed, free, rng):
    """The best points of a grid over the free columns' box (the least violating where none holds)."""
    axes = [np.linspace(q.lb[j], q.ub[j], GRID.get(len(free), 5)) for j in free]
    points = np.array(list(itertools.product(*axes)))
    xs = np.tile(fixed, (len(points), 1))
    xs[:, free] = points
    values = np.einsum("ij,jk,ik->i", xs, q.Q, xs) + xs @ q.c
    breach = np.zeros(len(xs))
    if len(q.lo):
        act = xs @ q.A.T
        breach = np.maximum(breach, np.max(np.maximum(q.lo - act, act - q.hi), axis=1))
    for P, a, r in zip(q.P, q.a, q.r):
        breach = np.maximum(breach, np.einsum("ij,jk,ik->i", xs, P, xs) + xs @ a - r)
    order = np.lexsort((values, breach > 0))
    return [points[i] for i in order[:GRID_STARTS]] + [rng.uniform(q.lb[free], q.ub[free])]


def quadratic_optimum(q, convex, start=None, seed=0):
    """(value, x) of the best point found over every assignment of the integer columns; None where
    no point was found. `start`: a point of the model (its free part starts a search where its
    integers are assigned)."""
    rng = np.random.default_rng(seed)
    ints = np.flatnonzero(q.integer)
    free = np.flatnonzero(~q.integer)
    best = None
    ranges = [range(int(np.ceil(q.lb[j])), int(np.floor(q.ub[j])) + 1) for j in ints]
    for assignment in itertools.product(*ranges):
        fixed = np.zeros(len(q.c))
        fixed[ints] = assignment
        if len(free) == 0:
            found = [fixed] if q.violation(fixed) <= ROW_TOL else []
        else:
            starts = [(q.lb[free] + q.ub[free]) / 2, rng.uniform(q.lb[free], q.ub[free])]
            if start is not None and np.array_equal(np.round(start[ints]), fixed[ints]):
                starts.append(start[free])
            if not convex:
                starts += _grid_starts(q, fixed, free, rng)
            found = [x for x in (_local(q, fixed, free, s) for s in starts) if x is not None]
        for x in found:
            if best is None or q.value(x) < best[0]:
                best = (q.value(x), x)
    return best
