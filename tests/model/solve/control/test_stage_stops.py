"""The stages that run before or after a search end at a time limit or terminate() from another thread
as the search does, and keep what the solve had: each child below builds a model that makes one stage
long, solves it under a short time limit and stopped from another thread (a fault handler ends a child
whose solve does not return within a minute), and checks the answer against the model."""
import subprocess
import sys

import pytest

COMMON = """
import faulthandler, threading, time
import numpy as np
from tavrinpy import Model, TVR, nlfunc, quicksum

def guarded(m, callback=None):
    faulthandler.dump_traceback_later(60, exit=True)
    m.optimize(callback) if callback else m.optimize()
    faulthandler.cancel_dump_traceback_later()

def stopped_later(m, delay):
    '''terminate() from another thread delay seconds after optimize() was entered.'''
    update = m.update
    def enter():
        threading.Timer(delay, m.terminate).start()
        update()
    vars(m)["update"] = enter

def stopped_by(m, stop, seconds):
    '''A time limit of `seconds` ("limit"), or terminate() from another thread after them.'''
    if stop == "limit":
        m.Params.TimeLimit = seconds
    else:
        stopped_later(m, seconds)

def split(rows=60, cols=8000):
    '''Equality rows over binaries whose root LP and each node take long, with a planted solution.'''
    rng = np.random.default_rng(1)
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addMVar(cols, vtype=TVR.BINARY)
    a = rng.integers(0, 100, (rows, cols)).astype(float)
    planted = (rng.random(cols) < 0.5).astype(float)
    m.addConstr(a @ x == a @ planted)
    m.setObjective(rng.integers(-5, 6, cols).astype(float) @ x)
    m.update()
    return m, x, planted
"""

# The completion of a MIP start that leaves variables unset ran a search of up to 500 nodes that looked
# at neither (the model below: 34 s under TimeLimit 0.01). A whole start that satisfies the model is
# the answer of any stop.
START = COMMON + """
for stop in ("limit", "terminate"):
    for whole in (False, True):
        m, x, planted = split()
        for j in range(m.NumVars if whole else 1):
            x[j].Start = planted[j]
        stopped_by(m, stop, 0.3)
        guarded(m)
        assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), m.Status
        if whole:
            assert m.SolCount >= 1 and np.array_equal(np.round(x.X), planted), (stop, m.SolCount)
print("returned")
"""

# The root LP of a MIP search looked at terminate() only: the search took its time limit after it.
ROOT = COMMON + """
for stop in ("limit", "terminate"):
    m, x, planted = split(80, 12000)
    stopped_by(m, stop, 0.05)
    guarded(m)
    assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), m.Status
print("returned")
"""

# A solution proposed at a node that leaves variables unset is completed inside the callback by a
# search of up to 500 nodes, which looked at neither. Stopped from another thread a moment after the
# proposal, or by a time limit just after it, the solve returns.
PROPOSAL = COMMON + """
proposed_at = None
for stop in ("thread", "limit"):
    m, x, planted = split()
    asked, used = threading.Event(), []
    start = time.perf_counter()
    def callback(model, where):
        if where == TVR.Callback.MIPNODE and not used:
            used.append(time.perf_counter() - start)
            asked.set()
            model.cbSetSolution(x[0].item(), planted[0])
            used.append(model.cbUseSolution())
    if stop == "thread":
        threading.Thread(target=lambda: (asked.wait(120), time.sleep(0.2), m.terminate()), daemon=True).start()
    else:
        m.Params.TimeLimit = proposed_at + 0.3
    guarded(m, callback)
    assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), m.Status
    if stop == "thread":
        assert used, "no node reached"
        proposed_at = used[0]
print("returned")
"""

# The polish of the nonlinear branch and bound's solution (its integers fixed, the rest solved again
# from the start values) looked at neither and took a second at least. A stop at the search's first
# incumbent, from a callback's thread or another thread, or a time limit just after it, keeps it.
POLISH = COMMON + """
def rosenbrock(n=300):
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVars(n, lb=-10, ub=10)
    y = m.addVar(vtype=TVR.INTEGER, lb=0, ub=3)
    for j in range(n):
        x[j].Start = -1.2
    m.addConstr(x[0] + y <= 5)
    m.setObjective(nlfunc.square(y - 1.5) + quicksum(100 * nlfunc.square(x[j + 1] - x[j] * x[j]) +
                                                    nlfunc.square(1 - x[j]) for j in range(n - 1)))
    return m, y

found_at = None
for stop in ("callback", "thread", "limit"):
    m, y = rosenbrock()
    seen, asked, told = [], threading.Event(), threading.Event()
    start = time.perf_counter()
    def callback(model, where):
        if where == TVR.Callback.MIP and model.cbGet(TVR.Callback.MIP_SOLCNT) >= 1 and not seen:
            seen.append((time.perf_counter() - start, model.cbGet(TVR.Callback.MIP_OBJBST)))
            if stop == "callback":
                model.terminate()
            elif stop == "thread":  # the other thread's stop comes before the search goes on, whatever the load
                asked.set()
                told.wait(120)
    if stop == "thread":
        threading.Thread(target=lambda: (asked.wait(120), m.terminate(), told.set()), daemon=True).start()
    if stop == "limit":
        m.Params.TimeLimit = found_at + 0.05
    guarded(m, callback)
    if stop != "limit":
        assert seen and m.Status == TVR.INTERRUPTED, (stop, m.Status)
        found_at = seen[0][0]
    assert m.Status != TVR.OPTIMAL, m.Status
    if seen:
        assert m.SolCount >= 1 and m.ObjVal <= seen[0][1] + 1e-6, (stop, m.SolCount, seen)
    if m.SolCount:
        assert y.X == round(y.X), y.X
print("returned")
"""

# The check of a dense quadratic objective's convexity (a factorisation of 3000 columns, 50 s and more)
# looked at neither. Cut short, nothing is known of the model's convexity: the solve ends at the stop's
# status, never refused as nonconvex (NonConvex 0) nor solved as convex, with the start where it
# satisfies the model. The bound of 20 s is a hang guard, far above the second it takes.
CONVEXITY = COMMON + """
n = 3000
rng = np.random.default_rng(1)
a = rng.standard_normal((n, n))
q = a @ a.T / n
c = rng.standard_normal(n)
for stop in ("limit", "terminate"):
    for nonconvex, started in ((False, True), (True, False), (True, True)):
        m = Model()
        m.Params.OutputFlag = 0
        m.Params.NonConvex = 0
        x = m.addMVar(n, lb=-1, ub=1)
        m.addConstr(x.sum() <= 1)
        h = q.copy()
        if nonconvex:
            h[0, 0] = -50.0
        m.setObjective(x @ h @ x + c @ x)
        if started:
            x.Start = np.zeros(n)
        m.update()
        stopped_by(m, stop, 0.3)
        began = time.perf_counter()
        guarded(m)
        assert time.perf_counter() - began < 20, (stop, nonconvex, started)
        assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), m.Status
        assert m.SolCount == (1 if started else 0), (stop, nonconvex, started, m.SolCount)
        if started:
            assert m.ObjVal <= 1e-9 and np.abs(x.X).max() <= 1 + 1e-9 and x.X.sum() <= 1 + 1e-6
print("returned")
"""

# A convex QP solved by CLP started nowhere but from scratch: stopped, it ended without the start that
# satisfies the model. Now the start is the answer of any stop, or what the solve found beyond it.
QP_START = COMMON + """
import scipy.sparse as sp
rng = np.random.default_rng(2)
n, rows = 20000, 10000
a = sp.random(rows, n, density=8 / n, random_state=3, format="csr")
a.data = rng.random(a.nnz) + 0.1
b, c = rng.random(rows) * 2, rng.random(n)
for stop in ("limit", "terminate"):
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addMVar(n, ub=1.0)
    m.addConstr(a @ x <= b)
    m.setObjective(x @ x - 2 * (c @ x))
    x.Start = np.zeros(n)
    stopped_by(m, stop, 0.3)
    guarded(m)
    assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), m.Status
    assert m.SolCount >= 1 and m.ObjVal <= 1e-9, (stop, m.SolCount)
    v = x.X
    assert v.min() >= -1e-9 and v.max() <= 1 + 1e-9 and (a @ v - b).max() <= 1e-6
    assert abs(m.ObjVal - (v @ v - 2 * c @ v)) <= 1e-6 * max(1.0, abs(m.ObjVal))
print("returned")
"""

# A model with quadratic rows cut short in its convexity check ended without its start, where a QP kept
# it. Under a time limit of 0 the check of a dense quadratic row ends at once: the start is the answer
# where it keeps every row, the quadratic one too, and none is where it breaks only that one.
QCP_START = COMMON + """
n = 100
rng = np.random.default_rng(3)
a = rng.standard_normal((n, n))
q = a @ a.T / n
c = rng.standard_normal(n)
inside, outside = np.full(n, 0.001), np.full(n, -1.0)
assert inside @ q @ inside <= 1 and outside @ q @ outside > 1
for start, kept in ((inside, True), (outside, False)):
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.TimeLimit = 0
    x = m.addMVar(n, lb=-1, ub=1)
    m.addConstr(x.sum() <= 1)
    m.addConstr(x @ q @ x <= 1)
    m.setObjective(c @ x + x @ x)
    x.Start = start
    guarded(m)
    assert m.Status == TVR.TIME_LIMIT, m.Status
    assert m.SolCount == (1 if kept else 0), (kept, m.SolCount)
    if kept:
        assert np.array_equal(x.X, start) and abs(m.ObjVal - (c @ start + start @ start)) <= 1e-9, m.ObjVal
print("returned")
"""


# A quadratic row over a thousand columns with a dense Q: its convexity check sorted its million
# entries, and the nonlinear engine's model built its Hessian slots, each before anything looked at
# either (terminate() 1 ms after optimizeAsync() returned half a second late). Stopped at any moment,
# the solve ends at the stop's status with the start, which keeps the row.
DENSE_ROW = COMMON + """
n = 1000
rng = np.random.default_rng(4)
a = rng.standard_normal((n, n))
q = a @ a.T / n
c = rng.standard_normal(n)
start = np.full(n, 0.001)
for stop in ("limit", "terminate"):
    for seconds in (0.001, 0.05, 0.2):
        m = Model()
        m.Params.OutputFlag = 0
        x = m.addMVar(n, lb=-1, ub=1)
        m.addConstr(x @ q @ x <= n)
        m.setObjective(c @ x)
        x.Start = start
        stopped_by(m, stop, seconds)
        guarded(m)
        assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), (stop, seconds, m.Status)
        assert m.SolCount >= 1 and m.ObjVal <= c @ start + 1e-9, (stop, seconds, m.SolCount)
        v = x.X
        assert np.abs(v).max() <= 1 + 1e-9 and v @ q @ v <= n * (1 + 1e-6), (stop, seconds)
print("returned")
"""

# The feasibility pump's passes on air04 (thousands of simplex iterations each) looked at the time
# limit only between them, and the search ended up to a second past it. Stopped at any moment, the
# solve ends at the stop's status with every solution reported before it, each a partition of the rows.
PUMP = COMMON + """
import shutil, tempfile
from tavrinpy import read
with tempfile.TemporaryDirectory() as folder:
    path = shutil.copy("tests/data/miplib3/air04.gz", folder + "/air04.mps.gz")
    for stop in ("limit", "terminate"):
        for seconds in (0.8, 1.2, 1.6):
            m = read(path)
            m.Params.OutputFlag = 0
            seen = [0]
            def callback(model, where):
                if where == TVR.Callback.MIP:
                    seen[0] = max(seen[0], model.cbGet(TVR.Callback.MIP_SOLCNT))
            stopped_by(m, stop, seconds)
            guarded(m, callback)
            assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), (stop, seconds, m.Status)
            assert m.SolCount >= seen[0], (stop, seconds, m.SolCount, seen)
            if m.SolCount:
                v = np.array(m.getAttr("X", m.getVars()))
                assert np.array_equal(v, np.round(v)) and np.allclose(m.getA() @ v, 1.0), (stop, seconds)
print("returned")
"""

# A dense nonconvex objective (800 columns, 320,400 products) searched globally from a start: stopped at
# its root, the search still ran its local search (the nonlinear engine's set-up looks at neither), and
# the root's relaxation set itself up past a time limit; the lifting of the products and CLP's set-up of
# the relaxation looked at neither. Stops at a few moments fall in those stages or near them. The start
# is the answer of any stop.
GLOBAL = COMMON + """
n = 800
rng = np.random.default_rng(5)
a = rng.standard_normal((n, n))
q = a @ a.T / n
q[0, 0] = -50.0
c = rng.standard_normal(n)
for stop, seconds in (("callback", None), ("limit", 0.5), ("limit", 1.0), ("limit", 2.0), ("thread", 1.0),
                      ("thread", 2.0)):
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addMVar(n, lb=-1, ub=1)
    m.addConstr(x.sum() <= 1)
    m.setObjective(x @ q @ x + c @ x)
    x.Start = np.zeros(n)
    def callback(model, where):
        if where == TVR.Callback.POLLING:
            model.terminate()
    if seconds is not None:
        stopped_by(m, stop, seconds)
    guarded(m, callback if stop == "callback" else None)
    assert m.Status in (TVR.TIME_LIMIT, TVR.INTERRUPTED), (stop, seconds, m.Status)
    assert m.SolCount >= 1 and m.ObjVal <= 1e-9, (stop, seconds, m.SolCount)
    assert np.abs(x.X).max() <= 1 + 1e-9 and x.X.sum() <= 1 + 1e-6, (stop, seconds)
print("returned")
"""


@pytest.mark.parametrize("stage",
                         [START, ROOT, PROPOSAL, POLISH, CONVEXITY, QP_START, QCP_START, DENSE_ROW, PUMP, GLOBAL],
                         ids=["start completion", "root LP", "proposal completion", "polish", "convexity check",
                              "QP start", "QCP start", "dense quadratic row", "feasibility pump", "global search"])
def test_stage_returns_under_a_limit_or_stop(stage):
    child = subprocess.run([sys.executable, "-c", stage], capture_output=True, text=True, timeout=600)
    assert (child.returncode, child.stdout) == (0, "returned\n"), child.stderr
