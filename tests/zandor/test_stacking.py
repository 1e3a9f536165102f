"""vstack, hstack and concatenate: the kind of the result, shapes, sharing and refusals."""
import numpy as np
import pytest

import tavrinpy as tv
from tavrinpy._zandor import MConstr, MLinExpr, MQuadExpr, MVar


def values(m, expr):
    """The elements' values at X = 1 .. n in creation order."""
    m.update()
    if expr._is_compact:
        expr = expr._to_full()
    point = {v._colno: float(v._colno + 1) for v in m.getVars()}
    flat = expr._learr.ravel() if isinstance(expr, MLinExpr) else expr._qearr.ravel()
    result = []
    for e in flat:
        total = e.getConstant() if isinstance(expr, MLinExpr) else e.getLinExpr().getConstant()
        if isinstance(expr, MLinExpr):
            total += sum(e.getCoeff(k) * point[e.getVar(k)._colno] for k in range(e.size()))
        result.append(total)
    return result


@pytest.mark.parametrize("func, shapes, expected", [
    (tv.vstack, [(2, 3), (1, 3)], (3, 3)),
    (tv.hstack, [(3, 2), (3, 1)], (3, 3)),
    (lambda t: tv.concatenate(t, axis=1), [(3, 2), (3, 1)], (3, 3)),
    (tv.concatenate, [(2, 3), (1, 3)], (3, 3)),
    (lambda t: tv.concatenate(t, axis=None), [(2, 3), (1, 3)], (9,)),
    (tv.vstack, [(3,), (3,)], (2, 3)),
    (tv.hstack, [(3,), (3,)], (6,)),
    (tv.vstack, [(), (), ()], (3, 1)),
])
def test_mvar_shapes_share_variables(model, func, shapes, expected):
    parts = [model.addMVar(s) for s in shapes]
    joined = func(tuple(parts))
    assert type(joined) is MVar and joined.shape == expected
    assert set(map(id, joined.tolist() if joined.ndim == 1 else np.ravel(joined._vararr))) == \
        set(id(v) for p in parts for v in np.ravel(p._vararr))


def test_concatenate_of_zero_dimensional_is_numpy_error(model):
    with pytest.raises(ValueError):
        tv.concatenate((model.addMVar(()), model.addMVar(())))


def test_mvar_with_array_gives_full_linear_expression(model):
    x = model.addMVar((2, 3))
    joined = tv.vstack((x, np.ones((1, 3))))
    assert type(joined) is MLinExpr and not joined._is_compact and joined.shape == (3, 3)
    last = joined._learr[2, 0]
    assert last.size() == 0 and last.getConstant() == 1.0
    assert joined._learr[0, 1].getVar(0) is x[0, 1].item()
    assert type(tv.vstack((np.zeros(2), np.ones(2)))) is MLinExpr


def test_expressions_share_nothing_with_inputs(model):
    x = model.addMVar(2)
    a = x + 1.0
    b = 2.0 * x
    was_compact = a._is_compact
    joined = tv.vstack((a, b))
    joined += 1.0
    assert a._is_compact == was_compact
    assert values(model, a) == [2.0, 3.0] and values(model, b) == [2.0, 4.0]
    assert values(model, joined) == [3.0, 4.0, 3.0, 5.0]


def test_quadratic_among_linear_gives_quadratic(model):
    x = model.addMVar(2)
    joined = tv.vstack((x, x * x))
    assert type(joined) is MQuadExpr and joined.shape == (2, 2) and not joined._is_compact
    top = joined._qearr[0, 0]
    assert top.size() == 0 and joined._ndle._learr[0, 0].getVar(0) is x[0].item()
    assert joined._qearr[1, 1].size() == 1


def test_constraint_handles(model):
    x = model.addMVar(2)
    model.update()
    c = model.addConstr(x <= 1.0)
    d = model.addConstr(x >= 0.0)
    joined = tv.hstack((c, d))
    assert type(joined) is MConstr and joined.shape == (4,)
    assert joined.tolist() == c.tolist() + d.tolist()


@pytest.mark.parametrize("make", [
    lambda x, c: (c, x),
    lambda x, c: (x, [1.0]),
    lambda x, c: (x, x[0].item()),
])
def test_invalid_kinds(model, make):
    x = model.addMVar(2)
    model.update()
    c = model.addConstr(x <= 1.0)
    with pytest.raises(ValueError, match="Invalid types for array manipulation routine"):
        tv.vstack(make(x, c))


def test_generator_is_read_once(model):
    x = model.addMVar(2)
    y = model.addMVar(2)
    assert tv.vstack(v for v in (x, y)).shape == (2, 2)


def test_empty_sequence_is_numpy_error():
    with pytest.raises(ValueError) as e:
        tv.vstack(())
    assert "Invalid types" not in str(e.value)


def test_general_constraint_handles(model):
    from tavrinpy._zandor import MGenConstr

    x = model.addVars(3)
    g = [model.addGenConstrMax(x[0], [x[1], x[2]]), model.addGenConstrMin(x[1], [x[0], x[2]])]
    model.update()
    joined = tv.hstack((MGenConstr.fromlist(g[:1]), MGenConstr.fromlist(g[1:])))
    assert type(joined) is MGenConstr and joined.shape == (2,)
    assert joined.tolist() == g


def test_nonlinear_items_join_as_trees(model):
    x = model.addMVar(3)
    joined = tv.vstack((x / x, x, np.ones(3)))
    assert type(joined) is tv.MNLExpr and joined.shape == (3, 3)
