"""Seeded random second-order cone programs, min c'x over ||A_i x + b_i|| <= d_i'x + e_i and a box, each
cone written in one of the forms the engine takes as convex (quadratic with a scaled row, rotated, a
2-norm general constraint, a square root), many of them at their apex at the optimum: half the models
plant an optimum x0 with some cones at their apex there and multipliers strictly inside the dual
cone, so that c'x0 is the optimum. Each is checked against cvxopt's conelp, or the planted value where there is one:
an OPTIMAL answer within 1e-6 of it, X inside every cone in the cone's own units, and no ObjBound above
the optimum, also when an IterationLimit stops the solve. Run as
`python -m tests.fuzz.socp_models SEED COUNT [optimal]`; exit status 3 on a fault, with the model."""
import random
import sys
from dataclasses import dataclass

import numpy as np
from cvxopt import matrix, solvers

from tavrinpy import TVR, Model, nlfunc, quicksum

from .model_batches import main

TOL = 1e-6
BOX = 5.0
# With a third argument "optimal", a model must be solved OPTIMAL; otherwise a sound SUBOPTIMAL or
# NUMERIC end (no bound, no claim) passes: several cones at their apex at once are not always proven.
OPTIMAL_REQUIRED = sys.argv[3:] == ["optimal"]
FORMS = ("quadratic", "rotated", "norm", "sqrt")
solvers.options["show_progress"] = False
# cvxopt's tolerances, tried in turn: at the tightest its steps sometimes leave the cone (a domain
# error) on models it solves at the next, still well within TOL
ORACLE_TOLERANCES = (1e-9, 1e-8)


@dataclass
class Drawn:
    """min c'x, -5 <= x <= 5, cones ||A_i x + b_i|| <= d_i'x + e_i written in forms[i] scaled by scales[i];
    `limit` an IterationLimit for a second solve (0: none)."""
    c: list
    planted: object  # the planted optimum c'x0, or None
    A: list
    b: list
    d: list
    e: list
    forms: list
    scales: list
    limit: int


def draw(seed):
    r = random.Random(seed)
    rng = np.random.default_rng(seed)
    n, K = r.randint(2, 5), r.randint(1, 3)
    x0 = rng.uniform(-2, 2, size=n)
    planted = seed % 2 == 0
    c = np.zeros(n) if planted else rng.normal(size=n)
    A, b, d, e = [], [], [], []
    for _ in range(K):
        k = r.randint(1, 4)
        Ai = rng.normal(size=(k, n)).round(1)
        di = rng.normal(size=n).round(1)
        if r.random() < 0.3:  # a head that is a column, as in regularised least squares
            di = np.zeros(n)
            di[r.randrange(n)] = 1.0
        at = r.random()
        if planted and at < 0.5:  # at its apex at x0, its multiplier strictly inside the dual cone
            bi, ei = -Ai @ x0, -di @ x0
            s = rng.uniform(0.5, 2.0)
            u = rng.normal(size=k)
            u *= rng.uniform(0.0, 0.9) * s / max(np.linalg.norm(u), 1e-12)
            c += s * di + Ai.T @ u
        elif planted and at < 0.75:  # on its boundary at x0, away from the apex
            bi = rng.normal(size=k)
            ei = np.linalg.norm(Ai @ x0 + bi) - di @ x0
            if np.linalg.norm(Ai @ x0 + bi) < 0.1:
                ei += 1.0
            else:
                s = rng.uniform(0.5, 2.0)
                c += s * di - Ai.T @ (s * (Ai @ x0 + bi) / np.linalg.norm(Ai @ x0 + bi))
        else:  # strictly inside at x0 (planted), or with 0 inside (drawn)
            bi = rng.normal(size=k)
            ei = np.linalg.norm(Ai @ x0 + bi) - di @ x0 if planted else np.linalg.norm(bi)
            ei += r.choice([0.5, 2.0])
        A.append(Ai.tolist())
        b.append(bi.tolist())
        d.append(di.tolist())
        e.append(float(ei))
    forms = [r.choice(FORMS) for _ in range(K)]
    scales = [r.choice([1e-4, 1e-2, 1.0, 1.0, 4.0, 1e2]) for _ in range(K)]
    return Drawn(c.tolist(), float(c @ x0) if planted else None, A, b, d, e, forms, scales,
                 r.choice([0, 0, 5, 10, 20, 40]))


def optimum(m):
    """cvxopt's optimum of the model (None where it finds none)."""
    n = len(m.c)
    G = [np.vstack([np.eye(n), -np.eye(n)])] + [-np.vstack([d, A]) for A, d in zip(m.A, m.d)]
    h = [np.full(2 * n, BOX)] + [np.concatenate([[e], b]) for b, e in zip(m.b, m.e)]
    dims = {"l": 2 * n, "q": [len(b) + 1 for b in m.b], "s": []}
    for tol in ORACLE_TOLERANCES:
        solvers.options.update({"abstol": tol, "reltol": tol, "feastol": tol})
        try:
            sol = solvers.conelp(matrix(np.array(m.c, float)), matrix(np.vstack(G)), matrix(np.concatenate(h)), dims)
        except (ValueError, ArithmeticError):
            continue
        if sol["status"] == "optimal":
            return sol["primal objective"]
    return None


def build(m):
    """The model with its columns x."""
    model = Model("socp")
    model.Params.OutputFlag = 0
    model.Params.NonConvex = 0  # refused unless every cone is found convex
    n = len(m.c)
    x = [model.addVar(lb=-BOX, ub=BOX, name=f"x{j}") for j in range(n)]
    for i, (A, b, d, e, form, a) in enumerate(zip(m.A, m.b, m.d, m.e, m.forms, m.scales)):
        r = [model.addVar(lb=-TVR.INFINITY, name=f"r{i}_{q}") for q in range(len(b))]
        for q, (row, bq) in enumerate(zip(A, b)):
            model.addConstr(r[q] == quicksum(v * x[j] for j, v in enumerate(row)) + bq)
        head = quicksum(v * x[j] for j, v in enumerate(d)) + e
        if form == "norm":  # its result pushed down by the head
            t = model.addVar(name=f"t{i}")
            model.addGenConstrNorm(t, r, 2.0)
            model.addConstr(t <= head)
            continue
        t = model.addVar(name=f"t{i}")
        model.addConstr(t == head)
        if form == "quadratic":
            model.addQConstr(quicksum(a * v * v for v in r) <= a * t * t)
        elif form == "rotated" and len(r) > 1:  # ||r||^2 <= t^2 as (t + r_0)(t - r_0) >= the rest
            y, z = model.addVar(name=f"y{i}"), model.addVar(name=f"z{i}")
            model.addConstr(y == t + r[0])
            model.addConstr(z == t - r[0])
            model.addQConstr(quicksum(a * v * v for v in r[1:]) <= a * y * z)
        elif form == "rotated":
            w = model.addVar(name=f"w{i}")
            model.addConstr(w == t)
            model.addQConstr(a * r[0] * r[0] <= a * t * w)
        else:
            model.addConstr(a * t >= a * nlfunc.sqrt(quicksum(v * v for v in r)))
    model.setObjective(quicksum(v * x[j] for j, v in enumerate(m.c)), TVR.MINIMIZE)
    return model, x


def cone_breaches(m, X):
    return [np.linalg.norm(np.array(A) @ X + b) - (np.array(d) @ X + e) for A, b, d, e in zip(m.A, m.b, m.d, m.e)]


def faults(seed):
    m = draw(seed)
    ref = optimum(m)
    if m.planted is not None:
        if ref is not None and abs(ref - m.planted) > 1e-5 * max(1.0, abs(ref)):
            return [f"cvxopt {ref} and the planted optimum {m.planted} differ"]
        ref = m.planted
    if ref is None:
        return [f"cvxopt finds no optimum ({m})"]
    found = []
    model, x = build(m)
    model.optimize()
    sound_end = model.Status in (TVR.SUBOPTIMAL, TVR.NUMERIC) and not OPTIMAL_REQUIRED
    if model.Status != TVR.OPTIMAL and not sound_end:
        found.append(f"status {model.Status}, cvxopt optimal {ref}")
    if model.SolCount:
        X = np.array([v.X for v in x])
        true = float(np.array(m.c) @ X)
        if model.Status == TVR.OPTIMAL:
            for what, value in (("ObjVal", model.ObjVal), ("c'X", true)):
                if abs(value - ref) > TOL * max(1.0, abs(ref)):
                    found.append(f"{what} {value}, cvxopt {ref}")
        claimed = model.Status == TVR.OPTIMAL or OPTIMAL_REQUIRED
        for i, breach in enumerate(cone_breaches(m, X)):
            if claimed and breach > TOL * max(1.0, abs(np.array(m.d[i]) @ X + m.e[i])):
                found.append(f"cone {i} ({m.forms[i]}) broken by {breach} in its units")
    found += bound_faults(model, ref, "")
    if m.limit:
        model.reset()
        model.Params.IterationLimit = m.limit
        model.optimize()
        found += bound_faults(model, ref, f" with IterationLimit {m.limit}")
    return found


def bound_faults(model, ref, how):
    try:
        bound = model.ObjBound
    except AttributeError:  # none proven
        return []
    return [f"ObjBound {bound} above the optimum {ref}{how}"] if bound > ref + TOL * max(1.0, abs(ref)) else []


if __name__ == "__main__":
    sys.exit(main(faults, draw))
