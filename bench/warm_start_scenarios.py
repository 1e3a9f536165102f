"""A scenario loop as users write it: a mill's weekly blending plan (an LP of 5,400 columns and 2,550
rows) solved once, then again after each scenario's data is written into the same model: (a) small
changes, each step nudging three demands, three supplies and three prices by up to 5 %; (b) all
data redrawn, each step setting every demand, supply, price and holding cost to the plan's own
times a factor drawn from 0.8-1.2. The default re-solve (from the last basis) is timed against the
same loop on a model with LPWarmStart 0 (each solve from nothing), in the same run, loop by loop in
turn; each loop's time is the best of its repetitions.

Goals: all data redrawn, the default loop at most 1.2 times the cold one; small changes, the cold
loop at least 20 times the default one. Every answer must be optimal, keep the model's rows and
bounds and equal the cold answer.

Sizes: TAVRINPY_BENCH_STEPS scenarios a loop (default 20), TAVRINPY_BENCH_REPEATS repetitions of
each loop (default 3)."""
import gc
import os
import sys
import time
from pathlib import Path

import numpy as np

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from tests.model.planning_models import blending_plan  # noqa: E402  (the tests' model)
from tests.model.solution_checks import broken  # noqa: E402

STEPS = int(os.environ.get("TAVRINPY_BENCH_STEPS", "20"))
REPEATS = int(os.environ.get("TAVRINPY_BENCH_REPEATS", "3"))
REDRAWN_RATIO = 1.2  # the goal: default <= 1.2 x cold with all data redrawn
SMALL_GAIN = 20.0  # the goal: cold >= 20 x default after small changes


def redrawn(base, rng):
    """Every scenario from the plan's own data: each value times a factor of 0.8-1.2."""
    for _ in range(STEPS):
        yield [values * rng.uniform(0.8, 1.2, values.shape) for values in base]


def nudged(base, rng):
    """Each scenario from the last: three demands, supplies and prices nudged by up to 5 %."""
    data = [values.copy() for values in base]
    for _ in range(STEPS):
        data = [values.copy() for values in data]
        for values in data[:3]:
            picked = rng.choice(values.size, 3, replace=False)
            values.flat[picked] *= rng.uniform(0.95, 1.05, 3)
        yield data


def loop(scenarios, warm):
    """The loop on a model of its own: seconds, iterations and objective of each re-solve."""
    m = Model("mill")
    m.setParam("OutputFlag", 0)
    if not warm:
        m.setParam("LPWarmStart", 0)
    rhs, costs = blending_plan(m)
    m.optimize()
    out = []
    for data in scenarios:
        for (rows, _), values in zip(rhs, data):
            rows.RHS = values
        for (columns, _), values in zip(costs, data[len(rhs):]):
            columns.Obj = values
        gc.collect()
        start = time.perf_counter()
        m.optimize()
        seconds = time.perf_counter() - start
        assert m.Status == TVR.OPTIMAL, f"status {m.Status}"
        assert broken(m) == [], "a solution off the model's rows or bounds"
        out.append((seconds, int(m.IterCount), m.ObjVal))
    m.dispose()
    return out


def base_data():
    m = Model()
    rhs, costs = blending_plan(m)
    m.dispose()
    return [values for _, values in rhs + costs]


def compare(name, make_scenarios):
    """Best loop times of the default and the cold loop, alternating; the answers compared."""
    scenarios = list(make_scenarios(base_data(), np.random.default_rng(11)))
    totals = {True: [], False: []}
    runs = {}
    for _ in range(REPEATS):
        for warm in (True, False):
            runs[warm] = loop(scenarios, warm)
            totals[warm].append(sum(seconds for seconds, _, _ in runs[warm]))
    best = {warm: min(times) for warm, times in totals.items()}
    same = all(abs(a[2] - b[2]) <= 1e-7 * max(1.0, abs(b[2])) for a, b in zip(runs[True], runs[False]))
    print(f"({name}) {STEPS} re-solves, best of {REPEATS} loops: default {1e3 * best[True]:.1f} ms, "
          f"cold {1e3 * best[False]:.1f} ms; same optima: {'yes' if same else 'NO'}")
    print("  loops, s, default: " + " ".join(f"{t:.2f}" for t in totals[True]) + "; cold: "
          + " ".join(f"{t:.2f}" for t in totals[False]))
    print("  ms, default: " + " ".join(f"{1e3 * t:.1f}" for t, _, _ in runs[True]))
    print("  ms, cold:    " + " ".join(f"{1e3 * t:.1f}" for t, _, _ in runs[False]))
    print("  iterations, default: " + " ".join(str(i) for _, i, _ in runs[True]))
    print("  iterations, cold:    " + " ".join(str(i) for _, i, _ in runs[False]))
    return best[True], best[False], same


def main():
    print(f"load average {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    small_warm, small_cold, small_same = compare("a: small changes", nudged)
    gain = small_cold / small_warm
    print(f"  cold / default {gain:.1f} (goal >= {SMALL_GAIN:g})")
    far_warm, far_cold, far_same = compare("b: all data redrawn", redrawn)
    ratio = far_warm / far_cold
    print(f"  default / cold {ratio:.2f} (goal <= {REDRAWN_RATIO:g})")
    met = gain >= SMALL_GAIN and ratio <= REDRAWN_RATIO and small_same and far_same
    print(f"goals {'met' if met else 'MISSED'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
