"""computeIIS against the solve of the same model: unit commitment over 24 hours and 20 units (on/off,
start-up and shut-down binaries, minimum up and down times, ramping, reserve; 1,440 binaries, 3,408
rows) written as a user writes it, made infeasible as users make it so: (a) a heat wave that raises the
evening demand by 90 %, so that the reserve cannot be met at one hour; (b) the six largest units out
for maintenance in the afternoon; (c) a unit fixed on in the morning, off at 6 and on again before its
minimum down time has passed. Goal: computeIIS within 5 times the optimize() that finds the model
infeasible (best of REPEATS each, taken in turn). Each subsystem is printed with IISMinimal (the tests
check subsystems against an outside solver; the benchmark times them)."""
import gc
import sys
import time

import numpy as np

from tavrinpy import Model, TVR, quicksum

GOAL = 5.0
REPEATS = 7
T, G = 24, 20
rng = np.random.default_rng(7)
pmax = np.round(rng.uniform(50, 400, G))
pmin = np.round(pmax * rng.uniform(0.25, 0.5, G))
mc = np.round(rng.uniform(10, 60, G) - pmax / 40, 2)
fc = np.round(rng.uniform(100, 800, G))
sc = np.round(rng.uniform(500, 5000, G))
ru = np.round(pmax * rng.uniform(0.3, 0.7, G))
UT = rng.integers(2, 8, G)
DT = rng.integers(2, 8, G)
u0 = (mc < np.median(mc)).astype(int)
p0 = np.where(u0, pmin, 0)
h = np.arange(T)
D = 0.55 * pmax.sum() * (0.75 + 0.25 * np.sin(2 * np.pi * (h - 8) / 24)) * (1 + 0.02 * rng.standard_normal(T))


def build(demand):
    m = Model("uc")
    m.setParam("OutputFlag", 0)
    R = 0.07 * demand
    G_, T_ = range(G), range(T)
    u = m.addVars(G, T, vtype=TVR.BINARY, name="u")
    v = m.addVars(G, T, vtype=TVR.BINARY, name="v")
    wv = m.addVars(G, T, vtype=TVR.BINARY, name="w")
    p = m.addVars(G, T, name="p")
    su = np.maximum(pmin, ru)
    m.addConstrs((p.sum("*", t) == demand[t] for t in T_), "dem")
    m.addConstrs((quicksum(pmax[g] * u[g, t] for g in G_) >= demand[t] + R[t] for t in T_), "res")
    for g in G_:
        for t in T_:
            pu = u[g, t - 1] if t else int(u0[g])
            pp = p[g, t - 1] if t else float(p0[g])
            m.addConstr(p[g, t] >= pmin[g] * u[g, t], f"pmin[{g},{t}]")
            m.addConstr(p[g, t] <= pmax[g] * u[g, t], f"pmax[{g},{t}]")
            m.addConstr(u[g, t] - pu == v[g, t] - wv[g, t], f"logic[{g},{t}]")
            m.addConstr(p[g, t] - pp <= ru[g] * pu + su[g] * v[g, t], f"rampup[{g},{t}]")
            m.addConstr(pp - p[g, t] <= ru[g] * u[g, t] + su[g] * wv[g, t], f"rampdn[{g},{t}]")
            m.addConstr(quicksum(v[g, k] for k in range(max(0, t - UT[g] + 1), t + 1)) <= u[g, t], f"minup[{g},{t}]")
            m.addConstr(quicksum(wv[g, k] for k in range(max(0, t - DT[g] + 1), t + 1)) <= 1 - u[g, t],
                        f"mindn[{g},{t}]")
    m.setObjective(quicksum(fc[g] * u[g, t] + mc[g] * p[g, t] + sc[g] * v[g, t] for g in G_ for t in T_),
                   TVR.MINIMIZE)
    m.update()
    return m, u


def heat_wave():
    demand = D.copy()
    demand[17:20] *= 1.9
    return build(demand)[0]


def maintenance():
    m, u = build(D)
    for g in np.argsort(-pmax)[:6]:
        for t in range(12, 18):
            u[g, t].UB = 0
    m.update()
    return m


def early_restart():
    m, u = build(D)
    g = int(np.argmax(DT))  # the longest minimum down time
    u[g, 5].LB = 1
    u[g, 6].UB = 0
    u[g, 6 + DT[g] - 1].LB = 1
    m.update()
    return m


def timed(make, act):
    m = make()
    gc.collect()
    start = time.perf_counter()
    act(m)
    return time.perf_counter() - start, m


def measure(make):
    """The best times of optimize and computeIIS, taken in turn so that a busy machine slows both alike."""
    best_solve = best_iis = float("inf")
    for _ in range(REPEATS):
        t, m = timed(make, Model.optimize)
        assert m.Status == TVR.INFEASIBLE, m.Status
        best_solve = min(best_solve, t)
        t, m = timed(make, Model.computeIIS)
        best_iis = min(best_iis, t)
    members = sum(c.IISConstr for c in m.getConstrs()) + sum(v.IISLB + v.IISUB for v in m.getVars())
    return best_solve, best_iis, members, m.IISMinimal


def main():
    print(f"{'variant':12} {'optimize s':>11} {'computeIIS s':>13} {'ratio':>7} {'members':>8} {'minimal':>8}")
    short = []
    for make in (heat_wave, maintenance, early_restart):
        solve, iis, members, minimal = measure(make)
        ratio = iis / solve
        print(f"{make.__name__:12} {solve:11.3f} {iis:13.3f} {ratio:6.2f}x {members:8d} {minimal:8d}")
        if ratio > GOAL:
            short.append(make.__name__)
    print(f"goal: computeIIS within {GOAL:g} times optimize")
    print("goal met" if not short else "short of goal: " + "; ".join(short))
    return not short


if __name__ == "__main__":
    sys.exit(0 if main() else 1)
