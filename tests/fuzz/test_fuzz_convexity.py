"""Quadratic objectives and rows whose convexity is known by construction (Q = BB' of any rank, or less a
multiple of dd' that leaves an eigenvalue well below zero), their terms in random order, over a
random subset of the columns, each coefficient split into pieces over (i, j) and (j, i): with NonConvex 0
a convex one is solved and a nonconvex one refused, as the eigenvalues say. `make test` runs 40 draws;
`make fuzz` TAVRINPY_FUZZ_STEPS * TAVRINPY_FUZZ_SEQUENCES / 100 from TAVRINPY_FUZZ_SEED on."""
import os
import random

import numpy as np
import pytest

from tavrinpy import Model, TavrinError, TVR, quicksum

STEPS = int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250")) * int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "1"))
DRAWS = max(40, STEPS // 100)
FIRST = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
NOT_CONVEX = 1020  # the error of a nonconvex model under NonConvex 0


def matrix(r, rng, n):
    """(Q, convex): BB' of any rank (whole numbers), or that less dd' times more than its largest eigenvalue."""
    b = rng.integers(-3, 4, (n, r.randint(1, n))).astype(float)
    q = b @ b.T
    if r.random() < 0.5:
        return q, True
    d = rng.integers(-2, 3, n).astype(float)
    d[r.randrange(n)] = 1.0
    # past BB''s largest eigenvalue along d: d'Qd < 0
    q -= (np.linalg.eigvalsh(q)[-1] + r.choice([0.5, 1.0, 4.0]) * max(1.0, np.abs(q).max())) * np.outer(d, d) / (d @ d)
    return q, False


def terms(r, q, columns):
    """The terms of x'Qx over `columns`, each coefficient in one to three pieces, each piece over (i, j)
    or (j, i), shuffled."""
    out = []
    for i in range(len(q)):
        for j in range(i, len(q)):
            coefficient = q[i, j] if i == j else 2 * q[i, j]
            if coefficient == 0 and r.random() < 0.9:
                continue
            pieces = r.randint(1, 3)
            shares = [r.choice([1.0, 2.0, -1.0, 0.5]) for _ in range(pieces - 1)]
            values = shares + [coefficient - sum(shares)] if pieces > 1 else [coefficient]
            for v in values:
                a, b = (i, j) if r.random() < 0.5 else (j, i)
                out.append((v, columns[a], columns[b]))
    r.shuffle(out)
    return out


def draw(seed):
    r = random.Random(seed)
    rng = np.random.default_rng(seed)
    n = r.choice([2, 3, 5, 12, 40, 150])
    total = n + r.choice([0, 3, 50])
    q, convex = matrix(r, rng, n)
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.NonConvex = 0
    x = m.addVars(total, lb=-1, ub=1)
    columns = r.sample(range(total), n)
    expr = quicksum(v * x[a] * x[b] for v, a, b in terms(r, q, columns))
    where = r.choice(["objective", "upper row", "lower row"])
    if where == "objective":
        m.setObjective(expr, TVR.MINIMIZE) if r.random() < 0.5 else m.setObjective(-expr, TVR.MAXIMIZE)
    else:
        m.addConstr(expr <= 1 if where == "upper row" else -expr >= -1)
        m.setObjective(quicksum(x.values()))
    m.addConstr(sum(x[j] for j in columns) <= 1)
    return m, convex, where, n


@pytest.mark.parametrize("seed", range(FIRST, FIRST + DRAWS))
def test_convexity_verdict_follows_the_eigenvalues(seed):
    m, convex, where, n = draw(seed)
    try:
        m.optimize()
        refused = None
    except TavrinError as e:
        refused = e
    if convex:
        assert refused is None, (where, n, refused)
        assert m.Status == TVR.OPTIMAL, (where, n, m.Status)
    else:
        assert refused is not None and refused.errno == NOT_CONVEX, (where, n, m.Status)
