"""Seeded solves on every engine path, each stopped by a limit or by terminate() at a random moment (every
solve has a time limit too): a solve must return within SLACK seconds of the first of its time limit and
the stop, heed a terminate() (the solves it stops have a time limit far beyond it), report only
solutions that satisfy the model and end in a status its stop allows. Run as
`python -m tests.fuzz.stopped_solves FIRST COUNT` for cases FIRST .. FIRST + COUNT - 1: one JSON line per
case (path, stop, seconds past the time limit or
stop), exit status 4 on an unsound outcome. A solve still running GUARD seconds past its time limit ends
the process with the fault handler's traceback: only that far beyond SLACK does an overrun fail, so the
machine's load cannot decide the outcome."""
import faulthandler
import random
import sys
import threading
import time

import numpy as np
import scipy.sparse as sp

from tavrinpy import TVR, Model, TavrinError

from .interpreters import cases_judged
from .oracle import Solution, Unsound, expect_status, status_name

SLACK = 1.0  # the goal: seconds a solve may run past its limit or stop
GUARD = 60.0  # seconds past the limit or stop that count as a hang
FAR = 30.0  # the time limit of solves that terminate() stops: a solve that gets there ignored it

FINAL = {TVR.OPTIMAL}
STOP_STATUS = {"time": TVR.TIME_LIMIT, "terminate": TVR.INTERRUPTED, "callback": TVR.INTERRUPTED,
               "step": TVR.INTERRUPTED,
               "nodes": TVR.NODE_LIMIT, "iterations": TVR.ITERATION_LIMIT, "solutions": TVR.SOLUTION_LIMIT}


def quiet(r):
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.Seed = r.randrange(1000)
    return m


def lp(r, method):
    """A feasible bounded LP, from a few milliseconds to several seconds of simplex or barrier."""
    rng = np.random.default_rng(r.randrange(2**32))
    n = r.choice([300, 1500, 4000])
    rows = int(n * r.uniform(0.4, 0.8))
    A = sp.random(rows, n, density=min(1.0, 8.0 / rows + 0.002), random_state=rng, format="csr") * 10
    m = quiet(r)
    m.Params.Method = method
    x = m.addMVar(n, lb=0, ub=10)
    m.addConstr(A @ x <= A @ rng.uniform(0, 5, n) + rng.uniform(0, 2, rows))
    m.setObjective(-rng.uniform(0, 1, n) @ x)
    return m


def market_split(r):
    """Equality rows over binaries that branch and bound needs long for (feasible or not)."""
    rows, cols = r.randint(3, 5), r.randint(20, 40)
    m = quiet(r)
    x = m.addMVar(cols, vtype=TVR.BINARY)
    a = np.array([[r.randint(0, 99) for _ in range(cols)] for _ in range(rows)], dtype=float)
    m.addConstr(a @ x == np.floor(a.sum(axis=1) / 2))
    m.setObjective(np.array([r.randint(-5, 5) for _ in range(cols)], dtype=float) @ x)
    return m


def wide_split(r):
    """Equality rows over thousands of binaries: a root LP, preprocessing and a set-up of each raced
    search long enough for a stop to come in any of them."""
    rows, cols = r.randint(10, 60), r.choice([2000, 5000, 8000])
    rng = np.random.default_rng(r.randrange(2**32))
    m = quiet(r)
    x = m.addMVar(cols, vtype=TVR.BINARY)
    a = rng.integers(0, 100, (rows, cols)).astype(float)
    m.addConstr(a @ x == np.floor(a.sum(axis=1) / 2))
    m.setObjective(rng.integers(-5, 6, cols).astype(float) @ x)
    return m


def convex_quadratic(r, n):
    rng = np.random.default_rng(r.randrange(2**32))
    L = rng.integers(-2, 3, size=(n, n)).astype(float) * (rng.random((n, n)) < 0.3)
    return L.T @ L + np.eye(n) * 0.1, rng.integers(-9, 10, n).astype(float), rng


def qp(r, started=False, sizes=(50, 200, 600)):
    """A convex QP for CLP; started: from 0, which satisfies it (objective 0), the answer of any stop."""
    n = r.choice(sizes)
    Q, c, rng = convex_quadratic(r, n)
    m = quiet(r)
    x = m.addMVar(n, lb=-5, ub=5)
    m.addConstr(rng.uniform(-1, 2, (n // 4, n)) @ x <= rng.uniform(1, 10, n // 4))
    m.setObjective(x @ Q @ x + c @ x)
    if started:
        x.Start = np.zeros(n)
    return m


def dense_qp(r):
    """A dense quadratic objective of 800 to 1500 columns, convex or not, started or not: its convexity
    check factorises it (seconds), and a stop may come there."""
    n = r.choice([800, 1500])
    rng = np.random.default_rng(r.randrange(2**32))
    a = rng.standard_normal((n, n))
    q = a @ a.T / n
    if r.random() < 0.3:
        q[0, 0] = -50.0
    m = quiet(r)
    x = m.addMVar(n, lb=-1, ub=1)
    m.addConstr(x.sum() <= 1)
    m.setObjective(x @ q @ x + rng.standard_normal(n) @ x)
    if r.random() < 0.5:
        x.Start = np.zeros(n)
    return m


def qcp(r):
    """Convex quadratic rows, continuous: Ipopt."""
    n = r.choice([20, 100, 300])
    rng = np.random.default_rng(r.randrange(2**32))
    m = quiet(r)
    x = m.addMVar(n, lb=-10, ub=10)
    for _ in range(r.randint(1, 4)):
        centre = rng.uniform(-1, 1, n)
        m.addConstr((x - centre) @ (x - centre) <= n * r.uniform(0.5, 2))
    m.setObjective(rng.uniform(-1, 1, n) @ x)
    return m


def dense_qcp(r):
    """A dense convex quadratic row of 400 to 1000 columns, started at 0 (which satisfies it) or not:
    its convexity check factorises it, and a stop may come there."""
    n = r.choice([400, 1000])
    rng = np.random.default_rng(r.randrange(2**32))
    a = rng.standard_normal((n, n))
    m = quiet(r)
    x = m.addMVar(n, lb=-1, ub=1)
    m.addConstr(x.sum() <= 1)
    m.addConstr(x @ (a @ a.T / n) @ x <= r.uniform(1, 10))
    m.setObjective(rng.standard_normal(n) @ x)
    if r.random() < 0.5:
        x.Start = np.zeros(n)
    return m


def miqp(r, quadratic_row):
    """Integer variables under a dense convex objective (and a ball): Bonmin."""
    n = r.choice([8, 20, 29, 40])
    Q, c, rng = convex_quadratic(r, n)
    m = quiet(r)
    x = m.addMVar(n, lb=-3, ub=3, vtype=TVR.INTEGER)
    m.addConstr(rng.integers(-2, 4, n).astype(float) @ x <= r.randint(1, 6))
    if quadratic_row:
        m.addConstr(x @ x <= 2.0 * n)
    m.setObjective(x @ Q @ x + c @ x)
    return m


def nonconvex(r):
    """An indefinite quadratic over a box: the spatial branch and bound."""
    n = r.choice([8, 14, 20])
    rng = np.random.default_rng(r.randrange(2**32))
    Q = rng.uniform(-1, 1, (n, n))
    m = quiet(r)
    x = m.addMVar(n, lb=-1, ub=1)
    m.addConstr(rng.uniform(0, 1, n) @ x <= n / 4)
    m.setObjective(x @ (Q + Q.T) @ x + rng.uniform(-1, 1, n) @ x)
    return m


def infeasible(r):
    """An LP whose rows contradict in a few places among many: the deletion filter tests each."""
    rng = np.random.default_rng(r.randrange(2**32))
    n, rows = r.choice([(60, 80), (200, 300), (400, 600)])
    A = sp.random(rows, n, density=0.05, random_state=rng, format="csr")
    m = quiet(r)
    x = m.addMVar(n, lb=0, ub=10)
    m.addConstr(A @ x <= A @ rng.uniform(0, 5, n) + 1)
    m.addConstr(x[:3].sum() >= 31)  # the box allows 30
    return m


def two_objectives(r):
    m = market_split(r)
    x = m.getVars()
    m.setObjectiveN(sum(r.randint(-3, 3) * v for v in x), 1, priority=0)
    return m


def open_columns(r):
    """Integer columns open above, some with a cost, the others along rays of no cost on their own
    (each in a row x_j >= 0) or two at a time (in one row sum = sum): windows are held on them before
    the search, which then ends soon."""
    n = r.choice([30, 300, 1000, 3000])
    m = quiet(r)
    x = m.addMVar(n, vtype=TVR.INTEGER)
    own, costed = r.randint(0, n), r.randint(0, n // 10)
    m.addConstr(x[:own] >= 0)
    half = (n - own) // 2
    m.addConstr(x[own:own + half].sum() == x[own + half:].sum())
    t = m.addVar()
    m.addConstr(t >= 1.5)
    m.setObjective(t + np.array([r.randint(1, 5) for _ in range(costed)], dtype=float) @ x[:costed])
    return m


# path: (model builder, the stops it takes)
ALL = ("time", "terminate", "callback")
PATHS = {
    "lp primal": (lambda r: lp(r, 0), ALL + ("iterations",)),
    "lp dual": (lambda r: lp(r, 1), ALL + ("iterations",)),
    "lp barrier": (lambda r: lp(r, 2), ALL + ("iterations",)),
    "lp automatic": (lambda r: lp(r, -1), ALL + ("iterations",)),
    "mip": (market_split, ALL + ("nodes", "iterations", "solutions")),
    "mip open columns": (open_columns, ALL + ("nodes", "solutions")),
    "mip wide": (wide_split, ALL + ("nodes", "solutions")),
    "qp": (qp, ALL + ("iterations",)),
    "qp started": (lambda r: qp(r, True, (200, 600, 1500)), ALL + ("iterations",)),
    "qp dense": (dense_qp, ALL),
    "qcp": (qcp, ALL + ("iterations",)),
    "qcp dense": (dense_qcp, ALL),
    "miqp": (lambda r: miqp(r, False), ALL + ("nodes", "solutions")),
    "miqcp": (lambda r: miqp(r, True), ALL + ("nodes", "solutions")),
    "nonconvex": (nonconvex, ALL + ("nodes", "solutions")),
    "iis": (infeasible, ALL),
    "multi-objective": (two_objectives, ALL + ("step",)),
}


class Entered:
    """Set once optimize() of the model has been entered: its first step applies pending changes."""

    def __init__(self, m):
        self.event = threading.Event()
        update = m.update
        vars(m)["update"] = lambda: (self.event.set(), update())[1]


def stop_later(m, entered, delay, record):
    """terminate() delay seconds after the solve was entered, from another thread."""
    def run():
        entered.event.wait()
        time.sleep(delay)
        record.append(time.perf_counter())
        m.terminate()
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def set_limits(m, r, stop):
    """The limit of the stop, and a time limit in any case: the solves of hard models that a limit on
    nodes, iterations or solutions ends stop there too."""
    if stop == "time":
        m.Params.TimeLimit = r.choice([0.0, 1e-3, r.uniform(0, 0.3), r.uniform(0, 1.5)])
        return
    m.Params.TimeLimit = FAR if stop in ("terminate", "callback", "step") else r.uniform(1.5, 4.0)
    if stop == "nodes":
        m.Params.NodeLimit = r.randint(0, 50)
    elif stop == "iterations":
        m.Params.IterationLimit = r.randint(0, 2000)
    elif stop == "solutions":
        m.Params.SolutionLimit = r.randint(1, 3)


def callback_stop(r, record):
    """A callback that calls terminate() at its k-th call."""
    calls = [r.randint(1, 20)]

    def callback(model, where):
        calls[0] -= 1
        if calls[0] == 0:
            record.append(time.perf_counter())
            model.terminate()
    return callback


def step_and_terminate(r, record):
    """A callback that stops the objective level in progress and calls terminate() at its k-th call
    within a level's search: the level's stop, cleared after the level, must not clear the other."""
    calls = [r.randint(1, 20)]
    level = [0]

    def callback(model, where):
        if where == TVR.Callback.MULTIOBJ:
            level[0] = model.cbGet(TVR.Callback.MULTIOBJ_OBJCNT)
            return
        calls[0] -= 1
        if calls[0] == 0:
            record.append(time.perf_counter())
            model.cbStopOneMultiObj(level[0])
            model.terminate()
    return callback


def solve(m, path, callback):
    if path == "iis":
        try:
            m.computeIIS(callback)
        except TavrinError as e:
            # stopped before the model was shown infeasible
            if e.errno != TVR.Error.IIS_NOT_INFEASIBLE:
                raise
    else:
        m.optimize(callback)


def judge(m, path, stop, ran_on, started):
    """Unsound when the status is not one the stop allows, the solve ran on to its time limit far past
    a terminate() (an engine may also end early at its time limit, where it sees that it cannot do its
    next step in the time left), or a solution breaks the model."""
    if path == "iis":
        return
    allowed = FINAL | {STOP_STATUS[stop], TVR.TIME_LIMIT}
    if path in ("mip", "mip wide", "multi-objective"):
        allowed |= {TVR.INFEASIBLE}  # a market split may have no solution
    expect_status(m.Status, allowed, f"{path} stopped by {stop}")
    if ran_on and m.Status == TVR.TIME_LIMIT:
        raise Unsound(f"{path}: ran on to its time limit, {FAR / 2:g} s and more after terminate()")
    if path == "qp started" or (path in ("qp dense", "qcp dense") and started):
        # the start (0, of objective 0) satisfies the model: every stop keeps it or better
        if m.SolCount == 0 or m.ObjVal > 1e-9 * max(1.0, abs(m.ObjVal)):
            raise Unsound(f"{path} stopped by {stop}: the start was lost ({m.SolCount} solutions)")
    if m.SolCount:
        broken = Solution(m).violations()
        if broken:
            raise Unsound(f"{path} stopped by {stop}: the solution breaks the model: {broken[:3]}")


def run_case(seed):
    r = random.Random(seed)
    path = r.choice(sorted(PATHS))
    build, stops = PATHS[path]
    stop = r.choice(stops)
    m = build(r)
    m.update()
    started = any(v.Start < TVR.UNDEFINED for v in m.getVars()[:1])
    set_limits(m, r, stop)
    record = []
    entered = Entered(m)
    callback = {"callback": callback_stop, "step": step_and_terminate}[stop](r, record) if stop in (
        "callback", "step") else None
    if stop == "terminate":
        stop_later(m, entered, r.choice([0.0, 1e-4, 1e-3, r.uniform(0, 0.05), r.uniform(0, 1.0)]), record)
    faulthandler.dump_traceback_later(GUARD + m.Params.TimeLimit, exit=True)
    start = time.perf_counter()
    solve(m, path, callback)
    end = time.perf_counter()
    faulthandler.cancel_dump_traceback_later()
    # past the first of the time limit and the stop
    due = start + m.Params.TimeLimit
    over = end - min([due] + [t for t in record if t < end])
    judge(m, path, stop, any(end - t > FAR / 2 for t in record if t < end), started)
    status = m.Status if path != "iis" else None
    m.dispose()
    return {"seed": seed, "path": path, "stop": stop, "over": over, "status": status_name(status) if status else None}


if __name__ == "__main__":
    cases_judged(int(sys.argv[1]), int(sys.argv[2]), run_case)
