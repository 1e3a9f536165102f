"""Term-by-term modelling arithmetic of `_core` beside the same work in PuLP: a sum of 10^5 and
10^6 products (the time per term must stay flat), a LinExpr made from 10^6 coefficients and
variables, 10^6 small expressions, and a sum of 10^6 products grown by `+=` and merged by
quicksum. The goal is at least 20 times PuLP's speed on each."""
import random

import pulp

from tavrinpy._core import LinExpr, Var
from tavrinpy._helpers import quicksum

from _timing import best_time

GOAL = 20.0
REPEATS = 2  # the best of as many runs, for both libraries alike
FLAT = 1.5  # largest allowed growth of the sum's time per term from 10^5 terms to 10^6


def timed(run):
    return best_time(run, REPEATS)


def cases():
    rng = random.Random(1)
    for n in (10**5, 10**6):
        x = [Var(None, i) for i in range(n)]
        px = [pulp.LpVariable(f"x{i}") for i in range(n)]
        c = [rng.uniform(-10, 10) for _ in range(n)]
        yield (f"sum(c[i] * x[i]), n={n}", n,
               lambda: sum(c[i] * x[i] for i in range(n)),
               lambda: pulp.lpSum(c[i] * px[i] for i in range(n)))
        if n < 10**6:
            continue
        yield (f"LinExpr(coeffs, vars), n={n}", n,
               lambda: LinExpr(c, x),
               lambda: pulp.LpAffineExpression(zip(px, c)))
        y, py = x[::-1], px[::-1]
        yield (f"x[i] + 2*y[i] - 3, {n} times", n,
               lambda: [x[i] + 2 * y[i] - 3 for i in range(n)],
               lambda: [px[i] + 2 * py[i] - 3 for i in range(n)])
        yield (f"e += c[i] * x[i], n={n}", n,
               lambda: grown(LinExpr(), c, x),
               lambda: grown(pulp.LpAffineExpression(), c, px))
        yield (f"quicksum(c[i] * x[i]), n={n}", n,
               lambda: quicksum(c[i] * x[i] for i in range(n)),
               lambda: pulp.lpSum(c[i] * px[i] for i in range(n)))


def grown(e, c, x):
    for i in range(len(x)):
        e += c[i] * x[i]
    return e


def main():
    print(f"{'case':38} {'tavrinpy s':>11} {'ns/term':>8} {'PuLP s':>9} {'speed-up':>9}")
    short, sum_per_term = [], []
    for name, n, ours, theirs in cases():
        t_ours, t_theirs = timed(ours), timed(theirs)
        ratio = t_theirs / t_ours
        print(f"{name:38} {t_ours:11.3f} {t_ours / n * 1e9:8.0f} {t_theirs:9.3f} {ratio:8.1f}x")
        if ratio < GOAL:
            short.append(name)
        if name.startswith("sum("):
            sum_per_term.append(t_ours / n)
    growth = sum_per_term[1] / sum_per_term[0]
    print(f"sum(c[i] * x[i]): time per term grows {growth:.2f}x from n=10^5 to n=10^6 (goal at most {FLAT})")
    if growth > FLAT:
        short.append("sum not linear")
    print("goals met" if not short else "short of goal: " + "; ".join(short))
    return not short


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
