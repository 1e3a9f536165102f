"""`MVar.sum`: the variables reduced along axes into new full-form linear expressions."""
import re

import numpy as np
import pytest

from tavrinpy import TavrinError
from tavrinpy._core import LinExpr
from tavrinpy._zandor import MLinExpr, MVar


@pytest.fixture
def x(model):
    x = model.addMVar((2, 3))
    model.update()
    return x


def terms(le):
    assert type(le) is LinExpr
    return [(le.getCoeff(k), le.getVar(k)) for k in range(le.size())]


def columns(le):
    return [v._colno for c, v in terms(le)]


def test_sum_of_everything(x):
    s = x.sum()
    assert type(s) is MLinExpr and s.shape == () and not s._is_compact
    assert terms(s._learr[()]) == [(1.0, v) for v in x._vararr.flat]
    assert x.sum(axis=(0, 1))._learr[()].size() == 6 and x.sum(axis=(1, 0))._learr[()].size() == 6


@pytest.mark.parametrize("axis, expected", [
    (0, [[0, 3], [1, 4], [2, 5]]),
    (1, [[0, 1, 2], [3, 4, 5]]),
    (-1, [[0, 1, 2], [3, 4, 5]]),
    ((0, 0), [[0, 3], [1, 4], [2, 5]]),
])
def test_sum_along_axes(x, axis, expected):
    s = x.sum(axis=axis)
    assert s.shape == (len(expected),)
    assert [columns(le) for le in s._learr] == expected


def test_sum_over_no_axis(x):
    s = x.sum(axis=())
    assert s.shape == (2, 3)
    assert [columns(le) for le in s._learr.flat] == [[j] for j in range(6)]


def test_sum_follows_memory_order(x):
    assert columns(x.T.sum()._learr[()]) == [0, 1, 2, 3, 4, 5]
    assert [columns(le) for le in x.T.sum(axis=1)._learr] == [[0, 3], [1, 4], [2, 5]]


@pytest.mark.parametrize("axis, text", [(2, "2"), ((0, 2), "(0, 2)"), (-3, "-3")])
def test_axis_out_of_range(x, axis, text):
    with pytest.raises(TavrinError, match="^" + re.escape("Invalid axis specifications: " + text) + "$") as info:
        x.sum(axis=axis)
    assert info.value.errno == -1


@pytest.mark.parametrize("axis", [1.0, [0]])
def test_axis_of_wrong_type(x, axis):
    with pytest.raises(TypeError):
        x.sum(axis=axis)


def test_zero_dimensional(model):
    v = model.addVar()
    z = MVar.fromvar(v)
    assert terms(z.sum()._learr[()]) == [(1.0, v)]
    with pytest.raises(TavrinError, match="^Invalid axis specifications: 0$"):
        z.sum(axis=0)


def test_empty(model):
    assert model.addMVar(0).sum()._learr[()].size() == 0
    e = model.addMVar((0, 3))
    s0 = e.sum(axis=0)
    assert s0.shape == (3,) and all(le.size() == 0 for le in s0._learr)
    assert e.sum(axis=1).shape == (0,)


def test_repeated_variable_gives_two_terms(model):
    v = model.addVar()
    assert terms(MVar.fromlist([v, v]).sum()._learr[()]) == [(1.0, v), (1.0, v)]


def test_results_are_new_objects(x):
    a, b = x.sum(axis=0), x.sum(axis=0)
    a._learr[0].addConstant(3.0)
    assert b._learr[0].getConstant() == 0.0 and a._learr[0] is not b._learr[0]


def test_one_dimension_is_full(model):
    s = model.addMVar(4).sum(axis=0)
    assert s.shape == () and not s._is_compact and s._learr[()].size() == 4


def test_value_after_solve(model):
    y = model.addMVar((2, 2), lb=np.array([[1.0, 2.0], [3.0, 4.0]]), ub=10.0)
    model.setObjective(y.sum())
    model.optimize()
    assert model.ObjVal == 10.0
    assert y.sum(axis=0).getValue().tolist() == [4.0, 6.0]
