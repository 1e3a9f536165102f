"""Peak memory and time of the MIP search by thread count, beside the `cbc` program in the same run.
Each solve runs in a child process of its own, whose peak resident memory the operating system
reports when it ends (the child's interpreter and model included; the program's as it runs).

Goals:
- unit commitment of 48 hours and 40 units: peak memory by default at most 2 times the `cbc`
  program's on the same model (written as MPS, `cbc x.mps solve`), at the same optimum (within the
  gap the searches stop at);
- hard multi-dimensional knapsacks (80 to 150 items, 5 to 10 rows; a few seconds on one thread):
  Threads 4 at most 1.5 times Threads 1 on each.
Every solution is checked against the model's rows, bounds and integrality.

The unit commitment's size: TAVRINPY_BENCH_UC="48x40" (hours x units)."""
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
MEMORY_GOAL = 2.0
THREADS_GOAL = 1.5
KNAPSACKS = [(3, 80, 10), (4, 100, 10), (5, 150, 5)]  # seed, items, rows
FEAS_TOL = 1e-6
GAP = 1e-4  # the MIPGap both searches stop at by default


def knapsack(seed, items, rows):
    """Weights 1 to 1,000, capacities half the row's weight, profits correlated with the weights."""
    from tavrinpy import Model, TVR
    rng = np.random.default_rng(seed)
    weight = rng.integers(1, 1001, (rows, items))
    capacity = np.floor(0.5 * weight.sum(1))
    profit = np.round(weight.sum(0) / rows + rng.integers(1, 501, items))
    m = Model("mkp")
    m.setParam("OutputFlag", 0)
    x = m.addMVar(items, vtype=TVR.BINARY)
    m.addConstr(weight @ x <= capacity)
    m.setObjective(profit @ x, TVR.MAXIMIZE)
    m.update()
    return m


def build(kind, size):
    if kind == "uc":
        from _unit_commitment import unit_commitment
        return unit_commitment(*size)
    return knapsack(*size)


def sound(m):
    """The solution keeps the model's rows, bounds and integrality."""
    x = np.array(m.getAttr("X"))
    A = m.getA()
    rhs, sense = np.array(m.getAttr("RHS")), np.array(m.getAttr("Sense"))
    ax = A @ x
    slack = FEAS_TOL * (1 + np.abs(rhs))
    within = np.where(sense == ">", ax >= rhs - slack, np.abs(ax - rhs) <= slack)
    rows = np.where(sense == "<", ax <= rhs + slack, within)
    lb, ub = np.array(m.getAttr("LB")), np.array(m.getAttr("UB"))
    integer = np.array(m.getAttr("VType")) != "C"
    return bool(rows.all() and np.all(x >= lb - FEAS_TOL) and np.all(x <= ub + FEAS_TOL)
                and np.all(np.abs(x[integer] - np.round(x[integer])) <= 1e-5))


def child(request):
    """Solve one model (as the JSON request names it) and print the outcome as JSON."""
    kind, size, threads, write = request["kind"], tuple(request["size"]), request["threads"], request.get("write")
    m = build(kind, size)
    if write:
        m.write(write)
        return
    if threads is not None:
        m.setParam("Threads", threads)
    start = time.perf_counter()
    m.optimize()
    seconds = time.perf_counter() - start
    print(json.dumps(dict(seconds=seconds, objective=m.ObjVal if m.SolCount else None, status=m.Status,
                          nodes=m.NodeCount, sound=bool(m.SolCount) and sound(m))))


def measured(args):
    """Output and peak resident memory (MB) of a child process."""
    with tempfile.TemporaryFile("w+") as out:
        proc = subprocess.Popen(args, stdout=out, stderr=subprocess.DEVNULL, text=True)
        _, _, usage = os.wait4(proc.pid, 0)
        proc.returncode = 0
        out.seek(0)
        return out.read(), usage.ru_maxrss / 1024


def ours(kind, size, threads=None):
    text, peak = measured([sys.executable, __file__, "--child",
                           json.dumps(dict(kind=kind, size=size, threads=threads))])
    result = json.loads(text.strip().splitlines()[-1])
    result["peak"] = peak
    return result


def cbc_program(path):
    import re
    start = time.perf_counter()
    text, peak = measured(["cbc", path, "solve", "quit"])
    objective = re.search(r"Objective value:\s*(\S+)", text)
    optimal = "Result - Optimal solution found" in text
    return dict(seconds=time.perf_counter() - start, objective=float(objective.group(1)) if optimal and objective
                else None, peak=peak)


def main():
    missed = []

    def goal(text, met):
        print(f"  {'met' if met else 'MISSED'}: {text}")
        if not met:
            missed.append(text)

    hours, units = map(int, os.environ.get("TAVRINPY_BENCH_UC", "48x40").split("x"))
    with tempfile.TemporaryDirectory() as folder:
        path = str(Path(folder) / "uc.mps")
        subprocess.run([sys.executable, __file__, "--child",
                        json.dumps(dict(kind="uc", size=[hours, units], threads=None, write=path))], check=True)
        program = cbc_program(path)
    print(f"unit commitment {hours} x {units}:")
    print(f"  cbc program        {program['seconds']:8.2f} s  {program['peak']:7.0f} MB  "
          f"objective {program['objective']}")
    runs = {}
    for label, threads in (("default", None), ("Threads 1", 1), ("Threads 4", 4)):
        r = runs[label] = ours("uc", [hours, units], threads)
        print(f"  ours, {label:<12}{r['seconds']:8.2f} s  {r['peak']:7.0f} MB  objective {r['objective']}"
              f"  nodes {r['nodes']:.0f}  memory / cbc {r['peak'] / program['peak']:.2f}")
        goal(f"{label}: a solution that keeps the model", r["sound"])
        goal(f"{label}: the optimum of the cbc program within the gap",
             program["objective"] is not None and r["objective"] is not None and
             abs(r["objective"] - program["objective"]) <= 2 * GAP * abs(program["objective"]))
    ratio = runs["default"]["peak"] / program["peak"]
    goal(f"default peak memory / cbc program {ratio:.2f} (goal <= {MEMORY_GOAL})", ratio <= MEMORY_GOAL)
    print("knapsacks (seed, items, rows):")
    for size in KNAPSACKS:
        # the best of three runs each, the machine's load swings a single run
        one, four = (min((ours("knapsack", list(size), t) for _ in range(3)), key=lambda r: r["seconds"])
                     for t in (1, 4))
        ratio = four["seconds"] / one["seconds"]
        print(f"  {str(size):<14} Threads 1 {one['seconds']:7.2f} s  Threads 4 {four['seconds']:7.2f} s  "
              f"ratio {ratio:.2f}")
        goal(f"{size}: solutions that keep the model and agree", one["sound"] and four["sound"] and
             abs(one["objective"] - four["objective"]) <= GAP * abs(one["objective"]))
        goal(f"{size}: Threads 4 / Threads 1 {ratio:.2f} (goal <= {THREADS_GOAL})", ratio <= THREADS_GOAL)
    if missed:
        print(f"{len(missed)} goal(s) missed")
        sys.exit(1)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--child":
        child(json.loads(sys.argv[2]))
    else:
        main()
