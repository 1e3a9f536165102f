"""addVars of 10^6 variables with and without names: one index of 10^6 ints, and 1000 x 1000
tuple keys. Goal: with a base name at most 1.3 times the time without names."""
import gc
import time

from tavrinpy import Model

N = 10**6
REPEATS = 7
GOAL = 1.3


def timed(add):
    m = Model()
    gc.collect()
    start = time.perf_counter()
    add(m)
    elapsed = time.perf_counter() - start
    m.dispose()
    return elapsed


def best_of(plain, named):
    """The best times of both, the runs taken in turn so that a busy machine slows both alike."""
    best = [float("inf"), float("inf")]
    for _ in range(REPEATS):
        for k, add in enumerate((plain, named)):
            best[k] = min(best[k], timed(add))
    return best


def main():
    cases = {
        f"addVars({N})": lambda **names: lambda m: m.addVars(N, **names),
        "addVars(1000, 1000)": lambda **names: lambda m: m.addVars(1000, 1000, **names),
    }
    print(f"{'case':22} {'no names s':>11} {'named s':>11} {'ratio':>7}")
    short = []
    for label, make in cases.items():
        plain, named = best_of(make(), make(name="x"))
        ratio = named / plain
        print(f"{label:22} {plain:11.4f} {named:11.4f} {ratio:6.2f}x")
        if ratio > GOAL:
            short.append(label)
    print(f"goal: names at most {GOAL} times the time without")
    print("goal met" if not short else "short of goal: " + "; ".join(short))
    return not short


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
