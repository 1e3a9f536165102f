"""Planning models as practitioners write them, for re-solves and objective scales (the benchmarks
use them too)."""
import random

import numpy as np
import scipy.sparse as sp

from tavrinpy import LinExpr
from tavrinpy._tvr import TVR


def lot_sizing(m, scale=1.0, sense=TVR.MINIMIZE, seed=7, items=4, periods=8):
    """Capacitated lot sizing with setups: per item and period a production amount, a stock carried
    to the next period and a setup (binary) that production needs; demand met from production and
    stock; a capacity per period shared by production and setup times. The cost (setups, holding,
    production) times `scale` is minimised, or its negative maximised. Returns the setups."""
    rng = random.Random(seed)
    demand = [[rng.randint(20, 80) for _ in range(periods)] for _ in range(items)]
    setup = [rng.randint(200, 600) for _ in range(items)]
    hold = [rng.randint(1, 5) for _ in range(items)]
    unit = [rng.randint(5, 15) for _ in range(items)]
    use = [rng.randint(1, 3) for _ in range(items)]
    setup_time = [rng.randint(10, 30) for _ in range(items)]
    capacity = [int(1.3 * sum(use[p] * demand[p][t] for p in range(items))) + 40 for t in range(periods)]
    sign = scale if sense == TVR.MINIMIZE else -scale
    make = [[m.addVar(obj=sign * unit[p]) for _ in range(periods)] for p in range(items)]
    stock = [[m.addVar(obj=sign * hold[p]) for _ in range(periods)] for p in range(items)]
    setups = [[m.addVar(vtype=TVR.BINARY, obj=sign * setup[p]) for _ in range(periods)] for p in range(items)]
    for p in range(items):
        for t in range(periods):
            carried = [stock[p][t - 1]] if t else []
            m.addLConstr(LinExpr([1.0] * len(carried) + [1.0, -1.0], carried + [make[p][t], stock[p][t]]),
                         TVR.EQUAL, demand[p][t])
            most = min(capacity[t] // use[p], sum(demand[p][t:]))
            m.addLConstr(LinExpr([1.0, -most], [make[p][t], setups[p][t]]), TVR.LESS_EQUAL, 0)
    for t in range(periods):
        columns = [make[p][t] for p in range(items)] + [setups[p][t] for p in range(items)]
        m.addLConstr(LinExpr(use + setup_time, columns), TVR.LESS_EQUAL, capacity[t])
    m.ModelSense = sense
    m.update()
    return [y for row in setups for y in row]


def transportation(m, side=200, seed=3):
    """A balanced transportation LP: supplies and demands of 50-150, unit costs of 1-100. Returns the
    shipments by (source, sink), the supply rows and the demand rows."""
    rng = random.Random(seed)
    supply = [rng.randint(50, 150) for _ in range(side)]
    demand = [rng.randint(50, 150) for _ in range(side)]
    demand[-1] += sum(supply) - sum(demand)
    if demand[-1] < 0:
        supply[-1] -= demand[-1]
        demand[-1] = 0
    flat = m.addVars(side * side, obj=[rng.randint(1, 100) for _ in range(side * side)])
    x = {(i, j): flat[i * side + j] for i in range(side) for j in range(side)}
    sources = [m.addLConstr(LinExpr([1.0] * side, [x[i, j] for j in range(side)]), TVR.LESS_EQUAL, supply[i])
               for i in range(side)]
    sinks = [m.addLConstr(LinExpr([1.0] * side, [x[i, j] for i in range(side)]), TVR.GREATER_EQUAL, demand[j])
             for j in range(side)]
    m.update()
    return x, sources, sinks


def multicommodity_flow(m, nodes=500, arcs=3000, commodities=10, seed=11):
    """Commodities sent from an origin to a destination each over a network (a ring through every node
    and random arcs beside it) at a cost per arc, within a capacity per arc that all share. The
    capacity rows tie every commodity's columns together: the barrier's factor fills densely (3000
    rows: seconds a factorization) where the dual simplex needs a few hundred iterations. Returns the
    flows (commodities x arcs)."""
    rng = np.random.default_rng(seed)
    tail = np.concatenate([np.arange(nodes), rng.integers(0, nodes, arcs - nodes)])
    head = np.concatenate([(np.arange(nodes) + 1) % nodes, rng.integers(0, nodes, arcs - nodes)])
    tail, head = tail[tail != head], head[tail != head]
    n = len(tail)
    cost = rng.uniform(1, 10, n).round(2)
    capacity = rng.uniform(20, 60, n).round()
    incidence = sp.csr_matrix((np.r_[np.ones(n), -np.ones(n)], (np.r_[tail, head], np.r_[np.arange(n), np.arange(n)])),
                              shape=(nodes, n))
    origin = rng.integers(0, nodes, commodities)
    destination = (origin + rng.integers(1, nodes, commodities)) % nodes
    demand = rng.uniform(10, 30, commodities).round()
    supply = np.zeros((commodities, nodes))
    supply[np.arange(commodities), origin] = demand
    supply[np.arange(commodities), destination] = -demand
    flow = m.addMVar((commodities, n))
    for k in range(commodities):
        m.addConstr(incidence @ flow[k, :] == supply[k])
    m.addConstr(flow.sum(axis=0) <= capacity)
    m.setObjective((np.tile(cost, (commodities, 1)) * flow).sum(), TVR.MINIMIZE)
    m.update()
    return flow


def common_activity(m, rows=2000, seed=3):
    """Activities that each use a few of many resources, within each resource's limit, and one
    activity that uses them all (a column in every row); the value of the activities is maximised.
    The rows' normal matrix is dense: CLP's barrier orders it for seconds and factorizes a dense
    factor (2,000 rows: 2.7e9 flops). Returns the activity levels."""
    rng = np.random.default_rng(seed)
    activities = 2 * rows
    use = sp.random(rows, activities, density=3.0 / rows, random_state=rng, format="csr")
    use = sp.hstack([use, sp.csr_matrix(np.ones((rows, 1)))]).tocsr()
    level = m.addMVar(activities + 1, ub=10)
    m.addConstr(use @ level <= use @ rng.uniform(0, 5, activities + 1))
    m.setObjective(rng.uniform(0, 1, activities + 1) @ level, TVR.MAXIMIZE)
    m.update()
    return level


def blending_plan(m, materials=30, products=10, qualities=5, weeks=15, seed=5):
    """A mill's weekly plan: raw materials bought each week (up to a supply) and stocked from week to
    week, blended into products that meet each week's demand with each quality between the
    product's bounds. Returns what a scenario changes, as (handle, values) pairs: the right-hand
    sides (the demand and supply rows) and the costs (the purchase and stock columns)."""
    rng = np.random.default_rng(seed)
    quality = rng.uniform(0, 10, (materials, qualities)).round(2)
    low = (np.percentile(quality, 30, axis=0) * rng.uniform(0.8, 1.0, (products, qualities))).round(2)
    high = (np.percentile(quality, 70, axis=0) * rng.uniform(1.0, 1.2, (products, qualities))).round(2)
    demand = rng.uniform(50, 150, (products, weeks)).round()
    supply = np.full((materials, weeks), (2 * demand.sum(axis=0).mean() / materials).round())
    price = np.repeat(rng.uniform(5, 15, materials).round(2)[:, None], weeks, axis=1)
    holding = np.full((materials, weeks), 0.2)
    blend = m.addMVar((materials, products, weeks))
    stock, buy = m.addMVar((materials, weeks)), m.addMVar((materials, weeks))
    made = blend.sum(axis=0)
    demand_rows = m.addConstr(made == demand)
    for q in range(qualities):
        content = (quality[:, q][:, None, None] * blend).sum(axis=0)
        m.addConstr(content - low[:, q][:, None] * made >= 0)
        m.addConstr(content - high[:, q][:, None] * made <= 0)
    used = blend.sum(axis=1)
    m.addConstr(buy[:, 0] - used[:, 0] - stock[:, 0] == 0)
    m.addConstr(stock[:, :-1] + buy[:, 1:] - used[:, 1:] - stock[:, 1:] == 0)
    supply_rows = m.addConstr(buy <= supply)
    m.setObjective((price * buy).sum() + (holding * stock).sum(), TVR.MINIMIZE)
    m.update()
    return [(demand_rows, demand), (supply_rows, supply)], [(buy, price), (stock, holding)]


def shipping_plan(m, products=2, plants=10, customers=40, seed=3):
    """Products shipped from plants to customers: each plant's capacity shared by the products (at a
    use per unit of each), each customer's demand met. Routes cost about the same (10-12 a unit),
    so that many plans are nearly as cheap as the best. Returns what a scenario changes, as
    (handle, values) pairs: the right-hand sides (the capacity and demand rows) and the costs (the
    shipments)."""
    rng = np.random.default_rng(seed)
    demand = rng.uniform(10, 50, (products, customers)).round()
    use = rng.uniform(1, 2, products).round(2)
    capacity = rng.uniform(0.5, 1.5, plants)
    capacity = (capacity * 1.1 * (use @ demand.sum(axis=1)) / capacity.sum()).round()
    cost = rng.uniform(10, 12, (products, plants, customers)).round(2)
    ship = m.addMVar((products, plants, customers))
    capacity_rows = m.addConstr((use[:, None, None] * ship).sum(axis=(0, 2)) <= capacity)
    demand_rows = m.addConstr(ship.sum(axis=1) >= demand)
    m.setObjective((cost * ship).sum(), TVR.MINIMIZE)
    m.update()
    return [(capacity_rows, capacity), (demand_rows, demand)], [(ship, cost)]
