"""Planning models as practitioners write them, for re-solves and objective scales (the benchmarks
use them too)."""
import random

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
        m.addLConstr(LinExpr(use + setup_time, [make[p][t] for p in range(items)] + [setups[p][t] for p in range(items)]),
                     TVR.LESS_EQUAL, capacity[t])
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
