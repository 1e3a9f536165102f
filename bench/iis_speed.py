"""computeIIS against the solve of the same model: unit commitment over 24 hours and 20 units (on/off,
start-up and shut-down binaries, minimum up and down times, ramping, reserve; 1,440 binaries, 3,408
rows) written as a user writes it, made infeasible as users make it so: (a) a heat wave that raises the
evening demand by 90 %, so that the reserve cannot be met at one hour; (b) the six largest units out
for maintenance in the afternoon; (c) a unit fixed on in the morning, off at 6 and on again before its
minimum down time has passed. Goal: computeIIS within 5 times the optimize() that finds the model
infeasible (best of REPEATS each, taken in turn). Each subsystem is printed with IISMinimal (the tests
check subsystems against an outside solver; the benchmark times them)."""
import gc
import sys
import time

import numpy as np

from _unit_commitment import build_unit_commitment, unit_data
from tavrinpy import Model, TVR

GOAL = 5.0
REPEATS = 7
UNITS = unit_data(24, 20)


def heat_wave():
    demand = UNITS.demand.copy()
    demand[17:20] *= 1.9
    return build_unit_commitment(UNITS, demand)[0]


def maintenance():
    m, u = build_unit_commitment(UNITS)
    for g in np.argsort(-UNITS.pmax)[:6]:
        for t in range(12, 18):
            u[g, t].UB = 0
    m.update()
    return m


def early_restart():
    m, u = build_unit_commitment(UNITS)
    g = int(np.argmax(UNITS.down))  # the longest minimum down time
    u[g, 5].LB = 1
    u[g, 6].UB = 0
    u[g, 6 + UNITS.down[g] - 1].LB = 1
    m.update()
    return m


def timed(make, act):
    m = make()
    gc.collect()
    start = time.perf_counter()
    act(m)
    return time.perf_counter() - start, m


def measure(make):
    """The best times of optimize and computeIIS, taken in turn so that a busy machine slows both alike."""
    best_solve = best_iis = float("inf")
    for _ in range(REPEATS):
        t, m = timed(make, Model.optimize)
        assert m.Status == TVR.INFEASIBLE, m.Status
        best_solve = min(best_solve, t)
        t, m = timed(make, Model.computeIIS)
        best_iis = min(best_iis, t)
    members = sum(c.IISConstr for c in m.getConstrs()) + sum(v.IISLB + v.IISUB for v in m.getVars())
    return best_solve, best_iis, members, m.IISMinimal


def main():
    print(f"{'variant':12} {'optimize s':>11} {'computeIIS s':>13} {'ratio':>7} {'members':>8} {'minimal':>8}")
    short = []
    for make in (heat_wave, maintenance, early_restart):
        solve, iis, members, minimal = measure(make)
        ratio = iis / solve
        print(f"{make.__name__:12} {solve:11.3f} {iis:13.3f} {ratio:6.2f}x {members:8d} {minimal:8d}")
        if ratio > GOAL:
            short.append(make.__name__)
    print(f"goal: computeIIS within {GOAL:g} times optimize")
    print("goal met" if not short else "short of goal: " + "; ".join(short))
    return not short


if __name__ == "__main__":
    sys.exit(0 if main() else 1)
