"""General constraints against hand-written big-M rows: the job shop of job_shop.py (7 jobs on 3
machines, ten instances) solved with its max, min and indicator constraints, as the same model with
big-M rows written by hand, and that hand-written model through PuLP with the `cbc` program. Goal:
the general-constraint model no slower than the hand-written one in total. The engine's equivalent
model is the hand-written one but for its big-M values (each from the bounds the rows imply, where
the hand-written model takes the horizon), so what separates the two is how the search runs on
either, which varies from instance to instance both ways: a 10 % margin allows for it, and the node
counts are printed beside the times."""
import gc
import sys
import time

import pulp

import job_shop
from tavrinpy._tvr import TVR

JOBS, MACHINES = 7, 3
SEEDS = range(1, 11)
CBC = "/usr/bin/cbc"
MARGIN = 1.10


def ours(build, shop):
    m = build(shop)
    gc.collect()
    start = time.perf_counter()
    m.optimize()
    elapsed = time.perf_counter() - start
    assert m.Status == TVR.OPTIMAL
    return elapsed, m.ObjVal, int(m.NodeCount)


def with_pulp(shop):
    p = job_shop.pulp_model(shop)
    start = time.perf_counter()
    p.solve(pulp.COIN_CMD(path=CBC, msg=False))
    elapsed = time.perf_counter() - start
    assert pulp.LpStatus[p.status] == "Optimal"
    return elapsed, pulp.value(p.objective)


def main():
    totals = [0.0, 0.0, 0.0]
    nodes = [0, 0]
    for seed in SEEDS:
        shop = job_shop.Shop(JOBS, MACHINES, seed)
        g_time, g_obj, g_nodes = ours(job_shop.general_model, shop)
        b_time, b_obj, b_nodes = ours(job_shop.big_m_model, shop)
        p_time, p_obj = with_pulp(shop)
        assert abs(g_obj - b_obj) <= 1e-6 * abs(b_obj), (g_obj, b_obj, p_obj)
        assert abs(g_obj - p_obj) <= 1e-6 * abs(p_obj), (g_obj, b_obj, p_obj)
        print(f"instance {seed}: optimum {g_obj:.0f}; general constraints {g_time:.2f} s ({g_nodes} nodes), "
              f"big-M rows {b_time:.2f} s ({b_nodes} nodes), PuLP with cbc {p_time:.2f} s")
        for k, t in enumerate((g_time, b_time, p_time)):
            totals[k] += t
        nodes[0] += g_nodes
        nodes[1] += b_nodes
    g, b, p = totals
    print(f"total over {len(SEEDS)} instances of {JOBS} jobs on {MACHINES} machines: general constraints {g:.2f} s "
          f"({nodes[0]} nodes), big-M rows {b:.2f} s ({nodes[1]} nodes), PuLP with cbc on the big-M rows {p:.2f} s")
    print(f"general / big-M rows {g / b:.2f} (goal: <= {MARGIN:.2f}); general / cbc {g / p:.2f}; "
          f"big-M rows / cbc {b / p:.2f}")
    ok = g <= MARGIN * b
    print("all goals met" if ok else "goals NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
