"""Seeded random feasible models with free columns, linear rows and absolute values, maxima and
minima of columns, all through a planted point, whose squared-penalty feasibility relaxation
(feasRelax type 1 over every bound and row) is solved. A feasible model costs nothing to relax: the
answer must be OPTIMAL with objective 0, and its columns must hold the model as drawn (bounds and
rows within what that objective allows, general constraints exactly), none of it trusted to the status. Run as
`python -m tests.fuzz.relaxed_models SEED COUNT` (models SEED, SEED+1, ...); it prints each fault
with the model, and exits with status 3 on a fault."""
import random
import sys
from dataclasses import dataclass

import numpy as np

from tavrinpy import TVR, Model

from .oracle import status_name

OBJ_TOL = 1e-6  # the relaxation's optimum is 0
TOL = 1e-6  # general constraints, relative to the size of the values compared
COEFS = [-3, -2, -1, -0.5, 0.5, 1, 2, 3]
KINDS = ("abs", "max", "min")


@dataclass
class Drawn:
    """A model as plain data (it prints as text that rebuilds it, with numpy's inf): bounds, rows
    lo <= Ax <= hi, and general constraints (kind, result, operands, constant) with result =
    |operand|, max(operands, constant) or min(operands, constant)."""
    lb: list
    ub: list
    A: list
    lo: list
    hi: list
    general: list


def extremum(kind, values):
    """The value of a general constraint of that kind over its operands (and constant)."""
    return abs(values[0]) if kind == "abs" else max(values) if kind == "max" else min(values)


def around(r, value):
    """A bound pair that holds value: often none, else one or two sides some way off."""
    kind = r.choice(["free", "free", "lower", "upper", "box"])
    below, above = np.floor(value) - r.choice([0, 1, 3]), np.ceil(value) + r.choice([0, 1, 3])
    lower = -np.inf if kind in ("free", "upper") else float(below)
    return lower, np.inf if kind in ("free", "lower") else float(above)


def draw(seed):
    """Model `seed`: operand columns with their planted values, result columns valued by their
    general constraints, bounds around those values, and rows through them."""
    r = random.Random(seed)
    n = r.randint(3, 7)
    results = r.sample(range(n), r.randint(1, min(3, n - 1)))
    operands = [j for j in range(n) if j not in results]
    point = np.array([r.choice([-4, -2.5, -1, -0.5, 0, 0.5, 1, 2, 3.5]) for _ in range(n)])
    general = []
    for res in results:
        kind = r.choice(KINDS)
        ops = r.sample(operands, 1 if kind == "abs" else r.randint(1, min(3, len(operands))))
        values = point[ops]
        constant = None if kind == "abs" or r.random() < 0.5 else float(r.choice([-3, -1, 0, 2]))
        extra = [] if constant is None else [constant]
        point[res] = extremum(kind, [*values, *extra])
        general.append((kind, res, ops, constant))
    bounds = [around(r, v) for v in point]
    A, lo, hi = [], [], []
    for _ in range(r.randint(1, 3)):
        row = np.array([r.choice(COEFS + [0, 0]) for _ in range(n)])
        row[r.randrange(n)] = r.choice(COEFS)
        at = float(row @ point)
        kind = r.choice("<>=r")
        slack = r.choice([0, 0.5, 2])
        A.append(row.tolist())
        lo.append(-np.inf if kind == "<" else at - slack if kind in ">r" else at)
        hi.append(np.inf if kind == ">" else at + slack if kind in "<r" else at)
    return Drawn([b[0] for b in bounds], [b[1] for b in bounds], A, lo, hi, general)


def build(d):
    m = Model("relaxed")
    m.setParam("OutputFlag", 0)
    x = [m.addVar(lb=lb, ub=ub, name=f"x{j}") for j, (lb, ub) in enumerate(zip(d.lb, d.ub))]
    for row, lo, hi in zip(d.A, d.lo, d.hi):
        expr = sum(v * x[j] for j, v in enumerate(row) if v)
        if lo == hi:
            m.addConstr(expr == lo)
        elif np.isfinite(lo) and np.isfinite(hi):
            m.addRange(expr, lo, hi)
        elif np.isfinite(hi):
            m.addConstr(expr <= hi)
        else:
            m.addConstr(expr >= lo)
    for kind, res, ops, constant in d.general:
        if kind == "abs":
            m.addGenConstrAbs(x[res], x[ops[0]])
        else:
            add = m.addGenConstrMax if kind == "max" else m.addGenConstrMin
            add(x[res], [x[j] for j in ops], constant=constant)
    m.update()
    return m, x


def breaks(d, x, objval):
    """What x breaks of the model as drawn: its bounds and rows, whose squared violations are the
    relaxation's objective and so sum to no more than 0 by OBJ_TOL, and that ObjVal, and its general
    constraints, which the relaxation keeps."""
    out = []
    lb, ub, A = np.array(d.lb), np.array(d.ub), np.array(d.A).reshape(-1, len(x))
    rows = A @ x
    violations = np.concatenate([np.maximum(lb - x, 0), np.maximum(x - ub, 0), np.maximum(np.array(d.lo) - rows, 0),
                                 np.maximum(rows - np.array(d.hi), 0)])
    squares = float(violations @ violations)
    if squares > OBJ_TOL:
        out.append(f"the bounds and rows are broken by {squares} (squared): {violations}")
    if abs(squares - objval) > OBJ_TOL:
        out.append(f"ObjVal {objval}, but the squared violations at X are {squares}")
    for kind, res, ops, constant in d.general:
        want = extremum(kind, [x[j] for j in ops] + ([] if constant is None else [constant]))
        if abs(x[res] - want) > TOL * (1 + abs(want)):
            out.append(f"x{res} = {x[res]}, its {kind} is {want}")
    return out


def check(d):
    """The faults of the relaxation of model d."""
    m, x = build(d)
    vs, cs = m.getVars(), m.getConstrs()
    m.feasRelax(1, False, vs, [1.0] * len(vs), [1.0] * len(vs), cs, [1.0] * len(cs))
    m.optimize()
    found = []
    if m.Status != TVR.OPTIMAL:
        found.append(f"status {status_name(m.Status)}")
    if m.SolCount:
        if abs(m.ObjVal) > OBJ_TOL:
            found.append(f"ObjVal {m.ObjVal}, the optimum is 0")
        found += breaks(d, np.array([v.X for v in x]), m.ObjVal)
    m.dispose()
    return found


def main(first, count):
    status = 0
    for seed in range(first, first + count):
        d = draw(seed)
        found = check(d)
        if found:
            print(f"model {seed}:", "; ".join(found), "\n", d, flush=True)
            status = 3
    print(f"{count} models, from {first}")
    return status


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2])))
