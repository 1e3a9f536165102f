"""Model.addVar, the creation-index rule and the cached update mode."""
import math

import pytest

from tavrinpy._core import Column
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import coeff, free_dropped_models, new_model  # noqa: F401 (fixture)


def test_defaults():
    assert Model.addVar.__defaults__ == (0.0, 1e100, 0.0, "C", "", None)
    assert "ROUTINE:" in Model.addVar.__doc__


@pytest.mark.parametrize("mode", [0, 1])
def test_plain_variable_and_its_index(mode):
    m = new_model(mode)
    m.addVar()
    x = m.addVar()
    assert x._colno == (1 if mode == 1 else -1) and m._internal_vars[-1] is x
    m.update()
    assert x._colno == 1
    assert [m.getAttr(a, [x])[0] for a in ("LB", "UB", "Obj", "VType", "VarName")] == [0.0, math.inf, 0.0, "C", ""]


def test_values_reach_the_library():
    m = new_model(0)
    x = m.addVar(-math.inf, math.inf, 2.5, "Integer", "x")
    y = m.addVar(lb="1.5", ub=4, vtype=[b"B"], name=b"")
    m.update()
    assert m.getAttr("LB", [x, y]) == [-math.inf, 1.5]
    assert m.getAttr("UB", [x, y]) == [math.inf, 1.0]  # a binary's bounds read within [0, 1]
    assert m.getAttr("Obj", [x]) == [2.5]
    assert m.getAttr("VType", [x, y]) == ["I", "B"]
    assert m.getAttr("VarName", [x, y]) == ["x", ""]
    y.VType = "C"
    m.update()
    assert m.getAttr("UB", [y]) == [4.0]


@pytest.mark.parametrize("vtype, exc", [
    (5, TypeError),
    ("", IndexError),
    (["CI"], ValueError),
    (b"C", TypeError),  # its first item is an integer
    ([b"CI"], TypeError),
    ("\u0143", ValueError),  # does not fit in one byte
])
def test_bad_vtype_adds_nothing(vtype, exc):
    m = new_model(0)
    with pytest.raises(exc):
        m.addVar(vtype=vtype)
    m.update()
    assert m.NumVars == 0 and m._internal_vars == []


@pytest.mark.parametrize("kwargs, exc", [
    ({"lb": "low"}, ValueError),
    ({"obj": None}, TypeError),
    ({"name": 5}, TypeError),
    ({"name": "a\0b"}, ValueError),
    ({"column": 5}, TypeError),
    ({"name": None}, TypeError),
    ({"name": b"\xff"}, UnicodeDecodeError),
])
def test_bad_arguments_add_nothing(kwargs, exc):
    m = new_model(0)
    with pytest.raises(exc):
        m.addVar(**kwargs)
    m.update()
    assert m.NumVars == 0 and m._internal_vars == []


@pytest.mark.parametrize("mode", [0, 1])
def test_column_in_existing_rows(lib, mode):
    m = new_model(mode)
    x = m.addVar()
    m.update()
    c0 = m.addLConstr(x, "<", 1)
    c1 = m.addLConstr(x, ">", 0)
    if mode == 0:
        with pytest.raises(TavrinError) as e:
            m.addVar(column=Column([1.0], [c0]))
        assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, "Constraint not in model")
        m.update()
    y = m.addVar(column=Column([2.0, 3.0], [c1, c0]))
    z = m.addVar(column=Column())
    m.update()
    assert [coeff(lib, m, row, 1) for row in (0, 1)] == [3.0, 2.0]
    assert m.NumVars == 3 and [y._colno, z._colno] == [1, 2]


@pytest.mark.parametrize("make", ["other model", "marked", "removed"])
def test_column_refuses_rows_not_in_model(make):
    m = new_model(1)
    c = m.addLConstr(m.addVar(), "<", 1)
    m.update()
    if make == "other model":
        other = new_model(1)
        c = other.addLConstr(other.addVar(), "<", 1)
        other.update()
        assert c._rowno == 0
    else:
        m.remove(c)
        if make == "removed":
            m.update()
    with pytest.raises(TavrinError) as e:
        m.addVar(column=Column([1.0], [c]))
    assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, "Constraint not in model")
    m.update()
    assert m.NumVars == 1


def test_library_refusal_appends_no_handle(lib):
    m = new_model(1)
    lib.dll.TVRtestinjectfault(b"TVRaddvar", 1, 10003, b"no variable")
    with pytest.raises(TavrinError) as e:
        m.addVar()
    assert (e.value.errno, str(e.value)) == (10003, "no variable")
    assert m._internal_vars == []


def test_failing_update_mode_read_adds_nothing(lib):
    # The mode is read before the library call: a failing read leaves no column without a handle.
    m = new_model(1)
    m.update()
    lib.dll.TVRtestinjectfault(b"TVRgetintparaminfo", 1, 10007, b"no parameter")
    with pytest.raises(TavrinError):
        m.addVar()
    assert m._updatemode == -1
    m.update()
    assert m.NumVars == 0 and m._internal_vars == []


def test_update_mode_is_cached_until_update_or_a_change_of_the_parameter():
    m = new_model(1)
    assert m._updatemode == -1
    assert m._getupdatemode() == 1 and m._updatemode == 1
    m.update()
    assert m._updatemode == -1
    m._getupdatemode()
    m.Params.UpdateMode = 0
    assert m.addVar()._colno == -1 and m._updatemode == 0


@pytest.mark.parametrize("first, then", [(1, 0), (0, 1)])
def test_range_variables_follow_a_changed_update_mode(first, then):
    m = new_model(first)
    x = m.addVar()
    m.update()
    m._getupdatemode()
    m.Params.UpdateMode = then
    m.addRange(x, 0, 1)
    m.update()
    assert len(m.getVars()) == m.NumVars
    assert [v._colno for v in m.getVars()] == list(range(m.NumVars))


def test_handles_numbered_from_the_list_length():
    m = new_model(1)
    for _ in range(3):
        m.addVar()
    m.update()
    assert [m.addVar()._colno, m.addVar()._colno] == [3, 4]
