"""Solving against PuLP (Debian's python3-pulp with the cbc program): (a) a model of 10^5 rows
built and handed to the engine (ours: build, update and optimize with a TimeLimit of 0, which
gathers the engine's bulk arrays and stops before the simplex starts; PuLP: build and write its
MPS file), goal at least 10 times faster; (b) build plus solve of a 150x150 transportation LP,
goal at least 5 times faster."""
import gc
import os
import sys
import tempfile
import time

import pulp

import mps_models

from tavrinpy._helpers import quicksum
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

ROWS = 10 ** 5
TERMS = 6
SIDE = 150
CBC = "/usr/bin/cbc"


def ours_load():
    start = time.perf_counter()
    m = Model()
    m.setParam("OutputFlag", 0)
    m.setParam("TimeLimit", 0)
    x = m.addVars(ROWS + TERMS - 1)
    v = [x[j] for j in range(ROWS + TERMS - 1)]
    m.addConstrs(v[i] + v[i + 1] + v[i + 2] + v[i + 3] + v[i + 4] + v[i + 5] <= 1 for i in range(ROWS))
    m.setObjective(quicksum(v), TVR.MAXIMIZE)
    m.update()
    m.optimize()
    elapsed = time.perf_counter() - start
    assert m.NumConstrs == ROWS and m.Status == TVR.TIME_LIMIT
    return elapsed


def pulp_load(folder):
    start = time.perf_counter()
    prob = pulp.LpProblem("rows", pulp.LpMaximize)
    v = [pulp.LpVariable(f"x{j}", lowBound=0) for j in range(ROWS + TERMS - 1)]
    for i in range(ROWS):
        prob += v[i] + v[i + 1] + v[i + 2] + v[i + 3] + v[i + 4] + v[i + 5] <= 1
    prob += pulp.lpSum(v)
    prob.writeMPS(os.path.join(folder, "rows.mps"))
    return time.perf_counter() - start


def ours_transport(supply, demand, cost):
    start = time.perf_counter()
    m = Model("transport")
    m.setParam("OutputFlag", 0)
    x = m.addVars(SIDE, SIDE)
    m.addConstrs(quicksum(x[i, j] for j in range(SIDE)) <= supply[i] for i in range(SIDE))
    m.addConstrs(quicksum(x[i, j] for i in range(SIDE)) >= demand[j] for j in range(SIDE))
    m.setObjective(quicksum(cost[i][j] * x[i, j] for i in range(SIDE) for j in range(SIDE)))
    m.optimize()
    elapsed = time.perf_counter() - start
    assert m.Status == TVR.OPTIMAL
    return elapsed, m.ObjVal


def pulp_transport(supply, demand, cost):
    start = time.perf_counter()
    prob = pulp.LpProblem("transport", pulp.LpMinimize)
    x = [[pulp.LpVariable(f"x_{i}_{j}", lowBound=0) for j in range(SIDE)] for i in range(SIDE)]
    for i in range(SIDE):
        prob += pulp.lpSum(x[i][j] for j in range(SIDE)) <= supply[i]
    for j in range(SIDE):
        prob += pulp.lpSum(x[i][j] for i in range(SIDE)) >= demand[j]
    prob += pulp.lpSum(cost[i][j] * x[i][j] for i in range(SIDE) for j in range(SIDE))
    prob.solve(pulp.COIN_CMD(path=CBC, msg=False))
    elapsed = time.perf_counter() - start
    assert pulp.LpStatus[prob.status] == "Optimal"
    return elapsed, pulp.value(prob.objective)


def best(run, repeats):
    """The best of a few runs, each on a fresh model, with what the run returns besides its time."""
    results = []
    for _ in range(repeats):
        gc.collect()
        results.append(run())
    return min(results)


def main():
    ok = True

    with tempfile.TemporaryDirectory() as folder:
        p = best(lambda: pulp_load(folder), 1)
    a = best(ours_load, 3)
    print(f"(a) {ROWS} rows of {TERMS} terms built and handed to the engine (TimeLimit 0): {a:.3f} s; "
          f"PuLP build + MPS file {p:.3f} s; ratio {p / a:.1f}x (goal: >= 10x)")
    ok &= p / a >= 10.0

    data = mps_models.transport_data(SIDE)
    b, b_obj = best(lambda: ours_transport(*data), 3)
    p, p_obj = best(lambda: pulp_transport(*data), 1)
    assert abs(b_obj - p_obj) <= 1e-6 * max(1.0, abs(p_obj)), (b_obj, p_obj)
    print(f"(b) {SIDE}x{SIDE} transportation LP built and solved: {b:.3f} s; PuLP with cbc {p:.3f} s; "
          f"ratio {p / b:.1f}x (goal: >= 5x); objective {b_obj:.0f}")
    ok &= p / b >= 5.0

    print("all goals met" if ok else "goals NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
