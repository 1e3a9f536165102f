"""What a callback costs the MIP search: one that reads progress only leaves the search as it is
without a callback (same nodes and iterations on one thread with a fixed seed) and sees sound
values; solutions proposed at MIP reach a search on preprocessed columns; a callback that starts
to read solutions, add rows or propose solutions late in a search is still served soundly."""
import itertools

import numpy as np
import pytest

import tavrinpy as tp
from tavrinpy import TVR

from ...solution_checks import broken
from .test_callback_methods import binary_knapsack, holds

CB = TVR.Callback


def unit_commitment(hours=8, units=5, seed=7):
    """On/off, start-up and shut-down binaries, minimum up and down times, ramps and a reserve: a
    search that preprocessing, cuts and heuristics shape."""
    r = np.random.default_rng(seed)
    pmax = np.round(r.uniform(50, 400, units))
    pmin = np.round(pmax * r.uniform(0.25, 0.5, units))
    cost, fixed, start = np.round(r.uniform(10, 60, units), 2), np.round(r.uniform(100, 800, units)), np.round(
        r.uniform(500, 5000, units))
    up, down = r.integers(2, 4, units), r.integers(2, 4, units)
    demand = 0.55 * pmax.sum() * (0.75 + 0.25 * np.sin(2 * np.pi * np.arange(hours) / hours))
    m = tp.Model()
    m.Params.OutputFlag = 0
    on = m.addVars(units, hours, vtype=TVR.BINARY)
    go = m.addVars(units, hours, vtype=TVR.BINARY)
    stop = m.addVars(units, hours, vtype=TVR.BINARY)
    p = m.addVars(units, hours)
    for t in range(hours):
        m.addConstr(p.sum("*", t) == demand[t])
        m.addConstr(tp.quicksum(pmax[g] * on[g, t] for g in range(units)) >= 1.07 * demand[t])
    for g, t in itertools.product(range(units), range(hours)):
        m.addConstr(p[g, t] >= pmin[g] * on[g, t])
        m.addConstr(p[g, t] <= pmax[g] * on[g, t])
        m.addConstr(on[g, t] - (on[g, t - 1] if t else 0) == go[g, t] - stop[g, t])
        m.addConstr(tp.quicksum(go[g, k] for k in range(max(0, t - up[g] + 1), t + 1)) <= on[g, t])
        m.addConstr(tp.quicksum(stop[g, k] for k in range(max(0, t - down[g] + 1), t + 1)) <= 1 - on[g, t])
    m.setObjective(tp.quicksum(fixed[g] * on[g, t] + cost[g] * p[g, t] + start[g] * go[g, t]
                               for g in range(units) for t in range(hours)))
    return m


def knapsack(seed=18):
    """A binary knapsack of 30 items (maximised)."""
    weight, capacity, profit = binary_knapsack(seed)
    m = tp.Model()
    m.Params.OutputFlag = 0
    x = m.addVars(len(weight), vtype=TVR.BINARY)
    m.addConstr(tp.quicksum(w * x[i] for i, w in enumerate(weight)) <= capacity)
    m.setObjective(tp.quicksum(p * x[i] for i, p in enumerate(profit)), TVR.MAXIMIZE)
    m.update()
    return m


PROGRESS = {
    "MIP": [CB.MIP],
    "MIP and POLLING": [CB.MIP, CB.POLLING],
    "POLLING, MESSAGE and SIMPLEX": [CB.POLLING, CB.MESSAGE, CB.SIMPLEX],
}


@pytest.mark.parametrize("build", [unit_commitment, knapsack])
@pytest.mark.parametrize("wheres", PROGRESS.values(), ids=PROGRESS.keys())
def test_progress_callback_leaves_the_search_as_it_is(build, wheres):
    def solve(callback=None):
        m = build()
        m.Params.Threads = 1
        m.Params.Seed = 5
        m.optimize(callback, wheres=wheres) if callback else m.optimize()
        return m

    plain = solve()
    seen = []

    def progress(model, where):
        if where == CB.MIP:
            seen.append([model.cbGet(CB.MIP_OBJBST), model.cbGet(CB.MIP_OBJBND), model.cbGet(CB.MIP_NODCNT),
                         model.cbGet(CB.MIP_SOLCNT)])

    m = solve(progress)
    assert m.Status == plain.Status == TVR.OPTIMAL and broken(m) == []
    assert (m.NodeCount, m.IterCount, m.ObjVal) == (plain.NodeCount, plain.IterCount, plain.ObjVal)
    if CB.MIP not in wheres:
        return
    # the search's progress as it goes, in the model's sense, and its end as the solve reports it
    sense = m.ModelSense
    values = np.array(seen)
    best, bound, nodes = sense * values[:, 0], sense * values[:, 1], values[:, 2]
    assert len(seen) >= 1 and np.all(np.diff(nodes) >= 0) and nodes[-1] <= m.NodeCount
    assert np.all(bound <= best + 1e-6 * (1 + np.abs(best)))
    assert np.all(bound <= sense * m.ObjVal + 1e-6 * abs(m.ObjVal))
    assert np.all(best >= sense * m.ObjVal - 1e-6 * abs(m.ObjVal))
    assert seen[-1][0] == pytest.approx(m.ObjVal, rel=1e-9) and seen[-1][3] >= 1


def packing(weight, capacity, profit):
    """Items chosen greedily by profit per weight within the capacity, as values."""
    load, chosen = 0, [0.0] * len(weight)
    for j in sorted(range(len(weight)), key=lambda j: -profit[j] / weight[j]):
        if load + weight[j] <= capacity:
            chosen[j], load = 1.0, load + weight[j]
    return chosen


@pytest.mark.parametrize("feasible", [True, False])
def test_solution_proposed_at_mip_reaches_a_preprocessed_search(feasible):
    """Without cuts, heuristics and nodes the search ends at its root without a solution: only the
    proposal can give one, and only where it satisfies the model."""
    m = knapsack()
    m.Params.Cuts = 0
    m.Params.Heuristics = 0
    m.Params.NodeLimit = 0
    proposal = packing(*binary_knapsack(18)) if feasible else [1.0] * m.NumVars
    calls = []

    def propose(model, where):
        calls.append(where)
        if len(calls) == 1:
            model.cbSetSolution(model.getVars(), proposal)
            model.cbUseSolution()

    m.optimize(propose, wheres=[CB.MIP])
    assert calls and set(calls) == {CB.MIP}
    if not feasible:
        assert m.SolCount == 0
        return
    assert m.SolCount >= 1 and broken(m) == []
    assert m.ObjVal >= sum(v * x.Obj for v, x in zip(proposal, m.getVars())) - 1e-6


# Callbacks that only read progress at first, then act: each must be served as if it had acted
# from the start.

def conflict_rows(n):
    """Neighbouring items exclude each other: x[i] + x[i+1] <= 1, given only lazily."""
    return [([1.0 if j in (i, i + 1) else 0.0 for j in range(n)], "<", 1.0) for i in range(n - 1)]


def best_load(weight, capacity, profit, neighbours_exclude):
    """The binary knapsack's optimum by dynamic programming over the capacity used and whether the
    last item is taken."""
    free, taken = [0] * (capacity + 1), [-1] * (capacity + 1)  # -1: no such packing
    for w, p in zip(weight, profit):
        after_free = [max(a, b) for a, b in zip(free, taken)]
        after_taken = [-1] * (capacity + 1)
        for c in range(w, capacity + 1):
            before = free[c - w] if neighbours_exclude else max(free[c - w], taken[c - w])
            if before >= 0:
                after_taken[c] = before + p
        free, taken = after_free, after_taken
    return max(free + taken)


LATE = 4  # MIP and MIPNODE calls that only read progress before the callback acts


@pytest.mark.parametrize("action", ["cbLazy", "cbGetSolution", "cbCut", "cbSetSolution"])
def test_callback_that_acts_late_is_served(action):
    weight, capacity, profit = binary_knapsack(18)
    n = len(weight)
    m = knapsack(18)
    x = m.getVars()
    m.Params.LazyConstraints = int(action == "cbLazy")
    m.Params.Cuts = 0  # a tree deep enough to act late in
    m.Params.Heuristics = 0
    rows = conflict_rows(n)
    progress, shown = [], []

    def callback(model, where):
        if where == CB.MIP:
            progress.append(model.cbGet(CB.MIP_NODCNT))
        if where == CB.MIPNODE:
            progress.append(model.cbGet(CB.MIPNODE_NODCNT))
        if where == CB.MIPSOL and action in ("cbLazy", "cbGetSolution"):
            values = model.cbGetSolution(x)
            shown.append(values)
            for coefs, _, rhs in rows if action == "cbLazy" else ():
                if not holds((coefs, "<", rhs), values):
                    model.cbLazy(tp.quicksum(c * x[j] for j, c in enumerate(coefs) if c) <= rhs)
        if where != CB.MIPNODE or len(progress) <= LATE or model.cbGet(CB.MIPNODE_STATUS) != TVR.OPTIMAL:
            return
        if action == "cbCut":
            v = model.cbGetNodeRel(x)
            cover = [i for i in sorted(range(n), key=lambda i: (1 - v[i]) / weight[i])]
            cover = cover[:next(k for k in range(n) if sum(weight[i] for i in cover[:k + 1]) > capacity) + 1]
            if sum(v[i] for i in cover) > len(cover) - 1 + 1e-6:
                model.cbCut(tp.quicksum(x[i] for i in cover) <= len(cover) - 1)
                shown.append(cover)
        if action == "cbSetSolution" and not shown:
            proposal = packing(weight, capacity, profit)
            model.cbSetSolution(x, proposal)
            shown.append((model.cbUseSolution(), sum(p * v for p, v in zip(profit, proposal))))

    m.optimize(callback)
    assert len(progress) > LATE and shown and m.Status == TVR.OPTIMAL and broken(m) == []
    values = [v.X for v in x]
    lazy = rows if action == "cbLazy" else []
    assert all(holds(row, values) for row in lazy)
    assert m.ObjVal == pytest.approx(best_load(weight, capacity, profit, bool(lazy)))
    # incumbents shown are the model's own columns: integral, within its row
    if action in ("cbLazy", "cbGetSolution"):
        assert all(sum(w * v for w, v in zip(weight, s)) <= capacity + 1e-6 for s in shown)
        assert all(abs(v - round(v)) <= 1e-6 for s in shown for v in s)
    if action == "cbSetSolution":
        taken, value = shown[0]
        assert taken == TVR.INFINITY or taken == pytest.approx(value)
