"""MConstr: shape, indexing, text form, attributes by the array, conversions and disposal."""
import numpy as np
import pytest

from tavrinpy import Model, TavrinError
from tavrinpy._core import Constr
from tavrinpy._zandor import MConstr


@pytest.fixture
def handle():
    m = Model()
    x = m.addMVar(3)
    m.update()
    c = m.addMConstr(np.eye(3), x, "<", np.array([1.0, 2.0, 3.0]), name="c")
    m.update()
    yield m, c
    m.dispose()


def test_array_behaviour(handle):
    m, c = handle
    assert (c.shape, c.size, c.ndim) == ((3,), 3, 1)
    assert repr(c) == "<MConstr (3,)>"
    one = c[1]
    assert type(one) is MConstr and one.shape == () and repr(one) == "<MConstr ()>"
    assert one.item() is m.getConstrs()[1] and one.tolist() is one.item()
    assert c[1:].shape == (2,) and [h.item() for h in c] == m.getConstrs()
    assert list(c._idxarr()) == [0, 1, 2] and c._idxarr().dtype == np.int32
    assert c._numrows() == 3
    with pytest.raises(TypeError):
        len(c)
    with pytest.raises(ValueError):
        c.item()


def test_pending_and_removed_marks(handle):
    m, _ = handle
    x = m.getVars()
    c = m.addMConstr(np.ones((3, 3)), x, "=", np.zeros(3))
    assert repr(c) == "<MConstr (3,) *awaiting model update*>"
    m.update()
    m.remove(c[0].item())
    m.update()
    assert repr(c) == "<MConstr (3,) (some removed)>"


def test_attributes_read_and_write(handle):
    m, c = handle
    assert c.RHS.tolist() == [1.0, 2.0, 3.0] and c.RHS.dtype == np.float64
    assert c.ConstrName.tolist() == ["c[0]", "c[1]", "c[2]"]
    assert c.Sense.dtype == np.dtype("U1")
    c.RHS = 5
    c.setAttr("ConstrName", np.array(["a", "b", "d"]))
    c.setAttr("Sense", np.array([">"]))
    m.update()
    assert c.RHS.tolist() == [5.0] * 3 and c.ConstrName.tolist() == ["a", "b", "d"]
    assert c.Sense.tolist() == [">"] * 3
    c.RHS = [1.0, 2.0, 4.0]
    c.RHS = (7.0,)
    m.update()
    assert c.RHS.tolist() == [7.0] * 3


@pytest.mark.parametrize("value, error, message", [
    (np.ones((3, 1)), AttributeError, "Shape mismatch"),
    ([1.0, 2.0], AttributeError, "Shape mismatch"),
    (None, AttributeError, "Use scalar or ndarray to set attribute"),
    ({1.0}, TypeError, ""),
])
def test_refused_writes(handle, value, error, message):
    m, c = handle
    with pytest.raises(error, match=message):
        c.RHS = value
    m.update()
    assert c.RHS.tolist() == [1.0, 2.0, 3.0]


def test_attribute_errors(handle):
    _, c = handle
    with pytest.raises(AttributeError, match="'tavrinpy.Constr' object has no attribute 'X'"):
        c.X
    with pytest.raises(AttributeError, match="'tavrinpy.MConstr' object has no attribute '_nothing'"):
        c._nothing
    with pytest.raises(AttributeError, match="cannot be set"):
        c.Slack = 1.0
    names = dir(c)
    assert "RHS" in names and "_constrarr" in names and names == sorted(set(names))


def test_empty_and_fromlist(handle):
    m, c = handle
    empty = MConstr.fromlist([])
    assert empty.shape == (0,) and empty._cmodel is None and repr(empty) == "<MConstr (0,)>"
    assert empty.getAttr("anything").shape == (0,) and empty._numrows() is None
    empty.RHS = 3.0
    empty.prefetchAttr("RHS")
    assert empty.tolist() == [] and empty._idxarr().dtype == np.int32
    again = MConstr.fromlist([m.getConstrs()[:2], m.getConstrs()[1:]])
    assert again.shape == (2, 2) and again.RHS.tolist() == [[1.0, 2.0], [2.0, 3.0]]
    with pytest.raises(ValueError, match="MConstr.fromlist expects a list of Constrs, '1' is not valid input"):
        MConstr.fromlist([m.getConstrs()[0], 1])
    with pytest.raises(AssertionError):
        MConstr([Constr(None, 0)])


def test_disposed_model_is_never_reached(handle):
    m, c = handle
    m.dispose()
    assert repr(c) == "<MConstr (3,)>"
    assert c._numrows() is None
    with pytest.raises(ValueError):
        c.getAttr("RHS")
    c.RHS = 1.0
    assert "RHS" not in dir(c)


def test_quadratic_handles():
    from tavrinpy._zandor import MQConstr

    m = Model()
    x = m.addMVar(2)
    m.update()
    qcs = [m.addMQConstr(np.eye(2), None, "<", float(k), x, x, name=f"q{k}") for k in range(3)]
    h = MQConstr.fromlist(qcs)
    assert repr(h) == "<MQConstr (3,) *awaiting model update*>"
    m.update()
    assert repr(h) == "<MQConstr (3,)>" and h._numqconstrs() == 3
    assert h.QCRHS.tolist() == [0.0, 1.0, 2.0] and h.QCName.tolist() == ["q0", "q1", "q2"]
    h.QCRHS = 4.0
    m.update()
    assert h.QCRHS.tolist() == [4.0] * 3
    assert type(h[0]) is MQConstr and h[0].item() is qcs[0]
    with pytest.raises(AttributeError, match="'tavrinpy.MQConstr' object has no attribute 'RHS'"):
        h.RHS
    with pytest.raises(ValueError, match="MQConstr.fromlist expects a list of QConstrs, '1' is not valid input"):
        MQConstr.fromlist([1])
    import tavrinpy as tv
    assert type(tv.vstack((h, h))) is MQConstr
    m.dispose()
