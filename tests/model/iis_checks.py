"""The subsystem computeIIS leaves, as members, and the status of a model that keeps only some of them:
what the IIS tests check a subsystem against."""
from tavrinpy._tvr import TVR

from .solution_checks import INF, broken


def iis_members(m):
    """The subsystem as (kind, name) pairs."""
    return ([("genconstr", g.GenConstrName) for g in m.getGenConstrs() if g.IISGenConstr]
            + [("constr", c.ConstrName) for c in m.getConstrs() if c.IISConstr]
            + [("lb", v.VarName) for v in m.getVars() if v.IISLB]
            + [("ub", v.VarName) for v in m.getVars() if v.IISUB])


def status_of(m, members):
    """The status of a copy of m that keeps only the given members (its other rows and general
    constraints removed, its other bounds made infinite; a binary stays integral, and one that an
    indicator kept triggers, or that an and or an or kept takes, stays binary, as they require)
    without objective; a solution is checked against that copy."""
    keep = set(members)
    sub = m.copy()
    sub.remove([g for g in sub.getGenConstrs() if ("genconstr", g.GenConstrName) not in keep])
    sub.remove([c for c in sub.getConstrs() if ("constr", c.ConstrName) not in keep])
    sub.update()
    triggers = {sub.getGenConstrIndicator(g)[0].VarName for g in sub.getGenConstrs()
                if g.GenConstrType == TVR.GENCONSTR_INDICATOR}
    logic = {TVR.GENCONSTR_AND: sub.getGenConstrAnd, TVR.GENCONSTR_OR: sub.getGenConstrOr}
    for g in sub.getGenConstrs():
        if g.GenConstrType in logic:
            resultant, operands = logic[g.GenConstrType](g)
            triggers |= {v.VarName for v in [resultant] + operands}
    for v in sub.getVars():
        if v.VType == TVR.BINARY and v.VarName not in triggers:
            v.VType = TVR.INTEGER
            v.LB, v.UB = max(v.LB, 0), min(v.UB, 1)
        if ("lb", v.VarName) not in keep:
            v.LB = -INF
        if ("ub", v.VarName) not in keep:
            v.UB = INF
    sub.setObjective(0)
    sub.optimize()
    if sub.Status == TVR.OPTIMAL:
        assert broken(sub) == []
    return sub.Status
