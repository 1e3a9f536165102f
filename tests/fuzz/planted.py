"""Small random models around a planted point: every variable gets a value first, and each row and
general constraint is made so that the point satisfies it. What the engine may answer then follows
from how the model was made: feasible (never INFEASIBLE, an optimum no worse than the point), an
unbounded ray (a variable that improves the objective without limit and is in nothing else), or
infeasible (a conflict put in on purpose). The record is plain data, so a failing model prints as
text that rebuilds it."""
import math
from dataclasses import dataclass, field

import numpy as np

from tavrinpy import TVR, MVar, abs_, and_, max_, min_, nlfunc, norm, or_, quicksum

from .oracle import FUNCTION_VALUES, pwl_values

INF = TVR.INFINITY
COEFS = [-3, -2, -1, -0.5, 0.5, 1, 2, 3]

# The function families: the x domain each is planted in, and the parameters drawn for it.
FUNCTIONS = {"Exp": ((-2, 2), None), "ExpA": ((-2, 2), [2, 0.5, 3]), "Log": ((0.25, 5), None),
             "LogA": ((0.25, 5), [2, 10]), "Pow": ((0.25, 3), [2, 3, 0.5, -1, 1.5]), "Logistic": ((-4, 4), None),
             "Sin": ((-4, 4), None), "Cos": ((-4, 4), None), "Tan": ((-1.2, 1.2), None), "Poly": ((-2, 2), None)}
# Expressions of one or two variables for the nonlinear family: (text, builder, value).
NL_SHAPES = [
    ("sin(u) + v", lambda u, v: nlfunc.sin(u) + v, lambda u, v: math.sin(u) + v),
    ("u * v", lambda u, v: u * v, lambda u, v: u * v),
    ("exp(u / 4) - v", lambda u, v: nlfunc.exp(u / 4) - v, lambda u, v: math.exp(u / 4) - v),
    ("cos(u) * cos(v)", lambda u, v: nlfunc.cos(u) * nlfunc.cos(v), lambda u, v: math.cos(u) * math.cos(v)),
    ("logistic(u) + square(v)", lambda u, v: nlfunc.logistic(u) + nlfunc.square(v),
     lambda u, v: 1 / (1 + math.exp(-u)) + v * v),
]


@dataclass
class PVar:
    lb: float
    ub: float
    vtype: str
    value: float
    exact: bool = True  # False: a function's y, which the engine only approximates


@dataclass
class PRow:
    coefs: dict  # variable number -> coefficient
    sense: str  # "<", ">", "=" or "range" (then rhs is (lower, upper))
    rhs: object


@dataclass
class PGen:
    family: str
    args: dict  # variable numbers and numbers, by the adder's argument names
    form: str  # "method" or "expression": which road adds it


@dataclass
class Planted:
    mode: str  # "mip" or "lp"
    vars: list = field(default_factory=list)
    rows: list = field(default_factory=list)
    gens: list = field(default_factory=list)
    obj: dict = field(default_factory=dict)
    sense: int = TVR.MINIMIZE
    kind: str = "feasible"  # "feasible", "ray" or "infeasible"
    conflict: str = ""  # what makes an infeasible model so: a key of Planter.CONFLICTS
    gap: float = 0.0  # of a "rows" conflict: the least total violation
    ray: int = -1  # the variable of the unbounded ray
    rows_by_matrix: bool = False
    local: bool = False  # solved by the local nonlinear engine: any status, the solution still checked
    refusable: str = ""  # why the engine may refuse to solve it (TavrinError)

    @property
    def may_refuse(self):
        """The nonlinear engine takes no integers, and the other general constraints bring binaries."""
        return bool(self.refusable) or self.local and (
            self.mode == "mip" or any(g.family != "NL" and not (g.family == "Norm" and g.args["which"] == 2.0)
                                      for g in self.gens))

    @property
    def bounded(self):
        """Whether the variables' bounds bound the objective."""
        return all(self.vars[j].lb > -INF and self.vars[j].ub < INF for j in self.obj)

    @property
    def objective_at_point(self):
        return sum(c * self.vars[j].value for j, c in self.obj.items())

    @property
    def approximation(self):
        """How far the objective may move through approximated variables."""
        return sum(abs(c) for j, c in self.obj.items() if not self.vars[j].exact) * 0.01


class Planter:
    def __init__(self, r):
        self.r = r

    def plant(self, kind="feasible", mode=None, families=None):
        r = self.r
        p = Planted(mode or r.choice(["mip", "mip", "lp"]), kind=kind)
        self.p = p
        for _ in range(r.randint(1, 5)):
            self.new_var()
        families = self.families() if families is None else families
        for _ in range(r.randint(0, 3) if families else 0):
            family = r.choice(families)
            if family in FUNCTIONS:
                self.gen_function(family)
            else:
                getattr(self, "gen_" + family.lower())()
        for _ in range(r.randint(0, 4)):
            self.row()
        p.rows_by_matrix = r.random() < 0.4
        for j in r.sample(range(len(p.vars)), r.randint(0, len(p.vars))):
            p.obj[j] = r.choice([-2, -1, -0.5, 1, 2])
        p.sense = r.choice([TVR.MINIMIZE, TVR.MAXIMIZE])
        if kind == "ray":
            down = r.random() < 0.5  # the ray goes towards -inf
            j = p.ray = self.new_var(lb=-INF if down else 0.0, ub=0.0 if down else INF, vtype="C", value=0.0)
            p.obj[j] = r.choice([0.5, 1, 3]) * (1 if p.sense == TVR.MAXIMIZE else -1) * (-1 if down else 1)
        if kind == "infeasible":
            p.conflict = r.choice(self.CONFLICTS[:4] if p.mode == "lp" else self.CONFLICTS)
            getattr(self, "conflict_" + p.conflict)()
        return p

    def families(self):
        exact = ["Max", "Min", "Abs", "Norm", "PWL"] + (["And", "Or", "Indicator"] if self.p.mode == "mip" else [])
        return exact * 3 + list(FUNCTIONS) + ["NL"]

    # variables
    def new_var(self, lb=None, ub=None, vtype=None, value=None, exact=True):
        r, p = self.r, self.p
        if vtype is None:
            vtype = r.choice(["C", "C", "I", "B"]) if p.mode == "mip" else "C"
        if value is None:
            value = r.randint(0, 1) if vtype == "B" else r.randint(-5, 5) if vtype == "I" else r.randint(-24, 24) / 4
        if lb is None:
            lb = 0.0 if vtype == "B" else value - r.choice([0, 0.5, 1, 3, INF, INF])
        if ub is None:
            ub = 1.0 if vtype == "B" else value + r.choice([0, 1, 2, 5, INF, INF])
        p.vars.append(PVar(max(lb, -INF), min(ub, INF), vtype, float(value), exact))
        return len(p.vars) - 1

    def result_var(self, value, exact=True, slack=(0, 1, 5, INF)):
        r = self.r
        return self.new_var(value - r.choice(slack), value + r.choice(slack), "C", value, exact)

    def exact_vars(self, k, vtype=None):
        pool = [j for j, v in enumerate(self.p.vars) if v.exact and (vtype is None or v.vtype == vtype)]
        return [self.r.choice(pool) for _ in range(k)] if pool else []

    def binaries(self, k):
        found = self.exact_vars(k, "B")
        return found if len(found) == k else [self.new_var(vtype="B") for _ in range(k)]

    def value(self, j):
        return self.p.vars[j].value

    def form(self, has_expression=True):
        return "expression" if has_expression and self.r.random() < 0.4 else "method"

    def add_gen(self, family, form=None, **args):
        self.p.gens.append(PGen(family, args, form or self.form()))

    # general constraints, each true at the planted point
    def gen_max(self, family="Max"):
        r = self.r
        ops = self.exact_vars(r.randint(0, 3))
        constant = r.choice([None, r.randint(-4, 4)]) if ops else r.randint(-4, 4)
        pick = max if family == "Max" else min
        value = pick([self.value(j) for j in ops] + ([constant] if constant is not None else []))
        self.add_gen(family, resvar=self.result_var(value), vars=ops, constant=constant)

    def gen_min(self):
        self.gen_max("Min")

    def gen_abs(self):
        ops = self.exact_vars(1)
        if ops:
            self.add_gen("Abs", resvar=self.result_var(abs(self.value(ops[0]))), argvar=ops[0])

    def gen_and(self, family="And"):
        ops = self.binaries(self.r.randint(1, 3))
        values = [self.value(j) > 0.5 for j in ops]
        value = float(all(values) if family == "And" else any(values))
        self.add_gen(family, resvar=self.new_var(vtype="B", value=value), vars=ops)

    def gen_or(self):
        self.gen_and("Or")

    def gen_norm(self):
        r, p = self.r, self.p
        ops = self.exact_vars(r.randint(1, 3))
        which = r.choice([1.0, 1.0, math.inf, math.inf, 2.0, 0.0])
        values = [abs(self.value(j)) for j in ops]
        value = {1.0: sum(values), math.inf: max(values, default=0.0), 2.0: math.sqrt(sum(v * v for v in values)),
                 0.0: float(sum(v != 0 for v in values))}[which]
        if which == 2.0:
            p.local = True
            p.refusable = p.refusable or "a 2-norm needs the nonlinear engine, which refuses integers"
        if which == 0.0:
            p.refusable = p.refusable or "a 0-norm"
        slack = (0, 1, INF) if which != 2.0 else (2, INF)
        self.add_gen("Norm", resvar=self.result_var(value, exact=which != 2.0, slack=slack), vars=ops, which=which)

    def gen_indicator(self):
        r = self.r
        b = self.binaries(1)[0]
        binval = r.randint(0, 1)
        terms = {j: r.choice(COEFS) for j in self.exact_vars(r.randint(1, 3))}
        sense = r.choice(["<", ">", "="])
        at_point = sum(c * self.value(j) for j, c in terms.items())
        if self.value(b) == binval:
            slack = 0 if sense == "=" else r.choice([0, 0.5, 2])
            rhs = at_point + slack if sense == "<" else at_point - slack if sense == ">" else at_point
        else:
            rhs = at_point + r.choice([-3, -1, 1, 3])
        self.add_gen("Indicator", binvar=b, binval=binval, terms=terms, sense=sense, rhs=rhs)

    def gen_pwl(self):
        r = self.r
        xs = self.exact_vars(1)
        if not xs:
            return
        x = self.value(xs[0])
        points = sorted(x + r.randint(-8, 8) / 2 for _ in range(r.randint(2, 5)))
        if r.random() < 0.3:  # a jump
            k = r.randrange(len(points))
            points.insert(k, points[k])
        if points[0] == points[-1]:
            points[-1] += 1
        ypts = [r.randint(-6, 6) / 2 for _ in points]
        self.add_gen("PWL", "method", xvar=xs[0], yvar=self.result_var(pwl_values(points, ypts, x, 0.0)[0]),
                     xpts=points, ypts=ypts)

    def gen_function(self, family):
        r, p = self.r, self.p
        (lo, hi), parameters = FUNCTIONS[family]
        a = [r.randint(-3, 3) / 2 for _ in range(r.randint(1, 4))] if family == "Poly" else \
            r.choice(parameters) if parameters else None
        if family == "Pow" and a in (2, 3):
            lo = -2
        x = lo + (hi - lo) * r.randint(1, 7) / 8
        if r.random() < 0.1:
            xv = self.new_var(-INF, INF, "C", x)
            p.refusable = p.refusable or f"the x of a {family} constraint has no bounds"
        else:
            xv = self.new_var(lo, hi, "C", x)
        y = self.result_var(FUNCTION_VALUES[family](x, a), exact=False, slack=(2, 10, INF))
        self.add_gen(family, "method", xvar=xv, yvar=y, a=a)

    def gen_nl(self):
        r, p = self.r, self.p
        ops = self.exact_vars(2)
        if not ops:
            return
        shape = r.randrange(len(NL_SHAPES))
        value = NL_SHAPES[shape][2](*(self.value(j) for j in ops))
        p.local = True
        if p.mode == "mip":
            p.refusable = p.refusable or "a nonlinear constraint needs the nonlinear engine, which refuses integers"
        self.add_gen("NL", "method", resvar=self.result_var(value, exact=False, slack=(1, INF)), vars=ops, shape=shape)

    # rows, each true at the planted point
    def row(self):
        row = self.new_row()
        if row:
            self.p.rows.append(row)

    def new_row(self, senses=("<", ">", "=", "range")):
        r, p = self.r, self.p
        pool = [j for j in range(len(p.vars)) if j != p.ray]
        terms = {}
        for j in (r.choice(pool) for _ in range(r.randint(1, 4))):
            terms[j] = terms.get(j, 0) + r.choice(COEFS)
        terms = {j: c for j, c in terms.items() if c}
        if not terms:
            return
        exact = all(p.vars[j].exact for j in terms)
        at_point = sum(c * self.value(j) for j, c in terms.items())
        sense = r.choice(senses if exact else ["<", ">"])
        slack = r.choice([0, 0, 0.5, 1, 4]) if exact else 4
        rhs = {"<": at_point + slack, ">": at_point - slack, "=": at_point,
               "range": (at_point - slack, at_point + r.choice([0, 1, 3]))}[sense]
        return PRow(terms, sense, rhs)

    # conflicts, each making the model infeasible; those that relaxing bounds undoes come after "rows"
    CONFLICTS = ["rows", "abs", "max", "pwl", "and", "or", "indicator", "integrality"]

    def conflict_rows(self):
        """Two rows over one sum, apart by a gap."""
        r, p = self.r, self.p
        terms = {}
        for j in self.exact_vars(r.randint(1, 3)) or [self.new_var()]:
            terms[j] = terms.get(j, 0) + r.choice(COEFS)
        terms = {j: c for j, c in terms.items() if c} or {self.new_var(): 1.0}
        at_point = sum(c * self.value(j) for j, c in terms.items())
        p.gap = r.choice([1, 0.5, 3])
        p.rows += [PRow(terms, "<", at_point), PRow(terms, ">", at_point + p.gap)]

    def conflict_abs(self):
        x = self.exact_vars(1) or [self.new_var()]
        self.add_gen("Abs", resvar=self.new_var(-INF, -self.r.choice([1, 0.5]), "C", -1.0), argvar=x[0])

    def conflict_max(self):
        ops = self.exact_vars(self.r.randint(0, 2))
        c = self.r.randint(-3, 3)
        self.add_gen("Max", resvar=self.new_var(c - 10, c - 1, "C", c - 1.0), vars=ops, constant=c)

    def conflict_pwl(self):
        x = self.new_var(0.0, 1.0, "C", 0.5)
        self.add_gen("PWL", "method", xvar=x, yvar=self.new_var(2.0, 5.0, "C", 2.0), xpts=[0, 1], ypts=[0, 1])

    def conflict_and(self, family="And"):
        ops = [self.new_var(0.0, 0.0 if family == "Or" or k == 0 else 1.0, "B", 0.0)
               for k in range(self.r.randint(1, 3))]
        self.add_gen(family, resvar=self.new_var(1.0, 1.0, "B", 1.0), vars=ops)

    def conflict_or(self):
        self.conflict_and("Or")

    def conflict_indicator(self):
        binval = self.r.randint(0, 1)
        b = self.new_var(binval, binval, "B", float(binval))
        w = self.new_var(0.0, 1.0, "C", 0.0)
        self.add_gen("Indicator", binvar=b, binval=binval, terms={w: 1.0}, sense=">", rhs=2.0)

    def conflict_integrality(self):
        k = self.new_var(-5, 5, "I", 0.0)
        self.p.rows.append(PRow({k: 2.0}, "=", 1.0))


def build(p, m, r):
    """The planted model in m, by the roads p names (and a few chosen by r); the variables in order."""
    vs = [m.addVar(lb=v.lb, ub=v.ub, vtype=v.vtype, name=f"v{j}") for j, v in enumerate(p.vars)]
    for g in p.gens:
        add_gen(m, vs, g)
    if p.rows_by_matrix:
        add_rows_by_matrix(m, vs, [row for row in p.rows if row.sense != "range"])
    for row in p.rows:
        if row.sense == "range":
            m.addRange(linear(vs, row.coefs), row.rhs[0], row.rhs[1])
        elif not p.rows_by_matrix:
            lhs = linear(vs, row.coefs)
            if r.random() < 0.5:
                m.addLConstr(lhs, row.sense, row.rhs)
            else:
                m.addConstr({"<": lhs <= row.rhs, ">": lhs >= row.rhs, "=": lhs == row.rhs}[row.sense])
    m.setObjective(linear(vs, p.obj), p.sense)
    m.update()
    return vs


def linear(vs, coefs):
    return quicksum(c * vs[j] for j, c in coefs.items())


def add_rows_by_matrix(m, vs, rows):
    if not rows:
        return
    A = np.zeros((len(rows), len(vs)))
    for i, row in enumerate(rows):
        for j, c in row.coefs.items():
            A[i, j] = c
    x = MVar.fromlist(vs)
    senses = np.array([row.sense for row in rows])
    rhs = np.array([row.rhs for row in rows])
    if len(set(senses)) == 1 and len(rows) > 1:
        lhs = A @ x
        m.addConstr({"<": lhs <= rhs, ">": lhs >= rhs, "=": lhs == rhs}[senses[0]])
    else:
        m.addMConstr(A, x, senses, rhs)


def add_gen(m, vs, g):
    a, f = g.args, g.family
    if f in ("Max", "Min"):
        ops = [vs[j] for j in a["vars"]]
        if g.form == "expression":
            helper = max_ if f == "Max" else min_
            m.addConstr(vs[a["resvar"]] == helper(ops, constant=a["constant"]))
        else:
            adder = m.addGenConstrMax if f == "Max" else m.addGenConstrMin
            adder(vs[a["resvar"]], ops, *([] if a["constant"] is None else [a["constant"]]))
    elif f == "Abs":
        if g.form == "expression":
            m.addConstr(vs[a["resvar"]] == abs_(vs[a["argvar"]]))
        else:
            m.addGenConstrAbs(vs[a["resvar"]], vs[a["argvar"]])
    elif f in ("And", "Or"):
        ops = [vs[j] for j in a["vars"]]
        if g.form == "expression":
            m.addConstr(vs[a["resvar"]] == (and_ if f == "And" else or_)(ops))
        else:
            (m.addGenConstrAnd if f == "And" else m.addGenConstrOr)(vs[a["resvar"]], ops)
    elif f == "Norm":
        ops = [vs[j] for j in a["vars"]]
        if g.form == "expression":
            m.addConstr(vs[a["resvar"]] == norm(ops, a["which"]))
        else:
            m.addGenConstrNorm(vs[a["resvar"]], ops, a["which"])
    elif f == "Indicator":
        lhs = linear(vs, a["terms"])
        if g.form == "expression":
            rhs = a["rhs"]
            row = {"<": lhs <= rhs, ">": lhs >= rhs, "=": lhs == rhs}[a["sense"]]
            m.addConstr((vs[a["binvar"]] == a["binval"]) >> row)
        else:
            m.addGenConstrIndicator(vs[a["binvar"]], a["binval"], lhs, a["sense"], a["rhs"])
    elif f == "PWL":
        m.addGenConstrPWL(vs[a["xvar"]], vs[a["yvar"]], a["xpts"], a["ypts"])
    elif f == "NL":
        m.addGenConstrNL(vs[a["resvar"]], NL_SHAPES[a["shape"]][1](*(vs[j] for j in a["vars"])))
    else:
        adder = getattr(m, "addGenConstr" + f)
        adder(vs[a["xvar"]], vs[a["yvar"]], *([] if a["a"] is None else [a["a"]]))
