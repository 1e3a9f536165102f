"""The entry points that the solver library calls: log, solve callback and tuner callback."""
import ctypes
import io
import sys
import threading

import pytest

from tavrinpy import _core
from tavrinpy._core import CallbackClass
from tavrinpy._tvr import TVR

LOG = (ctypes.c_int, ctypes.c_char_p, ctypes.py_object)
SOLVE = (ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.py_object)
SIGNATURES = {
    "logcallbackstub": b"int (__stdcall )(char *, void *)",
    "callbackstub": b"int (__stdcall )(void *, void *, int, void *)",
    "tunercallbackstub": b"int (__stdcall )(void *, void *, int, void *)",
    "_new_handle": b"PyObject *(PyObject *, PyObject *, PyObject *)",  # the model's handle maker
}


def test_exported_signatures():
    name_of = ctypes.pythonapi.PyCapsule_GetName
    name_of.restype, name_of.argtypes = ctypes.c_char_p, [ctypes.py_object]
    assert {name: name_of(capsule) for name, capsule in _core.__pyx_capi__.items()} == SIGNATURES


def in_thread(call, *args):
    """Calls from a thread of its own that holds no interpreter while the entry point runs."""
    results = []
    worker = threading.Thread(target=lambda: results.append(call(*args)))
    worker.start()
    worker.join()
    return results[0]


CALLERS = {
    "held": lambda entry, name, types: entry.held(name, types),
    "released": lambda entry, name, types: entry.released(name, types),
    "thread": lambda entry, name, types: lambda *a: in_thread(entry.released(name, types), *a),
}


@pytest.fixture(params=sorted(CALLERS))
def caller(request, entry):
    return lambda name, types: CALLERS[request.param](entry, name, types)


@pytest.fixture
def unraisable(monkeypatch):
    """Call it in the test body (pytest installs its own hook after the fixtures): the list of
    unraisable errors reported from then on, as (type, object)."""
    def install():
        reports = []
        monkeypatch.setattr(sys, "unraisablehook", lambda report: reports.append((report.exc_type, report.object)))
        return reports
    return install


def register_log(entry, model, env):
    register = entry.library("TVRsetlogcallbackfunc", ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.py_object)
    assert register(model, entry.address("logcallbackstub"), env._logcbdata) == 0


class TestLog:
    def test_text_reaches_the_console(self, caller, env, capsys):
        stub = caller("logcallbackstub", LOG)
        assert stub(b"Solving \xc3\xa9 \xff\n", env._logcbdata) == 0
        assert capsys.readouterr().out == "Solving \u00e9 \ufffd\n"

    def test_a_failing_console_is_reported_not_raised(self, caller, env, monkeypatch, unraisable):
        class Broken(io.StringIO):
            def write(self, text):
                raise OSError("console gone")
        monkeypatch.setattr(sys, "stdout", Broken())
        stub = caller("logcallbackstub", LOG)
        reports = unraisable()
        assert stub(b"x\n", env._logcbdata) == TVR.Error.CALLBACK
        assert reports == [(OSError, env._logcbdata)]

    def test_library_log_goes_through_the_registered_entry(self, entry, env, raw_model, capsys):
        model, model_env = raw_model
        register_log(entry, model, env)
        assert entry.library("TVRmsg", ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p)(model_env, b"hello log\n") == 0
        assert capsys.readouterr().out == "hello log\n"

    def test_log_of_the_solver_worker_thread_arrives(self, entry, env, raw_model, capsys):
        model, _ = raw_model
        register_log(entry, model, env)
        # The solve logs on its own worker thread; ctypes releases the interpreter while it waits.
        assert entry.library("TVRoptimizeasync", ctypes.c_int, ctypes.c_void_p)(model) == 0
        assert entry.library("TVRsync", ctypes.c_int, ctypes.c_void_p)(model) == 0
        out = capsys.readouterr().out
        assert out and out.endswith("\n")


class ModelStandIn:
    NumVars = 3

    def __init__(self, callback):
        self._callback = CallbackClass(self, callback) if callback else None


CBDATA = 0x1234


class TestSolveCallback:
    def test_context_describes_the_invocation(self, caller, lib):
        seen = []

        def callback(model, where):
            context = model._callback
            seen.append((where, lib.handle(context._cbdata), context._where, context._sol, context._noderel,
                         context._setsol))
            context._sol = context._noderel = [1.0] * context._n

        model = ModelStandIn(callback)
        stub = caller("callbackstub", SOLVE)
        for where in (TVR.Callback.MIPSOL, TVR.Callback.MIPNODE):
            assert stub(None, CBDATA, where, model) == 0
        assert seen == [(w, CBDATA, w, None, None, None) for w in (TVR.Callback.MIPSOL, TVR.Callback.MIPNODE)]
        context = model._callback
        assert (context._cbdata, context._where, context._n) == (None, None, 3)

    def test_an_exception_stays_inside(self, caller, unraisable):
        def callback(model, where):
            raise ZeroDivisionError

        model = ModelStandIn(callback)
        stub = caller("callbackstub", SOLVE)
        reports = unraisable()
        assert stub(None, CBDATA, TVR.Callback.MIP, model) == TVR.Error.CALLBACK
        assert reports == [] and type(model._callback._exception) is ZeroDivisionError
        assert (model._callback._cbdata, model._callback._where, model._callback._cbthread) == (None, None, None)

    def test_the_first_exception_is_kept(self, caller):
        errors = iter([KeyError("first"), ValueError("second")])

        def callback(model, where):
            raise next(errors)

        model = ModelStandIn(callback)
        stub = caller("callbackstub", SOLVE)
        assert [stub(None, CBDATA, TVR.Callback.MIP, model) for _ in range(2)] == [TVR.Error.CALLBACK] * 2
        assert repr(model._callback._exception) == "KeyError('first')"

    def test_an_exception_without_context_is_unraisable(self, caller, unraisable):
        class Vanishing(ModelStandIn):
            def __init__(self):
                super().__init__(self.drop)

            def drop(self, model, where):
                self._callback = None
                raise ZeroDivisionError

        model = Vanishing()
        reports = unraisable()
        assert caller("callbackstub", SOLVE)(None, CBDATA, TVR.Callback.MIP, model) == TVR.Error.CALLBACK
        assert reports == [(ZeroDivisionError, model)]

    def test_model_without_context_is_left_alone(self, caller):
        model = ModelStandIn(None)
        assert caller("callbackstub", SOLVE)(None, CBDATA, 0, model) == 0
        assert model._callback is None

    def test_fresh_context(self):
        context = CallbackClass(ModelStandIn(None), print)
        assert (context._n, context._cbdata, context._where, context._sol, context._noderel, context._setsol) == (
            3, None, None, None, None, None)

    def test_context_needs_the_variable_count(self):
        with pytest.raises(AttributeError):
            CallbackClass(object(), print)


class TestTunerCallback:
    def test_callable_is_called(self, caller):
        calls = []
        stub = caller("tunercallbackstub", SOLVE)
        assert stub(None, None, 0, lambda: calls.append(1)) == 0
        assert calls == [1]

    def test_an_exception_stays_inside(self, caller, unraisable):
        def callback():
            raise KeyError("tuning")

        stub = caller("tunercallbackstub", SOLVE)
        reports = unraisable()
        assert stub(None, None, 0, callback) == TVR.Error.CALLBACK
        assert reports == [(KeyError, callback)]


class TestSolveCallbackInASolve:
    """callbackstub registered with the library: called on the solving thread (the caller's, or the
    worker of an asynchronous solve), with callback data that the library answers for."""

    @pytest.fixture(params=["optimize", "async"])
    def solve(self, request, entry, raw_model):
        """Registers callbackstub for a stand-in and solves; the solve's status."""
        model, _ = raw_model
        call = {name: entry.library(name, ctypes.c_int, ctypes.c_void_p)
                for name in ("TVRoptimize", "TVRoptimizeasync", "TVRsync")}

        def run(stand_in):
            register = entry.library("TVRsetcallbackfunc", ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                                     ctypes.py_object)
            assert register(model, entry.address("callbackstub"), stand_in) == 0
            if request.param == "optimize":
                return call["TVRoptimize"](model)
            assert call["TVRoptimizeasync"](model) == 0
            return call["TVRsync"](model)
        return run

    def test_callback_data_is_live_during_the_call(self, entry, lib, solve):
        runtime = ctypes.c_double()
        cbget = entry.library("TVRcbget", ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p)
        statuses = []

        def callback(model, where):
            statuses.append(cbget(lib.handle(model._callback._cbdata), where, 1000, ctypes.byref(runtime)))

        stand_in = ModelStandIn(callback)
        assert solve(stand_in) == 0
        assert statuses and set(statuses) == {0}
        assert stand_in._callback._cbdata is None

    def test_a_failing_callback_stops_the_solve(self, solve, unraisable):
        def callback(model, where):
            raise ValueError("stop")

        stand_in = ModelStandIn(callback)
        reports = unraisable()
        assert solve(stand_in) == TVR.Error.CALLBACK
        assert reports == [] and repr(stand_in._callback._exception) == "ValueError('stop')"
