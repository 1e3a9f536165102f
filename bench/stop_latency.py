"""How soon optimize() returns after its TimeLimit runs out or after terminate(), on every engine
road: an LP on each Method, a convex QP (CLP), a dense QP in its convexity check, a quadratic row over
1000 columns with a dense Q (its convexity check and the nonlinear engine's model of it: TimeLimit
QCP_LIMIT, which ends in the check, and terminate() QCP_STOP_AT after optimizeAsync(), in the model), a
MIP without and with integer columns open on a side (their windows run before the search), a MIP of 8000
columns stopped in its preprocessing or its search's set-up, air04 (MIPLIB 3; its feasibility pump's
passes take thousands of iterations each, under way at its moments in MOMENTS), 3000 covering rows over
6000 integer columns (its greedy cover, root cuts and threads' set-up under way at TimeLimit 4), a MIP
from a start that
leaves a variable unset (its completion, a short search, runs before the search), a MIQP, a nonconvex
model (global search), a
multi-objective MIP, a mixed-integer cone model and a nonlinear model (Ipopt). Each model searches far longer than the
limit. The latency of a limit is optimize()'s wall time less the limit; that of terminate() the time
from the call (STOP_AT seconds into optimizeAsync) to the return of sync(). Beside the LP and MIP
roads, the `cbc` program on the model's MPS file under the same limit (-sec; its own wall clock
less the limit, process start and file reading left out).
The open-column windows on their own: 3000 integer columns x_j >= 0 of no cost, each with a row
x_j >= 0, and t >= 1.5 minimised (each x_j a ray of no cost), and the same with x_j <= 1e6 (no
window); then 3000 such columns in one row, the sum of the first half equal to that of the second
(each ray two columns, found by an LP), and its twin: the wall time of each under TimeLimit 1, and
of terminate() 0.5 s into it.
Goal: each latency at most 0.2 s plus 5% of the limit (LIMIT seconds, 1 by default, or the
TAVRINPY_STOP_LIMIT environment variable, or the road's own in MOMENTS); the open-column models
within that of TimeLimit 1 and of their stop. Each latency is the least of REPEATS runs. Exits 1 when
a goal is missed or a model ends before its limit."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sp

from tavrinpy import Model, TVR, nlfunc, quicksum, read

LIMIT = float(os.environ.get("TAVRINPY_STOP_LIMIT", "1.0"))
STOP_AT = LIMIT / 2
GOAL = 0.2 + 0.05 * LIMIT
ENDED = {TVR.TIME_LIMIT, TVR.INTERRUPTED}  # a model that ended otherwise finished before the stop
REPEATS = 2  # each latency the least of as many runs: the machine's load only adds to it


def knapsack(m, n=250, k=5, seed=12):
    """A 0-1 multi-dimensional knapsack that searches for hours; its variables and values."""
    rng = np.random.default_rng(seed)
    w = rng.integers(10, 100, size=(k, n))
    cap = (w.sum(1) * 0.25).astype(int)
    v = (w.sum(0) / k + rng.integers(0, 20, n)).astype(int)
    x = m.addMVar(n, vtype=TVR.BINARY, name="x")
    m.addConstr(w @ x <= cap)
    return x, v, w


def new_model(name):
    m = Model(name)
    m.Params.OutputFlag = 0
    return m


def lp(method):
    def build():
        # a min-cost flow on a grid of 150 x 150 nodes (arcs both ways between neighbours, random
        # capacities and costs), supplies and demands at random nodes: a sparse factor, short
        # iterations for every method
        m = new_model("lp")
        m.Params.Method = method
        rng = np.random.default_rng(5)
        side = 150
        nodes = np.arange(side * side).reshape(side, side)
        left, right, up, down = nodes[:, :-1].ravel(), nodes[:, 1:].ravel(), nodes[:-1, :].ravel(), nodes[1:, :].ravel()
        tails = np.concatenate([left, right, up, down])
        heads = np.concatenate([right, left, down, up])
        arcs = np.arange(len(tails))
        flow = sp.csr_matrix((np.concatenate([np.ones(len(arcs)), -np.ones(len(arcs))]),
                              (np.concatenate([tails, heads]), np.concatenate([arcs, arcs]))),
                             shape=(side * side, len(arcs)))
        supply = np.zeros(side * side)
        ends = rng.choice(side * side, side, replace=False)
        supply[ends[: side // 2]] = 40
        supply[ends[side // 2:]] = -40
        x = m.addMVar(len(arcs), ub=rng.integers(20, 60, len(arcs)).astype(float), obj=rng.random(len(arcs)) * 10)
        m.addMConstr(flow, x, "=", supply)
        return m
    return build


def qp():
    # the flow LP with a small separable quadratic cost: CLP's barrier on the QP
    m = lp(-1)()
    m.update()
    m.setObjective(m.getObjective() + quicksum(0.01 * v * v for v in m.getVars()))
    return m


def qp_convexity():
    # a dense convex quadratic objective of 2000 columns: its convexity check (a factorisation of
    # two seconds) runs before CLP
    m = new_model("convexity")
    rng = np.random.default_rng(4)
    n = 2000
    a = rng.standard_normal((n, n))
    x = m.addMVar(n, lb=-1, ub=1, name="x")
    m.addConstr(x.sum() <= 1)
    m.setObjective(x @ (a @ a.T / n) @ x + rng.standard_normal(n) @ x)
    return m


def qcp_dense_row():
    # a convex quadratic row over 1000 columns with a dense Q (a million terms): its convexity check
    # runs as optimizeAsync() is called, the nonlinear engine's model of it on the solve's thread
    m = new_model("denserow")
    rng = np.random.default_rng(4)
    n = 1000
    a = rng.standard_normal((n, n))
    x = m.addMVar(n, lb=-1, ub=1, name="x")
    m.addConstr(x @ (a @ a.T / n) @ x <= n)
    m.setObjective(rng.standard_normal(n) @ x)
    return m


def air04():
    folder = tempfile.mkdtemp()
    try:
        m = read(shutil.copy(os.path.join(os.path.dirname(__file__), "..", "tests", "data", "miplib3", "air04.gz"),
                             os.path.join(folder, "air04.mps.gz")))
    finally:
        shutil.rmtree(folder)
    m.ModelName = "air04"
    m.Params.OutputFlag = 0
    return m


def mip():
    m = new_model("mip")
    x, v, _ = knapsack(m)
    m.setObjective(-v @ x, TVR.MINIMIZE)  # the cbc program reads no objective sense from a file
    return m


def open_columns(n, balanced=False, ub=float("inf"), model=None):
    """n integer columns open above, each a ray of no cost on its own, or (balanced) held to one
    row sum of the first half = sum of the second, where each ray moves two (found by an LP)."""
    m = model or new_model("open")
    x = m.addVars(n, ub=ub, vtype=TVR.INTEGER, name="x")
    if balanced:
        m.addConstr(quicksum(x[j] for j in range(n // 2)) == quicksum(x[j] for j in range(n // 2, n)))
    else:
        for j in range(n):
            m.addConstr(x[j] >= 0)
    if model is None:
        t = m.addVar(name="t")
        m.addConstr(t >= 1.5)
        m.setObjective(t, TVR.MINIMIZE)
    return m


def mip_open():
    m = mip()
    open_columns(3000, model=m)
    return m


def mip_equality_rows(name="rows"):
    """60 equality rows over 8000 binaries: a root LP, preprocessing and a search set-up (the race's
    searches each copy the model) of a second and more; the model and its variables."""
    m = new_model(name)
    rng = np.random.default_rng(1)
    x = m.addMVar(8000, vtype=TVR.BINARY, name="x")
    a = rng.integers(0, 100, (60, 8000)).astype(float)
    m.addConstr(a @ x == np.floor(a.sum(axis=1) / 2))
    m.setObjective(rng.integers(-5, 6, 8000).astype(float) @ x)
    m.update()
    return m, x


def mip_covering():
    """3000 covering rows over 6000 integer columns of 0..5 (6 terms a column, of 1..10): preprocessing,
    the greedy cover, root cuts and heuristics of seconds each, and a search on CBC's threads."""
    m = new_model("covering")
    rng = np.random.default_rng(0)
    a = sp.random(3000, 6000, density=0.002, random_state=rng, format="csr")
    a.data = np.ceil(a.data * 10)
    x = m.addMVar(6000, vtype=TVR.INTEGER, ub=5, name="x")
    m.addConstr(a @ x >= rng.integers(1, 20, 3000))
    m.setObjective(rng.integers(1, 30, 6000).astype(float) @ x)
    return m


def mip_completed_start():
    """The equality rows, the start setting one variable: its completion searches up to 500 nodes of a
    large LP each."""
    m, x = mip_equality_rows("start")
    x[0].Start = 0
    return m


def miqp():
    m = new_model("miqp")
    x, v, _ = knapsack(m)
    m.setObjective(v @ x - 0.01 * (x @ x), TVR.MAXIMIZE)
    return m


def nonconvex():
    # an indefinite quadratic over a box with a few rows: the global search
    m = new_model("nonconvex")
    rng = np.random.default_rng(7)
    n = 40
    x = m.addMVar(n, lb=-1, ub=1, name="x")
    q = rng.normal(size=(n, n))
    m.addConstr(rng.random((5, n)) @ x <= 2)
    m.setObjective(x @ ((q + q.T) / 2) @ x + rng.normal(size=n) @ x, TVR.MINIMIZE)
    return m


def dense_nonconvex():
    # a dense indefinite objective of 800 columns (320,400 products) from a start: the global search's
    # lifting, its root relaxation's set-up and a local search of seconds each
    m = new_model("densenonconvex")
    rng = np.random.default_rng(5)
    n = 800
    a = rng.standard_normal((n, n))
    q = a @ a.T / n
    q[0, 0] = -50.0
    x = m.addMVar(n, lb=-1, ub=1, name="x")
    m.addConstr(x.sum() <= 1)
    m.setObjective(x @ q @ x + rng.standard_normal(n) @ x)
    x.Start = np.zeros(n)
    return m


def multi_objective():
    m = new_model("multiobj")
    x, v, w = knapsack(m)
    m.ModelSense = TVR.MAXIMIZE
    m.setObjectiveN(quicksum(int(v[j]) * x[j] for j in range(len(v))), 0, priority=2)
    m.setObjectiveN(quicksum(int(w[0, j]) * x[j] for j in range(len(v))), 1, priority=1)
    return m


def cone():
    # a robust knapsack: each item's weight uncertain, the knapsack holds for all within a ball
    m = new_model("cone")
    rng = np.random.default_rng(3)
    n = 60
    w, v = rng.integers(10, 60, n), rng.integers(10, 60, n)
    x = m.addVars(n, vtype=TVR.BINARY, name="x")
    s = m.addVar(name="s")
    u = m.addVars(n, lb=-TVR.INFINITY, name="u")
    for j in range(n):
        m.addConstr(u[j] == 0.3 * int(w[j]) * x[j])
    m.addConstr(s * s >= quicksum(u[j] * u[j] for j in range(n)))
    m.addConstr(quicksum(int(w[j]) * x[j] for j in range(n)) + s <= float(w.sum()) / 3)
    m.setObjective(quicksum(int(v[j]) * x[j] for j in range(n)), TVR.MAXIMIZE)
    return m


def nonlinear():
    # chained Rosenbrock from -1.2: thousands of short iterations
    m = new_model("nonlinear")
    n = 20000
    x = m.addVars(n, lb=-10, ub=10)
    for j in range(n):
        x[j].Start = -1.2
    m.setObjective(quicksum(100 * nlfunc.square(x[j + 1] - x[j] * x[j]) + nlfunc.square(1 - x[j])
                            for j in range(n - 1)))
    return m


ROADS = {
    "LP primal": lp(0), "LP dual": lp(1), "LP barrier": lp(2), "LP default": lp(-1), "QP": qp,
    "QP convexity check": qp_convexity, "QCP dense row": qcp_dense_row,
    "MIP": mip, "MIP open columns": mip_open, "MIP 8000 columns": lambda: mip_equality_rows()[0],
    "MIP air04 (pump)": air04, "MIP 6000 covering": mip_covering,
    "MIP start completed": mip_completed_start,
    "MIQP": miqp, "nonconvex global": nonconvex, "dense nonconvex global": dense_nonconvex,
    "multi-objective": multi_objective, "MI cone": cone, "nonlinear (Ipopt)": nonlinear,
}
WITH_CBC = {"LP dual", "MIP", "MIP open columns", "MIP 8000 columns", "MIP air04 (pump)"}
# Roads whose stage under test comes at its own moment: their TimeLimit and terminate() moment (seconds).
# The dense row's check starts some 50 ms into the solve, its engine's model some 20 ms after
# optimizeAsync() returns; air04's pump runs from about 1 s to 2.5 s (on 8 cores under load); the covering
# model's search starts after 1.5-3 s of preprocessing, its limit falling in its root's heuristics and cuts.
QCP_LIMIT, QCP_STOP_AT = 0.03, 0.02
MOMENTS = {"QCP dense row": (QCP_LIMIT, QCP_STOP_AT), "MIP air04 (pump)": (1.6, 1.6), "MIP 6000 covering": (4.0, 3.0)}


def after_limit(build, limit):
    m = build()
    m.Params.TimeLimit = limit
    m.update()
    start = time.perf_counter()
    m.optimize()
    spent = time.perf_counter() - start
    status = m.Status
    m.dispose()
    return spent, status


def after_terminate(build, at):
    m = build()
    m.update()
    m.optimizeAsync()
    time.sleep(at)
    asked = time.perf_counter()
    m.terminate()
    m.sync()
    spent = time.perf_counter() - asked
    status = m.Status
    m.dispose()
    return spent, status


def cbc_latency(build, folder, limit):
    m = build()
    path = os.path.join(folder, m.ModelName + ".mps")
    m.update()
    m.write(path)
    m.dispose()
    out = subprocess.run(["cbc", path, "-sec", str(limit), "-solve", "-quit"], capture_output=True, text=True,
                         timeout=10 * limit + 120).stdout
    wall = re.search(r"Wallclock seconds\):\s*([0-9.]+)", out)
    return float(wall.group(1)) - limit if wall else None


def main():
    missed = []
    print(f"Stop latency, seconds after TimeLimit {LIMIT:g} ran out / after terminate() at {STOP_AT:g} s "
          f"(goal <= {GOAL:.2f})")
    print(f"{'road':<20}{'limit':>9}{'stop':>9}{'cbc limit':>11}{'ratio':>8}  status")
    with tempfile.TemporaryDirectory() as folder:
        for road, build in ROADS.items():
            limit, stop_at = MOMENTS.get(road, (LIMIT, STOP_AT))
            goal = 0.2 + 0.05 * limit
            spent, status = min(after_limit(build, limit) for _ in range(REPEATS))
            late = spent - limit
            stopped, stop_status = min(after_terminate(build, stop_at) for _ in range(REPEATS))
            cbc = cbc_latency(build, folder, limit) if road in WITH_CBC else None
            notes = [f"limit {limit:g} s, stop at {stop_at:g} s"] if road in MOMENTS else []
            if status != TVR.TIME_LIMIT:
                notes.append(f"limit run ended {status} after {spent:.2f} s")
            if stop_status not in ENDED:
                notes.append(f"stopped run ended {stop_status}")
            if late > goal or stopped > goal or len(notes) > (road in MOMENTS):
                missed.append(road)
            ratio = f"{max(late, 0.01) / max(cbc, 0.01):.2f}" if cbc is not None else "-"
            print(f"{road:<20}{late:>9.3f}{stopped:>9.3f}{'-' if cbc is None else f'{cbc:.3f}':>11}{ratio:>8}  "
                  f"{status}/{stop_status} {'; '.join(notes)}", flush=True)

    print("Windows on integer columns open on a side, TimeLimit 1 (wall s) / terminate() at 0.5 s:")
    for label, build in (("3000 open", lambda: open_columns(3000)),
                         ("3000 with ub 1e6", lambda: open_columns(3000, ub=1e6)),
                         ("3000 in a balance", lambda: open_columns(3000, balanced=True)),
                         ("same, ub 1e6", lambda: open_columns(3000, balanced=True, ub=1e6))):
        spent, status = min(after_limit(build, 1.0) for _ in range(REPEATS))
        stopped, stop_status = min(after_terminate(build, 0.5) for _ in range(REPEATS))
        met = spent <= 1.0 + 0.2 + 0.05 and stopped <= 0.2 + 0.05 * 0.5
        if not met:
            missed.append(label)
        print(f"  {label:<18} TimeLimit 1: {spent:.3f} s (status {status}); terminate(): {stopped:.3f} s "
              f"(status {stop_status}){'' if met else '  MISSED'}")
    if missed:
        print(f"Goal missed: {', '.join(missed)}")
        return 1
    print("Every road within the goal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
