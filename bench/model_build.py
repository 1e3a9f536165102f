"""Model building against PuLP (Debian's python3-pulp): (a) 10^6 variables in one addVars call;
(b) 10^5 constraints of 6 terms from a generator through addConstrs; (c) the same rows through
addLConstr in a loop; (d) through addConstr in a loop. Each time covers building the expressions
too. Goals: (a) under 1 s; (b), (c) and (d) at most 4 us per row and at least 10 times faster than
PuLP; (b) at most 1.3 times (d)."""
import gc
import sys
import time

import pulp

from tavrinpy._model import Model

VARS = 10 ** 6
ROWS = 10 ** 5
TERMS = 6


def ours_vars():
    m = Model()
    start = time.perf_counter()
    x = m.addVars(VARS)
    elapsed = time.perf_counter() - start
    assert len(x) == VARS
    return elapsed


def pulp_vars():
    start = time.perf_counter()
    x = pulp.LpVariable.dicts("x", range(VARS), lowBound=0)
    elapsed = time.perf_counter() - start
    assert len(x) == VARS
    return elapsed


def ours_model():
    m = Model()
    x = m.addVars(ROWS + TERMS - 1)
    return m, [x[j] for j in range(ROWS + TERMS - 1)]


def ours_generator():
    m, v = ours_model()
    start = time.perf_counter()
    m.addConstrs(v[i] + v[i + 1] + v[i + 2] + v[i + 3] + v[i + 4] + v[i + 5] <= 1 for i in range(ROWS))
    return time.perf_counter() - start


def ours_loop():
    m, v = ours_model()
    start = time.perf_counter()
    for i in range(ROWS):
        m.addLConstr(v[i] + v[i + 1] + v[i + 2] + v[i + 3] + v[i + 4] + v[i + 5], "<", 1)
    return time.perf_counter() - start


def ours_constr_loop():
    m, v = ours_model()
    start = time.perf_counter()
    for i in range(ROWS):
        m.addConstr(v[i] + v[i + 1] + v[i + 2] + v[i + 3] + v[i + 4] + v[i + 5] <= 1)
    return time.perf_counter() - start


def pulp_rows():
    prob = pulp.LpProblem("rows", pulp.LpMinimize)
    v = [pulp.LpVariable(f"x{j}", lowBound=0) for j in range(ROWS + TERMS - 1)]
    start = time.perf_counter()
    for i in range(ROWS):
        prob += v[i] + v[i + 1] + v[i + 2] + v[i + 3] + v[i + 4] + v[i + 5] <= 1
    return time.perf_counter() - start


def best(build, repeats):
    """The best of a few runs, each on a fresh model; only the work under test is timed (the
    variables of the row models are made before the clock starts, models are freed after it)."""
    return best_in_turn([build], repeats)[0]


def best_in_turn(builds, repeats):
    """The best times of several builds, their runs taken in turn so that a busy machine slows
    all alike."""
    times = [float("inf")] * len(builds)
    for _ in range(repeats):
        for k, build in enumerate(builds):
            gc.collect()
            times[k] = min(times[k], build())
    return times


def main():
    ok = True

    a, a_pulp = best(ours_vars, 3), best(pulp_vars, 1)
    print(f"(a) {VARS} variables, addVars: {a:.3f} s; PuLP {a_pulp:.3f} s; ratio {a_pulp / a:.1f}x (goal: under 1 s)")
    ok &= a < 1.0

    p = best(pulp_rows, 1)
    rows = (("(b) addConstrs, generator", ours_generator), ("(c) addLConstr, loop", ours_loop),
            ("(d) addConstr, loop", ours_constr_loop))
    times = best_in_turn([build for _, build in rows], 7)
    for (label, _), t in zip(rows, times):
        per_row = t / ROWS * 1e6
        print(f"{label}: {ROWS} rows of {TERMS} terms in {t:.3f} s, {per_row:.2f} us/row; "
              f"PuLP {p:.3f} s, {p / ROWS * 1e6:.2f} us/row; ratio {p / t:.1f}x (goal: <= 4 us/row, >= 10x)")
        ok &= per_row <= 4.0 and p / t >= 10.0
    generator_vs_loop = times[0] / times[2]
    print(f"(b) / (d): {generator_vs_loop:.2f} (goal: <= 1.3)")
    ok &= generator_vs_loop <= 1.3

    print("all goals met" if ok else "goals NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
