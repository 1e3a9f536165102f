"""A model as its attributes and getters give it, to compare a model with one read back from its files."""
import tavrinpy


def description(m):
    """The model as its attributes and getters give it."""
    m.update()

    def terms(expr):
        if isinstance(expr, tavrinpy.QuadExpr):
            quad = sorted((expr.getVar1(k).VarName, expr.getVar2(k).VarName, expr.getCoeff(k))
                          for k in range(expr.size()))
            return quad, terms(expr.getLinExpr())
        return sorted((expr.getVar(k).VarName, expr.getCoeff(k)) for k in range(expr.size())), expr.getConstant()
    return {
        "model": (m.ModelName, m.ModelSense, m.ObjCon, m.NumVars, m.NumConstrs, m.NumQConstrs, m.NumSOS),
        "vars": [(v.VarName, v.LB, v.UB, v.Obj, v.VType) for v in m.getVars()],
        "rows": [(c.ConstrName, c.Sense, c.RHS, terms(m.getRow(c))) for c in m.getConstrs()],
        "qrows": [(q.QCName, q.QCSense, q.QCRHS, terms(m.getQCRow(q))) for q in m.getQConstrs()],
        "sos": [(t, [v.VarName for v in vs], w) for t, vs, w in (m.getSOS(s) for s in m.getSOSs())],
        "objective": terms(m.getObjective()),
    }
