"""Continuous nonconvex models solved from a Start that satisfies them, their optimum: a concave quadratic
over a polygon (the spatial branch and bound, or Ipopt with NonConvex 1) and a nonlinear objective over a
row of a function (Ipopt). However the solve is stopped (TimeLimit 0, NodeLimit or IterationLimit 0,
terminate() from another thread or from a callback, a Ctrl-C) the start is the answer at least, never a
worse point or none. A start that breaks the model or leaves a variable unset is only where Ipopt starts.
The polishing after the search over integers ends with the time limit and terminate()."""
import faulthandler
import json
import pathlib
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

from tavrinpy import nlfunc
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401 (fixture)
from ...solution_checks import broken, quiet

ROOT = pathlib.Path(__file__).parents[4]
TOL = 1e-6
STOPPED = {TVR.TIME_LIMIT, TVR.NODE_LIMIT, TVR.ITERATION_LIMIT, TVR.INTERRUPTED}


def concave(m, local=False):
    """min -x^2 - y^2 + xy over [-1, 1]^2 with x + y <= 0.5: -3 at (1, -1) and (-1, 1), the vertices of the
    polygon; Ipopt from 0 finds a worse one (-1.75 at (1, -0.5)). The start: (1, -1), of objective -3."""
    x, y = m.addVar(lb=-1, ub=1, name="x"), m.addVar(lb=-1, ub=1, name="y")
    m.addConstr(x + y <= 0.5)
    m.setObjective(-x * x - y * y + x * y)
    if local:
        m.Params.NonConvex = 1
    x.Start, y.Start = 1.0, -1.0
    return -3.0


def wave(m):
    """min z - 0.05 x with z = sin(3 x) as a nonlinear row, x in [0, 6]: minima at 3 pi / 6 + 2 k pi / 3; the
    start is the deepest, at the largest x within the bounds."""
    x, z = m.addVar(ub=6, name="x"), m.addVar(lb=-2, ub=2, name="z")
    m.addNLConstr(nlfunc.sin(3 * x) - z, "=", 0.0)
    m.setObjective(z - 0.05 * x)
    at = np.pi / 2 + 4 * np.pi / 3  # sin(3 at) = -1, at ~ 5.76
    x.Start, z.Start = at, -1.0
    return -1.0 - 0.05 * at


MODELS = {"spatial": concave, "local quadratic": lambda m: concave(m, local=True), "local function": wave}


def kept(m, reach):
    """The solve ended with a solution that satisfies the model and is no worse than the start's reach."""
    assert m.SolCount >= 1
    assert broken(m) == []
    assert m.ObjVal <= reach + TOL * (1 + abs(reach))


def stop_at_once(m):
    """terminate() from another thread as soon as the background solve has started."""
    m.optimizeAsync()
    stopper = threading.Thread(target=m.terminate)
    stopper.start()
    stopper.join()
    m.sync()


def stop_from_callback(m):
    def callback(model, where):
        model.terminate()
    m.optimize(callback)


@pytest.mark.parametrize("stop, how", [
    ("time", lambda m: (m.setParam("TimeLimit", 0.0), m.optimize())),
    ("a millisecond", lambda m: (m.setParam("TimeLimit", 1e-3), m.optimize())),
    ("nodes", lambda m: (m.setParam("NodeLimit", 0), m.optimize())),
    ("iterations", lambda m: (m.setParam("IterationLimit", 0), m.optimize())),
    ("terminate", stop_at_once),
    ("callback", stop_from_callback),
])
@pytest.mark.parametrize("model", sorted(MODELS))
def test_a_stop_keeps_the_start(model, stop, how):
    m = quiet(model)
    reach = MODELS[model](m)
    how(m)
    assert m.Status in STOPPED | {TVR.OPTIMAL, TVR.SUBOPTIMAL}
    kept(m, reach)


@pytest.mark.parametrize("model", sorted(MODELS))
def test_the_answer_is_no_worse_than_the_start(model):
    m = quiet(model)
    reach = MODELS[model](m)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.SUBOPTIMAL)
    kept(m, reach)


@pytest.mark.parametrize("model", sorted(MODELS))
def test_the_log_says_the_start_is_taken(logged, model):  # noqa: F811
    m = logged.model
    reach = MODELS[model](m)
    m.Params.TimeLimit = 0.0
    m.optimize()
    assert m.Status == TVR.TIME_LIMIT and m.ObjVal == pytest.approx(reach, abs=1e-12)
    taken = "The start satisfies the model: objective "
    shown = [float(line[len(taken):]) for line in logged.lines() if line.startswith(taken)]
    assert shown == [pytest.approx(reach, rel=1e-9)]


@pytest.mark.parametrize("start", [(1.0, 0.0), (1.0, None)], ids=["breaks", "partial"])
@pytest.mark.parametrize("model", ["spatial", "local quadratic"])
def test_a_start_that_is_no_solution_is_only_a_hint(logged, model, start):  # noqa: F811
    m = logged.model
    MODELS[model](m)
    m.update()
    for v, value in zip(m.getVars(), start):
        v.Start = TVR.UNDEFINED if value is None else value
    m.Params.TimeLimit = 0.0
    m.optimize()
    assert m.Status == TVR.TIME_LIMIT and m.SolCount == 0
    assert any(line.startswith("The start is not used as a solution") for line in logged.lines())


CHILD = textwrap.dedent("""
    import json, os, signal
    from tavrinpy import TVR
    from tests.model.solution_checks import broken, quiet
    from tests.model.solve.nonlinear.test_nonlinear_starts import MODELS
    signal.signal(signal.SIGINT, signal.default_int_handler)  # in the background SIGINT is ignored
    out = {}
    for name in sorted(MODELS):
        m = quiet(name)
        reach = MODELS[name](m)
        sent = []

        def callback(model, where):
            if not sent:
                sent.append(where)
                os.kill(os.getpid(), signal.SIGINT)  # a Ctrl-C
        m.optimize(callback)
        out[name] = {"sent": bool(sent), "status": m.Status, "solcount": m.SolCount, "reach": reach,
                     "objval": m.ObjVal if m.SolCount else None, "broken": broken(m) if m.SolCount else []}
    print(json.dumps(out))
""")


def test_ctrl_c_keeps_the_start():
    done = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=300, cwd=ROOT)
    assert done.returncode == 0, done.stderr
    for name, out in json.loads(done.stdout.splitlines()[-1]).items():
        assert out["sent"], name
        assert out["status"] in STOPPED | {TVR.OPTIMAL, TVR.SUBOPTIMAL}, name
        assert out["solcount"] >= 1 and out["broken"] == [], name
        assert out["objval"] <= out["reach"] + TOL * (1 + abs(out["reach"])), name


def integer_quadratic(m):
    """Integers under a dense convex objective and a ball: a search of many nodes for Bonmin."""
    rng = np.random.default_rng(3)
    n = 30
    a = rng.integers(-2, 3, size=(n, n)) * (rng.random((n, n)) < 0.3)
    x = m.addMVar(n, lb=-3, ub=3, vtype=TVR.INTEGER)
    m.addConstr(rng.integers(-2, 4, n) @ x <= 4)
    m.addConstr(x @ x <= 2.0 * n)
    m.setObjective(x @ (a.T @ a + 0.1 * np.eye(n)) @ x + rng.integers(-9, 10, n) @ x)


@pytest.mark.parametrize("stop", ["time", "callback"])
def test_the_polish_after_a_stopped_integer_search_ends(stop):
    """Stopped by a short time limit or terminate() at the search's first node, the solve returns (a
    generous guard ends the process where it does not) without polishing past the stop."""
    m = quiet("polish")
    integer_quadratic(m)
    m.Params.TimeLimit = 0.3 if stop == "time" else 1000
    faulthandler.dump_traceback_later(300, exit=True)
    try:
        if stop == "time":
            m.optimize()
        else:
            m.optimize(lambda model, where: model.terminate(), wheres=[TVR.Callback.MIP])
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert m.Status in ({TVR.TIME_LIMIT, TVR.OPTIMAL} if stop == "time" else {TVR.INTERRUPTED, TVR.OPTIMAL})
    if m.SolCount:
        assert broken(m) == []
