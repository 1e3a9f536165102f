"""A solution checked against the model as its getters describe it: bounds (0 or within them for a
semi-continuous or semi-integer variable), integrality, linear and quadratic rows, SOS constraints
and general constraints, each evaluated here rather than trusted to the status."""
import math
import warnings

import numpy as np

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

TOL = 1e-6
INF = 1e100
# what the default FuncPieceError lets a function's piecewise-linear stand-in deviate, with room
FUNCTION_TOL = 2e-3


def close(a, b):
    return abs(a - b) <= TOL * (1 + abs(b))


def pwl_values(xs, ys, x):
    """The values of the piecewise-linear function through the points at x, continued along its end
    segments: two at a jump (two points of one x), else one."""
    def line(a, b, at):
        slope = (ys[b] - ys[a]) / (xs[b] - xs[a]) if xs[b] > xs[a] else 0.0
        return ys[at] + slope * (x - xs[at])
    n = len(xs)
    values = [ys[k] for k in range(n) if close(x, xs[k])]
    if x <= xs[0]:
        values.append(line(0, 1, 0) if n > 1 else ys[0])
    if x >= xs[-1]:
        values.append(line(n - 2, n - 1, n - 1) if n > 1 else ys[0])
    values += [line(k, k + 1, k) for k in range(n - 1) if xs[k] < x < xs[k + 1]]
    return values


def pwl_value(xs, ys, x):
    """The function's value at x where it has one."""
    return pwl_values(xs, ys, x)[-1]


# function constraints y = f(x) of no options: the getter and f
FUNCTIONS = {
    TVR.GENCONSTR_EXP: ("getGenConstrExp", math.exp),
    TVR.GENCONSTR_SIN: ("getGenConstrSin", math.sin),
    TVR.GENCONSTR_COS: ("getGenConstrCos", math.cos),
    TVR.GENCONSTR_LOGISTIC: ("getGenConstrLogistic", lambda v: 1.0 / (1.0 + math.exp(-v))),
}
BASED = {  # functions of x and a number a
    TVR.GENCONSTR_POW: ("getGenConstrPow", lambda v, a: v ** a),
    TVR.GENCONSTR_LOGA: ("getGenConstrLogA", lambda v, a: math.log(v, a)),
    TVR.GENCONSTR_EXPA: ("getGenConstrExpA", lambda v, a: a ** v),
}


def holds(m, g):
    """Whether general constraint g holds at the solution, by its type and getter."""
    kind = g.GenConstrType
    if kind in (TVR.GENCONSTR_MAX, TVR.GENCONSTR_MIN):
        r, vs, c = (m.getGenConstrMax if kind == TVR.GENCONSTR_MAX else m.getGenConstrMin)(g)
        pick = max if kind == TVR.GENCONSTR_MAX else min
        values = [v.X for v in vs] + ([c] if abs(c) < INF else [])
        return close(r.X, pick(values))
    if kind == TVR.GENCONSTR_ABS:
        r, a = m.getGenConstrAbs(g)
        return close(r.X, abs(a.X))
    if kind in (TVR.GENCONSTR_AND, TVR.GENCONSTR_OR):
        r, vs = (m.getGenConstrAnd if kind == TVR.GENCONSTR_AND else m.getGenConstrOr)(g)
        values = [round(v.X) for v in vs]
        return round(r.X) == (all(values) if kind == TVR.GENCONSTR_AND else any(values))
    if kind == TVR.GENCONSTR_NORM:
        r, vs, which = m.getGenConstrNorm(g)
        value = sum(abs(v.X) for v in vs) if which == 1 else math.hypot(*(v.X for v in vs)) if which == 2 else \
            max([abs(v.X) for v in vs] + [0.0])
        return close(r.X, value)
    if kind == TVR.GENCONSTR_INDICATOR:
        b, value, le, sense, rhs = m.getGenConstrIndicator(g)
        if round(b.X) != value:
            return True
        lhs = le.getValue()
        return {"<": lhs <= rhs + TOL, ">": lhs >= rhs - TOL, "=": close(lhs, rhs)}[sense]
    if kind == TVR.GENCONSTR_PWL:
        x, y, xs, ys = m.getGenConstrPWL(g)
        return any(close(y.X, v) for v in pwl_values(xs, ys, x.X))
    if kind in FUNCTIONS:
        getter, f = FUNCTIONS[kind]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            x, y = getattr(m, getter)(g)
        return abs(y.X - f(x.X)) <= FUNCTION_TOL
    if kind in BASED:
        getter, f = BASED[kind]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            x, y, a = getattr(m, getter)(g)
        return abs(y.X - f(x.X, a)) <= FUNCTION_TOL
    raise AssertionError(kind)


def sos_holds(m, s):
    kind, members, weights = m.getSOS(s)
    ordered = [v.X for _, v in sorted(zip(weights, members), key=lambda p: p[0])]
    nonzero = [k for k, x in enumerate(ordered) if abs(x) > TOL]
    return not nonzero or nonzero[-1] - nonzero[0] < kind


def row_holds(lhs, sense, rhs):
    return {"<": lhs <= rhs + TOL * (1 + abs(rhs)), ">": lhs >= rhs - TOL * (1 + abs(rhs)), "=": close(lhs, rhs)}[sense]


def broken(m):
    """What the solution (X) breaks, one line each; empty when it satisfies the model."""
    out = []
    vs = m.getVars()
    x = np.array([v.X for v in vs])
    for v, value in zip(vs, x):
        semi = v.VType in "SN" and abs(value) <= TOL
        if not semi and (value < v.LB - TOL * (1 + abs(v.LB)) or value > v.UB + TOL * (1 + abs(v.UB))):
            out.append(f"{v.VarName} = {value} outside [{v.LB}, {v.UB}]")
        if v.VType in "BIN" and abs(value - round(value)) > 1e-5:
            out.append(f"{v.VarName} = {value} is not integral")
    constrs = m.getConstrs()
    activity = m.getA() @ x if constrs else []
    for c, lhs in zip(constrs, activity):
        if not row_holds(lhs, c.Sense, c.RHS):
            out.append(f"{c.ConstrName}: {lhs} {c.Sense} {c.RHS} fails")
    for q in m.getQConstrs():
        lhs = m.getQCRow(q).getValue()
        if not row_holds(lhs, q.QCSense, q.QCRHS):
            out.append(f"{q.QCName}: {lhs} {q.QCSense} {q.QCRHS} fails")
    out += [f"SOS {k} broken" for k, s in enumerate(m.getSOSs()) if not sos_holds(m, s)]
    out += [f"general constraint {g.GenConstrName!r} broken" for g in m.getGenConstrs() if not holds(m, g)]
    return out


def worst_violation(m):
    """The largest absolute amount by which the solution (X) leaves a bound (or 0 for a
    semi-continuous or semi-integer variable), a linear row or a quadratic row: what FeasibilityTol
    limits."""
    def beyond(lhs, sense, rhs):
        return max(lhs - rhs if sense in "<=" else 0.0, rhs - lhs if sense in ">=" else 0.0)

    def outside(v, value):
        gap = max(v.LB - value, value - v.UB, 0.0)
        return min(gap, abs(value)) if v.VType in "SN" else gap
    vs = m.getVars()
    x = np.array([v.X for v in vs])
    worst = max([outside(v, value) for v, value in zip(vs, x)], default=0.0)
    constrs = m.getConstrs()
    if constrs:
        worst = max(worst, max(beyond(lhs, c.Sense, c.RHS) for c, lhs in zip(constrs, m.getA() @ x)))
    return max([worst] + [beyond(m.getQCRow(q).getValue(), q.QCSense, q.QCRHS) for q in m.getQConstrs()])


def quiet(name="model"):
    """A model whose solves write no log."""
    m = Model(name)
    m.Params.OutputFlag = 0
    return m


def solved(m, status=TVR.OPTIMAL):
    """m optimised, with the status expected and a solution that satisfies the model."""
    m.optimize()
    assert m.Status == status
    assert broken(m) == []
    return m


def solved_by(build, method, threads, presolve):
    """A quiet model built by build(m), solved with the method, thread count and presolve given."""
    m = quiet("lp")
    build(m)
    m.setParam("Method", method)
    m.setParam("Threads", threads)
    m.setParam("Presolve", presolve)
    m.optimize()
    return m


def highs_objective(m):
    """The optimum of the LP m as scipy's HiGHS finds it, from the model's matrix, sides, bounds and
    objective as its getters give them."""
    import scipy.sparse as sp
    from scipy.optimize import linprog

    columns, rows = m.getVars(), m.getConstrs()
    a = m.getA().tocsr()
    rhs = np.array(m.getAttr("RHS", rows))
    sense = np.array(m.getAttr("Sense", rows))
    bounds = [(None if lb <= -INF else lb, None if ub >= INF else ub)
              for lb, ub in zip(m.getAttr("LB", columns), m.getAttr("UB", columns))]
    upper = sp.vstack([a[sense == "<"], -a[sense == ">"]])
    equal = sense == "="
    result = linprog(m.ModelSense * np.array(m.getAttr("Obj", columns)),
                     A_ub=upper if upper.shape[0] else None, b_ub=np.r_[rhs[sense == "<"], -rhs[sense == ">"]],
                     A_eq=a[equal] if equal.any() else None, b_eq=rhs[equal] if equal.any() else None,
                     bounds=bounds, method="highs")
    assert result.status == 0, result.message
    return m.ModelSense * result.fun + m.ObjCon
