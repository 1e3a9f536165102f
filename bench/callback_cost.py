"""What a callback costs a MIP: unit commitment over 24 hours and 20 units (on/off, start-up and
shut-down binaries, minimum up and down times, ramps, a reserve) solved without a callback, with one
that does nothing, with one that reads the search's progress at MIP (MIP_OBJBST, MIP_OBJBND,
MIP_NODCNT), and with that one registered for MIP only; alternating, each the best of
CALLBACK_COST_REPEATS runs (default 3). Goal: each callback solve within 1.2 times the plain solve
plus 0.5 s, the same optimum; exits 1 on a miss."""
import os
import sys
import time

import numpy as np

from tavrinpy import TVR, Model, quicksum

T, G = 24, 20
REPEATS = int(os.environ.get("CALLBACK_COST_REPEATS", "3"))
RATIO, SLACK = 1.2, 0.5


def build():
    rng = np.random.default_rng(7)
    pmax = np.round(rng.uniform(50, 400, G))
    pmin = np.round(pmax * rng.uniform(0.25, 0.5, G))
    mc = np.round(rng.uniform(10, 60, G) - pmax / 40, 2)
    fc, sc = np.round(rng.uniform(100, 800, G)), np.round(rng.uniform(500, 5000, G))
    ru = np.round(pmax * rng.uniform(0.3, 0.7, G))
    UT, DT = rng.integers(2, 8, G), rng.integers(2, 8, G)
    u0 = (mc < np.median(mc)).astype(int)
    p0 = np.where(u0, pmin, 0)
    h = np.arange(T)
    D = 0.55 * pmax.sum() * (0.75 + 0.25 * np.sin(2 * np.pi * (h - 8) / 24)) * (1 + 0.02 * rng.standard_normal(T))
    R = 0.07 * D
    su = np.maximum(pmin, ru)
    m = Model("uc")
    m.setParam("OutputFlag", 0)
    u = m.addVars(G, T, vtype=TVR.BINARY)
    v = m.addVars(G, T, vtype=TVR.BINARY)
    w = m.addVars(G, T, vtype=TVR.BINARY)
    p = m.addVars(G, T)
    m.addConstrs(p.sum("*", t) == D[t] for t in range(T))
    m.addConstrs(quicksum(pmax[g] * u[g, t] for g in range(G)) >= D[t] + R[t] for t in range(T))
    for g in range(G):
        for t in range(T):
            pu = u[g, t - 1] if t else int(u0[g])
            pp = p[g, t - 1] if t else float(p0[g])
            m.addConstr(p[g, t] >= pmin[g] * u[g, t])
            m.addConstr(p[g, t] <= pmax[g] * u[g, t])
            m.addConstr(u[g, t] - pu == v[g, t] - w[g, t])
            m.addConstr(p[g, t] - pp <= ru[g] * pu + su[g] * v[g, t])
            m.addConstr(pp - p[g, t] <= ru[g] * u[g, t] + su[g] * w[g, t])
            m.addConstr(quicksum(v[g, k] for k in range(max(0, t - UT[g] + 1), t + 1)) <= u[g, t])
            m.addConstr(quicksum(w[g, k] for k in range(max(0, t - DT[g] + 1), t + 1)) <= 1 - u[g, t])
    m.setObjective(quicksum(fc[g] * u[g, t] + mc[g] * p[g, t] + sc[g] * v[g, t] for g in range(G) for t in range(T)))
    m.update()
    return m


def empty(model, where):
    pass


def progress(model, where):
    if where == TVR.Callback.MIP:
        model.cbGet(TVR.Callback.MIP_OBJBST), model.cbGet(TVR.Callback.MIP_OBJBND), model.cbGet(TVR.Callback.MIP_NODCNT)


WAYS = {
    "no callback": {},
    "empty callback": {"callback": empty},
    "MIP progress": {"callback": progress},
    "MIP progress, wheres=[MIP]": {"callback": progress, "wheres": [TVR.Callback.MIP]},
}


def solve(way):
    m = build()
    m.setParam("TimeLimit", 120)
    start = time.perf_counter()
    m.optimize(**way)
    return time.perf_counter() - start, m.NodeCount, m.ObjVal


def main():
    best = {name: (float("inf"), 0, 0) for name in WAYS}
    for _ in range(REPEATS):
        for name, way in WAYS.items():
            best[name] = min(best[name], solve(way))
    plain, _, optimum = best["no callback"]
    missed = False
    for name, (seconds, nodes, objective) in best.items():
        ok = seconds <= RATIO * plain + SLACK and abs(objective - optimum) <= 1e-6 * abs(optimum)
        missed |= not ok
        print(f"{name:28s} {seconds:6.2f} s  {nodes:6.0f} nodes  {seconds / plain:5.2f} x plain  "
              f"objective {objective:.4f}  {'ok' if ok else 'MISSED'}")
    print(f"goal: each within {RATIO} x the plain solve + {SLACK} s, the same optimum")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
