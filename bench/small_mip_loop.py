"""Small MIPs solved in a loop, as a column generation for cutting stock is written: a master LP in
tavrinpy (rolls of one width, item types with their widths and demands) re-solved after each new
pattern, and per round a knapsack pricing MIP (integer counts of each item in a roll, its duals as
values) built and solved in tavrinpy, then the same pricing problem built and solved by scipy's
HiGHS (scipy.optimize.milp) in the same run. Two stocks: narrow rolls with few items each, whose
knapsacks take a millisecond or two, and wide rolls with 40 item types, whose take tens. Each
knapsack's answer is checked against the model (integral, within the roll, within the counts'
bounds) and its value against HiGHS's, within the relative gap
that both stop at by default (1e-4). Prints the total pricing
time of each and their ratio, best of RUNS runs of the whole generation (loaded machine); goal: ours
at most GOAL times HiGHS's; exits non-zero on a miss or a wrong answer."""
import sys
import time

import numpy as np
from scipy.optimize import Bounds, LinearConstraint, milp

from tavrinpy import TVR, Column, Model, quicksum

GOAL = 1.0
GAP = 2e-4  # each side's optimum within 1e-4 of the true one
RUNS = 3
# name: roll width, item types, their least and largest width
STOCKS = {"narrow rolls": (100.0, 20, 8, 45), "wide rolls": (1000.0, 40, 60, 420)}


class Stock:
    def __init__(self, width, items, least, largest):
        rng = np.random.default_rng(11)
        self.width, self.items = width, items
        self.widths = np.sort(rng.integers(least, largest, items)).astype(float)
        self.demands = rng.integers(10, 120, items).astype(float)
        self.most = np.floor(width / self.widths)


def price_ours(s, duals):
    """The most valuable pattern and its value, built and solved in tavrinpy."""
    m = Model("pricing")
    m.setParam("OutputFlag", 0)
    a = m.addVars(s.items, vtype=TVR.INTEGER, ub=list(s.most), name="a")
    m.addConstr(quicksum(s.widths[i] * a[i] for i in range(s.items)) <= s.width, "roll")
    m.setObjective(quicksum(duals[i] * a[i] for i in range(s.items)), TVR.MAXIMIZE)
    m.optimize()
    if m.Status != TVR.OPTIMAL:
        raise SystemExit(f"pricing ended with status {m.Status}")
    pattern = np.array([a[i].X for i in range(s.items)])
    value = m.ObjVal
    m.dispose()
    return pattern, value


def price_highs(s, duals):
    """The same pricing problem solved by scipy's HiGHS: its optimal value."""
    res = milp(-duals, constraints=LinearConstraint(s.widths[None, :], -np.inf, s.width),
               integrality=np.ones(s.items), bounds=Bounds(np.zeros(s.items), s.most))
    if res.status != 0:
        raise SystemExit(f"HiGHS ended with status {res.status}")
    return -res.fun


def check(s, pattern, value, reference, duals):
    rounded = np.round(pattern)
    ok = (np.abs(pattern - rounded).max() <= 1e-6 and rounded.min() >= 0 and (rounded <= s.most).all()
          and s.widths @ rounded <= s.width + 1e-6 and abs(duals @ rounded - value) <= 1e-6 * max(1.0, abs(value))
          and abs(value - reference) <= GAP * max(1.0, abs(reference)))
    if not ok:
        raise SystemExit(f"wrong pricing answer: value {value} against HiGHS {reference}")
    return rounded


def generation(s):
    """One column generation; the pricing time of each side and the rounds."""
    master = Model("cutting")
    master.setParam("OutputFlag", 0)
    cover = [master.addLConstr(0.0, TVR.GREATER_EQUAL, s.demands[i], f"cover{i}") for i in range(s.items)]
    for i in range(s.items):  # one item type per roll, as many as fit
        master.addVar(obj=1.0, column=Column([s.most[i]], [cover[i]]))
    ours = highs = 0.0
    rounds = 0
    while True:
        master.optimize()
        duals = np.array(master.getAttr("Pi", cover))
        start = time.perf_counter()
        pattern, value = price_ours(s, duals)
        ours += time.perf_counter() - start
        start = time.perf_counter()
        reference = price_highs(s, duals)
        highs += time.perf_counter() - start
        rounds += 1
        pattern = check(s, pattern, value, reference, duals)
        if value <= 1.0 + 1e-9:
            return ours, highs, rounds, master.ObjVal
        rows = [cover[i] for i in range(s.items) if pattern[i] > 0]
        master.addVar(obj=1.0, column=Column([pattern[i] for i in range(s.items) if pattern[i] > 0], rows))


def main():
    met = True
    for name, shape in STOCKS.items():
        s = Stock(*shape)
        best = float("inf")
        for _ in range(RUNS):
            ours, highs, rounds, bound = generation(s)
            print(f"{name}: {rounds} pricing MIPs, tavrinpy {ours:.3f} s, HiGHS {highs:.3f} s, ratio"
                  f" {ours / highs:.2f} (master LP bound {bound:.4f})")
            best = min(best, ours / highs)
        print(f"{name}: best ratio {best:.2f}; goal: at most {GOAL}")
        met = met and best <= GOAL
    print("goal met" if met else "goal missed")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
