"""Pooling models in the p-formulation (a pool's quality q[l, k] times its outflow): the literature's
standard instances with their published optima, and random instances as a practitioner wrote them
(the benchmarks use them too). Inputs feed pools or outputs directly, pools feed outputs; cost of
inputs less revenue of outputs is minimised, each output's qualities at most its limits."""
import numpy as np

from tavrinpy import quicksum
from tavrinpy._model import Model
from tavrinpy._tvr import TVR


def network(inputs, pools, outputs, to_pool, pool_out, direct):
    """The data of one instance. inputs: (cost, availability, qualities) per input; pools: capacity
    per pool; outputs: (price, demand, quality limits) per output; to_pool: the (input, pool) arcs;
    pool_out and direct: (pool or input, output, flow limit) arcs."""
    return dict(inputs=inputs, pools=pools, outputs=outputs, to_pool=to_pool, pool_out=pool_out, direct=direct)


# Haverly's three: crudes A (3 % sulphur), B (1 %) into one pool, crude C (2 %) straight to the
# products X (at most 2.5 %, price 9) and Y (at most 1.5 %, price 15)
def _haverly(cost_b, demand_x, supply):
    return network([(6, supply, [3]), (cost_b, supply, [1]), (10, supply, [2])], [supply],
                   [(9, demand_x, [2.5]), (15, 200, [1.5])], [(0, 0), (1, 0)],
                   [(0, 0, demand_x), (0, 1, 200)], [(2, 0, demand_x), (2, 1, 200)])


_ADHYA_Q6 = [[1, 6, 4, 0.5, 5, 9], [4, 1, 3, 2, 4, 4], [4, 5.5, 3, 0.9, 7, 10], [3, 3, 3, 1, 3, 4],
             [1, 2.7, 4, 1.6, 3, 7], [1.8, 2.7, 4, 3.5, 6.1, 3], [5, 1, 1.7, 2.9, 3.5, 2.9], [3, 3, 3, 1, 5, 2]]
_ADHYA_LIMITS6 = [[3, 3, 3.25, 0.75, 6, 5], [4, 2.5, 3.5, 1.5, 7, 6], [1.5, 5.5, 3.9, 0.8, 7, 6], [3, 4, 4, 1.8, 8, 6]]
_ADHYA_COSTS = [7, 3, 2, 10, 5, 5, 9, 11]
_ADHYA_OUT = [(16, 10), (25, 25), (15, 30), (10, 10)]


def _adhya(qualities, pools_of_inputs, pool_out):
    inputs = [(_ADHYA_COSTS[i], 75, _ADHYA_Q6[i][:qualities]) for i in range(len(pools_of_inputs))]
    outputs = [(price, demand, _ADHYA_LIMITS6[j][:qualities]) for j, (price, demand) in enumerate(_ADHYA_OUT)]
    pools = max(pools_of_inputs) + 1
    return network(inputs, [75] * pools, outputs, list(enumerate(pools_of_inputs)),
                   [(pl, j, pool_out[pl][j]) for pl in range(pools) for j in range(4)], [])


_ADHYA12_ARCS = [[10, 25, 30, 10], [30, 10, 10, 25]]


def _bental5():
    crudes = [(6, [3, 1]), (16, [1, 3]), (15, [1.2, 5]), (12, [1.5, 2.5])]
    inputs = [(cost, 600, q) for _ in range(3) for cost, q in crudes] + [(10, 600, [2, 2.5])]
    outputs = [(18, 100, [2.5, 2]), (15, 200, [1.5, 2.5]), (19, 100, [2, 2.6]), (16, 100, [2, 2]), (14, 100, [2, 2])]
    arcs = [[100, 200, 100, 100, 100], [100, 100, 100, 200, 100], [200, 100, 100, 100, 100]]
    return network(inputs, [600] * 3, outputs, [(i, i // 4) for i in range(12)],
                   [(pl, j, arcs[pl][j]) for pl in range(3) for j in range(5)],
                   [(12, j, outputs[j][1]) for j in range(5)])


def _foulds2():
    inputs = [(6, 600, [3]), (16, 600, [1]), (10, 600, [2]), (3, 600, [3.5]), (13, 600, [1.5]), (7, 600, [2.5])]
    outputs = [(9, 100, [2.5]), (15, 200, [1.5]), (6, 100, [3]), (12, 200, [2])]
    return network(inputs, [600, 600], outputs, [(0, 0), (1, 0), (3, 1), (4, 1)],
                   [(pl, j, outputs[j][1]) for pl in range(2) for j in range(4)],
                   [(i, j, outputs[j][1]) for i in (2, 5) for j in range(4)])


# name: (data, published optimum)
STANDARD = {
    "haverly1": (_haverly(16, 100, 300), -400.0),
    "haverly2": (_haverly(16, 600, 800), -600.0),
    "haverly3": (_haverly(13, 100, 300), -750.0),
    "foulds2": (_foulds2(), -1100.0),
    "bental4": (network([(6, 300, [3]), (15, 50, [1]), (16, 300, [1]), (10, 300, [2])], [300],
                        [(9, 100, [2.5]), (15, 200, [1.5])], [(0, 0), (1, 0), (2, 0)],
                        [(0, 0, 100), (0, 1, 200)], [(3, 0, 100), (3, 1, 200)]), -450.0),
    "bental5": (_bental5(), -3500.0),
    "adhya1": (_adhya(4, [0, 0, 1, 1, 1], _ADHYA12_ARCS), -549.80305),
    "adhya2": (_adhya(6, [0, 0, 1, 1, 1], _ADHYA12_ARCS), -549.80305),
    "adhya3": (_adhya(6, [0, 0, 1, 1, 1, 2, 2, 2], [[10, 25, 30, 10], [10, 10, 25, 30], [30, 10, 10, 25]]),
               -561.044687),
}


def _adhya4():
    q = [[0.5, 1.9, 1.3, 1], [1.4, 1.8, 1.7, 1.6], [1.2, 1.9, 1.4, 1.4], [1.5, 1.2, 1.7, 1.3],
         [1.6, 1.8, 1.6, 2], [1.2, 1.1, 1.4, 2], [1.5, 1.5, 1.5, 1.5], [1.4, 1.6, 1.2, 1.6]]
    costs = [15, 7, 4, 5, 6, 3, 5, 5]
    outputs = [(10, 15, [1.2, 1.7, 1.4, 1.7]), (25, 25, [1.4, 1.3, 1.8, 1.4]), (30, 10, [1.3, 1.3, 1.9, 1.9]),
               (6, 20, [1.2, 1.1, 1.7, 1.6]), (10, 15, [1.6, 1.9, 2, 2.5])]
    arcs = [[15, 25, 10, 20, 15], [10, 20, 15, 15, 25]]
    return network([(costs[i], 85, q[i]) for i in range(8)], [85, 85], outputs, [(i, i // 4) for i in range(8)],
                   [(pl, j, arcs[pl][j]) for pl in range(2) for j in range(5)], [])


STANDARD["adhya4"] = (_adhya4(), -877.64574)


def random_pooling(seed, inputs=5, pools=2, outputs=4, qualities=2):
    """A random instance as a user drew it: every pool may take any quality between the inputs'
    least and largest."""
    r = np.random.default_rng(seed)
    c = r.uniform(0.5, 5, (inputs, qualities))
    cost = np.round(r.uniform(5, 16, inputs), 1)
    price = np.round(r.uniform(9, 20, outputs), 1)
    demand = np.round(r.uniform(50, 250, outputs))
    limits = np.round(r.uniform(1.5, 4, (outputs, qualities)), 2)
    to_pool = (r.random((inputs, pools)) < 0.5).astype(int)
    to_pool[np.arange(inputs), r.integers(0, pools, inputs)] = 1
    direct = (r.random((inputs, outputs)) < 0.15).astype(int)
    pool_out = (r.random((pools, outputs)) < 0.7).astype(int)
    pool_out[np.arange(pools), r.integers(0, outputs, pools)] = 1
    cap = np.round(r.uniform(100, 300, pools))
    return network([(cost[i], np.inf, list(c[i])) for i in range(inputs)], list(cap),
                   [(price[j], demand[j], list(limits[j])) for j in range(outputs)],
                   [(i, pl) for i in range(inputs) for pl in range(pools) if to_pool[i, pl]],
                   [(pl, j, min(demand[j], cap[pl])) for pl in range(pools) for j in range(outputs) if pool_out[pl, j]],
                   [(i, j, demand[j]) for i in range(inputs) for j in range(outputs) if direct[i, j]])


def pooling_model(data, wide_qualities=False, **params):
    """The p-formulation of `data`; each pool's qualities range over those of the inputs it takes
    (or of all inputs with wide_qualities). Returns the model and its variables x, y, z, q."""
    m = Model("pooling")
    m.Params.OutputFlag = 0
    for name, value in params.items():
        m.setParam(name, value)
    inputs, pools, outputs = data["inputs"], data["pools"], data["outputs"]
    qualities = len(inputs[0][2])
    x = {(i, pl): m.addVar(ub=pools[pl], name=f"x[{i},{pl}]") for i, pl in data["to_pool"]}
    y = {(pl, j): m.addVar(ub=limit, name=f"y[{pl},{j}]") for pl, j, limit in data["pool_out"]}
    z = {(i, j): m.addVar(ub=limit, name=f"z[{i},{j}]") for i, j, limit in data["direct"]}
    q = {}
    for pl in range(len(pools)):
        feeding = [i for i, pool in data["to_pool"] if pool == pl or wide_qualities]
        for k in range(qualities):
            values = [inputs[i][2][k] for i in feeding]
            q[pl, k] = m.addVar(lb=min(values), ub=max(values), name=f"q[{pl},{k}]")
    for i, (cost, supply, _) in enumerate(inputs):
        if np.isfinite(supply):
            m.addConstr(quicksum(v for (a, _), v in x.items() if a == i) +
                        quicksum(v for (a, _), v in z.items() if a == i) <= supply)
    for pl, capacity in enumerate(pools):
        inflow = quicksum(v for (_, b), v in x.items() if b == pl)
        outflow = quicksum(v for (a, _), v in y.items() if a == pl)
        m.addConstr(inflow == outflow)
        m.addConstr(outflow <= capacity)
        for k in range(qualities):
            m.addConstr(q[pl, k] * outflow == quicksum(inputs[i][2][k] * v for (i, b), v in x.items() if b == pl))
    for j, (_, demand, limits) in enumerate(outputs):
        from_pools = [(pl, v) for (pl, b), v in y.items() if b == j]
        straight = [(i, v) for (i, b), v in z.items() if b == j]
        total = quicksum(v for _, v in from_pools) + quicksum(v for _, v in straight)
        m.addConstr(total <= demand)
        for k in range(qualities):
            m.addConstr(quicksum(q[pl, k] * v for pl, v in from_pools) +
                        quicksum(inputs[i][2][k] * v for i, v in straight) <= limits[k] * total)
    buy = quicksum(inputs[i][0] * v for (i, _), v in list(x.items()) + list(z.items()))
    sell = quicksum(outputs[j][0] * v for (_, j), v in list(y.items()) + list(z.items()))
    m.setObjective(buy - sell, TVR.MINIMIZE)
    return m, x, y, z, q
