"""Second-order cone models as a practitioner writes them (the benchmarks use them too)."""
from tavrinpy import quicksum
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

INF = TVR.INFINITY


def weber(customers, radius=20.0, centre=(30.0, 30.0), weights=None):
    """One facility F within a disk, Euclidean distances d_i = ||F - c_i|| as 2-norm general
    constraints, their sum (weighted by `weights` where given) minimised; the disk as a norm whose
    result only has an upper bound. The model writes no log; returns it with F."""
    m = Model("weber")
    m.Params.OutputFlag = 0
    f = m.addVars(2, lb=-INF, name="F")
    dists = []
    for px, py in list(customers) + [centre]:
        d = m.addVar()
        dx, dy = m.addVar(lb=-INF), m.addVar(lb=-INF)
        m.addConstr(dx == f[0] - px)
        m.addConstr(dy == f[1] - py)
        m.addGenConstrNorm(d, [dx, dy], 2.0)
        dists.append(d)
    dists[-1].UB = radius
    costs = [1.0] * len(dists[:-1]) if weights is None else [float(w) for w in weights]
    m.setObjective(quicksum(w * d for w, d in zip(costs, dists[:-1])), TVR.MINIMIZE)
    return m, f
