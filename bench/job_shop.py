"""A job shop with due dates, written three ways over the same data: with general constraints (the
makespan a max, each job's tardiness a max and its earliness a min with the constant 0, the order of
two operations on a machine by a pair of indicators), with the big-M rows a practitioner writes by
hand instead (M the horizon), and that hand-written model through PuLP. The objective weighs the
makespan, tardiness and earliness; all three have the same optimum."""
import random

from tavrinpy._core import max_, min_
from tavrinpy._helpers import quicksum
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

TARDINESS, EARLINESS = 2, 1


class Shop:
    """Each job visits every machine once in its own order; due dates near its total work."""

    def __init__(self, jobs, machines, seed):
        rng = random.Random(seed)
        self.jobs, self.machines = jobs, machines
        self.route = [rng.sample(range(machines), machines) for _ in range(jobs)]
        self.duration = [[rng.randint(1, 9) for _ in range(machines)] for _ in range(jobs)]
        self.due = [sum(d) + rng.randint(0, 10) for d in self.duration]
        self.horizon = sum(map(sum, self.duration))

    def operations(self):
        return [(j, k) for j in range(self.jobs) for k in range(self.machines)]

    def clashes(self):
        """Pairs of operations (job, step) on one machine, which one order or the other separates."""
        on = {}
        for j, k in self.operations():
            on.setdefault(self.route[j][k], []).append((j, k))
        return [(a, b) for ops in on.values() for n, a in enumerate(ops) for b in ops[n + 1:]]


def _common(shop, name):
    """Starts, the order within each job and each job's end and lateness."""
    m = Model(name)
    m.Params.OutputFlag = 0
    start = {op: m.addVar(ub=shop.horizon, name=f"s{op[0]}_{op[1]}") for op in shop.operations()}
    last = shop.machines - 1
    for j, k in shop.operations():
        if k < last:
            m.addConstr(start[j, k + 1] >= start[j, k] + shop.duration[j][k])
    end = [m.addVar(ub=shop.horizon, name=f"end{j}") for j in range(shop.jobs)]
    late = [m.addVar(lb=-TVR.INFINITY, name=f"late{j}") for j in range(shop.jobs)]
    for j in range(shop.jobs):
        m.addConstr(end[j] == start[j, last] + shop.duration[j][last])
        m.addConstr(late[j] == end[j] - shop.due[j])
    order = {pair: m.addVar(vtype=TVR.BINARY, name=f"y{n}") for n, pair in enumerate(shop.clashes())}
    return m, start, end, late, order


def _objective(m, makespan, tardy, early):
    m.setObjective(makespan + TARDINESS * quicksum(tardy) - EARLINESS * quicksum(early))


def general_model(shop):
    m, start, end, late, order = _common(shop, "job shop, general constraints")
    d = shop.duration
    for (a, b), y in order.items():
        m.addConstr((y == 1) >> (start[a] + d[a[0]][a[1]] <= start[b]))
        m.addConstr((y == 0) >> (start[b] + d[b[0]][b[1]] <= start[a]))
    makespan = m.addVar(name="makespan")
    m.addConstr(makespan == max_(end))
    tardy = [m.addVar(name=f"tardy{j}") for j in range(shop.jobs)]
    early = [m.addVar(lb=-TVR.INFINITY, name=f"early{j}") for j in range(shop.jobs)]
    for j in range(shop.jobs):
        m.addConstr(tardy[j] == max_([late[j]], constant=0))
        m.addConstr(early[j] == min_([late[j]], constant=0))
    _objective(m, makespan, tardy, early)
    return m


def big_m_model(shop):
    m, start, end, late, order = _common(shop, "job shop, big-M rows")
    d, big_m = shop.duration, shop.horizon
    for (a, b), y in order.items():
        m.addConstr(start[a] + d[a[0]][a[1]] <= start[b] + big_m * (1 - y))
        m.addConstr(start[b] + d[b[0]][b[1]] <= start[a] + big_m * y)
    makespan = m.addVar(name="makespan")
    m.addConstrs(makespan >= e for e in end)
    tardy = [m.addVar(name=f"tardy{j}") for j in range(shop.jobs)]
    early = [m.addVar(lb=-TVR.INFINITY, ub=0, name=f"early{j}") for j in range(shop.jobs)]
    for j in range(shop.jobs):
        m.addConstr(tardy[j] >= late[j])
        m.addConstr(early[j] <= late[j])
    _objective(m, makespan, tardy, early)
    return m


def pulp_model(shop):
    """The big-M model in PuLP."""
    import pulp

    p = pulp.LpProblem("job_shop", pulp.LpMinimize)
    d, big_m, last = shop.duration, shop.horizon, shop.machines - 1
    start = {op: pulp.LpVariable(f"s{op[0]}_{op[1]}", 0, shop.horizon) for op in shop.operations()}
    for j, k in shop.operations():
        if k < last:
            p += start[j, k + 1] >= start[j, k] + d[j][k]
    end = [start[j, last] + d[j][last] for j in range(shop.jobs)]
    for n, (a, b) in enumerate(shop.clashes()):
        y = pulp.LpVariable(f"y{n}", cat="Binary")
        p += start[a] + d[a[0]][a[1]] <= start[b] + big_m * (1 - y)
        p += start[b] + d[b[0]][b[1]] <= start[a] + big_m * y
    makespan = pulp.LpVariable("makespan", 0)
    tardy = [pulp.LpVariable(f"tardy{j}", 0) for j in range(shop.jobs)]
    early = [pulp.LpVariable(f"early{j}", None, 0) for j in range(shop.jobs)]
    for j in range(shop.jobs):
        p += makespan >= end[j]
        p += tardy[j] >= end[j] - shop.due[j]
        p += early[j] <= end[j] - shop.due[j]
    p += makespan + TARDINESS * pulp.lpSum(tardy) - EARLINESS * pulp.lpSum(early)
    return p
