"""Models holding elements of every kind, and what the library holds, read through ctypes."""
import ctypes
import gc

import pytest

from tavrinpy._core import tavrin
from tavrinpy._model import Model

_capsule_new = ctypes.pythonapi.PyCapsule_New
_capsule_new.restype = ctypes.py_object
_capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]

OPCODE_VARIABLE = 1


@pytest.fixture(autouse=True)
def free_dropped_models():
    """Models caught in reference cycles (through tracebacks) are freed before the next test, which
    may count the library's calls."""
    yield
    gc.collect()


def raw(lib, model):
    return ctypes.c_void_p(lib.handle(model._cmodel))


def adopted_model(lib, vars=3, sos=0, qconstrs=0, genconstrs=0, nlconstrs=0):
    """A model adopting a solver model with variables x0, x1, ... and elements of the other kinds
    over x0 and x1 (one linear constraint c0: x0 <= 1)."""
    dll = lib.dll
    handle = ctypes.c_void_p(lib.new_model(tavrin._getdefaultenv()._cenv, b"elements"))
    for j in range(vars):
        assert dll.TVRaddvar(handle, 0, None, None, ctypes.c_double(0), ctypes.c_double(0), ctypes.c_double(10),
                             ctypes.c_char(b"C"), f"x{j}".encode()) == 0
    ind, val = (ctypes.c_int * 2)(0, 1), (ctypes.c_double * 2)(1, 2)
    assert dll.TVRaddconstr(handle, 1, ind, val, ctypes.c_char(b"<"), ctypes.c_double(1), b"c0") == 0
    for _ in range(sos):
        beg, types = (ctypes.c_int * 1)(0), (ctypes.c_int * 1)(1)
        assert dll.TVRaddsos(handle, 1, 2, types, beg, ind, val) == 0
    for _ in range(qconstrs):
        assert dll.TVRaddqconstr(handle, 0, None, None, 1, ind, ind, val, ctypes.c_char(b"<"), ctypes.c_double(4),
                                 b"q") == 0
    for _ in range(genconstrs):
        assert dll.TVRaddgenconstrAbs(handle, b"g", 0, 1) == 0
    for _ in range(nlconstrs):
        opcode, data, parent = (ctypes.c_int * 1)(OPCODE_VARIABLE), (ctypes.c_double * 1)(0), (ctypes.c_int * 1)(-1)
        assert dll.TVRaddnlconstr(handle, 1, opcode, data, parent, ctypes.c_char(b"<"), ctypes.c_double(3),
                                  b"n") == 0
    assert dll.TVRupdatemodel(handle) == 0
    return Model(cmodel=_capsule_new(handle, None, None))


def coeff(lib, model, row, col):
    """The library's coefficient of a variable in a linear row (as of the last update)."""
    value = ctypes.c_double()
    assert lib.dll.TVRgetcoeff(raw(lib, model), row, col, ctypes.byref(value)) == 0
    return value.value


def new_model(mode):
    """An empty model in the given update mode."""
    m = Model()
    m.Params.UpdateMode = mode
    return m


def add_range(model, expr, lower, upper):
    """A range row as the range adder makes it: `_addConstr` counts it in update mode 1 when both
    bounds are finite, since the library then adds a range variable that the next update gives a handle."""
    return model._addConstr(expr, "=", lower, upper, "")


def check_numbering(model):
    """Every handle's index is its place in its list, and the library holds as many elements."""
    for kind, index, count in (("_internal_vars", "_colno", "NumVars"), ("_constrs", "_rowno", "NumConstrs"),
                               ("_sos", "_sosno", "NumSOS"), ("_qconstrs", "_qconstrno", "NumQConstrs"),
                               ("_nlconstrs", "_nlconstrno", "NumNLConstrs"),
                               ("_genconstrs", "_genconstrno", "NumGenConstrs")):
        handles = getattr(model, kind)
        assert [getattr(h, index) for h in handles] == list(range(len(handles))), kind
        assert getattr(model, count) == len(handles), kind
