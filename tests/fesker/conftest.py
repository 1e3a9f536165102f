"""A small solver model made through the library, and stand-ins for the objects that reach `_fesker`."""
import ctypes

import pytest

import tavrinpy._util

# Variables x, y, z; the row c0: x + y <= 4; the general constraint g0: z = |x|.
LB = [0.0, -1.0, 2.0]
UB = [10.0, 1e100, 5.0]
OBJ = [1.0, 2.0, 3.0]
VTYPE = b"CIC"
NAMES = [b"x", b"y", b"z"]


class Model:
    """What `_fesker` reads of a model."""

    _typename = "Model"
    _typeenum = 0

    def __init__(self, cmodel):
        self._cmodel = cmodel


class Element:
    """What `_fesker` reads of an element handle (or of a matrix object: no index)."""

    def __init__(self, cmodel, index=0, typename="Var", typeenum=1):
        self._cmodel = cmodel
        self._typename = typename
        self._typeenum = typeenum
        self.index = index

    def __cindex__(self):
        return self.index


class Solver:
    """The library's calls on one model, through ctypes."""

    def __init__(self, lib, raw):
        self.lib, self.dll, self.raw = lib, lib.dll, ctypes.c_void_p(raw)

    def update(self):
        assert self.dll.TVRupdatemodel(self.raw) == 0

    def dbl(self, name, index):
        value = ctypes.c_double()
        assert self.dll.TVRgetdblattrelement(self.raw, name.encode(), index, ctypes.byref(value)) == 0
        return value.value

    def set_dbl(self, name, index, value):
        assert self.dll.TVRsetdblattrelement(self.raw, name.encode(), index, ctypes.c_double(value)) == 0

    def model_dbl(self, name):
        value = ctypes.c_double()
        assert self.dll.TVRgetdblattr(self.raw, name.encode(), ctypes.byref(value)) == 0
        return value.value

    def last_message(self):
        return self.dll.TVRgetmerrormsg(self.raw).decode()

    def set_message(self, text):
        self.dll.TVRtestsetmodelerrormsg(self.raw, text)

    def fail(self, function, status=10005, message=b"injected failure", nth=1):
        """The nth next call of `function` fails with `status` and `message`."""
        assert self.dll.TVRtestinjectfault(function.encode(), nth, status, message) == 0

    def record(self):
        self.dll.TVRtestrecordcalls(1)

    def calls(self):
        """Library calls made since `record()`."""
        self.dll.TVRtestrecordcalls(0)
        self.dll.TVRtestcalljournal.restype = ctypes.c_char_p
        return self.dll.TVRtestcalljournal().decode().split()


@pytest.fixture(scope="module")
def wrapptr(lib):
    return lib.exported(tavrinpy._util, "_wrapptr", ctypes.py_object, ctypes.c_void_p)


@pytest.fixture
def solver(lib, env):
    raw = lib.new_model(env._cenv)
    s = Solver(lib, raw)
    doubles = lambda values: (ctypes.c_double * len(values))(*values)  # noqa: E731
    assert lib.dll.TVRaddvars(s.raw, 3, 0, None, None, None, doubles(OBJ), doubles(LB), doubles(UB),
                              ctypes.c_char_p(VTYPE), (ctypes.c_char_p * 3)(*NAMES)) == 0
    assert lib.dll.TVRaddconstr(s.raw, 2, (ctypes.c_int * 2)(0, 1), doubles([1.0, 1.0]), ctypes.c_char(b"<"),
                                ctypes.c_double(4.0), b"c0") == 0
    s.update()
    assert lib.dll.TVRaddgenconstrAbs(s.raw, b"g0", 2, 0) == 0
    s.update()
    yield s
    lib.dll.TVRtestclearfaults()
    lib.dll.TVRtestrecordcalls(0)
    assert lib.dll.TVRfreemodel(s.raw) == 0


@pytest.fixture
def cmodel(solver, wrapptr):
    """The model's handle wrapper: every object of the model holds this same one."""
    return wrapptr(solver.raw.value)


@pytest.fixture
def stand_in_model(cmodel):
    return Model(cmodel)


@pytest.fixture
def element(cmodel):
    """Handles by index and kind: element(0) is x, element(0, "Constr", 2) is c0."""
    return lambda index, typename="Var", typeenum=1: Element(cmodel, index, typename, typeenum)
