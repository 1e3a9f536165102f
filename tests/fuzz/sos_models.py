"""Seeded random small models with SOS1 and SOS2 sets whose members may be negative (integer and
continuous members, lower bounds below 0, some free or bounded on one side only), against an oracle
that never asks the package: every choice of the members each set lets be nonzero, the others held
at 0, solved by scipy's HiGHS. The best choice is the optimum; a feasible choice whose relaxation is
unbounded makes the model unbounded. The answer is checked against the model (bounds, rows,
integrality, sets, its objective at X) and the oracle, never trusted to its status. Run as
`python -m tests.fuzz.sos_models SEED COUNT` (models SEED, SEED+1, ...); exit status 3 at the first
model with faults, printed with the model."""
import itertools
import random
import sys
from dataclasses import dataclass

import numpy as np
from numpy import inf
from scipy.optimize import Bounds, LinearConstraint, milp

from tavrinpy import TVR, Model, quicksum

from .model_batches import main
from .oracle import Solution, close, status_name
from .oracle_worker import OracleCrashed, apart

OBJ_TOL = 1e-6  # relative, with MIPGap 0
# HiGHS's MIP search has run without end on a choice of free integer members: such a model is left
# undecided (its answer is still checked against the model)
ORACLE_SECONDS = 10
COEFS = [-3, -2, -1, -0.5, 0.5, 1, 2, 3]


@dataclass
class Drawn:
    """A model as plain data (it prints as text that rebuilds it): column types and bounds, rows
    A x (sense) rhs, sets (type, members, weights), the objective and its sense."""
    vtype: list
    lb: list
    ub: list
    A: list
    sense: list
    rhs: list
    sets: list
    obj: list
    maximize: bool


def member_bounds(r, vtype):
    """Bounds that hold 0: most below 0, some open on one side or both."""
    kind = r.choice(["box", "box", "box", "lower open", "upper open", "free", "nonnegative"])
    lo, hi = -r.randint(1, 5), r.randint(0, 5)
    if kind == "nonnegative":
        lo = 0
    if vtype == "C" and r.random() < 0.3:
        lo, hi = lo + 0.5 * (lo < 0), hi - 0.5 * (hi > 0)
    return (-inf if kind in ("lower open", "free") else float(lo), inf if kind in ("upper open", "free") else float(hi))


# Models from this seed on may leave columns outside the sets without a bound too, and half of them
# have no sets: integer columns free or open on a side, along whose rays of no cost a search can
# step without end.
OPEN_COLUMNS = 100_000_000


def draw(seed):
    """Model `seed`: two to eight columns, one to three sets over two to five of them (sets may share
    members; only members may lack a bound, unless seed >= OPEN_COLUMNS), rows through a point that
    the sets allow (so that most models are feasible), one in ten with a row no point of the box
    meets; from FAR_OPTIMA on, draw_far's models, from FAR_BOUNDS on, draw_far_bounded's."""
    if seed >= FAR_BOUNDS:
        return draw_far_bounded(seed)
    if seed >= FAR_OPTIMA:
        return draw_far(seed)
    r = random.Random(seed)
    n = r.randint(2, 8)
    integral = r.random()  # the share of integer columns: all, none or some
    vtype = ["I" if r.random() < integral else "C" for _ in range(n)]
    bounds = [member_bounds(r, t) for t in vtype]
    sets = []
    for _ in range(r.randint(1, 3)):
        members = r.sample(range(n), r.randint(2, min(5, n)))
        weights = r.sample(range(1, 10), len(members))
        sets.append((r.choice([1, 2]), members, [float(w) for w in weights]))
    if seed >= OPEN_COLUMNS and r.random() < 0.5:
        sets = []
    # columns outside the sets keep finite bounds where the family is about the members
    members = {j for _, m, _ in sets for j in m} if seed < OPEN_COLUMNS else set(range(n))
    bounds = [b if j in members else (max(b[0], -5.0), min(b[1], 5.0)) for j, b in enumerate(bounds)]
    point = allowed_point(r, n, sets, bounds, vtype)
    A, sense, rhs = [], [], []
    for _ in range(r.randint(1, 4)):
        row = [r.choice(COEFS) if r.random() < 0.6 else 0.0 for _ in range(n)]
        row[r.randrange(n)] = r.choice(COEFS)
        s = r.choice("<<>=")
        at = float(np.dot(row, point))
        A.append([float(v) for v in row])
        sense.append(s)
        rhs.append(at if s == "=" else at + r.choice([0, 1, 2.5]) * (1 if s == "<" else -1))
    if r.random() < 0.1:  # a row that no point meets, where the row's terms are bounded
        sense[0], rhs[0] = "<", float(sum(min(c * bounds[j][0], c * bounds[j][1]) for j, c in enumerate(A[0]) if c)) - 1
        if not np.isfinite(rhs[0]):
            rhs[0] = 0.0
    obj = [float(r.choice(COEFS + [0])) for _ in range(n)]
    if seed >= OPEN_COLUMNS and r.random() < 0.5:
        sense[-1], rhs[-1] = "=", float(np.dot(A[-1], point))
        obj = flat_objective(r, A[-1], bounds)
    return Drawn(vtype, [b[0] for b in bounds], [b[1] for b in bounds], A, sense, rhs, sets, obj, r.random() < 0.5)


# Models from this seed on have their optimum far out, at a scale of 1e6 to 1e10 (about where the
# search holds the members, 1e7, and beyond it), members open on a side; each odd seed is the twin of
# the seed before without its last row, most often unbounded.
FAR_OPTIMA = 200_000_000
SCALES = [1e6, 5e6, 9.9e6, 9.95e6, 1e7, 1.01e7, 2e7, 1e8, 1e9, 1e10]


def draw_far(seed):
    """Model `seed` >= FAR_OPTIMA: two to five columns, each a member of one of one or two sets, most
    open on a side; one to three rows through a point at the scale (sides at it or a multiple of the
    scale beyond)."""
    r = random.Random(seed // 2)
    n = r.randint(2, 5)
    integral = r.random()
    vtype = ["I" if r.random() < integral else "C" for _ in range(n)]
    kinds = [r.choice(["nonnegative", "nonnegative", "free", "lower open", "box"]) for _ in range(n)]
    bounds = [(0.0, inf) if k == "nonnegative" else (-inf, inf) if k == "free" else
              (-inf, float(r.randint(0, 3))) if k == "lower open" else (-5.0, 5.0) for k in kinds]
    order = r.sample(range(n), n)
    cut = r.randint(2, n) if n > 3 and r.random() < 0.5 else n
    groups = [order[:cut]] + ([order[cut:]] if n - cut >= 2 else [])
    sets = [(r.choice([1, 2]), g, [float(w) for w in r.sample(range(1, 10), len(g))]) for g in groups]
    scale = r.choice(SCALES)
    allowed = allowed_columns(n, sets, [r.choice(c) for c in supports_of(sets)])
    point = []
    for j in range(n):
        lo, hi = max(bounds[j][0], -scale), min(bounds[j][1], scale)
        v = r.uniform(lo, hi) if j in allowed else 0.0
        point.append(float(round(v)) if vtype[j] == "I" else v)
    A, sense, rhs = [], [], []
    for _ in range(r.randint(1, 3)):
        row = [r.choice(COEFS) if r.random() < 0.7 else 0.0 for _ in range(n)]
        row[r.randrange(n)] = r.choice(COEFS)
        s = r.choice("<<>>=")
        at = float(np.dot(row, point))
        A.append(row)
        sense.append(s)
        rhs.append(at if s == "=" else at + r.choice([0, 0.5, 1]) * scale * (1 if s == "<" else -1))
    obj = [float(r.choice(COEFS + [0])) for _ in range(n)]
    maximize = r.random() < 0.5
    if seed % 2:
        A, sense, rhs = A[:-1], sense[:-1], rhs[:-1]
    return Drawn(vtype, [b[0] for b in bounds], [b[1] for b in bounds], A, sense, rhs, sets, obj, maximize)


# Models from this seed on are draw_far's with each side open there bounded far out, about where the
# search holds members and beyond (CBC's probing beside a bound of 1e10 cut off an optimum at -8.67e9).
FAR_BOUNDS = 300_000_000
FAR_BOUND_SIDES = [1e7, 1e8, 3e8, 1e9, 5e9, 1e10, 3e10]


def draw_far_bounded(seed):
    """draw_far's model `seed - FAR_BOUNDS + FAR_OPTIMA`, each side without a bound bounded at one of
    FAR_BOUND_SIDES."""
    d = draw_far(seed - FAR_BOUNDS + FAR_OPTIMA)
    r = random.Random(seed)
    d.lb = [-r.choice(FAR_BOUND_SIDES) if lo == -inf else lo for lo in d.lb]
    d.ub = [r.choice(FAR_BOUND_SIDES) if hi == inf else hi for hi in d.ub]
    return d


def flat_objective(r, row, bounds):
    """A multiple of an equality row, with terms of columns bounded on both sides: the objective is
    then the same along every ray of the rows that columns open on a side take."""
    y = r.choice([-2, -1, -0.5, 0.5, 1, 2])
    return [float(y * a + (r.choice(COEFS + [0]) if np.isfinite(lo) and np.isfinite(hi) else 0.0))
            for a, (lo, hi) in zip(row, bounds)]


def allowed_point(r, n, sets, bounds, vtype):
    """A point within the bounds that the sets allow: one support choice per set, the members
    outside it at 0."""
    allowed = allowed_columns(n, sets, [r.choice(c) for c in supports_of(sets)])
    point = []
    for j in range(n):
        lo, hi = max(bounds[j][0], -4.0), min(bounds[j][1], 4.0)
        value = r.uniform(lo, hi) if j in allowed else 0.0
        point.append(float(round(value)) if vtype[j] == "I" or r.random() < 0.5 else value)
    return point


def supports_of(sets):
    """For each set, the member sets it may leave nonzero: none or one member (SOS1), two neighbours
    in the order of the weights (SOS2; one member, or none, is a part of such a pair)."""
    out = []
    for kind, members, weights in sets:
        order = [j for _, j in sorted(zip(weights, members))]
        if kind == 1:
            out.append([frozenset()] + [frozenset([j]) for j in order])
        else:
            out.append([frozenset(order[k:k + 2]) for k in range(max(1, len(order) - 1))])
    return out


def allowed_columns(n, sets, supports):
    """The columns that may be nonzero where each set keeps to its support: those outside every
    set, and the members within the support of each set that holds them."""
    return {j for j in range(n) if all(j in support or j not in members
                                       for support, (_, members, _) in zip(supports, sets))}


def oracle(d):
    """("optimal", value), ("unbounded", None), ("infeasible", None) or ("undecided", None) of the model
    as drawn, over every choice of supports, each restricted model solved by HiGHS (value in the
    model's sense)."""
    n = len(d.vtype)
    restricted = {frozenset(allowed_columns(n, d.sets, supports))
                  for supports in itertools.product(*supports_of(d.sets))}
    sign = -1.0 if d.maximize else 1.0
    c = sign * np.array(d.obj)
    A = np.array(d.A).reshape(-1, n)
    lo = np.array([-inf if s == "<" else b for s, b in zip(d.sense, d.rhs)])
    hi = np.array([inf if s == ">" else b for s, b in zip(d.sense, d.rhs)])
    integrality = np.array([t == "I" for t in d.vtype], dtype=int)
    best, unbounded = None, False
    for allowed in restricted:
        lb = np.array([d.lb[j] if j in allowed else 0.0 for j in range(n)])
        ub = np.array([d.ub[j] if j in allowed else 0.0 for j in range(n)])
        rows = [LinearConstraint(A, lo, hi)] if len(A) else []
        # HiGHS's MIP solver has answered optimal where the relaxation is unbounded, and with its
        # presolve a worse optimum (a continuous column taken for an integer one): the relaxation
        # first, nothing presolved
        relaxed = milp(c, bounds=Bounds(lb, ub), constraints=rows, options={"presolve": False})
        if relaxed.status == 2:
            continue
        # a feasible choice with an unbounded relaxation is unbounded (rational data); HiGHS has called
        # a relaxation with sides at 1e10 unbounded that has no improving ray: its MIP search decides
        if relaxed.status in (3, 4) and (not far_out(d) or improving_ray(c, A, lo, hi, lb, ub)):
            feasible = milp(np.zeros(n), integrality=integrality, bounds=Bounds(lb, ub), constraints=rows,
                            options={"presolve": False, "time_limit": ORACLE_SECONDS})
            if feasible.status == 1:
                return "undecided", None
            unbounded |= feasible.status == 0
            if feasible.status in (3, 4) and far_out(d):
                return "undecided", None
            if feasible.status not in (0, 2):
                raise RuntimeError(f"oracle: HiGHS status {feasible.status} ({feasible.message}) on a restricted model")
            continue
        # Without its presolve HiGHS has ended at a worse point than with it (7 below 4.6 on a
        # maximised model): both searches, the better point that meets the restricted model
        for presolve in (False, True):
            res = milp(c, integrality=integrality, bounds=Bounds(lb, ub), constraints=rows,
                       options={"mip_rel_gap": 0, "presolve": presolve, "time_limit": ORACLE_SECONDS})
            if res.status == 1:
                return "undecided", None
            if res.status == 0 and meets(res.x, lb, ub, A, lo, hi, integrality):
                best = res.fun if best is None else min(best, res.fun)
            elif res.status in (3, 4) and far_out(d):
                return "undecided", None
            elif res.status not in (0, 2) and not presolve:  # presolved, it has answered 4 on such models
                raise RuntimeError(f"oracle: HiGHS status {res.status} ({res.message}) on a restricted model")
    if unbounded:
        return "unbounded", None
    if best is None:
        return "infeasible", None
    return "optimal", sign * best


def improving_ray(c, A, lo, hi, lb, ub):
    """Whether a direction keeps every row and bound with a finite side and lowers c: the least of c
    over that cone within a box of 1, an LP whose sides are all 0 (no scale for HiGHS to miss)."""
    n = len(c)
    rows = [LinearConstraint(A, np.where(np.isfinite(lo), 0.0, -inf), np.where(np.isfinite(hi), 0.0, inf))]
    box = Bounds(np.where(np.isfinite(lb), 0.0, -1.0), np.where(np.isfinite(ub), 0.0, 1.0))
    res = milp(c, bounds=box, constraints=rows if len(A) else [], options={"presolve": False})
    return res.status == 0 and res.fun < -1e-9 * max(1.0, float(np.abs(c).max(initial=0.0))) if n else False


def far_out(d):
    """Whether a row side lies at 1e6 or beyond, where HiGHS has ended in an unknown status (4), and
    called a restricted model unbounded whose relaxation it had solved to an optimum."""
    return any(abs(b) >= 1e6 for b in d.rhs)


def meets(x, lb, ub, A, lo, hi, integrality, tol=1e-6):
    """Whether x keeps to the bounds and rows (within tol, scaled) and integrality (within tol where the
    doubles' step is finer: HiGHS has put an integer column at -461868584.667, a third off)."""
    scale = 1.0 + np.abs(x)
    if np.any(x < lb - tol * scale) or np.any(x > ub + tol * scale):
        return False
    if np.any(integrality * np.abs(x - np.round(x)) > np.maximum(tol, 4 * np.spacing(x))):
        return False
    ax = A @ x if len(A) else np.zeros(0)
    room = tol * (1.0 + np.abs(A) @ np.abs(x)) if len(A) else np.zeros(0)
    return bool(np.all(ax >= lo - room) and np.all(ax <= hi + room))


def build(d):
    m = Model("sets")
    m.Params.OutputFlag = 0
    m.Params.MIPGap = 0
    m.Params.MIPGapAbs = 0
    m.Params.TimeLimit = 20  # a search of these models takes milliseconds: more is a search without end
    x = [m.addVar(lb=lo, ub=hi, vtype=t, name=f"x{j}") for j, (t, lo, hi) in enumerate(zip(d.vtype, d.lb, d.ub))]
    for row, s, b in zip(d.A, d.sense, d.rhs):
        m.addLConstr(quicksum(v * x[j] for j, v in enumerate(row) if v), s, b)
    for kind, members, weights in d.sets:
        m.addSOS(kind, [x[j] for j in members], weights)
    m.setObjective(quicksum(v * x[j] for j, v in enumerate(d.obj) if v), TVR.MAXIMIZE if d.maximize else TVR.MINIMIZE)
    return m


def check(d, start=None):
    """The faults of the package's answer to model d, solved from `start` (values of the columns) where
    given."""
    try:
        verdict, value = apart(oracle, d)
    except OracleCrashed:
        verdict, value = "undecided", None
    m = build(d)
    if start is not None:
        for v, s in zip(m.getVars(), start):
            v.Start = s
    m.optimize()
    found = []
    sound = {"optimal": {TVR.OPTIMAL}, "unbounded": {TVR.UNBOUNDED, TVR.INF_OR_UNBD},
             "infeasible": {TVR.INFEASIBLE, TVR.INF_OR_UNBD}}.get(verdict)
    # far out, an answer that the package cannot prove is honest where it claims nothing
    honest = far_out(d) and m.Status in (TVR.SUBOPTIMAL, TVR.NUMERIC, TVR.TIME_LIMIT)
    if sound is not None and m.Status not in sound and not honest:
        found.append(f"status {status_name(m.Status)}, the model is {verdict}" +
                     (f" at {value}" if value is not None else ""))
    if m.SolCount:
        sol = Solution(m)
        broken = sol.violations()
        found += broken
        at_x = float(np.dot(d.obj, sol.x))
        if not close(at_x, m.ObjVal, OBJ_TOL):
            found.append(f"ObjVal {m.ObjVal}, the objective at X is {at_x}")
        # HiGHS has stopped short of a restricted model's optimum (with its presolve and without):
        # an X that meets the model and beats the oracle's value shows the oracle wrong, not the answer
        beats_oracle = verdict == "optimal" and not broken and (at_x > value if d.maximize else at_x < value)
        off = verdict == "optimal" and not close(m.ObjVal, value, OBJ_TOL)
        if off and m.Status == TVR.OPTIMAL and not beats_oracle:
            found.append(f"ObjVal {m.ObjVal}, the optimum is {value}")
        if verdict == "infeasible":
            found.append("a solution of an infeasible model")
    m.dispose()
    return found


if __name__ == "__main__":
    sys.exit(main(lambda seed: check(draw(seed)), draw))
