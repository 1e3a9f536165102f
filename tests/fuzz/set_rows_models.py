"""Seeded random MIPs whose binaries nearly all lie in disjoint rows of five to seven summing to at most 1
(or to exactly 1): integer preprocessing makes those rows equalities with a slack column each and gives
them back as sets, which the search branches on before the integers. Beside them knapsacks, covers,
ranges and continuous columns held by big-M rows and rows of their own. Solved under each Presolve,
Threads and Heuristics setting against scipy's HiGHS (run apart): the status and the optimum must
agree, and the answer must hold every row. Run as `python -m tests.fuzz.set_rows_models SEED COUNT`;
exit status 3 on a disagreement, with the model."""
import random

import numpy as np
from numpy import inf
from scipy.optimize import Bounds, LinearConstraint, milp

from tavrinpy import TVR, LinExpr, Model

from .model_batches import main
from .oracle import status_name
from .oracle_worker import OracleCrashed, apart
from .sos_models import meets

TOL = 1e-6
ORACLE_SECONDS = 20


def random_model(seed):
    """Bounds, integrality, rows (columns, coefficients, lower, upper), objective, sense and parameters."""
    r = random.Random(seed)
    binaries = r.randint(10, 20)
    order = r.sample(range(binaries), binaries)
    rows, at = [], 0
    # every binary in a set, but for one or two now and then
    spare = r.choice([0, 0, 0, 1, 2])
    while binaries - spare - at >= 5:
        size = min(r.randint(5, 7), binaries - spare - at)
        if binaries - spare - at - size < 5:
            size = binaries - spare - at
        members = order[at:at + size]
        at += size
        rows.append((members, [1.0] * size, 1.0 if r.random() < 0.3 else -inf, 1.0))
    continuous = r.randint(0, 4)
    lb = [0.0] * binaries + [r.choice([0.0, -5.0]) for _ in range(continuous)]
    ub = [1.0] * binaries + [float(r.randint(1, 10)) for _ in range(continuous)]
    # the sets' choices bound together: knapsacks over several sets (weights against profits), covers,
    # ranges, and the continuous columns
    for _ in range(r.randint(1, max(2, binaries // 3))):
        kind = r.choice(["knapsack", "knapsack", "knapsack", "cover", "range", "bigm", "mixed"])
        idx = r.sample(range(binaries), r.randint(4, binaries))
        if kind == "knapsack":
            coef = [float(r.randint(1, 9)) for _ in idx]
            rows.append((idx, coef, -inf, float(r.randint(int(0.2 * sum(coef)), int(0.6 * sum(coef))))))
        elif kind == "cover":
            rows.append((idx, [1.0] * len(idx), float(r.randint(1, 3)), inf))
        elif kind == "range":
            coef = [float(r.choice([1, 2, 3, -1, -2])) for _ in idx]
            low = float(r.randint(-2, 4))
            rows.append((idx, coef, low, low + r.randint(0, 3)))
        elif continuous:
            c = binaries + r.randrange(continuous)
            if kind == "bigm":  # the continuous column only where one of the binaries is 1
                rows.append(([c] + idx[:3], [1.0] + [-ub[c]] * 3, -inf, 0.0))
            else:
                coef = [float(r.choice([1, 2, -1])) for _ in idx]
                rows.append(([c] + idx, [float(r.choice([1, -1, 2]))] + coef, float(r.randint(-3, 3)), inf))
    sense = r.choice([TVR.MINIMIZE, TVR.MAXIMIZE])
    # profits that each set would take one of, a few of the other sign
    gain = 1.0 if sense == TVR.MAXIMIZE else -1.0
    obj = [gain * r.randint(1, 9) * (1 if r.random() < 0.85 else -1) for _ in range(binaries)]
    obj += [float(r.randint(-3, 3)) for _ in range(continuous)]
    params = {"Presolve": r.choice([-1, 1, 2]), "Threads": r.choice([1, 0]), "Heuristics": r.choice([-1, 0])}
    return lb, ub, binaries, rows, obj, sense, params


def arrays(model):
    lb, ub, binaries, rows, obj, sense, _ = model
    n = len(lb)
    A = np.zeros((len(rows), n))
    for i, (idx, coef, _, _) in enumerate(rows):
        A[i, idx] = coef
    lo = np.array([row[2] for row in rows])
    hi = np.array([row[3] for row in rows])
    integrality = np.array([1] * binaries + [0] * (n - binaries))
    return np.array(lb), np.array(ub), A, lo, hi, integrality


def oracle(model):
    """("optimal", value in the model's sense) or ("infeasible", None), from HiGHS with and without its
    presolve (the better point that meets the model); ("undecided", None) past its time limit."""
    lb, ub, A, lo, hi, integrality = arrays(model)
    sign = -1.0 if model[5] == TVR.MAXIMIZE else 1.0
    c = sign * np.array(model[4])
    best = None
    for presolve in (False, True):
        res = milp(c, integrality=integrality, bounds=Bounds(lb, ub), constraints=[LinearConstraint(A, lo, hi)],
                   options={"mip_rel_gap": 0, "presolve": presolve, "time_limit": ORACLE_SECONDS})
        if res.status == 1:
            return "undecided", None
        if res.status == 0 and meets(res.x, lb, ub, A, lo, hi, integrality):
            best = res.fun if best is None else min(best, res.fun)
    return ("infeasible", None) if best is None else ("optimal", sign * best)


def faults(seed):
    model = random_model(seed)
    lb, ub, binaries, rows, obj, sense, params = model
    try:
        verdict, value = apart(oracle, model)
    except OracleCrashed:
        verdict, value = "undecided", None
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.MIPGap = 0
    m.Params.MIPGapAbs = 0
    m.Params.TimeLimit = 30  # these take milliseconds: more is a search without end
    for name, v in params.items():
        m.setParam(name, v)
    x = [m.addVar(lb=lo, ub=hi, vtype=TVR.BINARY if j < binaries else TVR.CONTINUOUS)
         for j, (lo, hi) in enumerate(zip(lb, ub))]
    for idx, coef, low, up in rows:
        expr = LinExpr(coef, [x[j] for j in idx])
        if low == up:
            m.addLConstr(expr, "=", low)
        elif low == -inf:
            m.addLConstr(expr, "<", up)
        elif up == inf:
            m.addLConstr(expr, ">", low)
        else:
            m.addRange(expr, low, up)
    m.setObjective(LinExpr(obj, x), sense)
    m.optimize()
    found = []
    if verdict == "infeasible" and m.Status != TVR.INFEASIBLE:
        found.append(f"infeasible, answered {status_name(m.Status)}")
    if verdict == "optimal":
        if m.Status != TVR.OPTIMAL:
            found.append(f"optimum {value}, answered {status_name(m.Status)}")
        elif abs(m.ObjVal - value) > TOL * (1 + abs(value)):
            found.append(f"optimum {value}, answered {m.ObjVal}")
    if m.SolCount:
        point = np.array([v.X for v in x])
        if not meets(point, *arrays(model)):
            found.append("a solution off the rows, bounds or integrality")
    m.dispose()
    return found


if __name__ == "__main__":
    raise SystemExit(main(faults, random_model))
