"""Seeded MIPs (knapsacks, set covers, set partitions whose feasibility pump runs long, knapsacks under
general constraints, integer convex quadratic and nonconvex models; with and without a MIP start;
Threads 1 and default) stopped at a random moment of their search: terminate() from another thread or from
a callback at MIP, MIPSOL or MIPNODE, a Ctrl-C (SIGINT) raised inside the solve, or a limit on time, nodes,
solutions or iterations. Where it can, the stop follows what the search has shown (the k-th report of a callback, the
k-th incumbent in the log), not a clock. The answer is judged against what was seen before it: a feasible
start and every incumbent a callback or the log showed must leave a solution at least as good (SolCount >=
1), the solution must satisfy the model, and the search's bound (ObjBound, and the one a callback at MIP
reads after the stop) must be one. Run as `python -m tests.fuzz.stopped_incumbents FIRST COUNT` for cases
FIRST .. FIRST + COUNT - 1: one JSON line per case, exit status 4 at the first unsound one."""
import os
import random
import re
import signal
import sys
import tempfile
import threading
import time

import numpy as np
import scipy.sparse as sp

from tavrinpy import TVR

from .interpreters import cases_judged
from .oracle import Solution, Unsound, expect_status, status_name
from .started_models import objective, objective_bound
from .stopped_solves import Entered, miqp, nonconvex, quiet

TOL = 1e-6  # objective values, relative
FAR = 30.0  # the time limit of the solves that a stop ends
LIMITS = ("time", "nodes", "solutions", "iterations")
# stops that follow what the search has shown: a callback's reports (thread, callback, sigint), the
# log's incumbents (the MIP engine's log); `delay` is a terminate() from another thread after a while,
# where a search shows nothing (the spatial one)
ROUTES = {"linear": ("thread", "log", "callback", "sigint", "delay") + LIMITS,
          "nonlinear": ("thread", "callback", "sigint", "delay") + LIMITS,
          "silent": ("delay",) + LIMITS}
STATUS = {"thread": TVR.INTERRUPTED, "log": TVR.INTERRUPTED, "callback": TVR.INTERRUPTED,
          "sigint": TVR.INTERRUPTED, "delay": TVR.INTERRUPTED, "time": TVR.TIME_LIMIT, "nodes": TVR.NODE_LIMIT,
          "solutions": TVR.SOLUTION_LIMIT, "iterations": TVR.ITERATION_LIMIT}
WHERES = {"MIP": TVR.Callback.MIP, "MIPSOL": TVR.Callback.MIPSOL, "MIPNODE": TVR.Callback.MIPNODE}
NO_BOUND = 1e90
INCUMBENT = re.compile(r"Integer solution of (\S+)")


def knapsack(r):
    """A 0-1 knapsack of a few resource rows (the search finds many incumbents), maximised; x, value, rows."""
    n, k = r.randint(40, 250), r.randint(1, 5)
    rng = np.random.default_rng(r.randrange(2**32))
    w = rng.integers(10, 100, size=(k, n))
    cap = (w.sum(1) * r.uniform(0.15, 0.5)).astype(int)
    v = (w.sum(0) / k + rng.integers(0, 20, n)).astype(float)
    m = quiet(r)
    x = m.addMVar(n, vtype=TVR.BINARY)
    m.addConstr(w @ x <= cap)
    m.setObjective(v @ x, TVR.MAXIMIZE)
    return m, x, v, w, cap


def greedy_knapsack(v, w, cap):
    x = np.zeros(len(v))
    load = np.zeros(len(cap))
    for j in np.argsort(-v / w.sum(0)):
        if (load + w[:, j] <= cap).all():
            x[j] = 1
            load += w[:, j]
    return x


def knapsacks(r):
    m, x, v, w, cap = knapsack(r)
    return m, [(x, greedy_knapsack(v, w, cap))]


def set_cover(r):
    """Rows each to be covered by a chosen column at least once, at least cost; the start: a greedy cover."""
    rows, cols = r.randint(30, 120), r.randint(60, 250)
    rng = np.random.default_rng(r.randrange(2**32))
    a = rng.random((rows, cols)) < r.uniform(0.03, 0.12)
    a[np.arange(rows), rng.integers(0, cols, rows)] = True  # every row coverable
    cost = rng.integers(1, 20, cols).astype(float)
    m = quiet(r)
    x = m.addMVar(cols, vtype=TVR.BINARY)
    m.addConstr(a.astype(float) @ x >= 1)
    m.setObjective(cost @ x, TVR.MINIMIZE)
    start, open_rows = np.zeros(cols), np.ones(rows, dtype=bool)
    while open_rows.any():
        j = int(np.argmax(a[open_rows].sum(0) / cost))
        start[j] = 1
        open_rows &= ~a[:, j]
    return m, [(x, start)]


def set_partition(r):
    """Rows each covered exactly once, by columns of two to eight rows among thousands and a planted
    partition (dearer), at least cost: the feasibility pump's passes take hundreds of simplex iterations
    each. The start: the planted partition."""
    rows, cols = r.randint(150, 500), r.randint(2000, 6000)
    rng = np.random.default_rng(r.randrange(2**32))
    planted = np.array_split(rng.permutation(rows), max(1, rows // 4))
    members = planted + [rng.choice(rows, r.randint(2, 8), replace=False) for _ in range(cols - len(planted))]
    order = rng.permutation(len(members))
    sizes = [len(members[k]) for k in order]
    a = sp.csc_matrix((np.ones(sum(sizes)), (np.concatenate([members[k] for k in order]),
                                             np.repeat(np.arange(len(order)), sizes))), shape=(rows, len(order)))
    cost = np.array([size * (r.uniform(20, 40) if k < len(planted) else r.uniform(1, 100))
                     for k, size in zip(order, sizes)])
    m = quiet(r)
    x = m.addMVar(len(order), vtype=TVR.BINARY)
    m.addConstr(a @ x == 1)
    m.setObjective(cost @ x, TVR.MINIMIZE)
    return m, [(x, (order < len(planted)).astype(float))]


def general(r):
    """A knapsack whose items come in groups: a group's fixed charge is paid where any of its items is
    taken (y = max of them), and a bonus where the group keeps to one item (an indicator row); the start
    takes the greedy items, with or without y and z."""
    m, x, v, w, cap = knapsack(r)
    n = len(v)
    groups = np.array_split(np.arange(n), r.randint(3, 12))
    y = m.addMVar(len(groups), vtype=TVR.BINARY)
    z = m.addMVar(len(groups), vtype=TVR.BINARY)
    charge = np.array([r.uniform(0, 30) for _ in groups])
    bonus = np.array([r.uniform(0, 20) for _ in groups])
    for g, members in enumerate(groups):
        m.addGenConstrMax(y[g].item(), [x[j].item() for j in members])
        m.addGenConstrIndicator(z[g].item(), True, x[members].sum() <= 1)
    m.setObjective(v @ x - charge @ y + bonus @ z, TVR.MAXIMIZE)
    start = greedy_knapsack(v, w, cap)
    taken = np.array([start[members].max() for members in groups])
    if r.random() < 0.5:
        return m, [(x, start)]  # a partial start: completed before the search
    return m, [(x, start), (y, taken), (z, np.zeros(len(groups)))]


def at_zero(build):
    """A model of tests/fuzz/stopped_solves.py whose rows hold at 0, the start."""
    def family(r):
        m = build(r)
        m.update()
        return m, [(m.getVars(), np.zeros(m.NumVars))]
    return family


def nonconvex_integer(r):
    """tests/fuzz/stopped_solves.py's nonconvex model with some of its variables integer (a MIP start is
    one of its solutions then)."""
    m = nonconvex(r)
    m.update()
    for v in m.getVars():
        if r.random() < 0.5:
            v.VType = TVR.INTEGER
    return m


# family: (builder, its routes); the nonlinear ones: the branch and bound over Ipopt (convex, integer)
# and the spatial one
FAMILIES = {"knapsack": (knapsacks, "linear"), "set cover": (set_cover, "linear"), "general": (general, "linear"),
            "set partition": (set_partition, "linear"),
            "miqp": (at_zero(lambda r: miqp(r, r.random() < 0.5)), "nonlinear"),
            "nonconvex": (at_zero(nonconvex), "silent"), "nonconvex integer": (at_zero(nonconvex_integer), "silent")}


def full_start(m, parts):
    """Whether the start sets every variable (then it is a solution the answer must match)."""
    return sum(len(variables(var)) for var, _ in parts) == m.NumVars


def variables(var):
    return var if isinstance(var, list) else var.tolist()


def start_value(m, parts):
    values = {v.__cindex__(): s for var, start in parts for v, s in zip(variables(var), start)}
    return objective([values[v.__cindex__()] for v in m.getVars()], m)


class Seen:
    """What the solve showed before its answer: the incumbents' values, the bound a callback at MIP read
    (and whether after the stop), and whether the stop was asked."""

    def __init__(self, sense):
        self.sense = sense  # 1 minimise, -1 maximise
        self.incumbents = []
        self.bounds = []  # (asked already, bound) at MIP
        self.asked = threading.Event()

    def best(self):
        return min(self.incumbents, key=lambda v: self.sense * v) if self.incumbents else None


def observer(seen, route, where, at, stop):
    """The callback: records incumbents and bounds; on the stop's route, calls stop() at its at-th call at
    `where` once an incumbent is known (or at its at-th call anyhow, where at is negative)."""
    calls = [0]

    def callback(model, w):
        if w == TVR.Callback.MIP:
            if model.cbGet(TVR.Callback.MIP_SOLCNT) >= 1:
                seen.incumbents.append(model.cbGet(TVR.Callback.MIP_OBJBST))
            seen.bounds.append((seen.asked.is_set(), model.cbGet(TVR.Callback.MIP_OBJBND)))
        elif w == TVR.Callback.MIPSOL:
            seen.incumbents.append(model.cbGet(TVR.Callback.MIPSOL_OBJ))
        elif w == TVR.Callback.MIPNODE and model.cbGet(TVR.Callback.MIPNODE_SOLCNT) >= 1:
            seen.incumbents.append(model.cbGet(TVR.Callback.MIPNODE_OBJBST))
        if route in ("thread", "callback", "sigint") and w == where and not seen.asked.is_set():
            if at < 0 or seen.incumbents:
                calls[0] += 1
            if calls[0] == abs(at):
                seen.asked.set()
                stop(model)
    return callback


def stop_from_thread(m, seen, trigger):
    """terminate() from another thread once optimize() has been entered (one before would not stop it) and
    trigger(seconds since then) holds (seen.asked is set then): the event that ends the wait, and the thread."""
    done = threading.Event()
    entered = Entered(m)

    def run():
        while not entered.event.wait(0.01):
            if done.is_set():
                return
        entered_at = time.perf_counter()
        while not done.is_set():
            if trigger(time.perf_counter() - entered_at):
                seen.asked.set()
                m.terminate()
                return
            time.sleep(0.002)
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return done, thread


def log_incumbents(path, sense):
    """The incumbents the search's log told of, in the model's sense (the log's values are minimised)."""
    with open(path) as f:
        return [sense * float(v) for v in INCUMBENT.findall(f.read())]


def draw(r):
    family = r.choice(sorted(FAMILIES))
    build, kind = FAMILIES[family]
    m, parts = build(r)
    route = r.choice(ROUTES[kind])
    threads = r.choice([1, 0])
    m.Params.Threads = threads
    started = r.random() < 0.5
    if started:
        for var, start in parts:
            for v, s in zip(variables(var), start):
                v.Start = s
    m.update()
    # the callback's wheres choose the search's road: none (a race where Threads is 0), MIP only
    # (preprocessing), MIPSOL or MIPNODE (the model's own columns)
    offered = sorted(WHERES) if kind == "linear" else ["MIP"]  # the others report only progress
    wheres = r.sample(offered, r.randint(1 if route in ("callback", "sigint") else 0, len(offered)))
    where = WHERES[r.choice(wheres)] if wheres else None
    return family, m, parts, route, threads, started, wheres, where


def run_case(seed):
    r = random.Random(seed)
    family, m, parts, route, threads, started, wheres, where = draw(r)
    sense = 1 if m.ModelSense == TVR.MINIMIZE else -1
    seen = Seen(sense)
    at = r.choice([1, 1, 2, 3, r.randint(1, 40), -1, -r.randint(1, 20)])
    m.Params.TimeLimit = FAR
    log = None
    waiter = None
    if route == "time":
        m.Params.TimeLimit = r.choice([0.0, 1e-3, r.uniform(0, 0.2), r.uniform(0, 1.0)])
    elif route in LIMITS:
        m.Params.TimeLimit = r.uniform(1.0, 3.0)  # hard models stop there too
        if route == "nodes":
            m.Params.NodeLimit = r.randint(0, 300)
        elif route == "iterations":
            m.Params.IterationLimit = r.randint(0, 5000)
        else:
            m.Params.SolutionLimit = r.randint(1, 4)
    elif route == "log":
        fd, log = tempfile.mkstemp(suffix=".log")
        os.close(fd)
        m.Params.LogToConsole = 0
        m.Params.OutputFlag = 1
        m.Params.LogFile = log
        waiter = stop_from_thread(m, seen, lambda since: len(log_incumbents(log, sense)) >= abs(at))
    elif route == "thread":
        go = threading.Event()
        waiter = stop_from_thread(m, seen, lambda since: go.is_set())
    elif route == "delay":
        delay = r.choice([0.0, 1e-3, r.uniform(0, 0.1), r.uniform(0, 1.0)])
        waiter = stop_from_thread(m, seen, lambda since: since >= delay)
    stops = {"thread": lambda model: go.set(), "callback": lambda model: model.terminate(),
             "sigint": lambda model: os.kill(os.getpid(), signal.SIGINT)}
    callback = observer(seen, route, where, at, stops.get(route)) if wheres else None
    if wheres:
        m.optimize(callback, wheres=[WHERES[w] for w in wheres])
    else:
        m.optimize()
    if waiter:
        waiter[0].set()
        waiter[1].join()
    if log:
        seen.incumbents += log_incumbents(log, sense)
        os.unlink(log)
    case = {"seed": seed, "family": family, "route": route, "threads": threads, "start": started,
            "wheres": wheres, "status": status_name(m.Status), "seen": seen.best()}
    judge(m, parts, route, started, seen, case)
    m.dispose()
    return case


def better_or_equal(value, than, sense):
    return sense * (value - than) <= TOL * (1 + abs(than))


def judge(m, parts, route, started, seen, case):
    what = f"case {case}"
    # the time limit of every solve: a stop that its trigger never asked leaves the solve to it
    expect_status(m.Status, {TVR.OPTIMAL, STATUS[route], TVR.TIME_LIMIT}, what)
    if route not in LIMITS and seen.asked.is_set() and m.Status == TVR.TIME_LIMIT:
        raise Unsound(f"{what}: ran on to its time limit, {FAR:g} s, after the stop")
    sense = seen.sense
    must = list(seen.incumbents)
    if started and full_start(m, parts) and m.IsMIP:  # Start is a MIP start: a continuous model solves without it
        must.append(start_value(m, parts))
    if must and m.SolCount < 1:
        raise Unsound(f"{what}: no solution, though the search had shown {must[:5]}")
    if m.SolCount < 1:
        return
    broken = Solution(m).violations()
    if broken:
        raise Unsound(f"{what}: the solution breaks the model: {broken[:3]}")
    at_x = objective(m.getAttr("X", m.getVars()), m)
    if abs(at_x - m.ObjVal) > TOL * (1 + abs(at_x)):
        raise Unsound(f"{what}: ObjVal {m.ObjVal}, the solution's objective {at_x}")
    for value in must:
        if not better_or_equal(m.ObjVal, value, sense):
            raise Unsound(f"{what}: the answer {m.ObjVal} is worse than {value}, seen before it")
    bound = objective_bound(m)
    if bound is not None and not better_or_equal(bound, m.ObjVal, sense):
        raise Unsound(f"{what}: ObjBound {bound} lies beyond the answer {m.ObjVal}")
    finite_before = any(abs(b) < NO_BOUND for asked, b in seen.bounds if not asked)
    after = [b for asked, b in seen.bounds if asked]
    if after and finite_before:
        if abs(after[-1]) >= NO_BOUND:
            raise Unsound(f"{what}: the callback's bound after the stop is {after[-1]}, before it was finite")
        if not better_or_equal(after[-1], m.ObjVal, sense):
            raise Unsound(f"{what}: the callback's bound after the stop, {after[-1]}, lies beyond the answer")


if __name__ == "__main__":
    # a Ctrl-C that reaches no solve must show, not pass unseen (in the background SIGINT is ignored)
    signal.signal(signal.SIGINT, signal.default_int_handler)
    cases_judged(int(sys.argv[1]), int(sys.argv[2]), run_case)
