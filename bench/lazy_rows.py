"""What holding rows back as lazy constraints costs a MIP search: models of the lazy-row fuzz family
(tests/fuzz/lazy_models.py, size 3: up to 27 columns and 24 rows) solved with all their rows given, and
with the hidden ones held back (a MIPSOL callback adds each one a candidate breaks); each the best of
LAZY_ROWS_REPEATS runs (default 2). Those listed once ran to their time limit of 5 s with the rows
held back. Goal: the lazy solves within RATIO times the solves with the rows given, plus SLACK seconds,
with the same outcomes; exits 1 on a miss."""
import os
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).parents[1]))

from tavrinpy import TVR, quicksum  # noqa: E402
from tests.fuzz.lazy_models import broken, build, random_model  # noqa: E402

SEEDS = [24004404, 23004774, 33001159, 23002029] + list(range(41000000, 41000012))
SIZE = 3
REPEATS = int(os.environ.get("LAZY_ROWS_REPEATS", "2"))
RATIO, SLACK = 4.0, 1.0


def solve(seed, lazy):
    spec = random_model(seed, SIZE)
    rows, hidden = spec[1], spec[2]
    m, x = build(spec, [i for i in range(len(rows)) if not lazy or i not in hidden])
    m.Params.Presolve = 0  # as a search with a callback at MIPSOL runs
    m.Params.TimeLimit = 60

    def add_broken_rows(model, where):
        if where == TVR.Callback.MIPSOL:
            values = model.cbGetSolution(x)
            for i in hidden:
                if broken(rows[i], values, 1e-6):
                    idx, coef, sense_char, rhs = rows[i]
                    model.cbLazy(quicksum(c * x[j] for c, j in zip(coef, idx)), sense_char, rhs)

    if lazy:
        m.Params.LazyConstraints = 1
    start = time.perf_counter()
    m.optimize(add_broken_rows if lazy else None)
    return time.perf_counter() - start, m.NodeCount, m.Status, m.ObjVal if m.SolCount else None


def main():
    totals = {False: 0.0, True: 0.0}
    same = True
    for seed in SEEDS:
        best = {lazy: min(solve(seed, lazy) for _ in range(REPEATS)) for lazy in (False, True)}
        for lazy in (False, True):
            totals[lazy] += best[lazy][0]
        given, held = best[False], best[True]
        agree = given[2] == held[2] and (given[3] is None or abs(given[3] - held[3]) <= 1e-6 * max(1, abs(given[3])))
        same &= agree
        print(f"model {seed}: rows given {given[0]:6.2f} s {given[1]:7.0f} nodes   held back {held[0]:6.2f} s "
              f"{held[1]:7.0f} nodes   {held[0] / max(given[0], 1e-3):6.2f} x{'' if agree else '  OUTCOMES DIFFER'}")
    ok = same and totals[True] <= RATIO * totals[False] + SLACK
    print(f"all: rows given {totals[False]:.2f} s, held back {totals[True]:.2f} s, "
          f"{totals[True] / totals[False]:.2f} x  {'ok' if ok else 'MISSED'}")
    print(f"goal: held back within {RATIO} x the rows given + {SLACK} s, the same outcomes")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
