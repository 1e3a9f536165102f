"""getAttr("X", vars), `m.X` and setAttr("LB", vars, values) over 10^6 variables of a solved model,
with the variables as a list and as the tupledict that addVars gave and the values as a list and as a
numpy array, beside numpy's `tolist()` of as many floats in the same run. Goals: each at most 3
times `tolist()`, and an array of values no slower than a list (within 10 percent, the noise of one
run)."""
import gc
import time

import numpy as np

from tavrinpy import Model

N = 10**6
REPEATS = 5
GOAL = 3.0
NOISE = 1.1


def best_of(run, after=lambda: None):
    best = float("inf")
    for _ in range(REPEATS):
        gc.collect()
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
        after()
    return best


def main():
    m = Model()
    m.Params.OutputFlag = 0
    keyed = m.addVars(N, lb=1.0, obj=1.0)
    m.optimize()
    x = m.getVars()
    array = np.linspace(0.0, 1.0, N)
    listed = array.tolist()
    floor = best_of(array.tolist)
    times = {
        'getAttr("X", vars)': best_of(lambda: m.getAttr("X", x)),
        'getAttr("X", tupledict)': best_of(lambda: m.getAttr("X", keyed)),
        "m.X (every variable)": best_of(lambda: m.X),
        'setAttr("LB", vars, list)': best_of(lambda: m.setAttr("LB", x, listed), m.update),
        'setAttr("LB", vars, array)': best_of(lambda: m.setAttr("LB", x, array), m.update),
        'setAttr("LB", tupledict, 2.0)': best_of(lambda: m.setAttr("LB", keyed, 2.0), m.update),
    }
    print(f"{N} variables, best of {REPEATS} runs; numpy tolist() {floor * 1e3:.1f} ms")
    short = []
    for label, t in times.items():
        ratio = t / floor
        print(f"  {label:31} {t * 1e3:8.1f} ms {ratio:6.2f}x tolist (goal at most {GOAL})")
        if ratio > GOAL:
            short.append(label)
    array_vs_list = times['setAttr("LB", vars, array)'] / times['setAttr("LB", vars, list)']
    print(f"  array of values / list of values: {array_vs_list:.2f}x (goal at most 1)")
    if array_vs_list > NOISE:
        short.append("array slower than list")
    print("goal met" if not short else "short of goal: " + "; ".join(short))
    return not short


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
