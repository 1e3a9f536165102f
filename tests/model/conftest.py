"""Solver models made through the library by ctypes, and the library's call journal."""
import ctypes
import gc

import pytest

from tavrinpy._core import tavrin

_capsule_new = ctypes.pythonapi.PyCapsule_New
_capsule_new.restype = ctypes.py_object
_capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]


class Solver:
    """Makes solver models outside any `Model` and reads what the library did."""

    def __init__(self, lib):
        self.lib, self.dll = lib, lib.dll
        self.dll.TVRgetenv.restype = ctypes.c_void_p
        self.dll.TVRgetenv.argtypes = [ctypes.c_void_p]
        self.dll.TVRtestcalljournal.restype = ctypes.c_char_p

    def new_model(self, env=None, vars=0, constrs=0, sos=0, name=b"adopted"):
        """A wrapper (unnamed capsule) around a new solver model with that many elements applied."""
        env = env if env is not None else tavrin._getdefaultenv()
        raw = ctypes.c_void_p(self.lib.new_model(env._cenv, name))
        for _ in range(vars):
            assert self.dll.TVRaddvar(raw, 0, None, None, ctypes.c_double(0), ctypes.c_double(0),
                                      ctypes.c_double(1), ctypes.c_char(b"C"), None) == 0
        for _ in range(constrs):
            assert self.dll.TVRaddconstr(raw, 0, None, None, ctypes.c_char(b"<"), ctypes.c_double(1), None) == 0
        for _ in range(sos):
            ind = (ctypes.c_int * 2)(0, 1)
            wt = (ctypes.c_double * 2)(1, 2)
            beg = (ctypes.c_int * 1)(0)
            types = (ctypes.c_int * 1)(1)
            assert self.dll.TVRaddsos(raw, 1, 2, types, beg, ind, wt) == 0
        assert self.dll.TVRupdatemodel(raw) == 0
        return _capsule_new(raw, None, None)

    def is_live(self, raw):
        """Whether the library still holds the model (it answers null for a freed handle)."""
        return self.dll.TVRgetenv(ctypes.c_void_p(raw)) is not None

    def record(self):
        gc.collect()  # models that earlier tests left in cycles are freed now, outside the journal
        self.dll.TVRtestrecordcalls(1)

    def calls(self):
        """The calls recorded since `record()`, in order; recording stops."""
        text = self.dll.TVRtestcalljournal().decode()
        self.dll.TVRtestrecordcalls(0)
        return text.split()


@pytest.fixture
def solver(lib):
    s = Solver(lib)
    yield s
    lib.dll.TVRtestrecordcalls(0)
    lib.dll.TVRtestclearfaults()
