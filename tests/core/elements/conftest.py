import ctypes

import pytest

import tavrinpy._util as util
from tavrinpy._tvr import TVR


class SolverModel:
    """A solver model made through ctypes: two variables and one element of each constraint kind,
    named c0, q0, g0 and n0 (SOS have no names), brought in by an update."""

    def __init__(self, lib, env):
        self.lib, self.dll = lib, lib.dll
        self.handle = ctypes.c_void_p(lib.new_model(env._cenv))
        self.cmodel = lib.exported(util, "_wrapptr", ctypes.py_object, ctypes.c_void_p)(self.handle)

        def ints(*v):
            return (ctypes.c_int * len(v))(*v)

        def doubles(*v):
            return (ctypes.c_double * len(v))(*v)

        lt, eq = ctypes.c_char(TVR.LESS_EQUAL.encode()), ctypes.c_char(TVR.EQUAL.encode())
        self.call("TVRaddvars", 2, 0, None, None, None, None, None, None, None, None)
        self.update()
        self.call("TVRaddconstr", 2, ints(0, 1), doubles(1, 2), lt, ctypes.c_double(3), b"c0")
        self.call("TVRaddqconstr", 0, None, None, 1, ints(0), ints(1), doubles(1), lt, ctypes.c_double(4), b"q0")
        self.call("TVRaddsos", 1, 2, ints(TVR.SOS_TYPE1), ints(0), ints(0, 1), doubles(1, 2))
        self.call("TVRaddgenconstrMax", b"g0", 0, 1, ints(1), ctypes.c_double(0))
        self.call("TVRaddnlconstr", 1, ints(TVR.OPCODE_VARIABLE), doubles(0), ints(-1), eq, ctypes.c_double(1), b"n0")
        self.update()

    def call(self, function, *args):
        assert getattr(self.dll, function)(self.handle, *args) == 0, self.dll.TVRgetmerrormsg(self.handle)

    def update(self):
        self.call("TVRupdatemodel")

    def free(self):
        self.call("TVRfreemodel")


@pytest.fixture
def solver_model(lib, module_env):
    m = SolverModel(lib, module_env)
    yield m
    m.free()
