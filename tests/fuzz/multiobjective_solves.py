"""Seeded multi-objective solves, hierarchical and blended (2-4 objectives over 1-4 priorities, with
tolerances), of MIPs (with a start that satisfies the model, a random one, or none) and LPs, each
without a limit, under a limit (time, nodes, iterations, solutions), stopped by terminate() from another
thread, from the callback at the k-th report of a level's search or at the k-th MULTIOBJ report, or with
one level stopped by cbStopOneMultiObj.
Sound: a solution satisfies the model and is the one the last MULTIOBJ report showed; each level's solution
(reported at its end) satisfies the model and holds the levels before it within their tolerances of the
values the solve reached there; OPTIMAL only where every level reported, each level at the optimum that
scipy's HiGHS finds for it with the levels before it so held (within MIPGap for a MIP); a stop or limit
after a level that reported, or beside a start that satisfies the model, ends with a solution, no worse at
the first level than the start and its tolerance allow; terminate() at a MULTIOBJ report before the last
ends INTERRUPTED. Run as
`python -m tests.fuzz.multiobjective_solves SEED COUNT`; exit status 3 where a model has faults."""
import random
import sys
import threading
import time

import numpy as np

from tavrinpy import TVR, Model, quicksum

from .interpreters import seeds_checked
from .oracle import FEAS_TOL, INT_TOL, Solution, status_name
from .oracle_worker import OracleCrashed, apart
from .stopped_solves import STOP_STATUS

CB = TVR.Callback
STOPS = ("none", "time", "nodes", "iterations", "solutions", "terminate", "at report", "stop one")
LP_STOPS = ("none", "time", "iterations", "terminate", "at report")
# level values, relative to 1 + their size: a level's row is held to the feasibility tolerance, which the
# levels after it may turn into this much of their objective (integer values are exact)
VALUE_TOL = 1e-5
# a MIP's level ends within the default MIPGap, as the optimum of a MIP of one objective does
MIP_GAP = 1e-4


def random_model(seed):
    """The model's data: (kind, columns (vtype, lb, ub), rows (coefficients, sense, rhs), objectives
    (coefficients, constant, priority, weight, abstol, reltol), sense, start or None, stop, its value)."""
    r = random.Random(seed)
    kind = r.choice(["mip", "mip", "lp"])
    n = r.randint(3, 25)
    cols = []
    for _ in range(n):
        if kind == "lp" or r.random() < 0.15:
            cols.append(("C", r.choice([0.0, -2.0]), r.choice([4.0, 10.0, 25.0])))
        else:
            cols.append(("I", 0.0, float(r.randint(1, 6))))
    planted = [r.randint(int(lb), int(ub)) if t == "I" else r.uniform(lb, ub) for t, lb, ub in cols]
    rows = []
    for _ in range(r.randint(1, 6 if kind == "mip" else 12)):
        a = [r.choice([0, 0, 0, 1, 2, 3, 5, -1, -2, 7]) if r.random() < 0.7 else 0 for _ in range(n)]
        lhs = sum(c * v for c, v in zip(a, planted))
        if kind == "mip" and r.random() < 0.2:
            rows.append((a, "=", lhs))  # equality rows make long searches
        elif r.random() < 0.5:
            rows.append((a, "<", lhs + r.choice([0, 1, 3, 8])))
        else:
            rows.append(([-c for c in a], ">", -lhs - r.choice([0, 2, 6])))
    objectives = []
    priorities = [r.randint(0, 3) for _ in range(r.randint(2, 4))]
    for priority in priorities:
        coeffs = [r.randint(-5, 5) if r.random() < 0.6 else 0 for _ in range(n)]
        objectives.append((coeffs, float(r.randint(-10, 10)), priority, r.choice([1.0, 1.0, 2.0, 0.5, -1.0]),
                           r.choice([1e-6, 0.0, 1.0, 2.5]), r.choice([0.0, 0.0, 0.05, 0.2])))
    sense = r.choice([TVR.MINIMIZE, TVR.MAXIMIZE])
    start = None
    if kind == "mip":
        drawn = r.choice(["planted", "random", "none"])
        if drawn == "planted":
            start = planted
        elif drawn == "random":
            start = [r.randint(int(lb), int(ub)) if t == "I" else r.uniform(lb, ub) for t, lb, ub in cols]
    stop = r.choice(STOPS if kind == "mip" else LP_STOPS)
    value = {"time": r.choice([0.0, 1e-3, r.uniform(0, 0.05)]), "nodes": r.randint(0, 3),
             "iterations": r.randint(0, 40), "solutions": r.randint(1, 2), "terminate": r.uniform(0, 0.02),
             "at report": r.randint(1, 4), "stop one": r.randint(0, len(objectives) - 1), "none": None}[stop]
    if stop == "terminate" and r.random() < 0.5:
        stop, value = "callback", r.randint(1, 6)  # at the k-th report of the search within a level
    return kind, cols, rows, objectives, sense, start, stop, value


def levels_of(objectives, sense):
    """The levels, highest priority first: (minimised coefficients, constant in the model's sense,
    abstol, reltol), each the blend of one priority's objectives by weight with its largest tolerances."""
    levels = {}
    for coeffs, constant, priority, weight, abstol, reltol in objectives:
        c, k, a, t = levels.get(priority, (np.zeros(len(coeffs)), 0.0, 0.0, 0.0))
        levels[priority] = (c + sense * weight * np.array(coeffs, dtype=float), k + weight * constant, max(a, abstol),
                            max(t, reltol))
    return [levels[p] for p in sorted(levels, reverse=True)]


def held(g, constant, abstol, reltol, sense):
    """How far a level's minimised value g may rise on the levels after it."""
    return g + max(abstol, reltol * abs(sense * g + constant))


def hierarchy(kind, cols, rows, levels, sense, values):
    """HiGHS's optimum of each level (minimised), with the levels before it held within their tolerances of
    `values`, what the solve reached there; None where HiGHS answers no optimum. Each level is judged on the
    rows the solve held it to: the hierarchy's optimum may jump with the last digits of an earlier level's
    value (a row priced at 537 turns 1e-9 into 5e-7 of the next level; a HiGHS optimum that takes an integer
    column to 1.99999975 gains 8e-7 at one level and changes the integers of the next)."""
    from scipy.optimize import Bounds, LinearConstraint, milp
    A = np.array([a for a, _, _ in rows], dtype=float)
    lo = np.array([rhs if s in ">=" else -np.inf for _, s, rhs in rows])
    hi = np.array([rhs if s in "<=" else np.inf for _, s, rhs in rows])
    constraints = [LinearConstraint(A, lo, hi)]
    integrality = np.array([t == "I" for t, _, _ in cols], dtype=int)
    bounds = Bounds([lb for _, lb, _ in cols], [ub for _, _, ub in cols])
    optima = []
    for (c, constant, abstol, reltol), value in zip(levels, values):
        found = milp(c, constraints=constraints, integrality=integrality, bounds=bounds,
                     options={"mip_rel_gap": 0, "presolve": False, "time_limit": 60})
        if found.status != 0:
            return None
        optima.append(float(c @ found.x))
        constraints.append(LinearConstraint(c.reshape(1, -1), -np.inf, held(value, constant, abstol, reltol, sense)))
    return optima


def build(kind, cols, rows, objectives, sense, start):
    m = Model()
    m.Params.OutputFlag = 0
    x = [m.addVar(lb=lb, ub=ub, vtype=t) for t, lb, ub in cols]
    for a, s, rhs in rows:
        expr = quicksum(c * v for c, v in zip(a, x) if c)
        m.addConstr(expr <= rhs if s == "<" else expr >= rhs if s == ">" else expr == rhs)
    for i, (coeffs, constant, priority, weight, abstol, reltol) in enumerate(objectives):
        m.setObjectiveN(quicksum(c * v for c, v in zip(coeffs, x) if c) + constant, i, priority=priority,
                        weight=weight, abstol=abstol, reltol=reltol)
    m.ModelSense = sense
    if start is not None:
        for v, s in zip(x, start):
            v.Start = s
    return m, x


def satisfies(cols, rows, point):
    if any(p < lb - 1e-9 or p > ub + 1e-9 for (_, lb, ub), p in zip(cols, point)):
        return False
    for a, s, rhs in rows:
        lhs = sum(c * p for c, p in zip(a, point))
        if (s in "<=" and lhs > rhs + 1e-6) or (s in ">=" and lhs < rhs - 1e-6):
            return False
    return True


def solve(m, x, stop, value):
    """The solve under its stop: the solutions the MULTIOBJ reports showed."""
    reports = []
    if stop in STOP_STATUS and stop not in ("terminate", "callback"):
        setattr(m.Params, {"time": "TimeLimit", "nodes": "NodeLimit", "iterations": "IterationLimit",
                           "solutions": "SolutionLimit"}[stop], value)
    timer = threading.Timer(value, m.terminate) if stop == "terminate" else None

    calls = []

    def callback(model, where):
        if where == CB.MULTIOBJ:
            reports.append(model.cbGetSolution(x))
            if stop == "at report" and len(reports) == value:
                model.terminate()
        elif stop == "stop one" and len(reports) == value:
            model.cbStopOneMultiObj(value)
        elif stop == "callback":
            calls.append(where)
            if len(calls) == value:
                model.terminate()

    if timer:
        timer.start()
    wheres = {"stop one": [CB.MULTIOBJ, CB.MIP], "callback": [CB.MULTIOBJ, CB.MIP, CB.SIMPLEX]}.get(stop, [CB.MULTIOBJ])
    m.optimize(callback, wheres=wheres)
    if timer:
        timer.cancel()
    return reports


def faults(seed):
    return faults_of(random_model(seed))


def faults_of(drawn):
    """The faults of a solve of the model drawn (random_model's tuple), and what was drawn."""
    kind, cols, rows, objectives, sense, start, stop, value = drawn
    levels = levels_of(objectives, sense)
    m, x = build(kind, cols, rows, objectives, sense, start)
    reports = solve(m, x, stop, value)
    status, found = m.Status, []
    allowed = {TVR.OPTIMAL}
    if stop == "at report" and value < len(levels):
        allowed = {TVR.INTERRUPTED}
    elif stop in STOP_STATUS:
        allowed.add(STOP_STATUS[stop])
    elif stop in ("at report", "stop one"):
        allowed.add(TVR.INTERRUPTED)
    if status not in allowed:
        found.append(f"status {status_name(status)} under {stop} {value}")
    if status == TVR.OPTIMAL and len(reports) != len(levels):
        found.append(f"OPTIMAL after {len(reports)} of {len(levels)} levels reported")
    feasible_start = start is not None and satisfies(cols, rows, start)
    if m.SolCount == 0:
        if reports or feasible_start or status == TVR.OPTIMAL:
            found.append(f"no solution ({status_name(status)}) after {len(reports)} reports, "
                         f"{'a feasible' if feasible_start else 'no feasible'} start")
        return found, drawn
    X = np.array([v.X for v in x])
    broken = Solution(m).violations()
    if broken:
        found.append(f"the solution breaks the model: {broken[:3]}")
    if reports and not np.allclose(X, reports[-1], atol=1e-6):
        found.append("the solution is not the last one MULTIOBJ showed")
    c0, k0, a0, t0 = levels[0]
    if feasible_start and c0 @ X > held(c0 @ np.array(start), k0, a0, t0, sense) + VALUE_TOL * (1 + abs(c0 @ X)):
        found.append(f"first level {c0 @ X} worse than the start's {c0 @ np.array(start)} allows")
    found += reports_broken(kind, cols, rows, levels, sense, reports)
    if status == TVR.OPTIMAL and len(reports) == len(levels):
        found += levels_short_of_optimum(kind, cols, rows, levels, sense, reports)
    return found, drawn


def point_breaks(cols, rows, point):
    """The bounds, integrality and rows that a point breaks, within the tolerances a solution keeps."""
    broken = [f"column {j} at {p}" for j, ((t, lb, ub), p) in enumerate(zip(cols, point))
              if p < lb - FEAS_TOL * (1 + abs(lb)) or p > ub + FEAS_TOL * (1 + abs(ub))
              or (t == "I" and abs(p - round(p)) > INT_TOL)]
    for i, (a, s, rhs) in enumerate(rows):
        lhs = float(np.dot(a, point))
        tol = FEAS_TOL * (1 + float(np.abs(a) @ np.abs(point)) + abs(rhs))
        if (s in "<=" and lhs > rhs + tol) or (s in ">=" and lhs < rhs - tol):
            broken.append(f"row {i} at {lhs} {s} {rhs}")
    return broken


def level_values(levels, reports):
    return [float(c @ np.array(r)) for (c, _, _, _), r in zip(levels, reports)]


def reports_broken(kind, cols, rows, levels, sense, reports):
    """Where the solution of a level (reported at its end) breaks the model, or the rows of the levels before
    it, held within their tolerances of the values the solve reached there."""
    values = level_values(levels, reports)
    found = []
    for i, report in enumerate(reports):
        point = np.array(report)
        if point_breaks(cols, rows, point):
            found.append(f"level {i}'s solution breaks the model: {point_breaks(cols, rows, point)[:3]}")
        for j, (c, constant, abstol, reltol) in enumerate(levels[:i]):
            limit = held(values[j], constant, abstol, reltol, sense)
            if c @ point > limit + VALUE_TOL * (1 + abs(values[j])):
                found.append(f"level {i}'s solution holds level {j} at {c @ point}, beyond {limit}")
    return found


def levels_short_of_optimum(kind, cols, rows, levels, sense, reports):
    """Where the solution of a level is worse than HiGHS's optimum of that level with the levels before it
    held where the solve held them."""
    values = level_values(levels, reports)
    try:
        optima = apart(hierarchy, kind, cols, rows, levels, sense, values)
    except OracleCrashed:
        return []
    if optima is None:
        return []  # rows of the planted point: HiGHS failed, undecided
    gap = MIP_GAP if kind == "mip" else 0.0
    return [f"OPTIMAL: level {i} at {v}, its optimum {g}" for i, (v, g) in enumerate(zip(values, optima))
            if v > g + max(VALUE_TOL * (1 + abs(g)), gap * abs(g))]


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), faults))
