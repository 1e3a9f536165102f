"""The engine with its defaults beside what a user would run instead: the `clp` and `cbc` programs
(the solve time each reports, process start and file reading left out) and scipy's HiGHS
(`linprog`/`milp`, wall time of the call), on the netlib LPs and MIPLIB 3 models in tests/data,
on generated transportation and assignment LPs, and on the unbounded LPs with free columns kept as
test files (each method of ours against the `clp` program's barrier and dual simplex, which call
them dual infeasible). Our times are the wall time of `optimize` (its CPU time on one thread, see colouring).
Every time is floored at 10 ms; a time under a second is the best of three runs.

Goals (geometric means over the models of the run):
- LP: at most 0.8 times the better of `clp -dualsimplex` and `clp -primalsimplex` on the netlib
  set, no LP worse than 1.5 times, the 400x400 transportation LP at most 1.0 times, and no LP
  slower than the slowest of our primal, dual and barrier methods run alone;
- MIP: at most 0.6 times the `cbc` program (its default, one thread) over the models it solves in
  under a minute, each of those at most 1.5 times and at its published optimum, and no slower than
  `cbc -threads N` with N the number of cores;
- colouring (queen graphs, Mycielski graphs, random graphs at several densities; 100-1,000 binaries, as
  a user writes the model): each at most 1.5 times the `cbc` program, ours with its default threads
  beside `cbc -threads N` and with Threads=1 beside the program's default of one thread (there the
  CPU seconds of both: a one-thread search runs the same tree whatever the load, whose swings between
  one run and the next made its wall time twice the program's), at the chromatic number, over every
  model: one the program does not prove within its minute counts with the time it ran (ours against
  that is more than ours against its proof; where neither proves, the ratio of the times each ran);
- ahead of HiGHS on the LP and on the MIP mean;
- unbounded LPs: each of our methods says UNBOUNDED (or INF_OR_UNBD), our barrier within 2 times the
  `clp` program's barrier on each, our default within 2 times the better `clp` method.
Every optimum of ours must match the published one (netlib, MIPLIB 3) or the `clp` program's
(generated LPs), a MIP's within the relative gap its search reached (MIPGap stops it at 1e-4 by
default), and its solution must keep the model's rows, bounds and integrality.

A run of some models only: name them (models, or the sets netlib, miplib3, generated, colouring) as
arguments or in TAVRINPY_BENCH_MODELS, e.g. `TAVRINPY_BENCH_MODELS="afiro p0033 transport400"`."""
import math
import os
import random
import re
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
import scipy.sparse as sp

import mps_models
import tavrinpy
from tavrinpy._tvr import TVR

DATA = Path(__file__).resolve().parent.parent / "tests" / "data"
UNBOUNDED = Path(__file__).resolve().parent.parent / "tests" / "model" / "solve" / "lp"  # unbounded_lp_*.mps
SUFFIX = {"netlib": ".mps.gz", "miplib3": ".gz"}  # of the model files in each data folder
FLOOR = 0.01  # seconds: the programs report time in steps of 10 ms
LP_LIMIT = 60.0
CBC_LIMIT = 60.0  # the MIP goals count the models the cbc program solves within this
MIP_LIMIT = 1.5 * CBC_LIMIT  # ours and HiGHS: beyond this the 1.5 times goal is missed anyway
THREADS = len(os.sched_getaffinity(0))  # the cores this process may use
GENERATED = [f"{kind}{side}" for kind in ("transport", "assignment") for side in (100, 200, 400)]
# graph colouring: queen graphs, Mycielski graphs and random graphs (vertices, edge density in percent)
COLOURING = ["queen5_5", "queen6_6", "myciel3", "myciel4", "myciel5", "random30_10", "random30_30", "random30_50",
             "random50_10", "random50_30"]
LP_TOL, MIP_TOL = 1e-5, 1e-6  # relative: netlib's published values hold about six digits
FEAS_TOL = 1e-6  # rows and bounds, relative to 1 + |bound|; integrality as IntFeasTol
METHODS = {"primal": 0, "dual": 1, "barrier": 2}
BROKEN = "a solution off the model's rows, bounds or integrality"


def published(folder):
    """The optima table of a data folder's README: rows `| model | optimum | ... |`."""
    table = {}
    for line in (folder / "README.md").read_text().splitlines():
        cells = [c.strip().strip("`") for c in line.strip().strip("|").split("|")]
        if len(cells) >= 2 and re.fullmatch(r"-?[0-9.]+(e[-+]?[0-9]+)?", cells[1], re.I):
            table[cells[0]] = float(cells[1])
    return table


def generated(name):
    """A balanced transportation LP (supply rows <=, demand rows >=, random unit costs) or an
    assignment LP (= 1 rows and columns, random costs) of side n, as arrays."""
    kind, side = re.fullmatch(r"([a-z]+)(\d+)", name).groups()
    n = int(side)
    if kind == "transport":
        supply, demand, cost = mps_models.transport_data(n)
        lo = np.concatenate([np.full(n, -np.inf), demand]).astype(float)
        hi = np.concatenate([supply, np.full(n, np.inf)]).astype(float)
    else:
        rng = random.Random(3)
        cost = [[rng.randint(1, 1000) for _ in range(n)] for _ in range(n)]
        lo = hi = np.ones(2 * n)
    k = np.arange(n * n)  # column i * n + j leaves source i for sink j
    A = sp.csr_matrix((np.ones(2 * n * n), (np.concatenate([k // n, n + k % n]), np.concatenate([k, k]))),
                      shape=(2 * n, n * n))
    return dict(obj=np.array(cost, float).ravel(), objcon=0.0, lb=np.zeros(n * n), ub=np.full(n * n, np.inf),
                integer=np.zeros(n * n, bool), A=A, lo=lo, hi=hi)


def graph(name):
    """The vertices and edges of a colouring model's graph, and its chromatic number where it is known."""
    queen = re.fullmatch(r"queen(\d+)_(\d+)", name)
    if queen:
        rows, cols = map(int, queen.groups())
        cells = [(a, b) for a in range(rows) for b in range(cols)]
        edges = [(i, j) for i, (a, b) in enumerate(cells) for j, (c, d) in enumerate(cells)
                 if i < j and (a == c or b == d or abs(a - c) == abs(b - d))]
        return len(cells), edges, {"queen5_5": 5, "queen6_6": 7}.get(name)
    myciel = re.fullmatch(r"myciel(\d+)", name)
    if myciel:
        n, edges = 2, [(0, 1)]  # Mycielski's construction from K2: chromatic number 2, 3, 4, ...
        for _ in range(int(myciel.group(1)) - 1):
            shadow = [(u, v + n) for u, v in edges] + [(u + n, v) for u, v in edges]
            edges = edges + shadow + [(n + v, 2 * n) for v in range(n)]
            n = 2 * n + 1
        return n, edges, int(myciel.group(1)) + 1
    n, density = map(int, re.fullmatch(r"random(\d+)_(\d+)", name).groups())
    rng = random.Random(n * 100 + density)
    return n, [(u, v) for u in range(n) for v in range(u + 1, n) if rng.random() < density / 100], None


def colouring(name):
    """The colouring model as a user writes it: x[v, c] (vertex v takes colour c), y[c] (colour c used),
    every vertex one colour, the two ends of an edge not both colour c (x[u, c] + x[v, c] <= y[c]),
    colours used in order; as many colours as a greedy colouring needs (a queen graph: its degree + 1)."""
    n, edges, chromatic = graph(name)
    neighbours = [set() for _ in range(n)]
    for u, v in edges:
        neighbours[u].add(v)
        neighbours[v].add(u)
    if name.startswith("queen"):
        colours = max(len(a) for a in neighbours) + 1
    else:
        colour = {}
        for v in range(n):
            colour[v] = min(set(range(n)) - {colour[u] for u in neighbours[v] if u in colour})
        colours = max(colour.values()) + 1
    m = tavrinpy.Model(name)
    m.setParam("OutputFlag", 0)
    x = m.addVars(range(n), range(colours), vtype=TVR.BINARY, name="x")
    y = m.addVars(range(colours), vtype=TVR.BINARY, name="y")
    m.addConstrs((x.sum(v, "*") == 1 for v in range(n)), name="one")
    m.addConstrs((x[u, c] + x[v, c] <= y[c] for u, v in edges for c in range(colours)), name="edge")
    m.addConstrs((y[c] >= y[c + 1] for c in range(colours - 1)), name="order")
    m.setObjective(y.sum(), TVR.MINIMIZE)
    return m, x, edges, chromatic


def proper(x, edges):
    """The solution gives each vertex one colour and the ends of each edge two."""
    chosen = {}
    for (v, c), var in x.items():
        if var.X > 0.5:
            chosen.setdefault(v, []).append(c)
    return all(len(cs) == 1 for cs in chosen.values()) and all(chosen[u] != chosen[v] for u, v in edges)


def reached_as_far(ours_reached, theirs_reached):
    """Whether a search stopped unproven got as far as the program's: its bound at least as high and its
    incumbent at most as high (minimised; each a pair of incumbent and bound, None where there is none)."""
    (mine, my_bound), (theirs, their_bound) = ours_reached, theirs_reached
    if their_bound is not None and (my_bound is None or my_bound < their_bound - MIP_TOL * max(1.0, abs(their_bound))):
        return False
    return theirs is None or (mine is not None and mine <= theirs + MIP_TOL * max(1.0, abs(theirs)))


def fastest(run):
    """The fastest of up to three runs of `run` (one when it takes a second or more)."""
    results = [run()]
    while results[-1][0] is not None and results[-1][0] < 1.0 and len(results) < 3:
        results.append(run())
    return min(results, key=lambda r: math.inf if r[0] is None else r[0])


def ours(m, data, limit, **params):
    """Wall time of optimize from scratch, objective (None unless optimal; BROKEN for a solution
    that breaks the model, a MIP's incumbent also at a limit), node count and the relative gap
    reached (MIP)."""
    for name, value in dict(params, TimeLimit=limit).items():
        m.setParam(name, value)
    m.reset()
    start = time.perf_counter()
    m.optimize()
    elapsed = time.perf_counter() - start
    # a MIP's incumbent is a solution of the model whatever ended the search
    if m.SolCount and (m.Status == TVR.OPTIMAL or m.IsMIP) and not satisfies(data, np.array(m.getAttr("X"))):
        return elapsed, BROKEN, int(m.NodeCount), None
    if m.Status != TVR.OPTIMAL:
        return elapsed, None, int(m.NodeCount), None
    return elapsed, m.ObjVal, int(m.NodeCount), m.MIPGap if m.IsMIP else 0.0


def verdict(m, **params):
    """Wall time of optimize from scratch and the status."""
    for name, value in dict(params, TimeLimit=LP_LIMIT).items():
        m.setParam(name, value)
    m.reset()
    start = time.perf_counter()
    m.optimize()
    return time.perf_counter() - start, m.Status


def satisfies(data, x):
    """The solution x keeps the rows, bounds and integrality of the data."""
    def within(v, lo, hi):
        return np.all(v >= lo - FEAS_TOL * (1 + np.abs(lo))) and np.all(v <= hi + FEAS_TOL * (1 + np.abs(hi)))
    integral = np.abs(x - np.round(x))[data["integer"]]
    return within(data["A"] @ x, data["lo"], data["hi"]) and within(x, data["lb"], data["ub"]) and (
        integral.size == 0 or integral.max() <= 1e-5)


def floored(t):
    return max(FLOOR, t)


def geomean(times):
    return math.exp(sum(math.log(floored(t)) for t in times) / len(times)) if times else math.nan


def same(a, b, tol):
    return isinstance(a, float) and b is not None and abs(a - b) <= tol * max(1.0, abs(b))


def within_gap(objective, optimum, gap):
    """A MIP objective that stopped within the relative gap it reached (MIPGap, default 1e-4) of
    the published optimum, as the search was asked to."""
    return isinstance(objective, float) and gap is not None and abs(objective - optimum) <= (
        gap * abs(objective) + MIP_TOL * max(1.0, abs(optimum)))


def cell(t):
    return "-" if t is None else f"{t:.3f}"


class Run:
    """The table's rows as they are measured, and the goals missed."""

    def __init__(self):
        self.lp, self.mip, self.colour = [], [], []
        self.missed = []

    def lp_model(self, name, data, path, optimum):
        m = mps_models.build(data)
        row = {"name": name, "set": "generated" if optimum is None else "netlib", "notes": [], "wrong": []}
        row["ours"], objective, _, _ = fastest(lambda: ours(m, data, LP_LIMIT, Method=-1))
        results = {"default": objective}
        for label, method in METHODS.items():
            row[label], results[label], _, _ = fastest(lambda: ours(m, data, LP_LIMIT, Method=method))
        if path is None:
            path = os.path.join(self.folder, name + ".mps")
            m.write(path)
        m.dispose()
        for program in ("dualsimplex", "primalsimplex"):
            row[program], results[program] = fastest(lambda: mps_models.run_clp(path, program, LP_LIMIT))
        row["highs"], results["highs"] = fastest(lambda: mps_models.highs(data, LP_LIMIT))
        reference = optimum if optimum is not None else results["dualsimplex"]
        for label in ("default", *METHODS):
            if results[label] is None:
                row["notes"].append(f"{label} not optimal")
            elif not same(results[label], reference, LP_TOL):
                row["notes"].append(f"{label}: {results[label]}" if results[label] is BROKEN else
                                    f"{label} objective {results[label]:.10g} != {reference:.10g}")
                row["wrong"].append(label)
        clp = [row[p] for p in ("dualsimplex", "primalsimplex") if row[p] is not None]
        row["ratio"] = floored(row["ours"]) / floored(min(clp)) if clp else math.nan
        slowest = max(floored(row[label]) for label in METHODS)
        if floored(row["ours"]) > slowest:
            row["notes"].append("slower than every single method")
        self.lp.append(row)
        print(f"{name:<14}{cell(row['ours']):>9}{cell(row['primal']):>9}{cell(row['dual']):>9}"
              f"{cell(row['barrier']):>9}{cell(row['dualsimplex']):>9}{cell(row['primalsimplex']):>9}"
              f"{cell(row['highs']):>9}{row['ratio']:>8.2f}  {'; '.join(row['notes'])}", flush=True)

    def mip_model(self, name, data, path, optimum):
        m = mps_models.build(data)
        row = {"name": name, "notes": [], "optimum": optimum}
        row["ours"], row["objective"], row["nodes"], row["gap"] = fastest(lambda: ours(m, data, MIP_LIMIT))
        m.dispose()
        row["cbc"], cbc_objective, row["cbc_nodes"] = fastest(lambda: mps_models.run_cbc(path, 0, CBC_LIMIT))
        row["cbcN"], _, _ = fastest(lambda: mps_models.run_cbc(path, THREADS, CBC_LIMIT))
        row["highs"], highs_objective = fastest(lambda: mps_models.highs(data, MIP_LIMIT))
        row["counted"] = cbc_objective is not None and row["cbc"] < CBC_LIMIT
        if not row["counted"]:
            row["notes"].append("cbc not done within a minute: left out")
        row["ratio"] = floored(row["ours"]) / floored(row["cbc"]) if row["cbc"] is not None else math.nan
        objective = row["objective"]
        if objective is None:
            row["notes"].append("ours not optimal")
        elif within_gap(objective, optimum, row["gap"]) and not same(objective, optimum, MIP_TOL):
            row["notes"].append(f"objective {objective:.10g} within the gap reached ({row['gap']:.2g}) "
                                f"of {optimum:.10g}")
        elif not same(objective, optimum, MIP_TOL):
            row["notes"].append(objective if objective is BROKEN else f"objective {objective:.10g} != {optimum:.10g}")
        if highs_objective is None:
            row["notes"].append("HiGHS not optimal")
        self.mip.append(row)
        print(f"{name:<14}{cell(row['ours']):>9}{row['nodes']:>8}{cell(row['cbc']):>9}"
              f"{'-' if row['cbc_nodes'] is None else row['cbc_nodes']:>8}{cell(row['cbcN']):>9}"
              f"{cell(row['highs']):>9}{row['ratio']:>8.2f}  {'; '.join(row['notes'])}", flush=True)

    def colouring_model(self, name):
        m, x, edges, chromatic = colouring(name)
        path = os.path.join(self.folder, name + ".mps")
        m.write(path)
        notes = []

        def solve(threads):
            """Wall time, or the process's CPU time on one thread (as the program's), objective, nodes,
            incumbent and bound."""
            m.reset()
            m.setParam("Threads", threads)
            m.setParam("TimeLimit", MIP_LIMIT)
            clock = time.process_time if threads == 1 else time.perf_counter
            start = clock()
            m.optimize()
            elapsed = clock() - start
            reached = (m.ObjVal if m.SolCount else None, m.ObjBound)
            if m.Status != TVR.OPTIMAL:
                return (elapsed, None, int(m.NodeCount)) + reached
            if not proper(x, edges):
                return (elapsed, BROKEN, int(m.NodeCount)) + reached
            return (elapsed, m.ObjVal, int(m.NodeCount)) + reached

        row = {"name": name, "binaries": m.NumVars}
        row["ours"], ours_value, _, *ours_reached = fastest(lambda: solve(0))
        row["ours1"], ours1_value, row["ours1_nodes"], *ours1_reached = fastest(lambda: solve(1))
        m.dispose()
        row["cbcN"], cbcN_value, _, *cbcN_reached = fastest(
            lambda: mps_models.run_cbc(path, THREADS, CBC_LIMIT, bound=True))
        row["cbc"], cbc_value, row["cbc_nodes"], *cbc_reached = fastest(
            lambda: mps_models.run_cbc(path, 0, CBC_LIMIT, "CPU", bound=True))
        reference = chromatic if chromatic is not None else cbc_value
        for label, value in (("ours", ours_value), ("ours Threads=1", ours1_value)):
            if value is None:
                notes.append(f"{label} not proven optimal within {MIP_LIMIT:.0f} s")
            elif value is BROKEN or (reference is not None and not same(value, reference, MIP_TOL)):
                notes.append(f"{label}: {value} (chromatic number {reference})")
                row.setdefault("wrong", []).append(label)
        # a model the program does not prove within its minute counts with the time it ran (its limit where
        # it was ended before it told its time): left out, the models it proves late, on which ours may be
        # slower still, would leave the figures
        row["ratio"] = floored(row["ours"]) / floored(CBC_LIMIT if row["cbcN"] is None else row["cbcN"])
        row["ratio1"] = floored(row["ours1"]) / floored(CBC_LIMIT if row["cbc"] is None else row["cbc"])
        for key, peer, value, mine, mine_reached, theirs in (
                ("ratio", f"cbc -threads {THREADS}", cbcN_value, ours_value, ours_reached, cbcN_reached),
                ("ratio1", "cbc", cbc_value, ours1_value, ours1_reached, cbc_reached)):
            row[key + "_capped"] = value is None
            if value is None:
                notes.append(f"{peer} not done within a minute: its time so far counted")
            if value is None and mine is None:
                # neither proves, so the ratio of the times each ran is that of the limits: the search
                # got as far as the program's within 1.5 times its time where its bound and incumbent
                # are at least as good
                row[key + "_behind"] = not reached_as_far(mine_reached, theirs)
                notes.append(f"{peer} and ours stopped at incumbent, bound {tuple(theirs)} and {tuple(mine_reached)}")
        self.colour.append(row)
        print(f"{name:<14}{row['binaries']:>6}{cell(row['ours']):>9}{cell(row['cbcN']):>9}{row['ratio']:>7.2f}"
              f"{cell(row['ours1']):>9}{row['ours1_nodes']:>8}{cell(row['cbc']):>9}"
              f"{'-' if row['cbc_nodes'] is None else row['cbc_nodes']:>8}{row['ratio1']:>7.2f}  {'; '.join(notes)}",
              flush=True)

    def colouring_goals(self):
        for key, peer in (("ratio", f"cbc -threads {THREADS}"), ("ratio1", "cbc (Threads=1)")):
            rows = self.colour
            # where neither proved, how far each got decides
            over = [f"{r['name']} {r[key]:.2f}" for r in rows if r.get(key + "_behind", r[key] > 1.5)]
            capped = [r["name"] for r in rows if r[key + "_capped"]]
            self.goal(f"colouring over 1.5 times {peer}: {', '.join(over) or 'none'} (goal none); geometric mean "
                      f"{geomean([r[key] for r in rows]):.2f} over {len(rows)} models, the program's time capped "
                      f"at its minute on {', '.join(capped) or 'none'}", not over)
        wrong = [r["name"] for r in self.colour if r.get("wrong")]
        self.goal(f"colouring with a wrong answer of ours: {', '.join(wrong) or 'none'} (goal none)", not wrong)

    def unbounded_model(self, name):
        path = str(UNBOUNDED / (name + ".mps"))
        m = tavrinpy.read(path)
        m.setParam("OutputFlag", 0)
        row = {"name": name}
        statuses = {}
        for label, method in dict(ours=-1, **METHODS).items():
            row[label], statuses[label] = fastest(lambda: verdict(m, Method=method))
        m.dispose()
        for program in ("barrier", "dualsimplex"):
            row["clp " + program] = fastest(lambda: mps_models.run_clp(path, program, LP_LIMIT))[0]
        wrong = [label for label, status in statuses.items() if status not in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)]
        print(f"{name:<26}{cell(row['ours']):>9}{cell(row['primal']):>9}{cell(row['dual']):>9}"
              f"{cell(row['barrier']):>9}{cell(row['clp barrier']):>9}{cell(row['clp dualsimplex']):>9}"
              f"  {'; '.join(f'{label} status {statuses[label]}' for label in wrong)}", flush=True)
        self.goal(f"{name}: every method of ours unbounded (wrong: {', '.join(wrong) or 'none'})", not wrong)
        for label, key, peer in (("barrier", "barrier", ["barrier"]), ("default", "ours", ["barrier", "dualsimplex"])):
            times = [row["clp " + p] for p in peer if row["clp " + p] is not None]
            ratio = floored(row[key]) / floored(min(times)) if times else math.inf
            self.goal(f"{name}: our {label} / clp {' or '.join(peer)} {ratio:.2f} (goal <= 2)", ratio <= 2.0)

    def goal(self, text, met):
        print(f"  {text}{'' if met else '  <- goal NOT met'}")
        if not met:
            self.missed.append(text)

    def lp_goals(self):
        rows = self.lp
        netlib = [r for r in rows if r["set"] == "netlib"]
        print(f"LP geometric means (s) over {len(rows)} models, netlib {len(netlib)}:")
        for label, key in (("ours", "ours"), ("ours primal", "primal"), ("ours dual", "dual"),
                           ("ours barrier", "barrier"), ("clp dual", "dualsimplex"), ("clp primal", "primalsimplex"),
                           ("HiGHS", "highs")):
            print(f"  {label:<14}{geomean([r[key] for r in rows if r[key] is not None]):>9.4f}"
                  f"  netlib {geomean([r[key] for r in netlib if r[key] is not None]):.4f}")
        if netlib:
            ratio = geomean([r["ours"] for r in netlib]) / geomean([min(floored(r["dualsimplex"]), floored(
                r["primalsimplex"])) for r in netlib])
            self.goal(f"netlib: ours / better clp method {ratio:.2f} (goal <= 0.8)", ratio <= 0.8)
        worst = sorted(rows, key=lambda r: -r["ratio"])
        print("  worst: " + ", ".join(f"{r['name']} {r['ratio']:.2f}" for r in worst[:5]))
        self.goal(f"LPs over 1.5 times the better clp method: {len([r for r in rows if r['ratio'] > 1.5])} "
                  "(goal 0)", all(r["ratio"] <= 1.5 for r in rows))
        for r in rows:
            if r["name"] == "transport400":
                self.goal(f"transport400: {r['ratio']:.2f} times the better clp method (goal <= 1.0)",
                          r["ratio"] <= 1.0)
        slow = [r["name"] for r in rows if "slower than every single method" in r["notes"]]
        self.goal(f"LPs slower than each single method: {', '.join(slow) or 'none'} (goal none)", not slow)
        wrong = [f"{r['name']} ({', '.join(r['wrong'])})" for r in rows if r["wrong"]]
        self.goal(f"LPs with a wrong answer of ours (objective or solution): {', '.join(wrong) or 'none'} (goal none)",
                  not wrong)
        ratio = geomean([r["ours"] for r in rows]) / geomean([r["highs"] for r in rows])
        self.goal(f"LP: ours / HiGHS {ratio:.2f} (goal < 1)", ratio < 1)

    def mip_goals(self):
        rows = [r for r in self.mip if r["counted"]]
        print(f"MIP geometric means (s) over the {len(rows)} models cbc solves within a minute:")
        for label, key in (("ours", "ours"), ("cbc", "cbc"), (f"cbc -threads {THREADS}", "cbcN"), ("HiGHS", "highs")):
            print(f"  {label:<14}{geomean([r[key] for r in rows if r[key] is not None]):>9.4f}")
        if not rows:
            return
        mean = geomean([r["ours"] for r in rows])
        ratio = mean / geomean([r["cbc"] for r in rows])
        self.goal(f"MIP: ours / cbc {ratio:.2f} (goal <= 0.6)", ratio <= 0.6)
        worst = sorted(rows, key=lambda r: -r["ratio"])
        print("  worst: " + ", ".join(f"{r['name']} {r['ratio']:.2f}" for r in worst[:5]))
        unsolved = [r["name"] for r in rows if r["objective"] is None]
        print(f"  not proven optimal by ours within {MIP_LIMIT:.0f} s: {', '.join(unsolved) or 'none'}")
        wrong = [r["name"] for r in rows
                 if r["objective"] is not None and not within_gap(r["objective"], r["optimum"], r["gap"])]
        self.goal(f"MIPs with a wrong answer of ours (objective or solution): {', '.join(wrong) or 'none'} (goal none)",
                  not wrong)
        self.goal(f"MIPs over 1.5 times cbc: {len([r for r in rows if r['ratio'] > 1.5])} (goal 0)",
                  all(r["ratio"] <= 1.5 for r in rows))
        ratio = mean / geomean([r["cbcN"] for r in rows if r["cbcN"] is not None])
        self.goal(f"MIP: ours / cbc -threads {THREADS} {ratio:.2f} (goal <= 1)", ratio <= 1)
        ratio = mean / geomean([r["highs"] for r in rows])
        self.goal(f"MIP: ours / HiGHS {ratio:.2f} (goal < 1)", ratio < 1)


def selection():
    words = sys.argv[1:] or os.environ.get("TAVRINPY_BENCH_MODELS", "").replace(",", " ").split()
    sets = {folder: sorted(p.name[:-len(suffix)] for p in (DATA / folder).glob("*" + suffix))
            for folder, suffix in SUFFIX.items()}
    sets["generated"] = GENERATED
    sets["colouring"] = COLOURING
    sets["unbounded"] = sorted(p.stem for p in UNBOUNDED.glob("unbounded_lp_*.mps"))
    if not words:
        return sets
    unknown = [w for w in words if w not in sets and not any(w in names for names in sets.values())]
    if unknown:
        sys.exit(f"unknown models: {' '.join(unknown)}")
    return {key: [n for n in names if key in words or n in words] for key, names in sets.items()}


def data_models(folder, names):
    """Name, arrays, file and published optimum of each named model of a data folder."""
    optima = published(DATA / folder)
    for name in names:
        path = str(DATA / folder / (name + SUFFIX[folder]))
        yield name, mps_models.read_mps(path), path, optima[name]


def load():
    """The machine's load averages: our times are wall times, the clp program's CPU times, so a
    busy machine (load near or above the cores) makes ours look slower."""
    return f"load average {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores"


def main():
    chosen = selection()
    run = Run()
    print(f"start: {load()}")
    with tempfile.TemporaryDirectory() as run.folder:
        if chosen["netlib"] or chosen["generated"]:
            print(f"LP, seconds{'':<3}{'ours':>9}{'primal':>9}{'dual':>9}{'barrier':>9}{'clp dua':>9}{'clp pri':>9}"
                  f"{'HiGHS':>9}{'ratio':>8}  (ratio: ours / better clp method)")
            for model in data_models("netlib", chosen["netlib"]):
                run.lp_model(*model)
            for name in chosen["generated"]:
                run.lp_model(name, generated(name), None, None)
            run.lp_goals()
        if chosen["unbounded"]:
            print(f"unbounded LP, seconds{'':<5}{'ours':>9}{'primal':>9}{'dual':>9}{'barrier':>9}{'clp bar':>9}"
                  f"{'clp dua':>9}")
            for name in chosen["unbounded"]:
                run.unbounded_model(name)
        if chosen["miplib3"]:
            print(f"MIP, seconds{'':<2}{'ours':>9}{'nodes':>8}{'cbc':>9}{'nodes':>8}{f'cbc -t{THREADS}':>9}{'HiGHS':>9}"
                  f"{'ratio':>8}  (ratio: ours / cbc)")
            for model in data_models("miplib3", chosen["miplib3"]):
                run.mip_model(*model)
            run.mip_goals()
        if chosen["colouring"]:
            print(f"colouring{'':<5}{'bins':>6}{'ours':>9}{f'cbc -t{THREADS}':>9}{'ratio':>7}{'ours t1':>9}{'nodes':>8}"
                  f"{'cbc':>9}{'nodes':>8}{'ratio':>7}  (ratios: ours / cbc; one thread: CPU seconds)")
            for name in chosen["colouring"]:
                run.colouring_model(name)
            run.colouring_goals()
    print(f"end: {load()}")
    print("all goals met" if not run.missed else "goals NOT met")
    return 0 if not run.missed else 1


if __name__ == "__main__":
    sys.exit(main())
