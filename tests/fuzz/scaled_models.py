"""Seeded random small models of every engine path (LP, MIP, convex QP, QCP, MIQP, MIQCP, nonconvex QP,
and mean-variance QPs whose optimum is far below their coefficients), each solved with its objective
times 10^k, k = -9 ... 9. Every scale must give the optimum that the
independent search of tests/fuzz/optima.py gives (or the best point any scale found, where that is
better): ObjVal / 10^k within 1e-6 relative (to the size of the objective's terms there), a
solution that holds the model, and an ObjBound that passes no known point of the model; a mean-variance
QP within 1e-6 of its optimum's own size. These solves
close their gaps (MIPGap 1e-7, MIPGapAbs 0); at k = -9, 0 and 9 the default gaps are solved as well, the
answer then within what they allow. Run as
`python -m tests.fuzz.scaled_models SEED COUNT` (models SEED, SEED+1, ..., the family by SEED % 8);
it prints each fault and a count of solves and faults per family, and exits with status 3 on a
fault."""
import random
import sys
from collections import Counter
from dataclasses import dataclass

import numpy as np

from tavrinpy import TVR, Model, QuadExpr

from .optima import Quadratic, linear_optimum, quadratic_optimum
from .oracle import Solution, status_name
from .oracle_worker import OracleCrashed, apart

FAMILIES = ("lp", "mip", "qp", "qcp", "miqp", "miqcp", "ncqp", "mvqp")
# families whose objective is measured against its own size, not against 1 as well
RELATIVE = ("mvqp",)
SCALES = range(-9, 10)
DEFAULT_GAP_SCALES = (-9, 0, 9)
TOL = 1e-6  # relative: ObjVal against the optimum, ObjBound against a known point (see check)
TIGHT = {"MIPGap": 1e-7, "MIPGapAbs": 0.0}
COEFS = [-3, -2, -1, -0.5, 0.5, 1, 2, 3]


@dataclass
class Drawn:
    """A model as plain data (it prints as text that rebuilds it, with numpy's inf): the objective
    x'Qx + c'x + constant in the model's sense, linear rows lo <= Ax <= hi and quadratic rows
    x'Px + a'x <= r."""
    family: str
    sense: int
    c: list
    Q: list
    constant: float
    lb: list
    ub: list
    integer: list
    A: list
    lo: list
    hi: list
    P: list
    a: list
    r: list

    def minimised(self):
        """The model as optima.py takes it (its objective times the sense)."""
        arr = np.array
        return Quadratic(self.sense * arr(self.c, float), self.sense * arr(self.Q, float).reshape(len(self.c), -1),
                         self.sense * self.constant, arr(self.lb, float), arr(self.ub, float), arr(self.integer, bool),
                         arr(self.A, float).reshape(-1, len(self.c)), arr(self.lo, float), arr(self.hi, float),
                         [arr(P, float) for P in self.P], [arr(a, float) for a in self.a], list(self.r))


def gram(r, n, rank):
    """A positive semidefinite n x n matrix of small integers."""
    L = np.array([[r.choice([-2, -1, 0, 1, 2]) for _ in range(rank)] for _ in range(n)], float)
    return L @ L.T


def indefinite(r, n):
    Q = np.array([[r.choice(COEFS) for _ in range(n)] for _ in range(n)])
    Q = (Q + Q.T) / 2
    Q[0, 0] = -abs(Q[0, 0]) - 1  # a concave direction: nonconvex to minimise
    return Q


def mean_variance(seed, r):
    """Weights of 3 to 8 assets summing to 1, each at most ub, a return of at least the target: the
    variance x'Sx (of the order of 1e-3) minimised, or the return less a multiple of it maximised."""
    n = r.randint(3, 8)
    F = np.array([[r.gauss(0, 0.12) for _ in range(2)] for _ in range(n)])
    S = F @ F.T + np.diag([r.uniform(0.01, 0.05) ** 2 * 10 for _ in range(n)])
    mu = np.array([r.uniform(0.02, 0.14) for _ in range(n)])
    ub = max(r.choice([0.3, 0.5, 1.0]), 1.5 / n)
    target = float(np.sort(mu)[::-1][: int(np.ceil(1 / ub))].mean() * 0.6 + mu.mean() * 0.4)
    target = min(target, float(mu.mean()))
    sense = r.choice([1, -1])
    c = np.zeros(n) if sense == 1 else mu
    Q = S if sense == 1 else -r.choice([1, 5]) * S
    return Drawn("mvqp", sense, c.tolist(), Q.ravel().tolist(), 0.0, [0.0] * n, [ub] * n, [False] * n,
                 [[1.0] * n, mu.tolist()], [1.0, target], [1.0, np.inf], [], [], [])


def draw(seed):
    """Model `seed` of family FAMILIES[seed % 8]: bounded columns, rows through a planted point (with
    room around it for the quadratic rows), so that every model has an optimum."""
    family = FAMILIES[seed % len(FAMILIES)]
    r = random.Random(seed)
    if family == "mvqp":
        return mean_variance(seed, r)
    n = {"lp": r.randint(3, 6), "mip": r.randint(3, 6), "qp": r.randint(2, 4), "qcp": r.randint(2, 3),
         "miqp": r.randint(3, 4), "miqcp": r.randint(3, 4), "ncqp": r.randint(2, 3)}[family]
    integers = {"mip": r.randint(1, n), "miqp": r.randint(1, 2), "miqcp": r.randint(1, 2),
                "ncqp": r.choice([0, 0, 1])}.get(family, 0)
    integer = [j < integers for j in range(n)]
    lb = [float(r.choice([-5, -3, -2, -1, 0])) for _ in range(n)]
    ub = [lb[j] + (r.randint(1, 4) if integer[j] else r.choice([1, 2, 3, 4, 6, 8])) for j in range(n)]
    point = np.array([r.randint(int(lb[j]), int(ub[j])) if integer[j] else r.uniform(lb[j], ub[j])
                      for j in range(n)])
    c = np.array([r.choice(COEFS + [0]) for _ in range(n)])
    c[r.randrange(n)] = r.choice(COEFS)
    quadratic = family in ("qp", "miqp", "ncqp") or (family in ("qcp", "miqcp") and r.random() < 0.5)
    Q = np.zeros((n, n))
    if quadratic:
        Q = indefinite(r, n) if family == "ncqp" else gram(r, n, r.randint(1, n))
    A, lo, hi = [], [], []
    for _ in range(r.randint(1, 3)):
        row = np.array([r.choice(COEFS + [0]) for _ in range(n)])
        row[r.randrange(n)] = r.choice(COEFS)
        at = float(row @ point)
        kind = r.choice("<<>=" if family in ("lp", "qp") else "<<>")
        slack = r.choice([0, 0.5, 1, 2.5])
        A.append(row.tolist())
        lo.append(-np.inf if kind == "<" else at - slack if kind == ">" else at)
        hi.append(np.inf if kind == ">" else at + slack if kind == "<" else at)
    P, a, rhs = [], [], []
    rows = {"qcp": r.randint(1, 2), "miqcp": r.randint(1, 2), "ncqp": r.choice([0, 1])}.get(family, 0)
    for _ in range(rows):
        M = gram(r, n, r.randint(1, n))
        M = -M if family == "ncqp" else M  # x'Mx <= r with M negative semidefinite: nonconvex
        v = np.array([r.choice(COEFS + [0]) for _ in range(n)])
        P.append(M.tolist())
        a.append(v.tolist())
        rhs.append(float(point @ M @ point + v @ point) + r.choice([0.5, 1, 3]))
    sense = r.choice([1, -1])
    # a convex family is maximised as the negated convex objective
    flip = sense if family != "ncqp" else 1
    return Drawn(family, sense, (flip * c).tolist(), (flip * Q).ravel().tolist(), flip * float(r.choice([0, 0, 0, 7])),
                 lb, ub, integer, A, lo, hi, P, a, rhs)


def build(d, scale, params):
    m = Model(d.family)
    m.setParam("OutputFlag", 0)
    for name, value in params.items():
        m.setParam(name, value)
    n = len(d.c)
    x = [m.addVar(lb=d.lb[j], ub=d.ub[j], vtype=TVR.INTEGER if d.integer[j] else TVR.CONTINUOUS, name=f"x{j}")
         for j in range(n)]
    for row, lo, hi in zip(d.A, d.lo, d.hi):
        expr = sum(v * x[j] for j, v in enumerate(row) if v)
        if lo == hi:
            m.addConstr(expr == lo)
        elif np.isfinite(hi):
            m.addConstr(expr <= hi)
        else:
            m.addConstr(expr >= lo)
    for M, v, rhs in zip(d.P, d.a, d.r):
        m.addQConstr(quadratic(x, M) + sum(c * x[j] for j, c in enumerate(v) if c) <= rhs)
    Q = np.array(d.Q).reshape(n, n)
    objective = quadratic(x, Q) + sum(v * x[j] for j, v in enumerate(d.c) if v) + d.constant
    m.setObjective(scale * objective, TVR.MINIMIZE if d.sense == 1 else TVR.MAXIMIZE)
    return m, x


def quadratic(x, M):
    """x'Mx for a symmetric M, each pair once."""
    M = np.asarray(M, float)
    q = QuadExpr()
    for i in range(len(x)):
        for j in range(i, len(x)):
            coefficient = M[i, j] if i == j else 2 * M[i, j]
            if coefficient:
                q += coefficient * x[i] * x[j]
    return q


def oracle_optimum(d, q):
    """(value in the model's sense, x) of the independent search."""
    linear = not np.any(q.Q) and not q.P
    found = linear_optimum(q) if linear else quadratic_optimum(q, convex=d.family != "ncqp")
    return None if found is None else (d.sense * found[0], found[1])


@dataclass
class Answer:
    k: int
    status: int
    objval: float = None  # taken back to scale 1, like the rest
    objbound: float = None
    x: np.ndarray = None
    at_x: float = None  # the objective evaluated here at the solution
    breaks: list = None  # what the solution breaks
    exact: bool = False  # the solution holds the model within optima.ROW_TOL: a known point


def solve(d, q, k, params):
    s = 10.0 ** k
    m, x = build(d, s, params)
    m.optimize()
    a = Answer(k, m.Status)
    if m.SolCount:
        a.x = np.array([v.X for v in x])
        a.objval = m.ObjVal / s
        a.at_x = d.sense * q.value(a.x)
        a.breaks = Solution(m).violations()
        a.exact = not a.breaks and q.violation(a.x) <= 1e-8
    if m.Status == TVR.OPTIMAL:
        a.objbound = m.ObjBound / s
    m.dispose()
    return a


def faults(answers, best, tol, what, allowed=lambda a: 0.0):
    """What each answer gets wrong against the best known value (model sense): a status other than
    OPTIMAL, a solution that breaks the model, an ObjVal that is not its own, worse than the best
    by more than tol (and `allowed`), or a bound past it."""
    out = []
    for a in answers:
        at = f"{what} at 10^{a.k}"
        if a.status != TVR.OPTIMAL:
            out.append(f"{at}: status {status_name(a.status)}")
        if a.objval is None:
            continue
        if a.breaks:
            out.append(f"{at}: the solution breaks the model: {'; '.join(a.breaks[:3])}")
        if abs(a.objval - a.at_x) > tol:
            out.append(f"{at}: ObjVal {a.objval} but the objective at X is {a.at_x}")
        if a.status == TVR.OPTIMAL and best.sense * (a.objval - best.value) > tol + allowed(a):
            out.append(f"{at}: ObjVal {a.objval}, the optimum is {best.value}")
        if a.objbound is not None and best.sense * (a.objbound - best.value) > tol:
            out.append(f"{at}: ObjBound {a.objbound} passes the known point of value {best.value}")
    return out


@dataclass
class Known:
    """The best point of the model known, its value in the model's sense."""
    sense: int
    value: float
    x: np.ndarray


def check(d):
    """The faults of model d at every scale, and the number of solves."""
    q = d.minimised()
    try:
        oracle = apart(oracle_optimum, d, q)
    except OracleCrashed:  # the solves' points alone are known
        oracle = None
    tight = [solve(d, q, k, TIGHT) for k in SCALES]
    loose = [solve(d, q, k, {}) for k in DEFAULT_GAP_SCALES]
    known = [Known(d.sense, a.at_x, a.x) for a in tight + loose if a.exact]
    known += [Known(d.sense, *oracle)] if oracle else []
    if not known:
        return ["no point of the model is known (neither the oracle nor a solve found one)"], len(tight + loose)
    best = min(known, key=lambda p: d.sense * p.value)
    # relative to the size of the objective's terms there: an optimum of 0 has no size of its own
    x = np.abs(best.x)
    size = abs(best.value) + np.abs(q.c) @ x + x @ np.abs(q.Q) @ x + abs(q.constant)
    tol = TOL * (size if d.family in RELATIVE else 1 + size)

    def gap_allowed(a):  # MIPGap 1e-4 and MIPGapAbs 1e-10 (of the model's units) for the searches
        return max(1e-10 / 10.0 ** a.k, 1e-4 * abs(a.objval)) if d.family not in ("lp", "qp", "qcp", "mvqp") else 0.0

    found = faults(tight, best, tol, "closed gaps") + faults(loose, best, tol, "default gaps", gap_allowed)
    if oracle and d.sense * (oracle[0] - best.value) > tol:
        found.append(f"(the oracle found only {oracle[0]}: the solves found {best.value})")
    return found, len(tight + loose)


def main(first, count):
    solves, faulty = Counter(), Counter()
    status = 0
    for seed in range(first, first + count):
        found, n = check(draw(seed))
        family = FAMILIES[seed % len(FAMILIES)]
        solves[family] += n
        real = [f for f in found if not f.startswith("(")]
        if found:
            print(f"model {seed} ({family}):", "; ".join(found), "\n", draw(seed), flush=True)
        if real:
            faulty[family] += 1
            status = 3
    for family in FAMILIES:
        if solves[family]:
            print(f"{family}: {solves[family]} solves, {faulty[family]} models with faults")
    return status


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2])))
