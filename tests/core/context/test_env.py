"""Environments of the core module: ownership, closing, log data and the no-signals pair."""
import ctypes
import signal
import threading

import pytest

from tavrinpy._core import Env, TavrinError, tavrin
from tavrinpy._tvr import TVR


def test_owned_environment_closes_once():
    env = Env()
    assert env._cenv is not None and env._async_in_progress is False
    env.close()
    assert env._cenv is None
    env.close()


@pytest.mark.parametrize("closer", ["close", "dispose", "__exit__"])
def test_adopted_environment_is_not_freed(lib, closer):
    owner = Env()
    adopted = Env(cenv=owner._cenv)
    assert adopted._cenv is owner._cenv
    args = (None, None, None) if closer == "__exit__" else ()
    for _ in range(2):
        getattr(adopted, closer)(*args)
        assert adopted._cenv is None
    # The owner's handle still works: the library answers for it.
    assert lib.dll.TVRgetintparam(lib.ctypes.c_void_p(lib.handle(owner._cenv)), b"Threads",
                                  lib.ctypes.byref(lib.ctypes.c_int())) == 0
    owner.close()


def test_adopting_what_is_no_handle_fails():
    with pytest.raises(ValueError):
        Env(cenv=5)


def test_context_manager_closes():
    with Env() as env:
        assert env._cenv is not None
    assert env._cenv is None


def test_default_environment_is_made_once():
    assert tavrin._getdefaultenv() is tavrin._getdefaultenv()
    assert isinstance(tavrin._getdefaultenv(), Env)


def test_unusable_log_file_fails_with_the_library_error():
    with pytest.raises(TavrinError) as err:
        Env("/nonexistent-dir/x.log")
    assert err.value.errno == TVR.Error.FILE_WRITE and "'/nonexistent-dir/x.log'" in str(err.value)


@pytest.mark.parametrize("name", ["x.log\0.txt", b"x.log\0.txt"])
def test_log_file_name_with_a_null_is_refused(tmp_path, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        Env(name)
    assert list(tmp_path.iterdir()) == []


def test_log_file_name_in_any_bytes(tmp_path):
    # The file system takes any bytes but zero: the name need not be UTF-8.
    path = bytes(tmp_path) + b"/log-\xff.txt"
    Env(path).close()
    assert (tmp_path / "log-\udcff.txt").exists()


def test_log_data_has_a_model_slot_per_environment(env):
    data = env._logcbdata
    assert data.cmodel is None and data is not Env()._logcbdata
    data.cmodel = "wrapper"
    assert data.cmodel == "wrapper"
    assert data.sync() is None


def test_closed_environment_refuses_parameter_work(env):
    env.close()
    with pytest.raises(TavrinError) as err:
        env.setParam("Threads", 1)
    assert (err.value.errno, str(err.value)) == (-1, "Environment is in invalid or closed state")


@pytest.fixture
def python_interrupt_handler():
    """Python's own SIGINT handler for the test, restored afterwards: a run started as a background
    job inherits SIGINT ignored, and an ignored signal raises nothing."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@pytest.mark.usefixtures("python_interrupt_handler")
class TestNoSignals:
    """`signal.raise_signal` delivers at once and runs the Python handler, if it gets the signal."""

    def test_interrupt_stops_the_solve_of_the_linked_model(self, lib, entry, env, raw_model):
        model, _ = raw_model
        wrap = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p)
        env._logcbdata.cmodel = wrap(("PyCapsule_New", ctypes.pythonapi))(model, None, None)
        journal = entry.library("TVRtestcalljournal", ctypes.c_char_p)
        lib.dll.TVRtestrecordcalls(1)
        try:
            assert env._setup_nosignals() is True
            signal.raise_signal(signal.SIGINT)
            assert env._reset_nosignals() is None  # the solve took the interrupt
        finally:
            lib.dll.TVRtestrecordcalls(0)
        assert journal().split() == [b"TVRterminate"]

    def test_linked_model_must_be_a_handle_wrapper(self, env):
        env._logcbdata.cmodel = "model"
        with pytest.raises(ValueError):
            env._setup_nosignals()
        env._logcbdata.cmodel = None
        assert env._setup_nosignals() is True  # nothing was left half done
        env._reset_nosignals()

    def test_interrupt_during_solve_arrives_afterwards(self, env):
        assert env._setup_nosignals() is True
        signal.raise_signal(signal.SIGINT)  # held back: no KeyboardInterrupt here
        with pytest.raises(KeyboardInterrupt):
            env._reset_nosignals()

    def test_quiet_solve_restores_the_handler(self, env):
        assert env._setup_nosignals() is True
        assert env._reset_nosignals() is None
        with pytest.raises(KeyboardInterrupt):
            signal.raise_signal(signal.SIGINT)
        assert env._reset_nosignals() is None  # without a setup: nothing to undo

    def test_nested_setup_changes_nothing(self, env):
        assert env._setup_nosignals() is True
        assert Env(cenv=env._cenv)._setup_nosignals() is False
        env._reset_nosignals()

    def test_other_threads_change_nothing(self, env):
        tokens = []
        worker = threading.Thread(target=lambda: tokens.append(env._setup_nosignals()))
        worker.start()
        worker.join()
        assert tokens == [False]
