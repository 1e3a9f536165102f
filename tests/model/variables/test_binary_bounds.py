"""A binary variable's bounds read as the engine solves it, within [0, 1]: what an irreducible
infeasible subsystem names of them then holds outside the package too."""
import math

import numpy as np
import pytest
from scipy.optimize import Bounds, LinearConstraint, milp

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

INF = math.inf


@pytest.mark.parametrize("lb, ub, reads", [
    (0.0, TVR.INFINITY, (0.0, 1.0)),
    (-5.0, 3.0, (0.0, 1.0)),
    (0.0, 0.5, (0.0, 0.5)),
    (1.0, TVR.INFINITY, (1.0, 1.0)),
    (0.0, 0.0, (0.0, 0.0)),
])
def test_binary_bounds_read_as_the_engine_solves_them(lb, ub, reads):
    m = Model()
    b = m.addVar(lb=lb, ub=ub, vtype=TVR.BINARY)
    m.update()
    assert (b.LB, b.UB) == reads == tuple(m.getAttr("LB", [b]) + m.getAttr("UB", [b]))
    b.VType = TVR.CONTINUOUS  # the bounds as set come back with another type
    m.update()
    assert (b.LB, b.UB) == (lb, INF if ub >= TVR.INFINITY else ub)


def test_an_iis_of_a_plan_with_binaries_holds_outside():
    """Two units, each on or off, cannot meet the demand together: the subsystem names the units'
    upper bounds, and with the bounds as they read an outside solver finds it infeasible too (with
    an upper bound of infinity it would not be)."""
    m = Model("plan")
    m.Params.OutputFlag = 0
    on = [m.addVar(vtype=TVR.BINARY, name=f"on{k}") for k in range(2)]
    made = [m.addVar(name=f"made{k}") for k in range(2)]
    m.addConstr(made[0] <= 40 * on[0], "cap0")
    m.addConstr(made[1] <= 30 * on[1], "cap1")
    m.addConstr(made[0] + made[1] >= 80, "demand")
    m.computeIIS()
    vs, rows = m.getVars(), [c for c in m.getConstrs() if c.IISConstr]
    assert [v.IISUB for v in on] == [1, 1] and len(rows) == 3
    lower = [v.LB if v.IISLB else -INF for v in vs]
    upper = [v.UB if v.IISUB else INF for v in vs]
    a = m.getA().toarray()[[c.__cindex__() for c in rows]]
    sides = [(c.RHS if c.Sense != "<" else -INF, c.RHS if c.Sense != ">" else INF) for c in rows]
    outside = milp(np.zeros(len(vs)), integrality=[v.VType != "C" for v in vs], bounds=Bounds(lower, upper),
                   constraints=LinearConstraint(a, *zip(*sides)))
    assert outside.status == 2  # infeasible
