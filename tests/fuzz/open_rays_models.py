"""Seeded random integer models over many columns open on a side (20 to 400), most of them along rays
of no cost: on their own, through a row of few terms, or two at a time through one balance row over a
block of them; rows of small integral coefficients, so that the windows held on such columns before
the search apply and reach their limits on LPs. Each is checked by the SOS family's check (the
answer against the model, never trusted to its status, and against scipy's HiGHS). Run as
`python -m tests.fuzz.open_rays_models SEED COUNT`; exit status 3 at the first model with faults."""
import random
import sys

from numpy import inf

from .model_batches import main
from .sos_models import Drawn, check


def draw(seed):
    r = random.Random(seed)
    n = r.choice([20, 60, 150, 400])
    lb, ub = [0.0] * n, [inf] * n
    for j in range(n):
        k = r.random()
        if k < 0.2:
            lb[j], ub[j] = -inf, r.choice([0.0, inf])
        elif k < 0.3:
            ub[j] = float(r.randint(1, 5))
    obj = [float(r.choice([0, 0, 0, 1, 2, -1])) for _ in range(n)]
    A, sense, rhs = [], [], []
    for _ in range(r.randint(1, 4)):  # rows of few terms
        row = [0.0] * n
        for j in r.sample(range(n), r.randint(1, 4)):
            row[j] = r.choice([1.0, -1.0, 2.0, -2.0, 0.5])
        A.append(row)
        sense.append(r.choice("<>="))
        rhs.append(float(r.randint(-3, 6)))
    if r.random() < 0.5:  # a balance row over a block
        row = [0.0] * n
        for i, j in enumerate(r.sample(range(n), r.randint(2, max(2, n // 2)))):
            row[j] = 1.0 if i % 2 == 0 else -1.0
        A.append(row)
        sense.append("=")
        rhs.append(0.0)
    # a column whose cost pulls it out has a bound on that side: the optimum is finite where the
    # model is feasible
    for j in range(n):
        if obj[j] > 0 and lb[j] == -inf:
            lb[j] = -float(r.randint(0, 5))
        if obj[j] < 0 and ub[j] == inf:
            ub[j] = float(r.randint(0, 5))
    return Drawn(["I"] * n, lb, ub, A, sense, rhs, [], obj, False)


if __name__ == "__main__":
    sys.exit(main(lambda seed: check(draw(seed)), draw))
