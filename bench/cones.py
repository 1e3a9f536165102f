"""Second-order cone models solved beside cvxopt's conelp (its tolerances tightened to 1e-8 so that
the values can be compared): Weber problems (one facility, Euclidean distances to 40 and to 200
customers as 2-norm general constraints, the facility within a disk), a robust portfolio (mean
return less a multiple of the norm of the factor exposure, fully invested, long only) and a Weber
problem whose optimum lies at a customer that weighs twice all others (the apex of its norm). Goal for
each: a proven optimum, the same value to 1e-6 (relative), in at most 20 times cvxopt's time,
model building included on both sides."""
import sys
from pathlib import Path

import numpy as np
from cvxopt import matrix, solvers, spmatrix

from _timing import best_time
from tavrinpy import Model, TVR, quicksum

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from tests.model.cone_models import weber  # noqa: E402  (the tests' models)

REPEATS = 3
GOAL = 20.0
CENTRE, RADIUS = (30.0, 30.0), 20.0


def customers(n):
    return np.random.default_rng(3).random((n, 2)) * 100


def weber_ours(pts):
    m = weber(pts, RADIUS, CENTRE)[0]
    m.optimize()
    return m.Status, m.ObjVal


def weber_peer(pts, weights=None):
    n = len(pts)
    # variables (F0, F1, d_1..d_n); cone i: (d_i, F - p_i), the disk: (RADIUS, F - centre)
    rows, cols, vals, h = [], [], [], []
    for i, (px, py) in enumerate(list(pts) + [CENTRE]):
        top = 3 * i
        if i < n:
            rows.append(top)
            cols.append(2 + i)
            vals.append(-1.0)
        rows += [top + 1, top + 2]
        cols += [0, 1]
        vals += [-1.0, -1.0]
        h += [0.0 if i < n else RADIUS, -px, -py]
    g = spmatrix(vals, rows, cols, (3 * (n + 1), n + 2))
    c = matrix([0.0, 0.0] + ([1.0] * n if weights is None else [float(v) for v in weights]))
    r = solvers.conelp(c, g, matrix(h), {"l": 0, "q": [3] * (n + 1), "s": []})
    return r["status"], r["primal objective"]


def portfolio_data(n=120, k=15, gamma=0.8):
    rng = np.random.default_rng(5)
    mu = 0.02 + 0.1 * rng.random(n)
    exposure = rng.normal(size=(k, n)) * 0.2
    return mu, exposure, gamma


def portfolio_ours(data):
    mu, exposure, gamma = data
    k, n = exposure.shape
    m = Model("portfolio")
    m.Params.OutputFlag = 0
    w = m.addVars(n)
    u = m.addVars(k, lb=-TVR.INFINITY)
    risk = m.addVar()
    m.addConstr(w.sum() == 1)
    for j in range(k):
        m.addConstr(u[j] == quicksum(float(exposure[j, i]) * w[i] for i in range(n)))
    m.addGenConstrNorm(risk, list(u.values()), 2.0)
    m.setObjective(quicksum(float(mu[i]) * w[i] for i in range(n)) - gamma * risk, TVR.MAXIMIZE)
    m.optimize()
    return m.Status, m.ObjVal


def portfolio_peer(data):
    mu, exposure, gamma = data
    k, n = exposure.shape
    # variables (w_1..w_n, t): w >= 0, (t, exposure w) in the cone, sum w = 1
    g = np.zeros((n + k + 1, n + 1))
    g[:n, :n] = -np.eye(n)
    g[n, n] = -1.0
    g[n + 1:, :n] = -exposure
    c = matrix(np.concatenate([-mu, [gamma]]))
    a = matrix(np.concatenate([np.ones(n), [0.0]]).reshape(1, -1))
    r = solvers.conelp(c, matrix(g), matrix(np.zeros(n + k + 1)), {"l": n, "q": [k + 1], "s": []}, a, matrix([1.0]))
    return r["status"], -r["primal objective"]


def dominant_data(n=200):
    pts = customers(n)
    pts[7] = [35.0, 32.0]  # within the disk
    w = 1.0 + np.random.default_rng(5).random(n)
    w[7] = 2.0 * w.sum()  # the optimum at customer 7, the apex of its norm
    return pts, w


def dominant_ours(data):
    pts, w = data
    m = weber(pts, RADIUS, CENTRE, w)[0]
    m.optimize()
    return m.Status, m.ObjVal


def dominant_peer(data):
    return weber_peer(*data)


def compare(label, ours, peer, data):
    got, want = {}, {}
    our_time = best_time(lambda: got.setdefault("r", ours(data)), REPEATS)
    peer_time = best_time(lambda: want.setdefault("r", peer(data)), REPEATS)
    (status, value), (peer_status, peer_value) = got["r"], want["r"]
    ratio = our_time / peer_time
    close = abs(value - peer_value) <= 1e-6 * max(1.0, abs(peer_value))
    print(f"{label}: ours {our_time:.4f} s (status {status}, objective {value:.8f}), cvxopt conelp {peer_time:.4f} s "
          f"({peer_status}, {peer_value:.8f}), ratio {ratio:.1f}; goal <= {GOAL:g}, OPTIMAL, same value to 1e-6")
    return status == TVR.OPTIMAL and peer_status == "optimal" and close and ratio <= GOAL


def main():
    solvers.options.update({"show_progress": False, "abstol": 1e-8, "reltol": 1e-8, "feastol": 1e-8})
    results = [compare(f"Weber, {n} customers", weber_ours, weber_peer, customers(n)) for n in (40, 200)]
    results.append(compare("robust portfolio, 120 assets, 15 factors", portfolio_ours, portfolio_peer,
                           portfolio_data()))
    results.append(compare("Weber, 200 customers, optimum at one (a norm's apex)", dominant_ours, dominant_peer,
                           dominant_data()))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
