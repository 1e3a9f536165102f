"""Seeded random MIPs as in far_integer_points.py, whose planted integer point lies at 1e6..1e11 on rows
of small sides: the point is k times a scale plus a small part, and most rows are orthogonal to k, so
that terms of up to 1e12 cancel to sides near 0. Searches held such rows finer than their terms'
rounding: relaxations with points were called infeasible, unbounded MIPs infeasible or optimal at
their first point, feasible ones infeasible. Sound as there. Run as `python -m
tests.fuzz.cancelling_terms SEED COUNT`: each fault printed, exit status 3 on a fault."""
import random
import sys

from .far_integer_points import SCALES, Drawn, check, columns, drawn_stop, rows_through
from .interpreters import checked_draws, seeds_checked

COEFS = [-3, -2, -1, 1, 2, 3, 0.5, -0.5]


def draw(seed):
    r = random.Random(seed)
    n = r.randint(2, 5)
    scale = r.choice(SCALES)
    k = [r.randint(-3, 3) for _ in range(n)]
    pivot = r.randrange(n)
    k[pivot] = r.choice([-1, 1])
    small = [r.randint(-5, 5) if r.random() < 0.6 else 0 for _ in range(n)]
    x0 = [k[j] * scale + small[j] for j in range(n)]
    lb, ub, vtype = columns(r, x0)

    def row():
        a = [r.choice([0, *COEFS]) for _ in range(n)]
        if r.random() < 0.8:  # a.k == 0: the terms' large parts cancel
            a[pivot] = -sum(a[j] * k[j] for j in range(n) if j != pivot) / k[pivot]
        return a

    A, sense, rhs, twinned = rows_through(r, x0, row)
    stop, stop_at = drawn_stop(r)
    return Drawn(vtype, lb, ub, A, sense, rhs, [r.choice([-1, 0, 1]) for _ in range(n)], False,
                 None if twinned else x0, stop, stop_at)


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), checked_draws(draw, check)))
