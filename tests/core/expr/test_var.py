"""Var: the handle of a model's variable."""
import ctypes

import pytest

from tavrinpy._core import Env, Var


@pytest.fixture
def library_model(lib):
    """A solver model with two variables, made through the library itself, and its handle wrapper."""
    env = Env()
    handle = ctypes.c_void_p(lib.new_model(env._cenv))
    assert lib.dll.TVRaddvars(handle, 2, 0, None, None, None, None, None, None, None, None) == 0
    assert lib.dll.TVRupdatemodel(handle) == 0
    capsule = ctypes.pythonapi.PyCapsule_New
    capsule.restype = ctypes.py_object
    capsule.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    yield handle, capsule(handle, None, None)
    lib.dll.TVRfreemodel(handle)
    env.close()


def test_handle_attributes():
    x = Var(None, 3)
    assert x._cmodel is None and x._colno == 3 and x.__cindex__() == 3
    assert (Var._typeenum, Var._typename, x._typeenum, Var.__name__) == (1, "Var", 1, "Var")
    wrapper = object()
    x._cmodel, x._colno = wrapper, -5
    assert x._cmodel is wrapper and x.__cindex__() == -5
    with pytest.raises(AttributeError):
        x._typeenum = 2


@pytest.mark.parametrize("make, error", [
    (lambda: Var(None), TypeError),
    (lambda: Var(None, 1, 2), TypeError),
    (lambda: Var(None, index=1), TypeError),
    (lambda: Var(None, "1"), TypeError),
    (lambda: Var(None, 2**31), OverflowError),
])
def test_construction_errors(make, error):
    with pytest.raises(error):
        make()


def test_index_writes_are_checked():
    x = Var(None, 0)
    with pytest.raises(OverflowError):
        x._colno = -2**31 - 1
    with pytest.raises(TypeError):
        x._colno = "1"
    with pytest.raises(AttributeError):
        del x._colno
    assert x._colno == 0


def test_hash_is_identity(xs):
    assert len({xs[0], xs[1], xs[0]}) == 2
    assert {xs[0]: 1}[xs[0]] == 1 and xs[1] not in {xs[0]: 1}
    assert hash(xs[0]) == hash(xs[0]) != hash(Var(None, 0))


@pytest.mark.parametrize("index, text", [(-1, "*Awaiting Model Update*"), (-2, "*removed*"), (-7, "*removed*"),
                                         (1, "#1")])
def test_repr_states(library_model, index, text):
    assert repr(Var(library_model[1], index)) == f"<tavrinpy.Var {text}>"
    assert repr(Var(None, 0)) == "<tavrinpy.Var *model freed*>"


def test_solver_attributes(lib, library_model):
    handle, wrapper = library_model
    x, y = Var(wrapper, 0), Var(wrapper, 1)
    assert x.LB == 0.0 and x.getAttr("ub") == float("inf")
    x.LB = 2.0
    y.setAttr("VarName", "y")
    x.VarName = "x"
    assert lib.dll.TVRupdatemodel(handle) == 0
    assert x.lb == 2.0 and y.VarName == "y"
    assert repr(x) == "<tavrinpy.Var x>" and str(2 * x - y) == "2.0 x - y"
    with pytest.raises(AttributeError):
        x.NoSuchAttribute
    with pytest.raises(AttributeError, match="'tavrinpy.Var' object has no attribute '_nothing'"):
        x._nothing
    with pytest.raises(AttributeError):
        x._nothing = 1
    with pytest.raises(AttributeError):
        (x + y).getValue()
