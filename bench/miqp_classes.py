"""The model classes solved by branch and bound over nonlinear relaxations, at several sizes: a
mean-variance portfolio with a cardinality limit and a minimum buy-in (MIQP), a convex MIQCP, lot
sizing with minimum order quantities (semi-continuous orders, linear and quadratic costs), and
integer variables with a nonlinear row (solved locally); beside them COIN-OR's convex QP share2qp.
Then the nonconvex classes that the spatial branch and bound solves to a global optimum: Haverly's
pooling problems, indefinite quadratics over a box, concave minimisation over a polytope, and
bilinear terms between integer and continuous variables.
Each line prints the status, the objective, the time and the node count, and the reference beside
them: the optimum found by enumerating the integer choices (as separate continuous models), the
vertices or the stationary points of the faces, or known from the literature, where that is small
enough; else the bound of the continuous relaxation (convex classes) or the best of the local
engine's optima from random starts (nonconvex ones), which the global optimum may not exceed.
Fails when a status is not the expected one or an objective misses its reference."""
import itertools
import math
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

from tavrinpy import Model, QuadExpr, TVR, nlfunc, quicksum

SHARE2QP = Path("/usr/share/coin/Data/Sample/share2qp.mps")


def quiet(name):
    m = Model(name)
    m.setParam("OutputFlag", 0)
    return m


def portfolio(n, most, seed, assets=None):
    """Variance of weights summing to 1 with a return target; at most `most` assets, each at 5%
    or more (binaries), or only `assets`, each at 5% or more."""
    rng = np.random.default_rng(seed)
    f = rng.normal(size=(n, 3))
    cov = f @ f.T * 0.01 + np.diag(rng.uniform(0.01, 0.05, n))
    mu = rng.uniform(0.02, 0.12, n)
    m = quiet("portfolio")
    if assets is None:
        x = [m.addVar(ub=1) for _ in range(n)]
        z = [m.addVar(vtype=TVR.BINARY) for _ in range(n)]
        m.addConstr(quicksum(z) <= most)
        for i in range(n):
            m.addConstr(x[i] <= z[i])
            m.addConstr(x[i] >= 0.05 * z[i])
    else:
        x = [m.addVar(lb=0.05 if i in assets else 0, ub=1 if i in assets else 0) for i in range(n)]
    m.addConstr(quicksum(x) == 1)
    m.addConstr(quicksum(mu[i] * x[i] for i in range(n)) >= float(np.sort(mu)[-most:].mean()) * 0.9)
    risk = QuadExpr()
    for i, j in itertools.product(range(n), repeat=2):
        risk.add(x[i] * x[j], cov[i, j])
    m.setObjective(risk)
    return m


def portfolio_enumerated(n, most, seed):
    best = math.inf
    for size in range(1, most + 1):
        for assets in itertools.combinations(range(n), size):
            m = portfolio(n, most, seed, assets)
            m.optimize()
            if m.Status == TVR.OPTIMAL:
                best = min(best, m.ObjVal)
    return best


def miqcp(n, seed):
    """max c'x + d'y over |x|^2 + |y|^2 <= r with y integral: for given y the best x is worth
    |c| sqrt(r - |y|^2)."""
    rng = np.random.default_rng(seed)
    c, d, r = rng.uniform(0.5, 2, n), rng.uniform(0.5, 3, n), 2.0 * n
    m = quiet("miqcp")
    x = [m.addVar(lb=-5, ub=5) for _ in range(n)]
    y = [m.addVar(lb=-3, ub=3, vtype=TVR.INTEGER) for _ in range(n)]
    m.addQConstr(quicksum(v * v for v in x + y) <= r)
    m.setObjective(quicksum(c[i] * x[i] + d[i] * y[i] for i in range(n)), TVR.MAXIMIZE)
    return m, (c, d, r)


def miqcp_enumerated(n, seed):
    _, (c, d, r) = miqcp(n, seed)
    norm = float(np.linalg.norm(c))
    return max(norm * math.sqrt(r - sum(v * v for v in ys)) + float(np.dot(d, ys))
               for ys in itertools.product(range(-3, 4), repeat=n) if sum(v * v for v in ys) <= r)


def lot_sizing(periods, quadratic, ordered=None):
    """Orders of 0 or between a minimum and a maximum meet each period's demand, stock held at a
    cost; with `ordered` the orders are ordinary variables within their range there, 0 elsewhere."""
    rng = np.random.default_rng(periods)
    demand, low = rng.integers(5, 20, periods), rng.integers(10, 25, periods)
    m = quiet("lot sizing")
    if ordered is None:
        x = [m.addVar(lb=low[t], ub=60, vtype=TVR.SEMICONT) for t in range(periods)]
    else:
        x = [m.addVar(lb=low[t] if t in ordered else 0, ub=60 if t in ordered else 0) for t in range(periods)]
    stock = [m.addVar() for _ in range(periods)]
    for t in range(periods):
        m.addConstr((stock[t - 1] if t else 0) + x[t] - stock[t] == demand[t])
    cost = quicksum(2 * x[t] + 0.4 * stock[t] for t in range(periods))
    m.setObjective(cost + (quicksum(0.03 * v * v for v in x) if quadratic else 0))
    return m


def lot_sizing_enumerated(periods, quadratic):
    best = math.inf
    for size in range(periods + 1):
        for ordered in itertools.combinations(range(periods), size):
            m = lot_sizing(periods, quadratic, set(ordered))
            m.optimize()
            if m.Status == TVR.OPTIMAL:
                best = min(best, m.ObjVal)
    return best


def nonlinear_row(n):
    """min sum x_i + y_i  s.t.  log(y_i) + x_i >= 2.5 + i / n, x integral: separable, so the
    enumeration is per pair."""
    m = quiet("minlp")
    vs = []
    for i in range(n):
        x, y = m.addVar(ub=5, vtype=TVR.INTEGER), m.addVar(lb=0.1, ub=5)
        m.addConstr(nlfunc.log(y) + x >= 2.5 + i / n)
        vs += [x, y]
    m.setObjective(quicksum(vs))
    return m


def nonlinear_row_enumerated(n):
    return sum(min(k + max(math.exp(2.5 + i / n - k), 0.1) for k in range(6) if math.exp(2.5 + i / n - k) <= 5)
               for i in range(n))


def relaxation_bound(m):
    m.update()
    r = m.relax()
    r.setParam("OutputFlag", 0)
    r.optimize()
    return r.ObjVal if r.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL) else math.nan


def share2qp():
    """COIN-OR's sample QP: the linear part from the MPS sections, c'x + x'Qx / 2 with Q as listed
    (both triangles, after ENDATA); and the file as the clp program reads it (one triangle, before
    ENDATA)."""
    m = quiet("share2qp")
    section, objective, columns, rows, quadratic = None, None, {}, {}, []
    for line in SHARE2QP.read_text().splitlines():
        if not line.strip() or line.startswith("*"):
            continue
        words = line.split()
        if not line[0].isspace():
            section = words[0]
            continue
        if section == "ROWS":
            if words[0] == "N":
                objective = words[1]
            else:
                rows[words[1]] = [words[0], [], 0.0]
        elif section == "COLUMNS":
            v = columns.get(words[0]) or columns.setdefault(words[0], m.addVar(name=words[0]))
            for row, value in zip(words[1::2], words[2::2]):
                if row == objective:
                    v.Obj = float(value)
                else:
                    rows[row][1].append((float(value), v))
        elif section == "RHS":
            for row, value in zip(words[1::2], words[2::2]):
                rows[row][2] = float(value)
        elif section == "QUADOBJ":
            quadratic.append((words[0], words[1], float(words[2])))
    for kind, terms, rhs in rows.values():
        lhs = quicksum(a * v for a, v in terms)
        m.addConstr(lhs <= rhs if kind == "L" else lhs == rhs)
    m.update()
    q = QuadExpr()
    for a, b, value in quadratic:
        q.add(columns[a] * columns[b], 0.5 * value)
    m.setObjective(m.getObjective() + q)
    order = list(columns)
    text = SHARE2QP.read_text()
    triangle = [f"    {a}  {b}  {v!r}" for a, b, v in quadratic if order.index(a) <= order.index(b)]
    return m, text[:text.index("ENDATA")] + "QUADOBJ\n" + "\n".join(triangle) + "\nENDATA\n"


def clp_optimum(text):
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "share2qp.mps"
        path.write_text(text)
        log = subprocess.run(["clp", str(path), "-solve"], capture_output=True, text=True, check=True).stdout
    return float(re.search(r"^Optimal objective +(\S+)", log, re.M).group(1))


# ---- nonconvex classes, solved globally ----

def haverly(demand_x=100, cost_b=16):
    """Haverly's pooling problems (1978), cost less revenue: 1 as given (optimum -400), 2 with
    product X's demand at 600 (-600), 3 with crude B at 13 (-750)."""
    m = quiet("haverly")
    a, b, px, py, cx, cy = (m.addVar() for _ in range(6))
    q = m.addVar(lb=1, ub=3)
    m.addConstr(a + b == px + py)
    m.addQConstr(3 * a + b == q * px + q * py)
    m.addQConstr(q * px + 2 * cx <= 2.5 * (px + cx))
    m.addQConstr(q * py + 2 * cy <= 1.5 * (py + cy))
    m.addConstr(px + cx <= demand_x)
    m.addConstr(py + cy <= 200)
    m.setObjective(6 * a + cost_b * b + 10 * (cx + cy) - 9 * (px + cx) - 15 * (py + cy))
    return m


def indefinite(n, seed):
    rng = np.random.default_rng(seed)
    a = rng.normal(size=(n, n))
    return (a + a.T) / 2, rng.normal(size=n) * 2


def box_qp(n, seed, start=None):
    """x'Qx + c'x with Q indefinite over [-1, 1]^n."""
    q, c = indefinite(n, seed)
    m = quiet("box QP")
    x = [m.addVar(lb=-1, ub=1) for _ in range(n)]
    if start is not None:
        for v, s in zip(x, start):
            v.Start = s
    objective = QuadExpr()
    for i, j in itertools.product(range(n), repeat=2):
        objective.add(x[i] * x[j], q[i, j])
    m.setObjective(objective + quicksum(c[i] * x[i] for i in range(n)))
    return m


def box_qp_enumerated(n, seed):
    """The least stationary point over the faces of the box: each variable at -1, at 1, or free."""
    q, c = indefinite(n, seed)
    best = math.inf
    for face in itertools.product((-1.0, 1.0, None), repeat=n):
        free = [i for i in range(n) if face[i] is None]
        x = np.array([0.0 if f is None else f for f in face])
        if free:
            try:
                x[free] = np.linalg.solve(2 * q[np.ix_(free, free)], -(c + 2 * q @ x)[free])
            except np.linalg.LinAlgError:
                continue
            if np.any(np.abs(x[free]) > 1 + 1e-9):
                continue
        best = min(best, float(x @ q @ x + c @ x))
    return best


def polytope(n, seed):
    rng = np.random.default_rng(seed)
    a = rng.uniform(0, 1, (n + 2, n))
    f = rng.normal(size=(n, n))
    return a, a.sum(axis=1) * rng.uniform(0.3, 0.7, n + 2), f @ f.T / n + 0.1 * np.eye(n), rng.uniform(-0.5, 1.5, n)


def concave(n, seed, start=None):
    """c'x - x'Qx (Q positive definite) over n + 2 random rows and 0 <= x <= 2."""
    a, b, q, c = polytope(n, seed)
    m = quiet("concave")
    x = [m.addVar(ub=2) for _ in range(n)]
    if start is not None:
        for v, s in zip(x, start):
            v.Start = s
    for i in range(len(b)):
        m.addConstr(quicksum(a[i, j] * x[j] for j in range(n)) <= b[i])
    objective = QuadExpr()
    for i, j in itertools.product(range(n), repeat=2):
        objective.add(x[i] * x[j], -q[i, j])
    m.setObjective(objective + quicksum(c[i] * x[i] for i in range(n)))
    return m


def concave_enumerated(n, seed):
    """The least value over the vertices of the polytope."""
    a, b, q, c = polytope(n, seed)
    g = np.vstack([a, np.eye(n), -np.eye(n)])
    h = np.concatenate([b, np.full(n, 2.0), np.zeros(n)])
    best = math.inf
    for active in itertools.combinations(range(len(h)), n):
        rows = list(active)
        if abs(np.linalg.det(g[rows])) < 1e-9:
            continue
        v = np.linalg.solve(g[rows], h[rows])
        if np.all(g @ v <= h + 1e-9):
            best = min(best, float(c @ v - v @ q @ v))
    return best


def bilinear(k, seed, fixed=None):
    """x'Qy + c'x + d'y with x integral in [0, 3], y in [-1, 2] and three rows; with `fixed`, x is
    those numbers and the model is the linear program left in y."""
    rng = np.random.default_rng(seed)
    q, c, d = rng.normal(size=(k, k)), rng.normal(size=k), rng.normal(size=k)
    a, b = rng.uniform(-1, 1, (3, 2 * k)), rng.uniform(0.5, 2, 3)
    m = quiet("bilinear")
    x = [m.addVar(ub=3, vtype=TVR.INTEGER) for _ in range(k)] if fixed is None else list(fixed)
    y = [m.addVar(lb=-1, ub=2) for _ in range(k)]
    for i in range(3):
        m.addConstr(quicksum(a[i, j] * x[j] + a[i, k + j] * y[j] for j in range(k)) <= b[i])
    if fixed is None:
        objective = QuadExpr()
        for i, j in itertools.product(range(k), repeat=2):
            objective.add(x[i] * y[j], q[i, j])
    else:
        objective = quicksum(float(np.dot(fixed, q[:, j])) * y[j] for j in range(k))
    m.setObjective(objective + quicksum(c[i] * x[i] + d[i] * y[i] for i in range(k)))
    return m


def bilinear_enumerated(k, seed):
    best = math.inf
    for fixed in itertools.product(range(4), repeat=k):
        m = bilinear(k, seed, fixed)
        m.optimize()
        if m.Status == TVR.OPTIMAL:
            best = min(best, m.ObjVal)
    return best


def best_local(build, n, seed, low, high, starts=20):
    """The best of the local engine's optima (NonConvex 1) from random starts in [low, high]^n."""
    rng = np.random.default_rng(seed)
    best = math.inf
    for _ in range(starts):
        m = build(n, seed, start=rng.uniform(low, high, n))
        m.setParam("NonConvex", 1)
        m.optimize()
        if m.SolCount:
            best = min(best, m.ObjVal)
    return best


def run(label, m, expected, reference, kind):
    began = time.perf_counter()
    m.optimize()
    spent = time.perf_counter() - began
    value = m.ObjVal if m.SolCount else math.nan
    print(f"{label:40s} status {m.Status:2d}  objective {value:14.8g}  {kind} {reference:14.8g}  "
          f"{spent:8.2f} s  {m.NodeCount:8.0f} nodes", flush=True)
    ok = m.Status == expected
    if kind in ("enumerated", "literature"):
        ok = ok and abs(value - reference) <= 1e-6 * max(1.0, abs(reference))
    if kind == "best local":
        ok = ok and value <= reference + 1e-6 * max(1.0, abs(reference))
    return ok


def main():
    ok = True
    for n, most in [(8, 3), (12, 3), (20, 3), (30, 4)]:
        m = portfolio(n, most, seed=n)
        if n <= 12:
            ok &= run(f"portfolio MIQP n={n} k={most}", m, TVR.OPTIMAL, portfolio_enumerated(n, most, n), "enumerated")
        else:
            ok &= run(f"portfolio MIQP n={n} k={most}", m, TVR.OPTIMAL, relaxation_bound(m), "relaxation")
    for n in (2, 3, 4, 6):
        m, _ = miqcp(n, seed=n)
        if n <= 4:
            ok &= run(f"ball MIQCP n={n}", m, TVR.OPTIMAL, miqcp_enumerated(n, n), "enumerated")
        else:
            ok &= run(f"ball MIQCP n={n}", m, TVR.OPTIMAL, relaxation_bound(m), "relaxation")
    for quadratic in (False, True):
        for periods in (4, 8, 12):
            m = lot_sizing(periods, quadratic)
            label = f"lot sizing T={periods} ({'quadratic' if quadratic else 'linear'})"
            if periods <= 8:
                ok &= run(label, m, TVR.OPTIMAL, lot_sizing_enumerated(periods, quadratic), "enumerated")
            else:
                ok &= run(label, m, TVR.OPTIMAL, relaxation_bound(m), "relaxation")
    for n in (2, 5, 10):
        ok &= run(f"nonlinear rows, integers n={n}", nonlinear_row(n), TVR.SUBOPTIMAL, nonlinear_row_enumerated(n),
                  "enumerated")
    if SHARE2QP.exists() and shutil.which("clp"):
        m, text = share2qp()
        ok &= run("share2qp (convex QP)", m, TVR.OPTIMAL, clp_optimum(text), "clp program")
    for number, (demand_x, cost_b, optimum) in enumerate([(100, 16, -400), (600, 16, -600), (100, 13, -750)], 1):
        ok &= run(f"Haverly pooling {number} (global)", haverly(demand_x, cost_b), TVR.OPTIMAL, optimum, "literature")
    for n in (6, 10, 15, 20):
        if n <= 8:
            reference = (box_qp_enumerated(n, n), "enumerated")
        else:
            reference = (best_local(box_qp, n, n, -1, 1), "best local")
        ok &= run(f"indefinite box QP n={n} (global)", box_qp(n, n), TVR.OPTIMAL, *reference)
    for n in (5, 10, 20, 30):
        if n <= 6:
            reference = (concave_enumerated(n, n), "enumerated")
        else:
            reference = (best_local(concave, n, n, 0, 2), "best local")
        ok &= run(f"concave over a polytope n={n} (global)", concave(n, n), TVR.OPTIMAL, *reference)
    for k in (2, 3, 5):
        ok &= run(f"bilinear, integers k={k} (global)", bilinear(k, k), TVR.OPTIMAL, bilinear_enumerated(k, k),
                  "enumerated")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
