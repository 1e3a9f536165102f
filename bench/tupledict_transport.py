"""A transportation model of n sources and n sinks built three ways: rows summed with `x.sum(i, '*')`
and `x.sum('*', j)` and the objective with `x.prod(cost)`; the same rows with `quicksum`; and
with PuLP's `lpSum`. Goals: the time per term of the `x.sum` build stays flat from n = 100 to
n = 400 (grows at most 1.5 times, or no more than that of the `quicksum` build, whose growth is the
caches' share: at n = 100 the whole model fits them), and at n = 400 that build takes at most 1.5
times the `quicksum` build."""
import gc
import random
import time

import pulp

from tavrinpy import Model, quicksum

SIZES = (100, 200, 400)
REPEATS = 3
FLAT = 1.5
GOAL = 1.5


def data(n):
    rng = random.Random(n)
    cost = {(i, j): rng.randint(1, 100) for i in range(n) for j in range(n)}
    return [n] * n, [n] * n, cost


def by_wildcards(n, supply, demand, cost):
    m = Model()
    x = m.addVars(n, n)
    m.addConstrs((x.sum(i, "*") <= supply[i] for i in range(n)))
    m.addConstrs((x.sum("*", j) >= demand[j] for j in range(n)))
    m.setObjective(x.prod(cost))
    return m


def by_quicksum(n, supply, demand, cost):
    m = Model()
    x = m.addVars(n, n)
    m.addConstrs((quicksum(x[i, j] for j in range(n)) <= supply[i] for i in range(n)))
    m.addConstrs((quicksum(x[i, j] for i in range(n)) >= demand[j] for j in range(n)))
    m.setObjective(quicksum(cost[i, j] * x[i, j] for i in range(n) for j in range(n)))
    return m


def by_pulp(n, supply, demand, cost):
    p = pulp.LpProblem("transport", pulp.LpMinimize)
    x = pulp.LpVariable.dicts("x", [(i, j) for i in range(n) for j in range(n)], lowBound=0)
    for i in range(n):
        p += pulp.lpSum(x[i, j] for j in range(n)) <= supply[i]
    for j in range(n):
        p += pulp.lpSum(x[i, j] for i in range(n)) >= demand[j]
    p += pulp.lpSum(cost[i, j] * x[i, j] for i in range(n) for j in range(n))
    return p


def timed(build, *args):
    best = float("inf")
    for _ in range(REPEATS):
        gc.collect()
        start = time.perf_counter()
        model = build(*args)
        best = min(best, time.perf_counter() - start)
        del model
    return best


def main():
    print(f"{'n':>5} {'x.sum s':>9} {'ns/term':>8} {'quicksum s':>11} {'PuLP s':>9} {'vs quicksum':>12} {'vs PuLP':>8}")
    per_term, quick_per_term, short = [], [], []
    for n in SIZES:
        args = (n, *data(n))
        ours, quick, theirs = timed(by_wildcards, *args), timed(by_quicksum, *args), timed(by_pulp, *args)
        terms = 3 * n * n  # each variable in two rows and the objective
        per_term.append(ours / terms)
        quick_per_term.append(quick / terms)
        print(f"{n:5} {ours:9.4f} {ours / terms * 1e9:8.0f} {quick:11.4f} {theirs:9.4f} "
              f"{ours / quick:11.2f}x {theirs / ours:7.1f}x")
        if n == SIZES[-1] and ours > GOAL * quick:
            short.append(f"x.sum build {ours / quick:.2f} times quicksum at n={n} (goal {GOAL})")
    growth, quick_growth = per_term[-1] / per_term[0], quick_per_term[-1] / quick_per_term[0]
    print(f"time per term grows {growth:.2f}x from n={SIZES[0]} to n={SIZES[-1]}, "
          f"that of the quicksum build {quick_growth:.2f}x (goal at most {FLAT} or the quicksum build's)")
    if growth > max(FLAT, quick_growth):
        short.append("time per term not flat")
    print("goal met" if not short else "short of goal: " + "; ".join(short))
    return not short


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
