"""A solve ends when asked: a terminate() that comes once optimize() has been entered (whose first step
applies pending changes) stops that solve, one that comes before does not stop a later one, and a solve
of Bonmin's branch and bound that a time limit stops at its root returns."""
import ctypes
import subprocess
import sys
import threading

import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import TVR, Model, TavrinError

from ...hard_models import market_split


def on_entry(m, action):
    """Makes optimize() of m run action as its first step, where it applies pending changes: the solve
    has been entered, and the library has not started it."""
    update = m.update

    def update_after_action():
        action()
        update()
    vars(m)["update"] = update_after_action


def from_another_thread(call):
    def run():
        thread = threading.Thread(target=call)
        thread.start()
        thread.join()
    return run


def small_lp():
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVars(4, ub=3, obj=[-1, -2, -1, -3])
    m.addConstr(x.sum() <= 7)
    return m


def optimize_async(m):
    m.optimizeAsync()
    m.sync()


@pytest.mark.parametrize("solve", [Model.optimize, optimize_async], ids=["optimize", "optimizeAsync"])
def test_terminate_once_optimize_is_entered_stops_the_solve(solve):
    m = market_split()
    m.Params.TimeLimit = 60
    on_entry(m, from_another_thread(m.terminate))
    solve(m)
    assert m.Status == TVR.INTERRUPTED


def test_terminate_once_compute_iis_is_entered_stops_it():
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVars(30, ub=1)
    m.addConstrs(x[i] + x[i + 1] <= 1 for i in range(29))
    m.addConstr(x.sum() >= 31)
    on_entry(m, from_another_thread(m.terminate))
    with pytest.raises(TavrinError, match="Stopped by a limit or terminate") as info:
        m.computeIIS()
    assert info.value.errno == TVR.Error.IIS_NOT_INFEASIBLE


def test_terminate_before_optimize_stops_no_later_solve():
    m = small_lp()
    m.terminate()
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    on_entry(m, m.terminate)
    m.reset()
    m.optimize()
    assert m.Status == TVR.INTERRUPTED
    del vars(m)["update"]  # the request went with the solve it stopped
    m.optimize()
    assert (m.Status, m.ObjVal) == (TVR.OPTIMAL, -16)


@pytest.fixture
def raw(lib):
    """A small LP and its library calls by name, on its raw handle."""
    m = small_lp()
    m.update()
    handle = ctypes.c_void_p(lib.handle(m._cmodel))
    calls = {"mark": lambda: lib.dll.TVRsolvepending(handle, 1), "unmark": lambda: lib.dll.TVRsolvepending(handle, 0),
             "terminate": lambda: lib.dll.TVRterminate(handle), "optimize": lambda: lib.dll.TVRoptimize(handle)}
    yield m, calls, handle
    m.dispose()


@pytest.mark.parametrize("sequence, status", [
    (["terminate", "optimize"], TVR.OPTIMAL),
    (["mark", "terminate", "optimize", "unmark"], TVR.INTERRUPTED),
    (["mark", "terminate", "unmark", "optimize"], TVR.OPTIMAL),
    (["mark", "unmark", "terminate", "optimize"], TVR.OPTIMAL),
    (["mark", "mark", "terminate", "unmark", "optimize", "unmark"], TVR.INTERRUPTED),
    (["mark", "terminate", "optimize", "optimize", "unmark"], TVR.OPTIMAL),  # taken by the first solve
])
def test_a_stop_is_kept_while_a_solve_is_pending(raw, sequence, status):
    m, calls, _ = raw
    for name in sequence:
        assert calls[name]() == 0, name
    assert m.Status == status


def test_unmarking_without_a_mark_is_refused(raw, lib):
    _, calls, handle = raw
    assert calls["unmark"]() == TVR.Error.INVALID_ARGUMENT
    lib.dll.TVRgetmerrormsg.restype = ctypes.c_char_p
    assert lib.dll.TVRgetmerrormsg(handle) == b"TVRsolvepending: No solve of this model is pending"


def test_terminate_soon_after_optimize_is_entered_is_kept():
    """terminate() from a timer that starts once optimize() has been entered, 0 to 5 ms later: while
    the changes are applied, the model is taken from the store or the engine starts. The LP runs far
    longer than its time limit allows."""
    rng = np.random.default_rng(5)
    n, rows = 5000, 3000
    A = sp.random(rows, n, density=0.01, random_state=rng, format="csr") * 10
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.TimeLimit = 30
    x = m.addMVar(n, lb=0, ub=10)
    m.addConstr(A @ x <= A @ rng.uniform(0, 5, n) + rng.uniform(0, 2, rows))
    m.setObjective(-rng.uniform(0, 1, n) @ x)
    for delay in [0, 5e-4, 1e-3, 2e-3, 5e-3]:
        m.reset()
        on_entry(m, lambda: threading.Timer(delay, m.terminate).start())
        m.optimize()
        assert (delay, m.Status) == (delay, TVR.INTERRUPTED)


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


# The windows held on integer columns open on a side ran two LPs a column before the search, none of
# them watching the clock or the stop: 3000 such columns under TimeLimit 1 took 4-35 s. A child per
# model (each x_j a ray of no cost on its own, or all of them in one row sum = sum, where rays move
# two) solves it unstopped, under TimeLimit 1 and stopped 0.5 s in; the fault handler ends a child
# that hangs.
WINDOW_STOPS = """
import faulthandler, sys, threading
from tavrinpy import Model, TVR, quicksum

def build(balanced):
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVars(3000, vtype=TVR.INTEGER)
    if balanced:
        m.addConstr(quicksum(x[j] for j in range(1500)) == quicksum(x[j] for j in range(1500, 3000)))
    else:
        for j in range(3000):
            m.addConstr(x[j] >= 0)
    t = m.addVar()
    m.addConstr(t >= 1.5)
    m.setObjective(t)
    return m

faulthandler.dump_traceback_later(120, exit=True)
balanced = sys.argv[1] == "balanced"
m = build(balanced)
m.optimize()
assert (m.Status, m.ObjVal) == (TVR.OPTIMAL, 1.5), m.Status
m = build(balanced)
m.Params.TimeLimit = 1
m.optimize()
assert m.Status in (TVR.OPTIMAL, TVR.TIME_LIMIT), m.Status
m = build(balanced)
threading.Timer(0.5, m.terminate).start()
m.optimize()
assert m.Status in (TVR.OPTIMAL, TVR.INTERRUPTED), m.Status
print("returned")
"""


@pytest.mark.parametrize("rows", ["own", "balanced"])
def test_windows_on_open_columns_return_under_a_limit_or_stop(rows):
    child = subprocess.run([sys.executable, "-c", WINDOW_STOPS, rows], capture_output=True, text=True, timeout=600)
    assert (child.returncode, child.stdout) == (0, "returned\n"), child.stderr
