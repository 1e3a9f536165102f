"""quicksum beside PuLP's lpSum: sums of 10^4, 10^5 and 10^6 terms (variables, then products
coefficient * variable from a generator). quicksum should be at least 10 times faster than lpSum,
and its time per term must stay flat from 10^5 terms on: below that the whole sum fits the caches,
so the step from 10^4 shows the memory, not the algorithm."""
import random

import pulp

from tavrinpy._core import Var
from tavrinpy._helpers import quicksum

from _timing import best_time

GOAL = 10.0
REPEATS = 3  # the best of as many runs, for both libraries alike
SIZES = (10**4, 10**5, 10**6)
FLAT = 1.5  # largest allowed growth of the time per term from 10^5 terms to 10^6


def timed(run):
    return best_time(run, REPEATS)


def cases(n):
    rng = random.Random(1)
    x = [Var(None, i) for i in range(n)]
    px = [pulp.LpVariable(f"x{i}") for i in range(n)]
    c = [rng.uniform(-10, 10) for _ in range(n)]
    yield ("variables", lambda: quicksum(x), lambda: pulp.lpSum(px))
    yield ("c[i] * x[i], generator",
           lambda: quicksum(c[i] * x[i] for i in range(n)),
           lambda: pulp.lpSum(c[i] * px[i] for i in range(n)))


def main():
    print(f"{'case':28} {'n':>8} {'tavrinpy s':>11} {'ns/term':>8} {'PuLP s':>9} {'speed-up':>9}")
    short, per_term = [], {}
    for n in SIZES:
        for name, ours, theirs in cases(n):
            t_ours, t_theirs = timed(ours), timed(theirs)
            ratio = t_theirs / t_ours
            per_term.setdefault(name, []).append(t_ours / n)
            print(f"{name:28} {n:8} {t_ours:11.4f} {t_ours / n * 1e9:8.0f} {t_theirs:9.4f} {ratio:8.1f}x")
            if ratio < GOAL:
                short.append(f"{name}, n={n}")
    for name, times in per_term.items():
        growth = times[-1] / times[-2]
        print(f"{name}: time per term grows {growth:.2f}x from n={SIZES[-2]} to n={SIZES[-1]}")
        if growth > FLAT:
            short.append(f"{name} not linear")
    print("goal met" if not short else "short of goal: " + "; ".join(short))
    return not short


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
