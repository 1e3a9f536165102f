"""Models for the benchmarks: read from MPS files (plain or gzip-compressed) into arrays or
generated, made into a package model or handed to scipy's HiGHS, and the `clp` and `cbc` programs
run on the same files with the solve time each program reports (its own clock, after the file is
read)."""
import gzip
import random
import re
import subprocess
import time

import numpy as np
import scipy.sparse as sp
from scipy.optimize import Bounds, LinearConstraint, linprog, milp

from tavrinpy import LinExpr

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

INF = float("inf")


# Where the six fields of a fixed-format MPS line are (0-based, end exclusive).
FIXED_FIELDS = ((1, 3), (4, 12), (14, 22), (24, 36), (39, 47), (49, 61))


def _cards(path):
    """Section and six fields (blank where empty) of each data line of an MPS file. Free format
    (fields between blanks, blank names left out) unless a row name holds a blank (forplan): then
    fixed format, the fields at their columns."""
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        lines = [line.rstrip() for line in f if line.strip() and line[0] != "*"]
    section, cards = None, []
    for line in lines:
        if not line[0].isspace():
            section = line.split()[0]
        else:
            cards.append((section, line))
    fixed = any(len(line.split()) != 2 for section, line in cards if section == "ROWS")
    for section, line in cards:
        t = line.split()
        if "'MARKER'" in t:
            yield "MARKER", ["", "", t[-1]]
            continue
        if fixed:
            t = [line[a:b].strip() for a, b in FIXED_FIELDS]
        elif section in ("COLUMNS", "RHS", "RANGES"):
            t = [""] * (1 + (section != "COLUMNS" and len(t) % 2 == 0)) + t
        elif section == "BOUNDS":
            valued = t[0] not in ("FR", "MI", "PL", "BV") or len(t) == 4
            if len(t) == 2 + valued:  # the bound set's name left blank (dfl001)
                t.insert(1, "")
        yield section, t + [""] * (6 - len(t))


def read_mps(path):
    """Rows, columns, matrix, bounds and integrality of an MPS file. Integer columns without any
    bound are binary, as COIN-OR's reader takes them."""
    objrow = None
    rows, sense = {}, []
    cols, obj, integer = {}, [], []
    ri, ci, vals = [], [], []
    rhs, ranges, bounds = {}, {}, []
    in_int = False
    objcon = 0.0
    for section, t in _cards(path):
        if section == "MARKER":
            in_int = t[2] == "'INTORG'"
        elif section == "ROWS":
            if t[0] == "N":
                if objrow is None:
                    objrow = t[1]
                continue
            rows[t[1]] = len(sense)
            sense.append(t[0])
        elif section == "COLUMNS":
            j = cols.get(t[1])
            if j is None:
                j = cols[t[1]] = len(obj)
                obj.append(0.0)
                integer.append(in_int)
            for r, v in ((t[2], t[3]), (t[4], t[5])):
                if r == objrow:
                    obj[j] = float(v)
                elif r in rows:
                    ri.append(rows[r])
                    ci.append(j)
                    vals.append(float(v))
        elif section in ("RHS", "RANGES"):
            for r, v in ((t[2], t[3]), (t[4], t[5])):
                if r == objrow:
                    objcon = -float(v)
                elif r in rows:
                    (rhs if section == "RHS" else ranges)[rows[r]] = float(v)
        elif section == "BOUNDS":
            bounds.append((t[0], t[2], float(t[3]) if t[3] else 0.0))
    n, m = len(obj), len(sense)
    lb, ub = np.zeros(n), np.full(n, INF)
    bounded = {cols[name] for _, name, _ in bounds}
    for j in range(n):
        if integer[j] and j not in bounded:
            ub[j] = 1.0
    for kind, name, v in bounds:
        j = cols[name]
        if kind == "UP":
            ub[j] = v
            if v < 0 and lb[j] == 0:
                lb[j] = -INF
        elif kind == "LO":
            lb[j] = v
        elif kind == "FX":
            lb[j] = ub[j] = v
        elif kind == "FR":
            lb[j], ub[j] = -INF, INF
        elif kind == "MI":
            lb[j] = -INF
        elif kind == "PL":
            ub[j] = INF
        elif kind == "BV":
            lb[j], ub[j] = 0.0, 1.0
            integer[j] = True
        elif kind in ("LI", "UI"):
            (lb if kind == "LI" else ub)[j] = v
            integer[j] = True
    b = np.array([rhs.get(i, 0.0) for i in range(m)])
    lo, hi = np.full(m, -INF), np.full(m, INF)
    for i, s in enumerate(sense):
        r = ranges.get(i)
        if s == "E":
            lo[i] = hi[i] = b[i]
            if r is not None:
                (hi if r > 0 else lo)[i] = b[i] + r
        elif s == "L":
            hi[i] = b[i]
            if r is not None:
                lo[i] = b[i] - abs(r)
        else:
            lo[i] = b[i]
            if r is not None:
                hi[i] = b[i] + abs(r)
    A = sp.csr_matrix((vals, (ri, ci)), shape=(m, n))
    return dict(obj=np.array(obj), objcon=objcon, lb=lb, ub=ub, integer=np.array(integer, bool),
                A=A, lo=lo, hi=hi)


def transport_data(side):
    """Supplies, demands and unit costs (row by row) of a balanced transportation problem with
    `side` sources and sinks, the same on every call."""
    rng = random.Random(3)
    supply = [rng.randint(50, 150) for _ in range(side)]
    demand = [rng.randint(50, 150) for _ in range(side)]
    demand[-1] += sum(supply) - sum(demand)
    if demand[-1] < 0:
        supply[-1] -= demand[-1]
        demand[-1] = 0
    cost = [[rng.randint(1, 100) for _ in range(side)] for _ in range(side)]
    return supply, demand, cost


def build(data, **params):
    """A package model of the data: one variable per column, each row as <=, >= or = (a ranged
    row as two)."""
    m = Model()
    m.setParam("OutputFlag", 0)
    for name, value in params.items():
        m.setParam(name, value)
    n = len(data["obj"])
    vtype = [TVR.INTEGER if i else TVR.CONTINUOUS for i in data["integer"]]
    x = m.addVars(n, lb=data["lb"].tolist(), ub=data["ub"].tolist(), obj=data["obj"].tolist(), vtype=vtype)
    cols = [x[j] for j in range(n)]
    A, lo, hi = data["A"], data["lo"], data["hi"]
    for i in range(A.shape[0]):
        row = slice(A.indptr[i], A.indptr[i + 1])
        expr = LinExpr(A.data[row].tolist(), [cols[j] for j in A.indices[row]])
        if lo[i] == hi[i]:
            m.addLConstr(expr, TVR.EQUAL, hi[i])
            continue
        if np.isfinite(hi[i]):
            m.addLConstr(expr, TVR.LESS_EQUAL, hi[i])
        if np.isfinite(lo[i]):
            m.addLConstr(expr, TVR.GREATER_EQUAL, lo[i])
    m.ObjCon = data["objcon"]
    m.update()
    return m


def highs(data, time_limit):
    """Wall seconds and objective (None unless proven optimal) of scipy's HiGHS on the data:
    `milp` for a model with integers, `linprog` otherwise."""
    A, lo, hi = data["A"].tocsr(), data["lo"], data["hi"]
    start = time.perf_counter()
    if data["integer"].any():
        result = milp(data["obj"], integrality=data["integer"].astype(int), bounds=Bounds(data["lb"], data["ub"]),
                      constraints=LinearConstraint(A, lo, hi), options={"time_limit": time_limit})
    else:
        equal = lo == hi
        upper = ~equal & np.isfinite(hi)
        lower = ~equal & np.isfinite(lo)
        A_ub = sp.vstack([A[upper], -A[lower]]).tocsr()
        result = linprog(data["obj"], A_ub=A_ub, b_ub=np.concatenate([hi[upper], -lo[lower]]), A_eq=A[equal],
                         b_eq=hi[equal], bounds=np.column_stack([data["lb"], data["ub"]]), method="highs",
                         options={"time_limit": time_limit})
    elapsed = time.perf_counter() - start
    return elapsed, (result.fun + data["objcon"] if result.status == 0 else None)


def run_clp(path, method, time_limit):
    """Solve time the `clp` program reports (CPU seconds after reading, in steps of 10 ms) and its
    objective (None unless optimal) for `method` in "dualsimplex", "primalsimplex", "barrier"."""
    output = _run(["clp", path, "-sec", str(time_limit), "-" + method, "-quit"], time_limit)
    # its message format prints a stray "2" after the two decimals of the time
    found = re.search(r"(\w+) objective (\S+) - \d+ iterations time ([0-9]+\.[0-9]{2})", output)
    if found is None:
        return None, None
    return float(found.group(3)), float(found.group(2)) if found.group(1) == "Optimal" else None


def run_cbc(path, threads, time_limit, clock="Wallclock", bound=False):
    """Solve time the `cbc` program reports (from the start of its solve, 10 ms steps; wall time, or
    its CPU seconds with clock "CPU"), its objective (None unless proven optimal) and node count, with
    `threads` threads (0: its default, one); with `bound`, also its incumbent and best bound (None where
    it has none). Its time limit runs on the same clock: on its own it counts the CPU seconds of all
    its threads (-threads 8 ended its minute after 11.5 s)."""
    args = ["cbc", path, "-sec", str(time_limit)] + (["-threads", str(threads)] if threads else [])
    args += ["-timeMode", "elapsed" if clock == "Wallclock" else "cpu"]
    output = _run(args + ["-solve", "-quit"], time_limit)
    seconds = re.search(rf"Time \({clock} seconds\):\s*([0-9.]+)", output)
    objective = re.search(r"Objective value:\s*(\S+)", output)
    nodes = re.search(r"Enumerated nodes:\s*(\d+)", output)
    optimal = "Result - Optimal solution found" in output
    result = (float(seconds.group(1)) if seconds else None,
              float(objective.group(1)) if optimal and objective else None, int(nodes.group(1)) if nodes else None)
    if not bound:
        return result
    lower = re.search(r"Lower bound:\s*(\S+)", output)
    incumbent = float(objective.group(1)) if objective else None
    return result + (incumbent, incumbent if optimal else float(lower.group(1)) if lower else None)


def _run(args, time_limit):
    """Output of a program that honours its own time limit (killed well after it, if not)."""
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=2 * time_limit + 60).stdout
    except subprocess.TimeoutExpired:
        return ""
