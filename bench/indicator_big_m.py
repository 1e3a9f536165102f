"""Indicators with and without big-M values: single-machine weighted tardiness (12 jobs, release
dates), each pair of jobs ordered by two indicator constraints over the start times S. With S <= the
horizon the rows give every indicator a big-M value; with S unbounded above they give none, and the
indicators take their SOS1 form, whose relaxation lets their rows go. Both are solved to the same
optimum (checked), and the ratio of their times and nodes is printed. Goal: the unbounded model
within 3 times the bounded one's time, or its log naming the start times that have no bound."""
import pathlib
import sys
import tempfile

import numpy as np

from _timing import best_time
from tavrinpy import Model, TVR

JOBS = 12
SEED = 3
GOAL = 3.0
OPEN_LINE = "Indicator constraints over variables without a finite bound"


def schedule(ub):
    rng = np.random.default_rng(SEED)
    p = rng.integers(1, 11, size=JOBS)
    r = rng.integers(0, int(p.sum() * 0.5), size=JOBS)
    d = r + p + rng.integers(0, int(p.sum() * 0.4), size=JOBS)
    w = rng.integers(1, 6, size=JOBS)
    horizon = float(r.max() + p.sum())
    m = Model("tardiness")
    m.Params.LogToConsole = 0
    m.Params.Threads = 2
    S = m.addVars(JOBS, lb={j: float(r[j]) for j in range(JOBS)}, ub=horizon if ub else TVR.INFINITY, name="S")
    T = m.addVars(JOBS, name="T")
    m.addConstrs(T[j] >= S[j] + p[j] - d[j] for j in range(JOBS))
    for i in range(JOBS):
        for j in range(i + 1, JOBS):
            y = m.addVar(vtype=TVR.BINARY, name=f"y[{i},{j}]")
            m.addConstr((y == 1) >> (S[j] >= S[i] + p[i]))
            m.addConstr((y == 0) >> (S[i] >= S[j] + p[j]))
    m.setObjective(T.prod({j: float(w[j]) for j in range(JOBS)}), TVR.MINIMIZE)
    return m


def timed(ub):
    m = schedule(ub)
    with tempfile.TemporaryDirectory() as folder:
        log = pathlib.Path(folder) / "solve.log"
        m.Params.LogFile = str(log)
        elapsed = best_time(m.optimize, 1)
        m.Params.LogFile = ""
        lines = log.read_text(encoding="utf-8").splitlines()
    assert m.Status == TVR.OPTIMAL
    return elapsed, m.ObjVal, int(m.NodeCount), lines


def main():
    b_time, b_obj, b_nodes, _ = timed(True)
    u_time, u_obj, u_nodes, lines = timed(False)
    assert abs(u_obj - b_obj) <= 1e-6 * max(1.0, abs(b_obj)), (u_obj, b_obj)
    named = any(line.startswith(OPEN_LINE) for line in lines)
    print(f"{JOBS} jobs, optimum {b_obj:.0f}: S <= horizon {b_time:.2f} s ({b_nodes} nodes), "
          f"S unbounded {u_time:.2f} s ({u_nodes} nodes)")
    ratio = u_time / b_time
    print(f"unbounded / bounded: time {ratio:.2f} (goal: <= {GOAL:.1f}, or the log names the columns: "
          f"{'named' if named else 'not named'}), nodes {u_nodes / max(b_nodes, 1):.2f}")
    ok = ratio <= GOAL or named
    print("all goals met" if ok else "goals NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
