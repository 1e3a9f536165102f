"""Pooling models (p-formulation) solved by the global search (NonConvex -1, the default) beside
the local solve (NonConvex 1) of the same model in the same run, which gives an incumbent but no
proof: random instances of 5 inputs, 2 pools, 4 outputs and 2 qualities (seeds POOLING_SEEDS, a
range like 1-20 by default), and the literature's standard instances with their published optima.
Goals: every random instance ends OPTIMAL within 60 s, at most the local objective (within the
gap), with a bound that does not pass it, median under 10 s; every standard instance ends OPTIMAL at its published
optimum with its bound not past it."""
import os
import statistics
import sys
import time
from pathlib import Path

from tavrinpy._tvr import TVR

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from tests.model.pooling_models import STANDARD, pooling_model, random_pooling  # noqa: E402  (the tests' models)

LIMIT = 60.0
MEDIAN_GOAL = 10.0
REL = 1e-6  # objective agreement, relative
GAP = 1e-4  # the default MIPGap: the global objective may be this far above the local one
# The local solve's point holds the rows only within the feasibility tolerance: where the optimum is
# to do nothing it may show flows of 1e-6 and an objective that far below 0, which no bound must meet.
LOCAL_SLACK = 1e-5


def seeds():
    text = os.environ.get("POOLING_SEEDS", "1-20")
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def timed(data, wide, nonconvex):
    m, *_ = pooling_model(data, wide_qualities=wide, NonConvex=nonconvex, TimeLimit=LIMIT)
    began = time.perf_counter()
    m.optimize()
    spent = time.perf_counter() - began
    result = (m.Status, m.ObjVal if m.SolCount else float("nan"), m.ObjBound if nonconvex == -1 else float("nan"),
              m.NodeCount if nonconvex == -1 else 0)
    m.dispose()
    return spent, result


def close(a, b):
    return abs(a - b) <= REL * max(1.0, abs(b))


def main():
    missed = []
    times = []
    print(f"{'model':>10} {'local s':>8} {'local obj':>12} {'global s':>9} {'status':>6} {'objective':>12} "
          f"{'bound':>12} {'gap %':>8} {'nodes':>8}")
    runs = [(f"seed {s}", random_pooling(s), True, None) for s in seeds()]
    runs += [(name, data, False, optimum) for name, (data, optimum) in STANDARD.items()]
    for name, data, wide, optimum in runs:
        local_time, (_, local_obj, _, _) = timed(data, wide, 1)
        spent, (status, obj, bound, nodes) = timed(data, wide, -1)
        gap = 100 * abs(obj - bound) / max(1e-10, abs(obj))
        print(f"{name:>10} {local_time:8.2f} {local_obj:12.4f} {spent:9.2f} {status:6d} {obj:12.4f} {bound:12.4f} "
              f"{gap:8.4f} {nodes:8.0f}", flush=True)
        reference = optimum if optimum is not None else local_obj
        if status != TVR.OPTIMAL:
            missed.append(f"{name}: status {status} after {spent:.1f} s")
        if optimum is not None and not close(obj, optimum):
            missed.append(f"{name}: objective {obj} against the published {optimum}")
        if optimum is None and obj > local_obj + GAP * max(1.0, abs(local_obj)):
            missed.append(f"{name}: objective {obj} worse than the local solve's {local_obj}")
        slack = REL * max(1.0, abs(reference)) + (LOCAL_SLACK if optimum is None else 0.0)
        if bound > reference + slack:
            missed.append(f"{name}: bound {bound} past {reference}")
        if optimum is None:
            times.append(spent)
    median = statistics.median(times)
    print(f"random instances: median {median:.2f} s, slowest {max(times):.2f} s (goals: median under "
          f"{MEDIAN_GOAL:.0f} s, each OPTIMAL within {LIMIT:.0f} s)")
    if median >= MEDIAN_GOAL:
        missed.append(f"median {median:.2f} s")
    for line in missed:
        print("missed:", line)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
