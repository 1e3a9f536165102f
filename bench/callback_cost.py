"""What a callback costs a MIP: unit commitment over 24 hours and 20 units (on/off, start-up and
shut-down binaries, minimum up and down times, ramps, a reserve) solved without a callback, with one
that does nothing, with one that reads the search's progress at MIP (MIP_OBJBST, MIP_OBJBND,
MIP_NODCNT), and with that one registered for MIP only; alternating, each the best of
CALLBACK_COST_REPEATS runs (default 3). Goal: each callback solve within 1.2 times the plain solve
plus 0.5 s, the same optimum; exits 1 on a miss."""
import os
import sys
import time

from _unit_commitment import unit_commitment
from tavrinpy import TVR

T, G = 24, 20
REPEATS = int(os.environ.get("CALLBACK_COST_REPEATS", "3"))
RATIO, SLACK = 1.2, 0.5


def empty(model, where):
    pass


def progress(model, where):
    if where == TVR.Callback.MIP:
        model.cbGet(TVR.Callback.MIP_OBJBST), model.cbGet(TVR.Callback.MIP_OBJBND), model.cbGet(TVR.Callback.MIP_NODCNT)


WAYS = {
    "no callback": {},
    "empty callback": {"callback": empty},
    "MIP progress": {"callback": progress},
    "MIP progress, wheres=[MIP]": {"callback": progress, "wheres": [TVR.Callback.MIP]},
}


def solve(way):
    m = unit_commitment(T, G)
    m.setParam("TimeLimit", 120)
    start = time.perf_counter()
    m.optimize(**way)
    return time.perf_counter() - start, m.NodeCount, m.ObjVal


def main():
    best = {name: (float("inf"), 0, 0) for name in WAYS}
    for _ in range(REPEATS):
        for name, way in WAYS.items():
            best[name] = min(best[name], solve(way))
    plain, _, optimum = best["no callback"]
    missed = False
    for name, (seconds, nodes, objective) in best.items():
        ok = seconds <= RATIO * plain + SLACK and abs(objective - optimum) <= 1e-6 * abs(optimum)
        missed |= not ok
        print(f"{name:28s} {seconds:6.2f} s  {nodes:6.0f} nodes  {seconds / plain:5.2f} x plain  "
              f"objective {objective:.4f}  {'ok' if ok else 'MISSED'}")
    print(f"goal: each within {RATIO} x the plain solve + {SLACK} s, the same optimum")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
