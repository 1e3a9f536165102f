"""Seeded random small infeasible models (rows, integer and binary columns, general constraints, SOS
constraints) and their irreducible infeasible subsystems, judged by an oracle of its own: scipy's HiGHS on
the members alone (integrality kept, every other bound infinite), each general and SOS constraint in the
subsystem enumerated as the cases it allows. Every subsystem must be infeasible; one flagged minimal must
be feasible without any one of its members; a feasible model must be refused. Run as
`python -m tests.fuzz.iis_models SEED COUNT` (models SEED, SEED+1, ...); exit status 3 on an unsound
subsystem, with the model's seed and what was wrong."""
import itertools
import math
import random
import sys
from fractions import Fraction

import numpy as np
from scipy.optimize import Bounds, LinearConstraint, milp

from tavrinpy import TVR, Model, TavrinError, quicksum

from .model_batches import main
from .oracle_worker import OracleCrashed, apart

INF = math.inf


def random_columns(r):
    cols = []
    for _ in range(r.randint(3, 8)):
        vtype = r.choice("CCIIB")
        if vtype == "B":
            cols.append((vtype, 0, 1))
            continue
        lb = r.choice([-INF, -3, -2, -1, 0, 0, 0, 1, 2, -1.5, 0.5])
        ub = r.choice([INF, 0.5]) if lb == -INF else lb + r.choice([0, 1, 2, 3, 4, 6, 2.5, INF])
        cols.append((vtype, lb, ub))
    return cols


def random_point(r, cols):
    """A value in each column's domain, integral where the column is (where its bounds hold an integer)."""
    point = []
    for vtype, lb, ub in cols:
        low = max(lb, -4) if lb > -INF else min(ub, 4) - 4
        high = min(ub, low + 4)
        value = r.uniform(low, high)
        if vtype == "C":
            point.append(round(value * 2) / 2)
        elif math.ceil(low) <= math.floor(high):
            point.append(min(max(math.floor(value), math.ceil(low)), math.floor(high)))
        else:
            point.append(math.floor(value))
    return point


def rows_through(r, cols, point, count):
    """Rows that the point meets, some tightly: (columns, coefficients, lower side, upper side)."""
    rows = []
    for _ in range(count):
        idx = r.sample(range(len(cols)), r.randint(1, min(4, len(cols))))
        coef = [r.choice([-3, -2, -1, 1, 2, 3, 0.5]) for _ in idx]
        at = sum(c * point[j] for c, j in zip(coef, idx))
        kind = r.choice("<<>>=r")
        slack = r.choice([0, 0.5, 1, 3])
        lo, hi = {"<": (-INF, at + slack), ">": (at - slack, INF), "=": (at, at), "r": (at - slack, at + 1)}[kind]
        rows.append((idx, coef, lo, hi))
    return rows


def conflict(r, cols, rows, general, sos):
    """Adds what no point meets: rows beyond the columns' reach, two rows apart, an equation that has
    no integral point (even coefficients, odd right-hand side), or a general or SOS constraint that the
    rows contradict. New columns go at the end of cols."""
    def new_col(vtype, lb, ub):
        cols.append((vtype, lb, ub))
        return len(cols) - 1

    ints = [j for j, (vtype, _, _) in enumerate(cols) if vtype != "C"]
    kind = r.choice(["reach", "apart", "parity", "parity", "max", "and", "indicator", "sos", "abs"])
    if kind == "reach":
        idx = r.sample(range(len(cols)), r.randint(1, min(3, len(cols))))
        coef = [r.choice([-2, -1, 1, 2]) for _ in idx]
        top = sum(c * (cols[j][2] if c > 0 else cols[j][1]) for c, j in zip(coef, idx))
        if math.isfinite(top):
            rows.append((idx, coef, top + r.choice([0.5, 1, 2]), INF))
            return
        kind = "apart"
    if kind == "apart":
        idx = r.sample(range(len(cols)), r.randint(1, min(3, len(cols))))
        coef = [r.choice([-2, -1, 1, 2]) for _ in idx]
        rows.append((idx, coef, -INF, 1.0))
        rows.append(([*idx], [2 * c for c in coef], 3.0, INF))
    elif kind == "parity":
        if not ints:
            ints = [new_col("I", -INF, INF)]
        idx = r.sample(ints, r.randint(1, min(3, len(ints))))
        coef = [r.choice([-4, -2, 2, 4]) for _ in idx]
        rhs = r.choice([-3, -1, 1, 3, 5, 7])
        rows.append((idx, coef, rhs, rhs) if r.random() < 0.7 else (idx, coef, rhs - 0.5, rhs + 0.5))
    elif kind == "max":
        x, y = new_col("C", r.choice([2, 3]), 10), new_col("C", -INF, 1)
        res = new_col("C", -INF, INF)
        general.append(("max" if r.random() < 0.5 else "min", res, [x, y], r.choice([None, 1.5])))
        if general[-1][0] == "max":
            rows.append(([res], [1], -INF, 1.5))
        else:
            rows.append(([res], [1], 2, INF))
    elif kind == "abs":
        x, res = new_col("C", -INF, r.choice([-3, -2])), new_col("C", -INF, INF)
        general.append(("abs", res, x))
        rows.append(([res], [1], -INF, 1.5))
    elif kind == "and":
        a, b, res = (new_col("B", 0, 1) for _ in range(3))
        general.append(("and" if r.random() < 0.5 else "or", res, [a, b]))
        if general[-1][0] == "and":
            rows.append(([a, b], [1, 1], 2, INF))
            rows.append(([res], [1], -INF, 0))
        else:
            rows.append(([a, b], [1, 1], -INF, 0))
            rows.append(([res], [1], 1, INF))
    elif kind == "indicator":
        b, x = new_col("B", 0, 1), new_col("C", 0, r.choice([3, 4]))
        value = r.choice([0, 1])
        general.append(("indicator", b, value, [x], [1.0], ">", 5.0))
        rows.append(([b], [1], value, value))
    else:  # two SOS members, neither of which reaches the row alone
        x, y = new_col("C", 0, 2), new_col(r.choice("CI"), 0, 2)
        sos.append((1, [x, y], [1, 2]))
        rows.append(([x, y], [1, 1], 3, 3))


def beside(r, cols, general, sos):
    """General and SOS constraints that may play no part."""
    if r.random() < 0.3 and len(cols) >= 3:
        res, a, b = r.sample(range(len(cols)), 3)
        family = r.choice(["max", "min", "abs"])
        if family == "abs":
            general.append(("abs", res, a))
        else:
            general.append((family, res, [a, b], r.choice([None, 0.0, 2.0])))
    zeros = [j for j, (_, lb, ub) in enumerate(cols) if lb <= 0 <= ub]
    if r.random() < 0.3 and len(zeros) >= 2:
        members = r.sample(zeros, min(len(zeros), r.randint(2, 3)))
        sos.append((r.choice([1, 2]), members, list(range(1, len(members) + 1))))


def random_model(seed):
    """(columns, rows, general constraints, SOS constraints): an infeasible model in most cases."""
    r = random.Random(seed)
    cols = random_columns(r)
    rows = rows_through(r, cols, random_point(r, cols), r.randint(1, 5))
    general, sos = [], []
    beside(r, cols, general, sos)
    for _ in range(r.choice([1, 1, 1, 2])):
        conflict(r, cols, rows, general, sos)
    order = list(range(len(rows)))
    r.shuffle(order)
    return cols, [rows[i] for i in order], general, sos


def bound(value):
    return TVR.INFINITY if value == INF else -TVR.INFINITY if value == -INF else value


def build(spec):
    cols, rows, general, sos = spec
    m = Model()
    m.Params.OutputFlag = 0
    x = [m.addVar(lb=bound(lb), ub=bound(ub), vtype=vtype, name=f"x{j}") for j, (vtype, lb, ub) in enumerate(cols)]
    for i, (idx, coef, lo, hi) in enumerate(rows):
        expr = quicksum(c * x[j] for c, j in zip(coef, idx))
        if lo == hi:
            m.addLConstr(expr, "=", lo, f"c{i}")
        elif lo == -INF:
            m.addLConstr(expr, "<", hi, f"c{i}")
        elif hi == INF:
            m.addLConstr(expr, ">", lo, f"c{i}")
        else:
            m.addRange(expr, lo, hi, f"c{i}")
    for k, g in enumerate(general):
        name = f"g{k}"
        if g[0] in ("and", "or"):
            add = m.addGenConstrAnd if g[0] == "and" else m.addGenConstrOr
            add(x[g[1]], [x[j] for j in g[2]], name=name)
        elif g[0] in ("max", "min"):
            add = m.addGenConstrMax if g[0] == "max" else m.addGenConstrMin
            constant = g[3] if g[3] is not None else (-TVR.INFINITY if g[0] == "max" else TVR.INFINITY)
            add(x[g[1]], [x[j] for j in g[2]], constant=constant, name=name)
        elif g[0] == "abs":
            m.addGenConstrAbs(x[g[1]], x[g[2]], name=name)
        else:
            _, b, value, idx, coef, sense, rhs = g
            m.addGenConstrIndicator(x[b], value, quicksum(c * x[j] for c, j in zip(coef, idx)), sense, rhs, name=name)
    for kind, members, weights in sos:
        m.addSOS(TVR.SOS_TYPE1 if kind == 1 else TVR.SOS_TYPE2, [x[j] for j in members], weights)
    m.update()
    return m


def subsystem(m):
    """The members of the IIS that m holds, as (kind, index) pairs."""
    return ({("row", i) for i, c in enumerate(m.getConstrs()) if c.IISConstr}
            | {("lb", j) for j, v in enumerate(m.getVars()) if v.IISLB}
            | {("ub", j) for j, v in enumerate(m.getVars()) if v.IISUB}
            | {("gen", k) for k, g in enumerate(m.getGenConstrs()) if g.IISGenConstr}
            | {("sos", s) for s, o in enumerate(m.getSOSs()) if o.IISSOS})


class Case:
    """One case of what the members allow: bounds, integrality and rows over the model's columns, as the
    model reads back (addRange adds a column of its own); a binary's bounds are those of [0, 1] it has."""

    def __init__(self, m, members):
        cols = m.getVars()
        binary = np.array([v.VType == TVR.BINARY for v in cols])
        lb = np.array([v.LB for v in cols], float)
        ub = np.array([v.UB for v in cols], float)
        lb[binary], ub[binary] = np.maximum(lb[binary], 0), np.minimum(ub[binary], 1)
        self.lb = np.where([("lb", j) in members for j in range(len(cols))], lb, -INF)
        self.ub = np.where([("ub", j) in members for j in range(len(cols))], ub, INF)
        self.integral = np.array([v.VType != TVR.CONTINUOUS for v in cols], int)
        a = m.getA().tocsr()
        self.rows = []
        for i, c in enumerate(m.getConstrs()):
            if ("row", i) in members:
                terms = list(zip(a.indices[a.indptr[i]:a.indptr[i + 1]], a.data[a.indptr[i]:a.indptr[i + 1]]))
                self.row(terms, c.RHS if c.Sense != "<" else -INF, c.RHS if c.Sense != ">" else INF)

    def row(self, terms, lo, hi):
        self.rows.append((terms, lo, hi))

    def binary(self, j):
        self.integral[j] = 1
        self.lb[j], self.ub[j] = max(self.lb[j], 0), min(self.ub[j], 1)

    def fix(self, j, value):
        self.lb[j], self.ub[j] = max(self.lb[j], value), min(self.ub[j], value)

    def misses_every_multiple(self, lb, ub):
        """Whether a row's integer terms must take a value that is no multiple of the greatest common
        divisor of their coefficients, given what its other terms reach (exact, in fractions)."""
        for terms, lo, hi in self.rows:
            if not (math.isfinite(lo) and math.isfinite(hi)):
                continue
            ints = [Fraction(c) for j, c in terms if self.integral[j]]
            rest = [(Fraction(c), lb[j], ub[j]) for j, c in terms if not self.integral[j]]
            if not ints or not all(math.isfinite(low) and math.isfinite(up) for _, low, up in rest):
                continue
            reach = [sorted((c * Fraction(low), c * Fraction(up))) for c, low, up in rest]
            low = Fraction(lo) - sum(r[1] for r in reach)
            high = Fraction(hi) - sum(r[0] for r in reach)
            scale = math.lcm(*(c.denominator for c in ints))
            g = Fraction(math.gcd(*(int(c * scale) for c in ints)), scale)
            if g and math.ceil(low / g) * g > high:
                return True
        return False

    def feasible(self):
        """HiGHS's answer, its point checked. Its presolve has answered both ways wrongly (points with
        integer columns at fractional values, infeasible for a model with a point): it runs without,
        which alone branches without end where a row's integer terms must take a value their
        coefficients' greatest common divisor does not divide (decided here first). Integer columns'
        bounds go to it rounded inward."""
        n = len(self.lb)
        whole = self.integral == 1
        lb, ub = np.where(whole, np.ceil(self.lb), self.lb), np.where(whole, np.floor(self.ub), self.ub)
        if np.any(lb > ub) or self.misses_every_multiple(lb, ub):
            return False
        a = np.zeros((len(self.rows), n))
        for i, (terms, _, _) in enumerate(self.rows):
            for j, c in terms:
                a[i, j] += c
        lo, hi = np.array([r[1] for r in self.rows], float), np.array([r[2] for r in self.rows], float)
        constraints = [LinearConstraint(a, lo, hi)] if self.rows else []
        found = apart(milp, np.zeros(n), constraints=constraints, integrality=self.integral, bounds=Bounds(lb, ub),
                      options={"presolve": False, "time_limit": 20})
        if found.status == 2:
            return False
        x, tol = found.x, 1e-6
        if found.status != 0:
            raise RuntimeError(f"HiGHS ended with status {found.status}: {found.message}")
        activity = a @ x
        if (np.any(x < lb - tol) or np.any(x > ub + tol) or np.any(np.abs(x - np.round(x))[whole] > tol)
                or np.any(activity < lo - tol * (1 + np.abs(lo))) or np.any(activity > hi + tol * (1 + np.abs(hi)))):
            raise RuntimeError(f"HiGHS answered a point that breaks the case: {x}")
        return True


def alternatives(g):
    """The cases a general constraint allows, each a function that imposes one on a Case."""
    family = g[0]
    if family in ("and", "or"):
        res, ops = g[1], g[2]

        # and: r <= each operand, r >= their sum - (n - 1); or: r >= each operand, r <= their sum
        each, total = ((-INF, 0), (1 - len(ops), INF)) if family == "and" else ((0, INF), (-INF, 0))

        def logic(case):
            for j in [res, *ops]:
                case.binary(j)
            for j in ops:
                case.row([(res, 1), (j, -1)], *each)
            case.row([(res, 1)] + [(j, -1) for j in ops], *total)
        return [logic]
    if family in ("max", "min", "abs"):
        res = g[1]
        if family == "abs":
            terms = [([(g[2], 1)], 0.0), ([(g[2], -1)], 0.0)]
        else:
            terms = [([(j, 1)], 0.0) for j in g[2]] + ([([], g[3])] if g[3] is not None else [])
        sign = -1 if family == "min" else 1

        def reached(chosen):
            def impose(case):
                for k, (t, const) in enumerate(terms):  # sign (res - t) >= 0, = 0 for the chosen term
                    row = [(res, sign)] + [(j, -sign * c) for j, c in t]
                    case.row(row, sign * const, sign * const if k == chosen else INF)
            return impose
        return [reached(k) for k in range(len(terms))]
    if family == "indicator":
        _, b, value, idx, coef, sense, rhs = g

        def off(case):
            case.binary(b)
            case.fix(b, 1 - value)

        def on(case):
            case.binary(b)
            case.fix(b, value)
            terms = list(zip(idx, coef))
            case.row(terms, rhs if sense != "<" else -INF, rhs if sense != ">" else INF)
        return [off, on]
    raise ValueError(family)


def sos_alternatives(kind, members):
    """SOS1: at most one member nonzero; SOS2: at most two, adjacent."""
    def only(allowed):
        def impose(case):
            for j in members:
                if j not in allowed:
                    case.fix(j, 0.0)
        return impose
    width = 1 if kind == 1 else 2
    return [only(members[k:k + width]) for k in range(max(1, len(members) - width + 1))]


def feasible(m, spec, members):
    """Whether some point meets the members alone (every case of their general and SOS constraints tried)."""
    _, _, general, sos = spec
    choices = [alternatives(g) for k, g in enumerate(general) if ("gen", k) in members]
    choices += [sos_alternatives(kind, ms) for s, (kind, ms, _) in enumerate(sos) if ("sos", s) in members]
    for picked in itertools.product(*choices):
        case = Case(m, members)
        for impose in picked:
            impose(case)
        if case.feasible():
            return True
    return False


def every_member(m):
    members = {("row", i) for i in range(m.NumConstrs)} | {("gen", k) for k in range(m.NumGenConstrs)}
    members |= {("sos", s) for s in range(m.NumSOS)}
    return members | {(side, j) for j in range(m.NumVars) for side in ("lb", "ub")}


def faults(seed):
    """What is wrong with the IIS of model `seed` (nothing for a feasible model that is refused, nor
    where the oracle crashed)."""
    try:
        return judged(seed)
    except OracleCrashed:
        return []


def judged(seed):
    spec = random_model(seed)
    m = build(spec)
    model_feasible = feasible(m, spec, every_member(m))
    try:
        m.computeIIS()
    except TavrinError as e:
        if model_feasible and e.errno == TVR.ERROR_IIS_NOT_INFEASIBLE:
            return []
        return [f"computeIIS failed: {e}" + (" on a feasible model" if model_feasible else "")]
    if model_feasible:
        return ["an IIS of a feasible model"]
    members = subsystem(m)
    if feasible(m, spec, members):
        return [f"the subsystem {sorted(members)} is feasible"]
    if m.IISMinimal != 1:
        return []
    return [f"IISMinimal 1, but {sorted(members)} is infeasible without {member}"
            for member in sorted(members) if not feasible(m, spec, members - {member})]


if __name__ == "__main__":
    sys.exit(main(faults, random_model))
