"""The sample models that Debian's coinor-libcoinutils-dev installs, read from their MPS files into
a package model (the package writes MPS but does not read it), and the outside programs timed on a
file: `cbc`, `clp`, each with its process start-up measured apart and subtracted."""
import os
import re
import subprocess
import time

import numpy as np
import scipy.sparse as sp

from tavrinpy import LinExpr

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

SAMPLES = "/usr/share/coin/Data/Sample"
INF = float("inf")


def sample(name):
    path = os.path.join(SAMPLES, name + ".mps")
    return path if os.path.exists(path) else None


def read_mps(path):
    """Rows, columns, matrix, bounds and integrality of a free-or-fixed MPS file whose names have
    no spaces (as the samples)."""
    section = None
    objrow = None
    rows, sense = {}, []
    cols, obj, integer = {}, [], []
    ri, ci, vals = [], [], []
    rhs, ranges, bounds = {}, {}, []
    in_int = False
    objcon = 0.0
    with open(path) as f:
        for line in f:
            if not line.strip() or line[0] == "*":
                continue
            if not line[0].isspace():
                section = line.split()[0]
                continue
            t = line.split()
            if section == "ROWS":
                if t[0] == "N":
                    if objrow is None:
                        objrow = t[1]
                    continue
                rows[t[1]] = len(sense)
                sense.append(t[0])
            elif section == "COLUMNS":
                if len(t) >= 3 and t[1] == "'MARKER'":
                    in_int = t[2] == "'INTORG'"
                    continue
                j = cols.get(t[0])
                if j is None:
                    j = cols[t[0]] = len(obj)
                    obj.append(0.0)
                    integer.append(in_int)
                for r, v in zip(t[1::2], t[2::2]):
                    if r == objrow:
                        obj[j] = float(v)
                    elif r in rows:
                        ri.append(rows[r])
                        ci.append(j)
                        vals.append(float(v))
            elif section in ("RHS", "RANGES"):
                pairs = t[1:] if len(t) % 2 == 1 else t
                for r, v in zip(pairs[0::2], pairs[1::2]):
                    if r == objrow:
                        objcon = -float(v)
                    elif r in rows:
                        (rhs if section == "RHS" else ranges)[rows[r]] = float(v)
            elif section == "BOUNDS":
                bounds.append((t[0], t[2], float(t[3]) if len(t) > 3 else 0.0))
    n, m = len(obj), len(sense)
    lb, ub = np.zeros(n), np.full(n, INF)
    for j in range(n):
        if integer[j]:
            ub[j] = INF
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


def timed(args):
    start = time.perf_counter()
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return time.perf_counter() - start, out


def startup(program):
    """Seconds a program takes to start and quit with nothing to do (best of three)."""
    return min(timed([program, "-quit"])[0] for _ in range(3))


def run_program(program, path, repeat=3):
    """Best wall time of `program path -solve -quit` and its output of the best run."""
    best = None
    for _ in range(repeat):
        t, out = timed([program, path, "-solve", "-quit"])
        if best is None or t < best[0]:
            best = (t, out)
    return best


def objective_of(output):
    m = re.search(r"Objective value:\s*(\S+)", output) or re.search(r"[Oo]bjective (?:value )?(-?[0-9.e+-]+)", output)
    return float(m.group(1)) if m else None
