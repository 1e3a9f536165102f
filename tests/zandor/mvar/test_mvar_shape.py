"""`MVar`: transposition, reshaping, diagonals, subscripting and `item`."""
import inspect

import numpy as np
import pytest

from tavrinpy._zandor import MVar


@pytest.fixture
def x(model):
    x = model.addMVar((2, 3))
    model.update()
    return x


def same_vars(a, b):
    return a.shape == b.shape and all(u is v for u, v in zip(a._vararr.flat, b._vararr.flat))


def test_transpose_and_T_are_views(x):
    for t in (x.T, x.transpose()):
        assert type(t) is MVar and t.shape == (3, 2)
        assert np.shares_memory(t._vararr, x._vararr)
        assert t[2, 1].item() is x[1, 2].item()
    assert (x.T._idxarr() == x._idxarr().T).all()


def test_transpose_of_one_dimension_is_a_new_object(model):
    y = model.addMVar(4)
    t = y.T
    assert t is not y and t.shape == (4,) and same_vars(t, y)


def test_transpose_takes_no_axes(x):
    with pytest.raises(TypeError):
        x.transpose((1, 0))


@pytest.mark.parametrize("args, order, expected", [
    ((-1,), None, [0, 1, 2, 3]),
    ((-1,), "C", [0, 1, 2, 3]),
    ((-1,), "F", [0, 2, 1, 3]),
    ((4,), None, [0, 1, 2, 3]),
    (((4,),), None, [0, 1, 2, 3]),
    ((4, 1), None, [[0], [1], [2], [3]]),
])
def test_reshape(model, args, order, expected):
    y = model.addMVar((2, 2))
    model.update()
    r = y.reshape(*args) if order is None else y.reshape(*args, order=order)
    assert type(r) is MVar and r._idxarr().tolist() == expected


def test_reshape_errors_and_signature(model):
    y = model.addMVar((2, 2))
    with pytest.raises(ValueError):
        y.reshape(3)
    with pytest.raises(TypeError):
        y.reshape(shape=(4,))
    assert str(inspect.signature(y.reshape)) == "(*shape, order='C')"
    assert y.reshape.__doc__.lstrip().startswith("ROUTINE:")


def test_squeeze(model):
    y = model.addMVar((1, 3, 1))
    assert y._squeeze().shape == (3,)
    assert y._squeeze(0).shape == (3, 1)
    assert y._squeeze(axis=2).shape == (1, 3)
    assert np.shares_memory(y._squeeze()._vararr, y._vararr)
    with pytest.raises(ValueError):
        y._squeeze(1)


def test_diagonal(model):
    y = model.addMVar((8, 8))
    model.update()
    assert y.diagonal().shape == (8,) and y.diagonal(1).shape == (7,) and y.diagonal(-2).shape == (6,)
    assert y.diagonal(offset=1, axis1=0, axis2=1)._idxarr().tolist() == [8 * i + i + 1 for i in range(7)]
    anti = y[:, ::-1].diagonal()
    assert anti._idxarr().tolist() == [8 * i + 7 - i for i in range(8)]
    d = y.diagonal()
    assert d._vararr.flags.writeable and not np.shares_memory(d._vararr, y._vararr)
    with pytest.raises(ValueError):
        y[0].diagonal()


def test_getitem_views_and_copies(model):
    y = model.addMVar(3)
    model.update()
    first = y[0]
    assert type(first) is MVar and first.shape == () and first.item() is y._vararr[0]
    assert y[1:].shape == (2,) and np.shares_memory(y[1:]._vararr, y._vararr)
    picked = y[[0, 2]]
    assert not np.shares_memory(picked._vararr, y._vararr)
    assert same_vars(picked, y[np.array([True, False, True])])


def test_getitem_two_dimensions(x):
    assert x[1].shape == (3,) and x[:, 0].shape == (2,) and x[1, 2].shape == ()
    assert x[None, ..., 0].shape == (1, 2)


def test_zero_dimensional(model):
    v = model.addVar()
    z = MVar.fromvar(v)
    assert z[()].item() is v and z[...].item() is v
    with pytest.raises(IndexError):
        z[0]
    assert list(z) == []


def test_item(model):
    assert model.addMVar((1, 1)).item() is not None
    for shape in ((0,), (2,)):
        with pytest.raises(ValueError):
            model.addMVar(shape).item()


def test_empty_reshape_has_no_model(model):
    y = model.addMVar(0)
    r = y.reshape(0, 5)
    assert r.shape == (0, 5) and r._cmodel is None


def test_iteration(x):
    rows = list(x)
    assert len(rows) == 2 and all(type(r) is MVar and r.shape == (3,) for r in rows)
    assert [type(e) for e in x[0]] == [MVar] * 3
