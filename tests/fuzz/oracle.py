"""What a sound answer is: a solution is checked against the model as the model reads back (bounds,
integrality, rows, SOS, quadratic and general constraints) and against any rows given apart (lazy
ones), and a status against what is known of the model."""
import math
import warnings

import numpy as np

from tavrinpy import TVR

FEAS_TOL = 1e-6  # rows and bounds, relative to the size of the terms
INT_TOL = 1e-5
GEN_TOL = 1e-4  # general constraints, relative to the size of the values compared
FUNC_TOL = 5e-3  # functions, which the engine solves through a piecewise-linear stand-in
GAP_TOL = 1e-4  # an optimum may stand this far (relative) from the best value

LIMITS = {TVR.ITERATION_LIMIT, TVR.NODE_LIMIT, TVR.TIME_LIMIT, TVR.SOLUTION_LIMIT, TVR.INTERRUPTED, TVR.WORK_LIMIT,
          TVR.MEM_LIMIT, TVR.USER_OBJ_LIMIT}
STATUS_NAMES = {getattr(TVR, n): n for n in ("LOADED", "OPTIMAL", "INFEASIBLE", "INF_OR_UNBD", "UNBOUNDED", "CUTOFF",
                                             "ITERATION_LIMIT", "NODE_LIMIT", "TIME_LIMIT", "SOLUTION_LIMIT",
                                             "INTERRUPTED", "NUMERIC", "SUBOPTIMAL", "INPROGRESS", "USER_OBJ_LIMIT",
                                             "WORK_LIMIT", "MEM_LIMIT")}


# y = f(x) of the function families, a the family's parameter (the coefficients of a polynomial)
FUNCTION_VALUES = {
    "Exp": lambda x, a: math.exp(x), "ExpA": lambda x, a: a ** x, "Log": lambda x, a: math.log(x),
    "LogA": lambda x, a: math.log(x) / math.log(a), "Pow": lambda x, a: x ** a,
    "Logistic": lambda x, a: 1 / (1 + math.exp(-x)), "Sin": lambda x, a: math.sin(x), "Cos": lambda x, a: math.cos(x),
    "Tan": lambda x, a: math.tan(x), "Poly": lambda x, a: sum(c * x ** k for k, c in enumerate(reversed(a))),
}


class Unsound(Exception):
    """The package answered what the model rules out."""


def status_name(status):
    return STATUS_NAMES.get(status, str(status))


def expect_status(status, allowed, what):
    if status not in allowed:
        names = ", ".join(sorted(status_name(s) for s in allowed))
        raise Unsound(f"{what}: status {status_name(status)}, sound are {names}")


def close(a, b, rel):
    return a == b or abs(a - b) <= rel * (1 + max(abs(a), abs(b)))


class Solution:
    """A model's current solution and the reads to judge it."""

    def __init__(self, m):
        self.m = m
        self.vars = m.getVars()
        self.x = np.array(m.getAttr("X", self.vars), dtype=float) if self.vars else np.zeros(0)

    def of(self, v):
        return self.x[v.__cindex__()]

    def violations(self, extra_rows=()):
        """Each way the solution breaks the model or one of extra_rows ((terms, sense, rhs) with terms
        a list of (Var, coefficient))."""
        out = self.bound_violations() + self.row_violations() + self.sos_violations()
        out += self.quadratic_violations() + self.general_violations()
        for terms, sense, rhs in extra_rows:
            lhs = sum(c * self.of(v) for v, c in terms)
            size = 1 + abs(rhs) + sum(abs(c * self.of(v)) for v, c in terms)
            if broken(lhs, sense, rhs, FEAS_TOL * size):
                out.append(f"lazy row {[(v.VarName, c) for v, c in terms]} {sense} {rhs}: lhs {lhs}")
        return out

    def bound_violations(self):
        m, out = self.m, []
        if not self.vars:
            return out
        lb = m.getAttr("LB", self.vars)
        ub = m.getAttr("UB", self.vars)
        vtype = m.getAttr("VType", self.vars)
        for j, (x, lo, hi, t) in enumerate(zip(self.x, lb, ub, vtype)):
            off = t in "SN" and abs(x) <= FEAS_TOL  # a semi-continuous or semi-integer variable may be off
            if not off and (x < lo - FEAS_TOL * (1 + abs(lo)) or x > hi + FEAS_TOL * (1 + abs(hi))):
                out.append(f"variable {j} = {x} outside [{lo}, {hi}]")
            if t in "BIN" and abs(x - round(x)) > INT_TOL:
                out.append(f"variable {j} of type {t} = {x}")
        return out

    def row_violations(self):
        m, out = self.m, []
        constrs = m.getConstrs()
        if not constrs:
            return out
        A = m.getA()
        lhs = A @ self.x
        size = abs(A) @ abs(self.x)
        largest = abs(A).max(axis=1).toarray().ravel() if A.shape[1] else np.zeros(A.shape[0])  # rows of no terms
        for i, (value, s, big, sense, rhs) in enumerate(zip(lhs, size, largest, m.getAttr("Sense", constrs),
                                                            m.getAttr("RHS", constrs))):
            # a row is held within the tolerance relative to its terms, or within it moving one variable
            tol = FEAS_TOL * max(1 + s + abs(rhs), big)
            if broken(value, sense, rhs, tol):
                out.append(f"row {i}: {value} {sense} {rhs}")
        return out

    def sos_violations(self):
        out = []
        for s in self.m.getSOSs():
            kind, members, weights = self.m.getSOS(s)
            order = [v for _, v in sorted(zip(weights, members), key=lambda p: p[0])]
            nonzero = [k for k, v in enumerate(order) if abs(self.of(v)) > FEAS_TOL]
            if len(nonzero) > kind or (kind == 2 and len(nonzero) == 2 and nonzero[1] != nonzero[0] + 1):
                out.append(f"SOS{kind} with nonzero members at {nonzero}")
        return out

    def quadratic_violations(self):
        out = []
        for q in self.m.getQConstrs():
            row = self.m.getQCRow(q)
            value = row.getValue()
            if broken(value, q.QCSense, q.QCRHS, FEAS_TOL * (1 + abs(value) + abs(q.QCRHS))):
                out.append(f"quadratic constraint {q.__cindex__()}: {value} {q.QCSense} {q.QCRHS}")
        return out

    def general_violations(self):
        out = []
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            for g in self.m.getGenConstrs():
                problem = self.general(g)
                if problem:
                    out.append(f"general constraint {g.__cindex__()} ({g.GenConstrType}): {problem}")
        return out

    def general(self, g):
        """What is wrong with general constraint g at the solution, or None."""
        m, x, kind = self.m, self.of, g.GenConstrType
        if kind in (TVR.GENCONSTR_MAX, TVR.GENCONSTR_MIN):
            r, vs, c = (m.getGenConstrMax if kind == TVR.GENCONSTR_MAX else m.getGenConstrMin)(g)
            values = [x(v) for v in vs] + ([c] if abs(c) < TVR.INFINITY else [])
            want = (max if kind == TVR.GENCONSTR_MAX else min)(values) if values else None
            return off(x(r), want, GEN_TOL)
        if kind == TVR.GENCONSTR_ABS:
            r, a = m.getGenConstrAbs(g)
            return off(x(r), abs(x(a)), GEN_TOL)
        if kind in (TVR.GENCONSTR_AND, TVR.GENCONSTR_OR):
            r, vs = (m.getGenConstrAnd if kind == TVR.GENCONSTR_AND else m.getGenConstrOr)(g)
            values = [x(v) > 0.5 for v in vs]
            want = float(all(values) if kind == TVR.GENCONSTR_AND else any(values))
            return off(x(r), want, INT_TOL)
        if kind == TVR.GENCONSTR_NORM:
            r, vs, which = m.getGenConstrNorm(g)
            values = [abs(x(v)) for v in vs]
            want = {1.0: sum(values), 2.0: math.sqrt(sum(v * v for v in values))}.get(which, max(values, default=0.0))
            return off(x(r), want, GEN_TOL) if which else None
        if kind == TVR.GENCONSTR_INDICATOR:
            b, value, le, sense, rhs = m.getGenConstrIndicator(g)
            if abs(x(b) - value) > 0.5:
                return None
            lhs = sum(le.getCoeff(k) * x(le.getVar(k)) for k in range(le.size())) + le.getConstant()
            size = 1 + abs(rhs) + sum(abs(le.getCoeff(k) * x(le.getVar(k))) for k in range(le.size()))
            return f"active, {lhs} {sense} {rhs}" if broken(lhs, sense, rhs, GEN_TOL * size) else None
        if kind == TVR.GENCONSTR_PWL:
            xv, yv, xs, ys = m.getGenConstrPWL(g)
            return off(x(yv), pwl_values(xs, ys, x(xv), GEN_TOL * (1 + abs(x(xv)))), GEN_TOL)
        if kind == TVR.GENCONSTR_NL:
            r, opcode, data, parent = m.getGenConstrNLAdv(g)
            return off(x(r), evaluate(opcode, data, parent, x), GEN_TOL)
        return self.function(g, kind)

    def function(self, g, kind):
        name = {TVR.GENCONSTR_POLY: "Poly", TVR.GENCONSTR_EXP: "Exp", TVR.GENCONSTR_EXPA: "ExpA",
                TVR.GENCONSTR_LOG: "Log", TVR.GENCONSTR_LOGA: "LogA", TVR.GENCONSTR_POW: "Pow",
                TVR.GENCONSTR_LOGISTIC: "Logistic", TVR.GENCONSTR_SIN: "Sin", TVR.GENCONSTR_COS: "Cos",
                TVR.GENCONSTR_TAN: "Tan"}[kind]
        got = getattr(self.m, "getGenConstr" + name)(g)
        xv, yv, a = got[0], got[1], got[2] if len(got) > 2 else None
        if max(-xv.LB, xv.UB) >= TVR.INFINITY:  # approximated over bounds the rows imply: no error known
            return None
        try:
            want = FUNCTION_VALUES[name](self.of(xv), a)
        except (ValueError, ZeroDivisionError, OverflowError):
            return f"x = {self.of(xv)} outside the function's domain"
        return off(self.of(yv), want, FUNC_TOL)


def broken(lhs, sense, rhs, tol):
    if sense == "<":
        return lhs > rhs + tol
    if sense == ">":
        return lhs < rhs - tol
    return abs(lhs - rhs) > tol


def off(got, want, tol):
    """None when got matches want (or any of a list of wants) within tol relative to their size."""
    if want is None:
        return None
    wants = want if isinstance(want, list) else [want]
    if any(abs(got - w) <= tol * (1 + abs(w)) for w in wants):
        return None
    return f"{got}, should be {want}"


def pwl_values(xs, ys, x, tol):
    """The values of the piecewise-linear function at x (two at a jump), continued along its end
    segments."""
    n = len(xs)

    def line(a, b, at):
        slope = (ys[b] - ys[a]) / (xs[b] - xs[a]) if xs[b] > xs[a] else 0.0
        return ys[at] + slope * (x - xs[at])

    out = []
    if x <= xs[0] + tol:
        out.append(line(0, 1, 0))
    if x >= xs[-1] - tol:
        out.append(line(n - 2, n - 1, n - 1))
    for k in range(n - 1):
        if xs[k] - tol <= x <= xs[k + 1] + tol:
            out += [ys[k], ys[k + 1]] if xs[k + 1] - xs[k] <= tol else [line(k, k + 1, k)]
    return out


NL_FUNCTIONS = {TVR.OPCODE_SQUARE: lambda a: a * a, TVR.OPCODE_SQRT: math.sqrt, TVR.OPCODE_SIN: math.sin,
                TVR.OPCODE_COS: math.cos, TVR.OPCODE_TAN: math.tan, TVR.OPCODE_EXP: math.exp,
                TVR.OPCODE_LOG: math.log, TVR.OPCODE_LOG2: math.log2, TVR.OPCODE_LOG10: math.log10,
                TVR.OPCODE_LOGISTIC: lambda a: 1 / (1 + math.exp(-a)), TVR.OPCODE_TANH: math.tanh,
                TVR.OPCODE_UMINUS: lambda a: -a}


def evaluate(opcode, data, parent, value_of):
    """The value of an expression tree in the three arrays at the solution."""
    children = [[] for _ in opcode]
    for i, p in enumerate(parent):
        if p >= 0:
            children[p].append(i)

    def at(i):
        op, args = opcode[i], [at(k) for k in children[i]]
        if op == TVR.OPCODE_CONSTANT:
            return data[i]
        if op == TVR.OPCODE_VARIABLE:
            return value_of(data[i])
        if op == TVR.OPCODE_PLUS:
            return sum(args)
        if op == TVR.OPCODE_MINUS:
            return args[0] - sum(args[1:])
        if op == TVR.OPCODE_MULTIPLY:
            return math.prod(args)
        if op == TVR.OPCODE_DIVIDE:
            return args[0] / args[1]
        if op == TVR.OPCODE_POW:
            return args[0] ** args[1]
        if op == TVR.OPCODE_SIGNPOW:
            return math.copysign(abs(args[0]) ** args[1], args[0])
        return NL_FUNCTIONS[op](args[0])

    try:
        return at(parent.index(-1))
    except (ValueError, ZeroDivisionError, OverflowError):
        return None


def planted_statuses(p):
    """The statuses sound for a planted model."""
    if p.local:
        return set(STATUS_NAMES) - {TVR.LOADED, TVR.INPROGRESS}
    honest = LIMITS | {TVR.NUMERIC}
    if p.kind == "infeasible":
        return honest | {TVR.INFEASIBLE, TVR.INF_OR_UNBD}
    if p.kind == "ray":
        return honest | {TVR.UNBOUNDED, TVR.INF_OR_UNBD}
    return honest | {TVR.OPTIMAL, TVR.SUBOPTIMAL} | (set() if p.bounded else {TVR.UNBOUNDED, TVR.INF_OR_UNBD})


def judge_solution(m, what, extra_rows=()):
    """The model's solution, if it has one, must satisfy it; the objective value must be its own."""
    if m.SolCount == 0:
        return None
    s = Solution(m)
    wrong = s.violations(extra_rows)
    if wrong:
        raise Unsound(f"{what}: status {status_name(m.Status)} with a solution that breaks the model: " +
                      "; ".join(wrong[:6]))
    if m.Status == TVR.OPTIMAL and m.NumObj <= 1:
        own = m.getObjective().getValue()
        if not close(m.ObjVal, own, FEAS_TOL):
            raise Unsound(f"{what}: ObjVal {m.ObjVal} but the objective at the solution is {own}")
    return s


def judge_planted(m, p, what, extra_rows=()):
    """Status and solution of a solved planted model; an optimum no worse than the planted point."""
    expect_status(m.Status, planted_statuses(p), what)
    judge_solution(m, what, extra_rows)
    if m.Status == TVR.OPTIMAL and p.kind == "feasible" and not p.local:
        at_point = p.objective_at_point
        slack = GAP_TOL * (1 + abs(at_point)) + p.approximation
        if p.sense * (m.ObjVal - at_point) > slack:
            raise Unsound(f"{what}: optimum {m.ObjVal} worse than the planted point's {at_point}")
