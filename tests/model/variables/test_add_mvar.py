"""Model.addMVar: shapes, broadcast values, names and the element order of the new handles."""
import math

import numpy as np
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._zandor import MVar

from ..element_models import adopted_model, check_numbering, free_dropped_models, new_model  # noqa: F401 (fixture)


def values(m, attr, x):
    return m.getAttr(attr, x.tolist() if x.ndim else [x.item()])


def test_signature_and_doc():
    assert Model.addMVar.__defaults__ == (None, None, None, None, None)
    assert Model.addMVar.__doc__.startswith("ROUTINE:\n  addMVar(shape")


@pytest.mark.parametrize("shape", [3, (3,)])
def test_integer_and_tuple_shape(shape):
    m = new_model(1)
    x = m.addMVar(shape)
    assert isinstance(x, MVar) and x.shape == (3,)


@pytest.mark.parametrize("mode", [0, 1])
def test_row_major_columns(mode):
    m = new_model(mode)
    m.addVar()
    x = m.addMVar((4, 2), name="x")
    flat = x.tolist()
    assert [v._colno for row in flat for v in row] == (list(range(1, 9)) if mode == 1 else [-1] * 8)
    assert m._internal_vars[1:] == [v for row in flat for v in row]
    m.update()
    check_numbering(m)
    assert m.getAttr("VarName", m._internal_vars[1:]) == [f"x[{i},{j}]" for i in range(4) for j in range(2)]


def test_broadcast_values():
    m = new_model(0)
    x = m.addMVar((4, 2), lb=[1, 2], ub=5, obj=np.arange(8).reshape(4, 2), vtype=["B", "Integer"])
    m.update()
    assert m.getAttr("LB", m._internal_vars) == [1.0, 2.0] * 4
    assert m.getAttr("UB", m._internal_vars) == [1.0, 5.0] * 4  # a binary's bounds read within [0, 1]
    assert m.getAttr("Obj", m._internal_vars) == list(map(float, range(8)))
    assert m.getAttr("VType", m._internal_vars) == ["B", "I"] * 4
    m.setAttr("VType", m._internal_vars, ["C"] * 8)
    m.update()
    assert m.getAttr("UB", m._internal_vars) == [5.0] * 8
    assert x.shape == (4, 2)


def test_none_values_are_the_library_defaults():
    m = new_model(0)
    m.addMVar(2)
    m.update()
    assert [m.getAttr(a, m._internal_vars) for a in ("LB", "UB", "Obj", "VType", "VarName")] == [
        [0.0] * 2, [math.inf] * 2, [0.0] * 2, ["C"] * 2, ["", ""]]


@pytest.mark.parametrize("shape, name, expected", [
    ((), "x", ["x"]),
    ((3,), "", ["[0]", "[1]", "[2]"]),
    ((3,), ["a", "b", "\u00e9"], ["a", "b", "\u00e9"]),
    ((2, 1), [["a"], ["b"]], ["a", "b"]),
])
def test_names(shape, name, expected):
    m = new_model(0)
    x = m.addMVar(shape, name=name)
    assert x.shape == shape
    m.update()
    assert m.getAttr("VarName", m._internal_vars) == expected


def test_zero_extent_touches_nothing(lib):
    m = adopted_model(lib)
    x = m.addMVar((2, 0), lb="not a number")
    assert isinstance(x, MVar) and x.shape == (2, 0) and m._internal_vars is None


@pytest.mark.parametrize("args, kwargs, exc, text", [
    (([2, 3],), {}, TypeError, None),
    ((2 ** 31,), {}, OverflowError, None),
    (((2 ** 16, 2 ** 16),), {}, OverflowError, None),
    ((-1,), {}, ValueError, None),
    (((4, 2),), {"lb": [1, 2, 3, 4]}, ValueError, None),
    ((2,), {"ub": "x"}, ValueError, None),
    ((3,), {"name": ["a", "b", "c"] * 2}, ValueError, "name argument has incompatible shape"),
    (((3, 1),), {"name": ["a", "b", "c"]}, ValueError, "name argument has incompatible shape"),
    ((2,), {"name": ["a\0b", "c"]}, ValueError, "embedded null character"),
])
def test_bad_arguments_add_nothing(args, kwargs, exc, text):
    m = new_model(1)
    with pytest.raises(exc) as e:
        m.addMVar(*args, **kwargs)
    if text:
        assert str(e.value) == text
    m.update()
    assert m.NumVars == 0 and m._internal_vars == []


def test_freed_model():
    m = Model()
    m.dispose()
    with pytest.raises(TavrinError, match="Model has already been freed"):
        m.addMVar(2)


def test_library_refusal_creates_no_handles(lib):
    m = new_model(1)
    lib.dll.TVRtestinjectfault(b"TVRaddvars", 1, 10003, b"no variables")
    with pytest.raises(TavrinError) as e:
        m.addMVar(2)
    assert (e.value.errno, str(e.value)) == (10003, "no variables")
    assert m._internal_vars == []
