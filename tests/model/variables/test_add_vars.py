"""Model.addVars: index sets, per-key keyword values, names and the new handles."""
import math

import numpy as np
import pytest

from tavrinpy._core import tupledict
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import adopted_model, check_numbering, free_dropped_models, new_model  # noqa: F401 (fixture)


def values(m, attr, vars):
    return m.getAttr(attr, list(vars.values()))


def test_signature_and_doc():
    assert Model.addVars.__defaults__ is None
    assert Model.addVars.__doc__.startswith("ROUTINE:\n  addVars(*indexes")


@pytest.mark.parametrize("mode", [0, 1])
def test_keys_and_creation_indices(mode):
    m = new_model(mode)
    m.addVar()
    x = m.addVars(3)
    assert isinstance(x, tupledict) and list(x) == [0, 1, 2]
    assert [v._colno for v in x.values()] == ([1, 2, 3] if mode == 1 else [-1, -1, -1])
    assert m._internal_vars[1:] == list(x.values())
    m.update()
    check_numbering(m)
    assert values(m, "UB", x) == [math.inf] * 3 and values(m, "VType", x) == ["C"] * 3


def test_subscripted_names_in_key_order():
    m = new_model(1)
    x = m.addVars(2, 3, name="x")
    assert list(x) == [(i, j) for i in range(2) for j in range(3)]
    m.update()
    assert values(m, "VarName", x) == ["x[0,0]", "x[0,1]", "x[0,2]", "x[1,0]", "x[1,1]", "x[1,2]"]


def test_per_key_values():
    m = new_model(0)
    x = m.addVars(["a", "b", "c"], lb={"b": 2.0}, ub={"a": 5}, obj=[1, 2, 3], vtype=["B", b"I", "C"],
                  name=["p", "q", "r"])
    m.update()
    assert values(m, "LB", x) == [0.0, 2.0, 0.0]
    assert values(m, "UB", x) == [1.0, math.inf, math.inf]  # a binary's bounds read within [0, 1]
    assert values(m, "Obj", x) == [1.0, 2.0, 3.0]
    assert values(m, "VType", x) == ["B", "I", "C"]
    assert values(m, "VarName", x) == ["p", "q", "r"]
    x["a"].VType = "C"
    m.update()
    assert x["a"].UB == 5.0


@pytest.mark.parametrize("name, expected", [
    (["", "", ""], ["", "", ""]),  # no name array at all
    (None, ["", "", ""]),
    (["a", "b", "a"], ["a[0]", "a[1]", "a[2]"]),  # first and last equal: a base name
    (7, ["7[0]", "7[1]", "7[2]"]),  # a base name in another form
    ({0: "z"}, ["z", "", ""]),
])
def test_name_forms(name, expected):
    m = new_model(0)
    x = m.addVars(3, name=name)
    m.update()
    assert values(m, "VarName", x) == expected


def test_empty_index_touches_nothing(lib):
    m = adopted_model(lib)
    assert m.addVars([]) == {} and m._internal_vars is None
    m.dispose()
    with pytest.raises(TavrinError) as e:
        m.addVars([])
    assert (e.value.errno, str(e.value)) == (0, "Model has already been freed")


def test_unexpected_keyword():
    m = new_model(0)
    with pytest.raises(TypeError, match=r"^addVars\(\) got unexpected keyword argument\(s\) \['names'\]$"):
        m.addVars(2, names="x")
    m.update()
    assert m.NumVars == 0


@pytest.mark.parametrize("args, kwargs, exc, text", [
    ((), {}, IndexError, None),
    ((2,), {"vtype": "CI"}, ValueError, None),
    ((2,), {"vtype": "\u0143"}, ValueError, None),
    ((2,), {"vtype": ["C", 5]}, TypeError, None),
    ((2,), {"vtype": ["C", b"CI"]}, TypeError, None),
    ((2,), {"lb": ["x", 1]}, ValueError, None),
    ((2,), {"lb": [1.0]}, ValueError, "Model.addVars() got 1 values of 'lb' for 2 variables"),
    ((2,), {"ub": [1.0, 2.0, 3.0]}, ValueError, "Model.addVars() got 3 values of 'ub' for 2 variables"),
    ((np.zeros((2, 3)),), {}, TypeError, "unhashable type: 'numpy.ndarray'"),
    (([1, 2, 1],), {}, KeyError, "'Duplicate keys in Model.addVars()'"),
    ((2,), {"name": "\u00e9"}, OverflowError, "Cannot convert \u00e9[0] to ASCII characters"),
    ((2,), {"name": ["a\0b", "c"]}, ValueError, "embedded null character"),
    ((2,), {"name": [b"ab", "c"]}, TypeError, None),
])
def test_bad_arguments_add_nothing(args, kwargs, exc, text):
    m = new_model(1)
    with pytest.raises(exc) as e:
        m.addVars(*args, **kwargs)
    if text:
        assert str(e.value) == text
    m.update()
    assert m.NumVars == 0 and m._internal_vars == []


def test_a_refused_family_leaves_later_handles_on_their_variables():
    m = new_model(1)
    with pytest.raises(TypeError):
        m.addVars(np.zeros((2, 3)))
    v = m.addVar(name="v", ub=5)
    m.update()
    assert (m.NumVars, v.VarName, v.UB) == (1, "v", 5)
    check_numbering(m)


def test_library_refusal_creates_no_handles(lib):
    m = new_model(1)
    lib.dll.TVRtestinjectfault(b"TVRaddvars", 1, 10003, b"no variables")
    with pytest.raises(TavrinError) as e:
        m.addVars(2)
    assert (e.value.errno, str(e.value)) == (10003, "no variables")
    assert m._internal_vars == []


@pytest.mark.parametrize("add", [lambda m: m.addVars(2), lambda m: m.addMVar(2)], ids=["addVars", "addMVar"])
def test_failing_update_mode_read_adds_nothing(lib, add):
    # The mode is read before the library call: a failing read leaves no column without a handle.
    m = new_model(1)
    m.update()
    lib.dll.TVRtestinjectfault(b"TVRgetintparaminfo", 1, 10007, b"no parameter")
    with pytest.raises(TavrinError):
        add(m)
    m.update()
    assert m.NumVars == 0 and m._internal_vars == []
