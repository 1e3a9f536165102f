"""Seeded random pure 0-1 MIPs, where integer preprocessing strengthens rows (pairs of edge rows merged
into cliques, coefficients tightened), against enumeration of every point: the status and the optimum
must agree, and the answer must hold every row. Rows of graph colouring and set packing (x_u + x_v <= y),
covers, knapsacks, equalities and ranges, under each Presolve and Threads setting. Run as
`python -m tests.fuzz.binary_models SEED COUNT`; exit status 3 on a disagreement, with the model."""
import itertools
import random

import numpy as np

from tavrinpy import TVR, LinExpr, Model

from .model_batches import main

TOL = 1e-6


def random_model(seed):
    """Columns, rows (columns, coefficients, lower, upper), objective, sense and parameters."""
    r = random.Random(seed)
    n = r.randint(3, 12)
    rows = []
    for _ in range(r.randint(1, 3 * n)):
        kind = r.choice(["edge", "edge", "edge", "cover", "knapsack", "equal", "range"])
        if kind == "edge":  # x_u + x_v <= y (or <= 1)
            u, v, y = r.sample(range(n), 3)
            rows.append(([u, v, y], [1, 1, -1], -np.inf, 0) if r.random() < 0.7 else ([u, v], [1, 1], -np.inf, 1))
            continue
        idx = r.sample(range(n), r.randint(1, min(n, 6)))
        coef = [r.choice([1, 2, 3, 5, -1, -2, 1.5]) for _ in idx]
        total = sum(max(c, 0) for c in coef)
        if kind == "cover":
            rows.append((idx, [abs(c) for c in coef], r.randint(1, max(1, int(total))), np.inf))
        elif kind == "knapsack":
            rows.append((idx, coef, -np.inf, r.randint(0, max(1, int(total)))))
        elif kind == "equal":
            rows.append((idx, [1] * len(idx), 1, 1))
        else:
            low = r.randint(-2, max(0, int(total) - 1))
            rows.append((idx, coef, low, low + r.randint(0, 3)))
    obj = [r.choice([-3, -2, -1, 0, 1, 2, 4, 2.5]) for _ in range(n)]
    params = {"Presolve": r.choice([-1, 1, 2]), "Threads": r.choice([1, 0]), "Heuristics": r.choice([-1, 0])}
    return n, rows, obj, r.choice([TVR.MINIMIZE, TVR.MAXIMIZE]), params


def optimum(n, rows, obj, sense):
    """The best objective over every 0-1 point that holds the rows; None where none does."""
    points = np.array(list(itertools.product((0, 1), repeat=n)), dtype=float)
    ok = np.ones(len(points), dtype=bool)
    for idx, coef, low, up in rows:
        lhs = points[:, idx] @ np.array(coef, dtype=float)
        ok &= (lhs >= low - TOL) & (lhs <= up + TOL)
    if not ok.any():
        return None
    values = points[ok] @ np.array(obj, dtype=float)
    return values.min() if sense == TVR.MINIMIZE else values.max()


def faults(seed):
    n, rows, obj, sense, params = random_model(seed)
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.MIPGap = 0
    m.Params.MIPGapAbs = 0
    for name, value in params.items():
        m.setParam(name, value)
    x = [m.addVar(vtype=TVR.BINARY) for _ in range(n)]
    for idx, coef, low, up in rows:
        expr = LinExpr(coef, [x[j] for j in idx])
        if low == up:
            m.addLConstr(expr, "=", low)
        elif low == -np.inf:
            m.addLConstr(expr, "<", up)
        elif up == np.inf:
            m.addLConstr(expr, ">", low)
        else:
            m.addRange(expr, low, up)
    m.setObjective(LinExpr(obj, x), sense)
    m.optimize()
    best = optimum(n, rows, obj, sense)
    if best is None:
        return [] if m.Status == TVR.INFEASIBLE else [f"infeasible, answered {m.Status}"]
    if m.Status != TVR.OPTIMAL:
        return [f"optimum {best}, answered status {m.Status}"]
    found = []
    if abs(m.ObjVal - best) > TOL * (1 + abs(best)):
        found.append(f"optimum {best}, answered {m.ObjVal}")
    values = [round(v.X) for v in x]
    if any(abs(v.X - k) > 1e-6 for v, k in zip(x, values)):
        found.append("a value off its integer")
    for idx, coef, low, up in rows:
        lhs = sum(c * values[j] for c, j in zip(coef, idx))
        if not low - TOL <= lhs <= up + TOL:
            found.append(f"row over {idx} at {lhs} outside [{low}, {up}]")
    return found


if __name__ == "__main__":
    raise SystemExit(main(faults, random_model))
