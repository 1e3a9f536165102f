"""The engine beside COIN-OR's own programs on the same models, each written as MPS by the package:
(a) MIPLIB p0033, p0201, p0548, lseu against the `cbc` program: goal at most 1.5 times its wall
time (process start-up subtracted) and at most twice its node count; (b) netlib afiro, brandy,
e226, finnis and a 400x400 transportation LP against the `clp` program: goal at most 1.25 times its
wall time (start-up subtracted; the solve time it prints is CPU time in steps too coarse for these
models). Times are the best of a few runs; the models come from the sample files of Debian's
coinor-libcoinutils-dev (skipped when absent)."""
import os
import random
import re
import shutil
import sys
import tempfile
import time

import mps_models
from tavrinpy import LinExpr
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

MIPS = ["p0033", "p0201", "p0548", "lseu"]
LPS = ["afiro", "brandy", "e226", "finnis"]
SIDE = 400
REPEAT = 5
FLOOR = 1e-3  # seconds: below this a ratio says nothing


def ours(m):
    """Best optimize time over REPEAT solves of the model from scratch, and the last solve's counts."""
    best = None
    for _ in range(REPEAT):
        m.reset()
        start = time.perf_counter()
        m.optimize()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    objective = m.ObjVal if m.SolCount else None
    return best, objective, int(m.NodeCount), int(m.IterCount)


def transport():
    rng = random.Random(3)
    supply = [rng.randint(50, 150) for _ in range(SIDE)]
    demand = [rng.randint(50, 150) for _ in range(SIDE)]
    demand[-1] += sum(supply) - sum(demand)
    if demand[-1] < 0:
        supply[-1] -= demand[-1]
        demand[-1] = 0
    m = Model("transport")
    m.setParam("OutputFlag", 0)
    x = m.addVars(SIDE * SIDE, obj=[rng.randint(1, 100) for _ in range(SIDE * SIDE)])
    v = [x[k] for k in range(SIDE * SIDE)]
    for i in range(SIDE):
        m.addLConstr(LinExpr([1.0] * SIDE, v[i * SIDE:(i + 1) * SIDE]), TVR.LESS_EQUAL, supply[i])
    for j in range(SIDE):
        m.addLConstr(LinExpr([1.0] * SIDE, v[j::SIDE]), TVR.GREATER_EQUAL, demand[j])
    m.update()
    return m


def cbc_result(output):
    nodes = re.search(r"Enumerated nodes:\s*(\d+)", output)
    objective = re.search(r"Objective value:\s*(\S+)", output)
    return (int(nodes.group(1)) if nodes else None), (float(objective.group(1)) if objective else None)


def clp_result(output):
    m = re.search(r"Optimal objective (\S+) - (\d+) iterations time ([0-9.]+)", output)
    return (float(m.group(1)), int(m.group(2)), float(m.group(3))) if m else (None, None, None)


def same(a, b):
    return a is not None and b is not None and abs(a - b) <= 1e-6 * max(1.0, abs(b))


def run_mips(folder, startup):
    ok = True
    print(f"(a) MIP beside the cbc program (start-up {startup * 1000:.1f} ms subtracted)")
    for name in MIPS:
        path = mps_models.sample(name)
        if path is None:
            print(f"    {name}: sample file not installed, skipped")
            continue
        m = mps_models.build(mps_models.read_mps(path))
        written = os.path.join(folder, name + ".mps")
        m.write(written)
        t, objective, nodes, _ = ours(m)
        wall, output = mps_models.run_program("cbc", written, REPEAT)
        their_nodes, their_objective = cbc_result(output)
        if their_nodes is None:
            print(f"    {name}: the cbc program did not solve the written file")
            ok = False
            continue
        theirs = max(FLOOR, wall - startup)
        ratio = max(FLOOR, t) / theirs
        met = ratio <= 1.5 and nodes <= max(1, 2 * their_nodes) and same(objective, their_objective)
        ok &= met
        print(f"    {name}: ours {t:.3f} s, {nodes} nodes; cbc {theirs:.3f} s, {their_nodes} nodes; "
              f"time ratio {ratio:.2f} (goal <= 1.5), objective {objective} vs {their_objective}"
              f"{'' if met else '  <- goal NOT met'}")
    return ok


def run_lps(folder, startup):
    ok = True
    print(f"(b) LP beside the clp program (start-up {startup * 1000:.1f} ms subtracted)")
    cases = [(name, mps_models.sample(name)) for name in LPS] + [(f"transport {SIDE}x{SIDE}", None)]
    for name, path in cases:
        if path is None and not name.startswith("transport"):
            print(f"    {name}: sample file not installed, skipped")
            continue
        m = transport() if path is None else mps_models.build(mps_models.read_mps(path))
        written = os.path.join(folder, name.split()[0] + ".mps")
        m.write(written)
        t, objective, _, iterations = ours(m)
        wall, output = mps_models.run_program("clp", written, REPEAT)
        their_objective, their_iterations, reported = clp_result(output)
        if reported is None:
            print(f"    {name}: the clp program did not solve the written file")
            ok = False
            continue
        theirs = max(FLOOR, wall - startup)
        ratio = max(FLOOR, t) / theirs
        met = ratio <= 1.25 and same(objective, their_objective)
        ok &= met
        print(f"    {name}: ours {t:.4f} s, {iterations} iterations; clp {theirs:.4f} s (prints {reported:.3f} s "
              f"CPU), {their_iterations} iterations; ratio {ratio:.2f} (goal <= 1.25), objective {objective} vs "
              f"{their_objective}{'' if met else '  <- goal NOT met'}")
    return ok


def main():
    for program in ("cbc", "clp"):
        if shutil.which(program) is None:
            print(f"the {program} program is not installed (Debian: coinor-{program})")
            return 1
    with tempfile.TemporaryDirectory() as folder:
        ok = run_mips(folder, mps_models.startup("cbc"))
        ok &= run_lps(folder, mps_models.startup("clp"))
    print("all goals met" if ok else "goals NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
