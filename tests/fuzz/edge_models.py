"""Seeded random models whose optimum lies at the edge of a function's domain, where its value is
finite and its slope infinite: terms w f(a x + b) with f one of sqrt, fractional powers (the power
and signpow) and a square root over a sum (a division), each at least 0 and 0 at its argument's 0,
beside c x with c >= 0 and a > 0, so that the optimum puts every argument at 0 (x = -b/a); and log
rows log(x + s) >= -k with x costing, whose optimum x = e^-k - s (or its bound) lies near log's pole. Each term is
written in the objective, as y == f(...) or as y >= f(...); each column's lower bound is the edge or
below it (the function's domain then bounds it). The optimum is known in closed form. Run as
`python -m tests.fuzz.edge_models SEED COUNT`: each fault printed, exit status 3 on a fault."""
import math
import random
import sys

from tavrinpy import TVR, Model, nlfunc
from tavrinpy._core import NLExpr

from .interpreters import seeds_checked

FUNCTIONS = ("sqrt", "pow0.5", "pow0.75", "pow1.5", "signpow0.5", "ratio")
FORMS = ("objective", "equal", "above")
TOL = 1e-6  # relative to the size of the objective's terms


def apply(name, u):
    """f(u) as the package builds it."""
    if name == "sqrt":
        return nlfunc.sqrt(u)
    if name.startswith("pow"):
        return NLExpr(NLExpr._coerce_to_exprtree(u)) ** float(name[3:])
    if name.startswith("signpow"):
        return nlfunc.signpow(u, float(name[7:]))
    return nlfunc.sqrt(u) / (2 + u)


def value(name, u):
    """f(u) in floating point; None outside the domain."""
    if name == "signpow0.5":
        return math.copysign(abs(u) ** 0.5, u)
    if u < 0:
        return None
    if name == "sqrt":
        return math.sqrt(u)
    if name.startswith("pow"):
        return u ** float(name[3:])
    return math.sqrt(u) / (2 + u)


def draw(seed):
    """(terms, logs): terms (f, form, a, b, w, c, lb, ub), logs (s, k, c, lb, ub)."""
    r = random.Random(seed)
    terms = []
    for _ in range(r.randint(1, 3)):
        a, b = r.choice([0.5, 1, 2, 4]), r.choice([0.0, 0.0, -1.0, 1.5])
        edge = -b / a
        lb = edge if r.random() < 0.6 else edge - r.choice([1, 5])
        name = r.choice(FUNCTIONS)
        if name == "signpow0.5":
            lb = edge  # defined below its edge too: the bound makes the edge the optimum
        # sqrt(u) / (2 + u) rises up to u = 2 only
        ub = edge + (2 / a if name == "ratio" else r.choice([1, 5, 20]))
        terms.append((name, r.choice(FORMS), a, b, r.choice([0.5, 1, 3]), r.choice([0.0, 0.1, 1.0]), lb, ub))
    logs = [(r.choice([0.0, 0.0, 1.0]), r.choice([5, 10, 15]), r.choice([1.0, 10.0]), -1.0 + r.random(), 3.0)
            for _ in range(r.randint(0, 1))]
    return terms, logs


def build(terms, logs):
    m = Model("edges")
    m.setParam("OutputFlag", 0)
    objective = 0
    xs, ys = [], []
    for i, (name, form, a, b, w, c, lb, ub) in enumerate(terms):
        x = m.addVar(lb=lb, ub=ub, name=f"x{i}")
        f = apply(name, a * x + b)
        if form == "objective":
            objective = objective + w * f
            ys.append(None)
        else:
            y = m.addVar(lb=-TVR.INFINITY, name=f"y{i}")
            m.addConstr(y == f if form == "equal" else y >= f)
            objective = objective + w * y
            ys.append(y)
        objective = objective + c * x
        xs.append(x)
    zs = []
    for i, (s, k, c, lb, ub) in enumerate(logs):
        z = m.addVar(lb=lb, ub=ub, name=f"z{i}")
        m.addConstr(nlfunc.log(z + s) >= -k)
        objective = objective + c * z
        zs.append(z)
    m.setObjective(objective, TVR.MINIMIZE)
    return m, xs, ys, zs


def check(seed):
    """The faults of model seed: no answer, a solution that breaks the model or an objective off the
    optimum."""
    terms, logs = draw(seed)
    optimum = sum(c * (-b / a) for _, _, a, b, _, c, _, _ in terms)
    optimum += sum(c * max(lb, math.exp(-k) - s) for s, k, c, lb, _ in logs)
    size = 1.0 + sum(abs(c * b / a) for _, _, a, b, _, c, _, _ in terms) + sum(abs(c) * (math.exp(-k) + s)
                                                                               for s, k, c, _, _ in logs)
    m, xs, ys, zs = build(terms, logs)
    m.optimize()
    faults = []
    if m.Status not in (TVR.OPTIMAL, TVR.SUBOPTIMAL) or m.SolCount == 0:
        faults.append(f"status {m.Status}, {m.SolCount} solutions")
    else:
        at_x = 0.0
        for (name, form, a, b, w, c, lb, ub), x, y in zip(terms, xs, ys):
            v = value(name, a * x.X + b)
            if x.X < lb - 1e-7 or x.X > ub + 1e-7 or v is None:
                faults.append(f"x = {x.X} outside [{lb}, {ub}] or the domain of {name}")
                continue
            if y is not None and (y.X < v - 1e-6 * (1 + abs(v)) or (form == "equal" and y.X > v + 1e-6 * (1 + abs(v)))):
                faults.append(f"y = {y.X} breaks y {'==' if form == 'equal' else '>='} {name} = {v}")
            at_x += w * (v if y is None else y.X) + c * x.X
        for (s, k, c, lb, ub), z in zip(logs, zs):
            if z.X < lb - 1e-7 or z.X > ub + 1e-7 or z.X + s <= 0 or math.log(z.X + s) < -k - 1e-6:
                faults.append(f"z = {z.X} breaks log(z + {s}) >= -{k} or [{lb}, {ub}]")
            at_x += c * z.X
        if abs(m.ObjVal - at_x) > TOL * size:
            faults.append(f"ObjVal {m.ObjVal} but the objective at X is {at_x}")
        if abs(m.ObjVal - optimum) > TOL * size:
            faults.append(f"ObjVal {m.ObjVal}, the optimum is {optimum}")
    m.dispose()
    return faults, (terms, logs)


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), check))
