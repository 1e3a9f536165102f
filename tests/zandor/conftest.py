"""Variables for the matrix classes: handles without a model, and handles of a real solver model."""
import ctypes

import pytest

import tavrinpy._util
from tavrinpy._core import Env, Var


@pytest.fixture
def variables():
    """Four handles without a model, in the solver model at columns 0 to 3."""
    return [Var(None, j) for j in range(4)]


class SolverModel:
    """A solver model with three variables, made through the library, and its handle wrapper."""

    def __init__(self, lib, env):
        self.dll = lib.dll
        self.raw = ctypes.c_void_p(lib.new_model(env._cenv))
        assert self.dll.TVRaddvars(self.raw, 3, 0, None, None, None, None, None, None, None, None) == 0
        assert self.dll.TVRupdatemodel(self.raw) == 0
        wrapptr = lib.exported(tavrinpy._util, "_wrapptr", ctypes.py_object, ctypes.c_void_p)
        self.cmodel = wrapptr(self.raw.value)
        self.vars = [Var(self.cmodel, j) for j in range(3)]

    def calls(self, action):
        """The library calls that `action()` makes, and its result."""
        self.dll.TVRtestrecordcalls(1)
        try:
            result = action()
        finally:
            self.dll.TVRtestrecordcalls(0)
        self.dll.TVRtestcalljournal.restype = ctypes.c_char_p
        return self.dll.TVRtestcalljournal().decode().split(), result

    def free(self):
        """What disposal does: the solver model goes, the handles report no model."""
        if self.raw:
            assert self.dll.TVRfreemodel(self.raw) == 0
            self.raw = None
            for v in self.vars:
                v._cmodel = None


@pytest.fixture
def solver(lib):
    env = Env()
    model = SolverModel(lib, env)
    yield model
    model.free()
    env.close()
