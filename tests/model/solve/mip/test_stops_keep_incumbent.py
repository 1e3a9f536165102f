"""A stop keeps the incumbent the search found: terminate() from another thread, from a callback at MIP
or MIPSOL, or a Ctrl-C, during the search of a 0-1 knapsack of 250 items and 5 rows, ends with a solution
at least as good as every one the search showed before (a MIP start among them), and the callback's
bound after the stop is the search's. Each stop follows what the search showed (a callback's report, the
log's incumbent lines), never a clock. Such stops once lost the incumbent found in the preprocessed
model: the way back from it heeded the stop."""
import json
import pathlib
import re
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

from tavrinpy import TVR, Model

ROOT = pathlib.Path(__file__).parents[4]


def knapsack():
    rng = np.random.default_rng(12)
    n, k = 250, 5
    w = rng.integers(10, 100, size=(k, n))
    cap = (w.sum(1) * 0.25).astype(int)
    v = (w.sum(0) / k + rng.integers(0, 20, n)).astype(int)
    m = Model("mdk")
    m.Params.OutputFlag = 0
    m.Params.TimeLimit = 120  # far beyond the stop: a solve that gets there ignored it
    x = m.addMVar(n, vtype=TVR.BINARY)
    m.addConstr(w @ x <= cap)
    m.setObjective(v @ x, TVR.MAXIMIZE)
    return m, x, w, cap, v


def greedy(w, cap, v):
    start, load = np.zeros(len(v)), np.zeros(len(cap))
    for j in np.argsort(-v / w.sum(0)):
        if (load + w[:, j] <= cap).all():
            start[j] = 1
            load += w[:, j]
    return start


def assert_kept(m, x, w, cap, seen):
    assert m.Status in (TVR.INTERRUPTED, TVR.OPTIMAL)
    assert m.SolCount >= 1, f"no solution after the search showed {seen}"
    X = x.X.round()
    assert (w @ X <= cap).all()
    assert m.ObjVal >= max(seen) - 1e-6


@pytest.mark.parametrize("where", ["MIP", "MIPSOL"])
@pytest.mark.parametrize("started", [False, True], ids=["", "start"])
def test_terminate_in_the_callback_keeps_what_it_saw(where, started):
    m, x, w, cap, v = knapsack()
    seen, bounds = [], []
    if started:
        x.Start = greedy(w, cap, v)
        seen.append(float(v @ greedy(w, cap, v)))
    asked = []

    def callback(model, wh):
        if wh == TVR.Callback.MIP:
            if model.cbGet(TVR.Callback.MIP_SOLCNT) >= 1:
                seen.append(model.cbGet(TVR.Callback.MIP_OBJBST))
            bounds.append(model.cbGet(TVR.Callback.MIP_OBJBND))
            # with a start, once the search has beaten it
            if seen and (not started or seen[-1] > seen[0]) and not asked:
                asked.append(len(bounds))
                model.terminate()
        elif wh == TVR.Callback.MIPSOL:
            seen.append(model.cbGet(TVR.Callback.MIPSOL_OBJ))
            model.terminate()
    m.optimize(callback, wheres=[getattr(TVR.Callback, where)])
    assert_kept(m, x, w, cap, seen)
    if where == "MIP" and m.Status == TVR.INTERRUPTED:
        # the report after the stop: the search's last bound, not none
        assert len(bounds) > asked[0]
        assert m.ObjVal - 1e-6 <= bounds[-1] < 1e30
        assert bounds[-1] == pytest.approx(m.ObjBound)


def log_incumbents(path):
    with open(path) as f:
        return [-float(v) for v in re.findall(r"Integer solution of (\S+)", f.read())]


@pytest.mark.parametrize("threads", [0, 1])
def test_terminate_from_another_thread_keeps_what_the_log_showed(tmp_path, threads):
    """Without a callback (Threads 0: searches that race), stopped once the log tells of an incumbent."""
    m, x, w, cap, v = knapsack()
    log = tmp_path / "search.log"
    log.write_text("")
    m.Params.OutputFlag = 1
    m.Params.LogToConsole = 0
    m.Params.LogFile = str(log)
    m.Params.Threads = threads
    m.optimizeAsync()
    while not log_incumbents(log) and m.Status == TVR.INPROGRESS:
        time.sleep(0.001)
    m.terminate()
    m.sync()
    seen = log_incumbents(log)
    assert seen
    assert_kept(m, x, w, cap, seen)


CHILD = textwrap.dedent("""
    import json, os, signal
    from tavrinpy import TVR
    from tests.model.solve.mip.test_stops_keep_incumbent import knapsack
    signal.signal(signal.SIGINT, signal.default_int_handler)  # in the background SIGINT is ignored
    m, x, w, cap, v = knapsack()
    seen = []

    def callback(model, where):
        if where == TVR.Callback.MIP and model.cbGet(TVR.Callback.MIP_SOLCNT) >= 1 and not seen:
            seen.append(model.cbGet(TVR.Callback.MIP_OBJBST))
            os.kill(os.getpid(), signal.SIGINT)  # a Ctrl-C
    m.optimize(callback, wheres=[TVR.Callback.MIP])
    X = x.X.round() if m.SolCount else None
    print(json.dumps({"status": m.Status, "solcount": m.SolCount, "objval": m.ObjVal if m.SolCount else None,
                      "feasible": bool((w @ X <= cap).all()) if m.SolCount else None, "seen": seen}))
""")


def test_ctrl_c_keeps_the_incumbent():
    done = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=300, cwd=ROOT)
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout.splitlines()[-1])
    assert out["seen"] and out["status"] in (TVR.INTERRUPTED, TVR.OPTIMAL)
    assert out["solcount"] >= 1 and out["feasible"]
    assert out["objval"] >= out["seen"][0] - 1e-6


def test_terminate_keeps_the_start_where_the_search_found_nothing_yet():
    """terminate() from another thread at once: a MIP start is the answer at least."""
    m, x, w, cap, v = knapsack()
    start = greedy(w, cap, v)
    x.Start = start
    stopper = threading.Thread(target=m.terminate)
    m.optimizeAsync()
    stopper.start()
    stopper.join()
    m.sync()
    assert_kept(m, x, w, cap, [float(v @ start)])
