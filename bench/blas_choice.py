"""The same models under the machine's BLAS (OpenBLAS with pthreads, the libblas.so.3 of a fresh
Debian) and under the reference BLAS in one run: each group in fresh interpreters, one with the
library path that selects the reference BLAS and one without, taking turns (which goes first
alternates from round to round). Groups: netlib LPs, MIPLIB 3 MIPs (tests/data) and random LPs like
those of a fuzz run (infeasible, with ranges and free columns); nonlinear models like the tests':
the standard pooling instances solved locally and globally, a facility placed by distances under
sqrt, and the squared-penalty relaxation of a model with an absolute value. A model's time is the
best wall time of `optimize` over the rounds; a group's is the sum over its models.
Goal: under the machine's BLAS each group within 1.2 times its time under the reference BLAS (exit
status 1 otherwise), with the same status everywhere (and the same optimum within 1e-6, relative).
ROUNDS (default 3) sets the rounds; groups to run may be named as arguments.
The children run without OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE, which some shared machines set to
force older kernels (bental5 took five times as long under a forced Haswell kernel on an AMD EPYC):
a user's machine has neither, and the kernel OpenBLAS chose is printed."""
import json
import os
import random
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "tests" / "data"
REFERENCE = "/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack"
GOAL = 1.2
REL = 1e-6
LPS = ["afiro", "adlittle", "agg", "agg2", "agg3", "bandm", "beaconfd", "blend", "bnl1", "bore3d", "brandy",
       "capri", "e226", "etamacro", "finnis", "grow7", "israel", "kb2", "lotfi", "sc105", "sc205", "scagr7",
       "scfxm1", "sctap1", "share1b", "share2b", "stocfor1", "25fv47", "ship04l", "scsd8", "pilot", "d2q06c",
       "degen3", "80bau3b", "maros-r7"]
MIPS = ["p0033", "p0201", "p0282", "p0548", "lseu", "mod008", "stein27", "enigma", "flugpl", "egout", "bell5",
        "bell3a", "misc03", "vpm1", "vpm2", "gt2", "khb05250", "dcmulti", "fixnet6", "rgn"]
RANDOM_LPS = 6
POOLING = ["haverly1", "haverly2", "haverly3", "foulds2", "bental4", "bental5", "adhya4"]


def netlib():
    import mps_models
    for name in LPS:
        yield name, lambda name=name: mps_models.build(mps_models.read_mps(str(DATA / "netlib" / f"{name}.mps.gz")))


def miplib3():
    import mps_models
    for name in MIPS:
        yield name, lambda name=name: mps_models.build(mps_models.read_mps(str(DATA / "miplib3" / f"{name}.gz")))


def random_lp(seed):
    """Columns boxed, half-open or free, 5 % of the matrix filled, a sixth of the rows ranged, and two
    rows that contradict each other: infeasible, as the fuzz runs' medium LPs that took longest."""
    from tavrinpy import LinExpr, Model, TVR
    r = random.Random(seed)
    n, rows = r.randint(300, 450), r.randint(200, 300)
    m = Model()
    m.setParam("OutputFlag", 0)
    x = [m.addVar(lb=r.choice([0.0, -10.0, -TVR.INFINITY]), ub=r.choice([20.0, TVR.INFINITY]),
                  obj=r.randint(-5, 5)) for _ in range(n)]
    for i in range(rows):
        terms = [(float(r.randint(-5, 5)), v) for v in x if r.random() < 0.05] or [(1.0, x[i % n])]
        expr = LinExpr([a for a, _ in terms], [v for _, v in terms])
        if i % 6 == 0:
            m.addRange(expr, -r.uniform(0, 30), r.uniform(0, 30))
        else:
            m.addLConstr(expr, TVR.LESS_EQUAL if i % 2 else TVR.GREATER_EQUAL, r.uniform(-30, 30))
        if i == 0:
            m.addLConstr(LinExpr([a for a, _ in terms], [v for _, v in terms]), TVR.GREATER_EQUAL, 1e4)
    m.update()
    return m


def random_lps():
    for seed in range(RANDOM_LPS):
        yield f"random{seed}", lambda seed=seed: random_lp(seed)


def facility():
    """Distances d_i >= sqrt(dx_i^2 + dy_i^2) from one facility to 6 customers, summed; from Start 1."""
    import numpy as np
    from tavrinpy import Model, TVR, nlfunc, quicksum
    points = np.random.default_rng(0).random((6, 2)) * 100
    m = Model()
    m.setParam("OutputFlag", 0)
    f = m.addVars(2, lb=-TVR.INFINITY)
    d = []
    for px, py in points:
        di, dx, dy = m.addVar(), m.addVar(lb=-TVR.INFINITY), m.addVar(lb=-TVR.INFINITY)
        m.addConstr(dx == f[0] - px)
        m.addConstr(dy == f[1] - py)
        m.addConstr(di >= nlfunc.sqrt(dx * dx + dy * dy))
        d.append(di)
    m.setObjective(quicksum(d))
    m.update()
    for v in m.getVars():
        v.Start = 1.0
    return m


def relaxed_abs():
    """The squared-penalty feasibility relaxation of a feasible model with free columns and v5 = |v1|."""
    from tavrinpy import Model, TVR
    inf = TVR.INFINITY
    m = Model()
    m.setParam("OutputFlag", 0)
    v0, v1, v5 = m.addVar(lb=-inf), m.addVar(lb=0.5), m.addVar(lb=-inf)
    v7, v6 = m.addVar(lb=-4, ub=2), m.addVar(lb=-3)
    m.addConstr(v0 - 2 * v5 - 2 * v7 == 10)
    m.addRange(2 * v6, -7, -5)
    m.addGenConstrAbs(v5, v1)
    m.update()
    vs, cs = m.getVars(), m.getConstrs()
    m.feasRelax(1, False, vs, [1.0] * len(vs), [1.0] * len(vs), cs, [1.0] * len(cs))
    return m


def nonlinear():
    sys.path.insert(0, str(ROOT))
    from tests.model.pooling_models import STANDARD, pooling_model
    for name in POOLING:
        yield f"{name} local", lambda name=name: pooling_model(STANDARD[name][0], NonConvex=1)[0]
        yield f"{name} global", lambda name=name: pooling_model(STANDARD[name][0])[0]
    yield "facility", facility
    yield "relaxed abs", relaxed_abs


GROUPS = {"netlib": netlib, "miplib3": miplib3, "random LPs": random_lps, "nonlinear": nonlinear}


def child(group):
    """Each model of the group solved twice from scratch: status, objective, best time."""
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    from tavrinpy import TVR
    out = {}
    for name, make in GROUPS[group]():
        m = make()
        best = float("inf")
        for _ in range(2):
            m.reset()
            start = time.perf_counter()
            m.optimize()
            best = min(best, time.perf_counter() - start)
        out[name] = [best, m.Status, m.ObjVal if m.SolCount and m.Status != TVR.INFEASIBLE else None]
        m.dispose()
    # after the solves: a BLAS that an engine loads on first use is counted too
    print(json.dumps({"openblas": "libopenblas" in Path("/proc/self/maps").read_text(), "kernel": kernel(),
                      "models": out}))


def kernel():
    """The kernel set OpenBLAS chose, where it is loaded."""
    import ctypes
    try:
        openblas = ctypes.CDLL("libopenblas.so.0", mode=os.RTLD_NOLOAD)
    except OSError:
        return None
    openblas.openblas_get_corename.restype = ctypes.c_char_p
    return openblas.openblas_get_corename().decode()


def run_child(group, reference):
    env = dict(os.environ)
    for name in ("OPENBLAS_NUM_THREADS", "OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        env.pop(name, None)
    if reference:
        env["LD_LIBRARY_PATH"] = ":".join(p for p in (REFERENCE, env.get("LD_LIBRARY_PATH")) if p)
    done = subprocess.run([sys.executable, __file__, "--child", group], capture_output=True, text=True, env=env,
                          timeout=1800)
    if done.returncode != 0:
        sys.exit(f"{group} under the {'reference' if reference else 'machine'}'s BLAS failed:\n{done.stderr[-2000:]}")
    return json.loads(done.stdout.splitlines()[-1])


def same(a, b):
    return a is None and b is None or a is not None and b is not None and abs(a - b) <= REL * max(1.0, abs(a), abs(b))


def main():
    if sys.argv[1:2] == ["--child"]:
        return child(sys.argv[2])
    groups = sys.argv[1:] or list(GROUPS)
    unknown = [g for g in groups if g not in GROUPS]
    if unknown:
        sys.exit(f"unknown groups: {', '.join(unknown)} (groups: {', '.join(GROUPS)})")
    rounds = int(os.environ.get("ROUNDS", "3"))
    print(f"start: load average {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    best = {g: {False: {}, True: {}} for g in groups}
    answers = {g: {False: {}, True: {}} for g in groups}
    kernels = []
    for turn in range(rounds):
        for g in groups:
            for reference in ((False, True) if turn % 2 == 0 else (True, False)):
                out = run_child(g, reference)
                if not reference and out["kernel"] not in kernels:
                    kernels.append(out["kernel"])
                if not reference and not out["openblas"]:
                    sys.exit("the machine's BLAS is not OpenBLAS: there is nothing to compare")
                if reference and out["openblas"]:
                    sys.exit(f"OpenBLAS is loaded with LD_LIBRARY_PATH={REFERENCE}: the reference BLAS is missing")
                for name, (t, status, objective) in out["models"].items():
                    kept = best[g][reference]
                    kept[name] = min(kept.get(name, float("inf")), t)
                    answers[g][reference].setdefault(name, set()).add((status, objective))
    failed = False
    print(f"{'group':<12}{'models':>7}{'OpenBLAS s':>12}{'reference s':>13}{'ratio':>8}")
    for g in groups:
        machine, ref = sum(best[g][False].values()), sum(best[g][True].values())
        ratio = machine / ref
        failed |= ratio > GOAL
        mark = "" if ratio <= GOAL else "  SLOW"
        print(f"{g:<12}{len(best[g][False]):>7}{machine:>12.2f}{ref:>13.2f}{ratio:>8.2f}{mark}")
        for name in best[g][False]:
            seen = answers[g][False][name] | answers[g][True][name]
            statuses = {s for s, _ in seen}
            values = [o for _, o in seen]
            if len(statuses) > 1 or not all(same(values[0], v) for v in values):
                failed = True
                print(f"  {name}: answers differ: {sorted(seen, key=str)}")
    worst = sorted(((best[g][False][n] / max(best[g][True][n], 1e-3), g, n) for g in groups for n in best[g][False]),
                   reverse=True)[:5]
    print("slowest under OpenBLAS, relative: " + ", ".join(f"{n} ({g}) {r:.2f}" for r, g, n in worst))
    print(f"OpenBLAS kernel: {', '.join(map(str, kernels))}")
    print(f"end: load average {' '.join(f'{v:.1f}' for v in os.getloadavg())}")
    print("goal met" if not failed else f"goal missed: a group over {GOAL} times, or answers that differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
