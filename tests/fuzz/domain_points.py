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
    "ratio": ("pole", "1 / u", lambda u: 1 / u),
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
# alone; pair: f(u) + f(-u) over wide bounds; beyond: x's bounds miss the domain
PLACES = ("fixed_edge", "fixed_inside", "fixed_beyond", "meets", "pair", "beyond")
FORMS = ("min", "max", "above", "below", "equal", "general")
# y's bounds: every value f takes at the points drawn lies within
Y_BOUND = 100.0
TOL = 1e-6

CHILD = """
import warnings
from tavrinpy import TVR, Model, nlfunc
from tavrinpy._core import NLExpr

def power(u, e):
    return NLExpr(NLExpr._coerce_to_exprtree(u)) ** e

m = Model("domain_point")
m.Params.OutputFlag = 0
x = m.addVar(lb={lb!r}, ub={ub!r}, name="x")
z = m.addVar(lb={zv!r}, ub={zv!r}, name="z")
u = {a!r} * x + {b!r} + {k!r} * z
f = {f}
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
print(m.Status, m.SolCount, m.ObjVal if m.SolCount else None, x.X if m.SolCount else None)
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
    elif place == "pair":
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


def oracle(model, point):
    """What the model must answer: ("point", objective) or ("none", statuses allowed)."""
    name, place, form, a, b, k, zv, lb, ub, c, w = model
    pair = place == "pair"
    if place in ("beyond", "fixed_beyond"):
        return "none", ("INFEASIBLE",)
    u = 0.0 if place in ("fixed_edge", "meets", "pair") else a * point + b + k * zv
    v = value_at(name, pair, u)
    if v is None:
        return "none", ("INFEASIBLE",) if FUNCTIONS[name][0] != "pole" else ("INFEASIBLE", "NUMERIC")
    if form in ("min", "max"):
        return "point", c * point + w * v
    low, high = {"above": (v, Y_BOUND), "below": (-Y_BOUND, v)}.get(form, (v, v))
    y = low if w > 0 else high
    return "point", w * y + c * point


def solved(model):
    """(return code, output words) of the model solved in an interpreter of its own."""
    name, place, form, a, b, k, zv, lb, ub, c, w = model
    script = CHILD.format(lb=lb, ub=ub, zv=zv, a=a, b=b, k=k, f=FUNCTIONS[name][1], pair=place == "pair",
                          form=form, c=c, w=w, yb=Y_BOUND)
    try:
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, cwd=ROOT)
    except subprocess.TimeoutExpired:
        return "timeout", []
    return done.returncode, done.stdout.split() or done.stderr.strip().splitlines()[-1:]


STATUS = {"2": "OPTIMAL", "3": "INFEASIBLE", "12": "NUMERIC", "13": "SUBOPTIMAL"}


def check(seed):
    model, point = draw(seed)
    want, expected = oracle(model, point)
    code, words = solved(model)
    if code != 0 or len(words) != 4:
        return [f"the interpreter ended with {code}: {' '.join(words)}"], model
    status, count = STATUS.get(words[0], words[0]), int(words[1])
    if want == "none":
        ok = status in expected and count == 0
        return ([] if ok else [f"status {status} with {count} solutions, expected {' or '.join(expected)}"]), model
    if status not in ("OPTIMAL", "SUBOPTIMAL") or count == 0:
        return [f"status {status} with {count} solutions, the optimum is {expected}"], model
    objective, x = float(words[2]), float(words[3])
    faults = []
    if abs(x - point) > TOL * (1 + abs(point)):
        faults.append(f"x = {x}, its one point is {point}")
    if abs(objective - expected) > TOL * (1 + abs(expected)):
        faults.append(f"ObjVal {objective}, the optimum is {expected}")
    return faults, model


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), check))
