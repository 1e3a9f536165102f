"""Seeded random models whose column can take one value only, at or beside the edge of a function's
domain: f(u), u = a x + b (+ k z with z fixed), with x fixed at u's 0 or at a point within or beyond
the domain, x's bounds meeting the domain in u's 0 alone (also as f(u) + f(-u) over wide bounds), or
lying beyond it altogether. f is every function the package builds: those with a domain ([0, inf)
for sqrt and positive fractional powers, (0, inf) for the logs and negative fractional powers,
without 0 for 1/u and u^-1) and the rest at any point. Each is written in the objective (minimised
or maximised), as a row y >= f, y <= f or y == f, or as y = f(u) (a general constraint). The oracle
is the model's one point, evaluated here: where f has a value there, its objective (the status
OPTIMAL or SUBOPTIMAL); where a function with a domain has none anywhere within x's bounds,
INFEASIBLE; where 1/u has none (a pole, not a domain's edge), no solution (INFEASIBLE or NUMERIC).
Every model is solved in an interpreter of its own, so that a death is counted. Run as
`python -m tests.fuzz.domain_points SEED COUNT`: each fault printed, exit status 3 on a fault."""
import math
import random
import subprocess
import sys

from .interpreters import ROOT, seeds_checked

# name: (domain, f as the package builds it from u, f in floating point)
# domain: "closed" [0, inf), "open" (0, inf), "pole" u != 0, "whole" every u
FUNCTIONS = {
    "sqrt": ("closed", "nlfunc.sqrt(u)", math.sqrt),
    "pow0.5": ("closed", "power(u, 0.5)", lambda u: u ** 0.5),
    "pow0.75": ("closed", "power(u, 0.75)", lambda u: u ** 0.75),
    "pow1.5": ("closed", "power(u, 1.5)", lambda u: u ** 1.5),
    "pow2.5": ("closed", "power(u, 2.5)", lambda u: u ** 2.5),
    "log": ("open", "nlfunc.log(u)", math.log),
    "log2": ("open", "nlfunc.log2(u)", math.log2),
    "log10": ("open", "nlfunc.log10(u)", math.log10),
    "pow-0.5": ("open", "power(u, -0.5)", lambda u: u ** -0.5),
    "pow-1.5": ("open", "power(u, -1.5)", lambda u: u ** -1.5),
    "ratio": ("pole", "1 / tree(u)", lambda u: 1 / u),
    "pow-1": ("pole", "power(u, -1.0)", lambda u: u ** -1.0),
    "signpow0.5": ("whole", "nlfunc.signpow(u, 0.5)", lambda u: math.copysign(abs(u) ** 0.5, u)),
    "signpow1.5": ("whole", "nlfunc.signpow(u, 1.5)", lambda u: math.copysign(abs(u) ** 1.5, u)),
    "signpow2": ("whole", "nlfunc.signpow(u, 2)", lambda u: math.copysign(u * u, u)),
    "pow2": ("whole", "power(u, 2.0)", lambda u: u ** 2),
    "pow3": ("whole", "power(u, 3.0)", lambda u: u ** 3),
    "square": ("whole", "nlfunc.square(u)", lambda u: u * u),
    "exp": ("whole", "nlfunc.exp(u)", math.exp),
    "sin": ("whole", "nlfunc.sin(u)", math.sin),
    "cos": ("whole", "nlfunc.cos(u)", math.cos),
    "tan": ("whole", "nlfunc.tan(u)", math.tan),
    "logistic": ("whole", "nlfunc.logistic(u)", lambda u: 1 / (1 + math.exp(-u))),
    "tanh": ("whole", "nlfunc.tanh(u)", math.tanh),
}
# fixed: x at u = 0, within the domain or beyond it; meets: x's bounds reach the domain at u = 0
# alone; pair: f(u) + f(-u) over wide bounds; row: a row u <= 0 over wide bounds; beyond: x's bounds
# miss the domain
PLACES = ("fixed_edge", "fixed_inside", "fixed_beyond", "meets", "pair", "row", "beyond")
FORMS = ("min", "max", "above", "below", "equal", "general")
# y's bounds: every value f takes at the points drawn lies within
Y_BOUND = 100.0
TOL = 1e-6
FEASIBILITY_TOL = 1e-6  # the package's default

CHILD = """
import warnings
from tavrinpy import TVR, Model, nlfunc
from tavrinpy._core import NLExpr

def tree(u):
    return NLExpr(NLExpr._coerce_to_exprtree(u))

def power(u, e):
    return tree(u) ** e

m = Model("domain_point")
m.Params.OutputFlag = 0
x = m.addVar(lb={lb!r}, ub={ub!r}, name="x")
z = m.addVar(lb={zv!r}, ub={zv!r}, name="z")
u = {a!r} * x + {b!r} + {k!r} * z
f = {f}
if {row!r}:
    m.addConstr(u <= 0)
if {pair!r}:
    u = -u
    f = f + {f}
form = {form!r}
if form in ("min", "max"):
    m.setObjective({c!r} * x + {w!r} * f, TVR.MINIMIZE if form == "min" else TVR.MAXIMIZE)
else:
    y = m.addVar(lb=-{yb!r}, ub={yb!r}, name="y")
    if form == "general":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            m.addGenConstrNL(y, f)
    else:
        m.addConstr(y >= f if form == "above" else y <= f if form == "below" else y == f)
    m.setObjective({w!r} * y + {c!r} * x, TVR.MINIMIZE)
m.optimize()
solved = m.SolCount > 0
print(m.Status, m.SolCount, m.ObjVal if solved else None, x.X if solved else None,
      y.X if solved and form not in ("min", "max") else None)
"""


def draw(seed):
    """The model of seed: (f, place, form, a, b, k, zv, x's lb and ub, c, w), and where x can be
    (its one point, None where it has none)."""
    r = random.Random(seed)
    name = r.choice(list(FUNCTIONS))
    domain = FUNCTIONS[name][0]
    places = PLACES if domain in ("closed", "open") else ("fixed_edge", "fixed_inside")
    place = r.choice(places)
    a = r.choice([-4, -2, -1, -0.5, 0.5, 1, 2, 4])
    b = r.choice([0.0, -1.0, 1.5, 3.0])
    k, zv = (r.choice([-1.0, 2.0]), r.choice([0.0, 1.0, -2.5])) if r.random() < 0.3 else (0.0, 0.0)
    edge = -(b + k * zv) / a  # u = 0
    inside = edge + r.choice([0.25, 1.0, 2.0]) / a  # u = 0.25, 1 or 2
    beyond = edge - r.choice([0.25, 1.0, 2.0]) / a
    width = r.choice([0.5, 3.0, 1e3])
    point = edge
    if place == "fixed_edge":
        lb = ub = edge
    elif place == "fixed_inside":
        lb = ub = point = inside
    elif place == "fixed_beyond":
        lb = ub = point = beyond
    elif place == "meets":
        lb, ub = (edge - width, edge) if a > 0 else (edge, edge + width)
    elif place in ("pair", "row"):
        lb, ub = edge - width, edge + width
    else:
        lb, ub = sorted((beyond, beyond - width / a))
    form = r.choice(FORMS)
    return (name, place, form, a, b, k, zv, lb, ub, r.choice([0.0, 0.5, -1.0]), r.choice([1.0, -2.0, 0.5])), point


def value_at(name, pair, u):
    """f(u) (+ f(-u)) in floating point; None where it has no value."""
    domain, _, f = FUNCTIONS[name]
    us = (u, -u) if pair else (u,)
    if not all({"closed": v >= 0, "open": v > 0, "pole": v != 0}.get(domain, True) for v in us):
        return None
    return sum(f(v) for v in us)


def objective_at(model, x, y):
    """The model's objective at x (and y), and the faults of that point: x beyond its bounds, f
    without a value at it, y off f, the row u <= 0 broken; objective None where there is no value."""
    name, place, form, a, b, k, zv, lb, ub, c, w = model
    u = a * x + b + k * zv
    v = value_at(name, place == "pair", u)
    faults = []
    if not lb - 1e-7 <= x <= ub + 1e-7 or place == "row" and u > FEASIBILITY_TOL:
        faults.append(f"x = {x} breaks its bounds [{lb}, {ub}] or the row")
    if v is None:
        return None, faults + [f"{name} has no value at x = {x}"]
    if form in ("min", "max"):
        return c * x + w * v, faults
    slack = FEASIBILITY_TOL * (1 + abs(v))
    low, high = {"above": (v, Y_BOUND), "below": (-Y_BOUND, v)}.get(form, (v, v))
    if not low - slack <= y <= high + slack:
        faults.append(f"y = {y} breaks y {form} {v}")
    return w * y + c * x, faults


def oracle(model, point):
    """The optimum (None where the model has no point) and the statuses it may end with otherwise."""
    name, place, form, a, b, k, zv, lb, ub, c, w = model
    domain = FUNCTIONS[name][0]
    if place in ("beyond", "fixed_beyond"):
        return None, ("INFEASIBLE",)
    u = 0.0 if place in ("fixed_edge", "meets", "pair", "row") else a * point + b + k * zv
    v = value_at(name, place == "pair", u)
    if v is None:  # a row's tolerance leaves points with a value, and the engine no proof
        return None, ("INFEASIBLE", "NUMERIC") if domain == "pole" or place == "row" else ("INFEASIBLE",)
    if form not in ("min", "max"):
        low, high = {"above": (v, Y_BOUND), "below": (-Y_BOUND, v)}.get(form, (v, v))
        return objective_at(model, point, low if w > 0 else high)[0], ()
    return objective_at(model, point, None)[0], ()


def solved(model):
    """(return code, output words) of the model solved in an interpreter of its own."""
    name, place, form, a, b, k, zv, lb, ub, c, w = model
    script = CHILD.format(lb=lb, ub=ub, zv=zv, a=a, b=b, k=k, f=FUNCTIONS[name][1], pair=place == "pair",
                          row=place == "row", form=form, c=c, w=w, yb=Y_BOUND)
    try:
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, cwd=ROOT)
    except subprocess.TimeoutExpired:
        return "timeout", []
    return done.returncode, done.stdout.split() or done.stderr.strip().splitlines()[-1:]


STATUS = {"2": "OPTIMAL", "3": "INFEASIBLE", "12": "NUMERIC", "13": "SUBOPTIMAL"}


def check(seed):
    """The faults of model seed: a death, a status off the oracle's, a point off the model or off its
    one point, an objective off its point's or off the optimum."""
    model, point = draw(seed)
    optimum, without = oracle(model, point)
    code, words = solved(model)
    if code != 0 or len(words) != 5:
        return [f"the interpreter ended with {code}: {' '.join(words)}"], model
    status, count = STATUS.get(words[0], words[0]), int(words[1])
    if count == 0:
        ok = optimum is None and status in without
        return ([] if ok else [f"status {status} without a solution, the optimum is {optimum}"]), model
    if status not in ("OPTIMAL", "SUBOPTIMAL"):
        return [f"status {status} with a solution"], model
    reported, x, y = (float(w) if w != "None" else None for w in words[2:])
    at_x, faults = objective_at(model, x, y)
    if at_x is not None and abs(reported - at_x) > TOL * (1 + abs(at_x)):
        faults.append(f"ObjVal {reported}, the objective at x is {at_x}")
    if model[1] != "row":  # the only point there is
        if optimum is None or abs(x - point) > TOL * (1 + abs(point)):
            faults.append(f"x = {x}, the model's one point is {point if optimum is not None else 'none'}")
    elif optimum is not None and (reported - optimum) * (-1 if model[2] == "max" else 1) > TOL * (1 + abs(optimum)):
        faults.append(f"ObjVal {reported} is worse than the optimum {optimum}")
    return faults, model


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), check))
