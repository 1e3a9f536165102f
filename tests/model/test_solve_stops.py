"""A solve of Bonmin's branch and bound that a time limit stops at its root returns."""
import subprocess
import sys


# Bonmin's diving heuristic ran at the root and looped without end once a stop had aborted Ipopt while it
# dived: a few solves in a hundred, each stopped by a time limit somewhere in its root, hung. Each child
# measures when the search's first node is done, spreads its time limits over that span and runs its
# solves; the fault handler ends a child whose solve hangs.
MIQP_STOPS = """
import faulthandler, random, sys, time
import numpy as np
from tavrinpy import Model, TVR

R = random.Random(1154)
n = 29
L = np.array([[R.randint(-2, 2) for _ in range(n)] for _ in range(n)], float)
c = np.array([float(R.randint(-9, 9)) for _ in range(n)])
a = np.array([float(R.randint(-2, 3)) for _ in range(n)])
m = Model()
m.Params.OutputFlag = 0
x = m.addMVar(n, lb=-3, ub=3, vtype=TVR.INTEGER)
m.addConstr(a @ x <= R.randint(1, 6))
m.setObjective(x @ (L.T @ L) @ x + c @ x)
m.update()
first_node = []

def note(model, where):
    if where == TVR.Callback.MIP:
        first_node.append(time.perf_counter() - start)
        model.terminate()

start = time.perf_counter()
m.optimize(note)
solves, part, parts = 32, int(sys.argv[1]), int(sys.argv[2])
for k in range(solves):
    m.reset()
    m.Params.TimeLimit = first_node[0] * (k * parts + part + 0.5) / (solves * parts)
    faulthandler.dump_traceback_later(30, exit=True)
    m.optimize()
    faulthandler.cancel_dump_traceback_later()
    assert m.Status in (TVR.TIME_LIMIT, TVR.OPTIMAL), m.Status
print("returned")
"""


def test_miqp_stopped_at_its_root_returns():
    parts = 3
    children = [subprocess.Popen([sys.executable, "-c", MIQP_STOPS, str(part), str(parts)], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for part in range(parts)]
    for child in children:
        out, err = child.communicate(timeout=600)
        assert (child.returncode, out) == (0, "returned\n"), err
