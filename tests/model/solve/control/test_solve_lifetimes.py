"""A model's life while it solves: freeing it, changing it, waiting for it and interrupting it from a
callback or another thread never leaves a dangling model, a hang or results on the wrong elements."""
import ctypes
import gc
import os
import threading

import pytest

import tavrinpy
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...hard_models import market_split, run_script

IN_CALLBACK_FREE = "Unable to free the model inside a callback of its own solve"
IN_CALLBACK_SYNC = "Unable to wait for the solve inside its own callback"
CHANGE_REFUSED = ("TVRupdatemodel: The model cannot be changed while an optimization of it is in progress")


def small_lp():
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVars(8, ub=5, obj=[-(i % 3 + 1) for i in range(8)], name="x")
    for k in range(4):
        m.addConstr(sum(x[i] * ((i + k) % 5 + 1) for i in range(8)) <= 17 + k)
    return m, x


def cause_of(failure):
    cause = failure.value.__cause__
    return type(cause), getattr(cause, "errno", None), str(cause)


@pytest.mark.parametrize("free", ["dispose", "close"])
def test_freeing_inside_the_callback_is_refused(free):
    m, _ = small_lp()
    with pytest.raises(TavrinError) as failure:
        m.optimize(lambda model, where: getattr(model, free)())
    assert failure.value.errno == TVR.Error.CALLBACK
    assert cause_of(failure) == (TavrinError, TVR.Error.OPTIMIZATION_IN_PROGRESS, IN_CALLBACK_FREE)
    m.optimize()
    assert (m.Status, m.NumVars) == (TVR.OPTIMAL, 8)


def test_freeing_inside_an_async_callback_is_refused():
    m, _ = small_lp()
    m.optimizeAsync(lambda model, where: model.dispose())
    with pytest.raises(TavrinError) as failure:
        m.sync()
    assert cause_of(failure) == (TavrinError, TVR.Error.OPTIMIZATION_IN_PROGRESS, IN_CALLBACK_FREE)
    assert m.NumVars == 8


def test_freeing_from_another_thread_stops_the_solve_first():
    m = market_split()
    m.Params.TimeLimit = 60
    started = threading.Event()
    seen = []

    def dispose_when_running():
        started.wait()
        m.dispose()

    def callback(model, where):
        seen.append(where)
        started.set()

    worker = threading.Thread(target=dispose_when_running)
    worker.start()
    assert m.optimize(callback) is None
    worker.join()
    assert seen
    with pytest.raises(TavrinError, match="Model has already been freed"):
        m.Status


def test_freeing_while_another_thread_enters_a_solve():
    """Found by the random call sequences (under the address sanitizer): a solve refused before it started
    reported its failure to the model that the other thread had freed meanwhile."""
    for _ in range(20):
        m = Model()
        m.Params.OutputFlag = 0
        m.addVar(lb=1, vtype="S")  # refused by the solver as the solve begins (no finite upper bound)
        m.update()
        errors = set()

        def solve():
            for _ in range(30):
                try:
                    m.optimize()
                except TavrinError as e:
                    errors.add(e.errno)

        solver = threading.Thread(target=solve)
        solver.start()
        m.dispose()
        solver.join()
        assert errors <= {TVR.Error.NOT_SUPPORTED, TVR.Error.NULL_ARGUMENT, 0}


def test_a_second_solve_of_a_solving_model_is_refused():
    m = market_split()
    m.Params.TimeLimit = 60
    running = threading.Event()
    calls = []

    def first(model, where):
        calls.append(where)
        running.set()

    solver = threading.Thread(target=m.optimize, args=(first,))
    solver.start()
    running.wait()
    try:
        for second in (lambda: m.optimize(lambda model, where: None), m.optimizeAsync, m.computeIIS):
            with pytest.raises(TavrinError) as refused:
                second()
            assert (refused.value.errno, str(refused.value)) == (
                TVR.Error.OPTIMIZATION_IN_PROGRESS, "An optimization of this model is in progress")
        assert m._callback._usercallback is first
    finally:
        m.terminate()
        solver.join()
    assert m.Status == TVR.INTERRUPTED
    m.optimize(lambda model, where: model.terminate())
    assert m.Status == TVR.INTERRUPTED


def test_changes_from_another_thread_wait_for_the_solve():
    """Found by the random call sequences (under the address sanitizer): variables added while another
    thread built the problem for the engines."""
    m = market_split()
    m.Params.TimeLimit = 60
    running = threading.Event()
    solver = threading.Thread(target=m.optimize, args=(lambda model, where: running.set(),))
    solver.start()
    running.wait()
    try:
        for change in (lambda: m.addVar(name="late"), lambda: m.setObjective(m.getVars()[0] + 0)):
            with pytest.raises(TavrinError) as refused:
                change()
            assert refused.value.errno == TVR.Error.OPTIMIZATION_IN_PROGRESS
            assert str(refused.value).endswith("An optimization of this model is in progress on another thread")
    finally:
        m.terminate()
        solver.join()
    m.addVar(name="late")
    m.update()
    assert m.NumVars == 39


def test_a_solve_inside_its_own_callback_is_refused():
    m, _ = small_lp()
    refusals = []

    def callback(model, where):
        try:
            model.optimize()
        except TavrinError as e:
            refusals.append(e.errno)

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL and refusals and set(refusals) == {TVR.Error.OPTIMIZATION_IN_PROGRESS}


def test_objective_skipped_over_survives_a_deletion():
    m = Model()
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.setObjectiveN(y, 2)
    m.remove(x)
    m.update()
    assert (m.NumVars, m.NumObj) == (1, 3)
    m.params.ObjNumber = 1
    assert y.ObjN == 0.0


def test_results_are_not_read_while_another_thread_solves(tmp_path):
    m = market_split()
    m.Params.TimeLimit = 60
    running = threading.Event()
    seen = []

    def callback(model, where):
        if not running.is_set():
            seen.append(model.NumVars)  # the solving thread itself may read
            running.set()

    solver = threading.Thread(target=m.optimize, args=(callback,))
    solver.start()
    running.wait()
    try:
        assert m.Status == TVR.INPROGRESS
        with pytest.raises(AttributeError, match="cannot be queried while optimization is in progress"):
            m.ObjVal
        for read in (m.copy, lambda: m.write(str(tmp_path / "s.json"))):
            with pytest.raises(TavrinError) as refused:
                read()
            assert refused.value.errno == TVR.Error.OPTIMIZATION_IN_PROGRESS
    finally:
        m.terminate()
        solver.join()
    assert seen == [38] and m.Status == TVR.INTERRUPTED


@pytest.mark.parametrize("change", ["add", "remove"])
def test_changes_inside_the_callback_are_refused(change):
    m, x = small_lp()
    made = []

    def callback(model, where):
        if not made:
            made.append(model.addVar(ub=7, obj=-1, name="late") if change == "add" else model.remove(x[0]))
            model.update()

    with pytest.raises(TavrinError) as failure:
        m.optimize(callback)
    assert cause_of(failure) == (TavrinError, TVR.Error.OPTIMIZATION_IN_PROGRESS, CHANGE_REFUSED)
    m.optimize()
    names = [v.VarName for v in m.getVars()]
    assert names == [f"x[{i}]" for i in range(8)] + ["late"] if change == "add" else names[0] == "x[1]"
    assert m.ObjVal == pytest.approx(sum(v.Obj * v.X for v in m.getVars()))
    if change == "add":
        assert made[0].X == 7


def test_sync_inside_the_async_callback_is_refused_and_changes_nothing():
    out = run_script("""
        import gc
        from tavrinpy import TavrinError
        m = market_split(); m.Params.TimeLimit = 1
        seen = []
        def cb(model, where):
            if not seen:
                try:
                    model.sync()
                except TavrinError as e:
                    seen.append((e.errno, str(e)))
        m.optimizeAsync(cb)
        m.sync()
        print(seen, m.Status != 14)
        del m; gc.collect()
        print("freed")
        """)
    in_progress = str(TVR.Error.OPTIMIZATION_IN_PROGRESS)
    assert out == f"[({in_progress}, '{IN_CALLBACK_SYNC}')] True\nfreed\n"


def test_ctrl_c_during_sync_interrupts_the_solve():
    out = run_script("""
        import os, signal, threading
        m = market_split(); m.Params.TimeLimit = 60
        m.optimizeAsync()
        threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        m.sync()
        print(m.Status)
        """)
    assert out == f"{TVR.INTERRUPTED}\n"


def test_a_dropped_async_model_releases_its_environment():
    out = run_script("""
        import gc
        from tavrinpy import Env, Model
        env = Env()
        def start():
            m = Model(env=env); m.Params.OutputFlag = 0
            m.addVar(obj=1)
            m.optimizeAsync()
        start(); gc.collect()
        Model(env=env)
        start(); gc.collect()
        print("ok", env._async_in_progress)
        """)
    assert out == "ok False\n"


def test_a_dropped_async_model_with_a_callback_releases_its_environment_once_solved():
    out = run_script("""
        import gc, time
        from tavrinpy import Env, Model, TavrinError
        env = Env()
        def start():
            m = Model(env=env); m.Params.OutputFlag = 0
            m.addVar(obj=1)
            m.optimizeAsync(lambda model, where: None)
        start(); gc.collect()
        for _ in range(200):
            try:
                Model(env=env)
                break
            except TavrinError:
                time.sleep(0.05)
        print("ok", env._async_in_progress)
        """)
    assert out == "ok False\n"


def test_concurrent_syncs_all_return():
    m = market_split()
    m.Params.TimeLimit = 0.5
    m.optimizeAsync()
    out = []

    def wait():
        try:
            m.sync()
            out.append("ok")
        except BaseException as e:  # noqa: B036 - any failure is the finding
            out.append(repr(e))

    threads = [threading.Thread(target=wait) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert out == ["ok"] * 3
    assert m.Status == TVR.TIME_LIMIT


def test_a_failed_sync_leaves_the_solve_to_a_later_sync(lib):
    m = market_split()
    m.Params.TimeLimit = 0.5
    m.optimizeAsync()
    lib.dll.TVRtestinjectfault(b"TVRsync", 1, 10005, b"INJECTED")
    try:
        with pytest.raises(TavrinError) as failure:
            m.sync()
    finally:
        lib.dll.TVRtestclearfaults()
    assert (failure.value.errno, str(failure.value)) == (10005, "INJECTED")
    assert m._internal_state._async_in_progress
    m.sync()
    assert (m.Status, m.NumVars) == (TVR.TIME_LIMIT, 38)


@pytest.mark.parametrize("raised", [ValueError("mine"), SystemExit(3), TavrinError(5, "own")], ids=repr)
def test_a_callback_exception_is_the_cause_of_the_failure(raised):
    m, _ = small_lp()

    def callback(model, where):
        raise raised

    with pytest.raises(TavrinError) as failure:
        m.optimize(callback)
    assert failure.value.errno == TVR.Error.CALLBACK
    assert failure.value.__cause__ is raised
    assert m.Status == TVR.INTERRUPTED


def test_keyboard_interrupt_in_a_callback_is_raised_as_itself():
    m, _ = small_lp()
    interrupt = KeyboardInterrupt()

    def callback(model, where):
        raise interrupt

    with pytest.raises(KeyboardInterrupt) as failure:
        m.optimize(callback)
    assert failure.value is interrupt
    assert m.Status == TVR.INTERRUPTED


def test_a_callback_exception_of_an_async_solve_is_raised_by_sync():
    m, _ = small_lp()
    m.optimizeAsync(lambda model, where: 1 / 0)
    with pytest.raises(TavrinError) as failure:
        m.sync()
    assert type(failure.value.__cause__) is ZeroDivisionError
