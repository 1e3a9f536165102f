"""MGenConstr: array behaviour, text form, attributes by the array, membership refusals, disposal."""
import numpy as np
import pytest

from tavrinpy import Model, TavrinError
from tavrinpy._core import GenConstr
from tavrinpy._tvr import TVR
from tavrinpy._zandor import MGenConstr

NOT_IN_MODEL = TVR.Error.NOT_IN_MODEL
PENDING = "GenConstr has not yet been added to the model"
REMOVED = "GenConstr was removed from the model"


@pytest.fixture
def handle():
    m = Model()
    b = m.addMVar(4, vtype="B")
    x = m.addMVar(4, ub=5)
    m.update()
    g = m.addGenConstrIndicator(b, True, x, "<", 1.0, name="g")
    m.update()
    yield m, g
    m.dispose()


def test_class_outline():
    assert MGenConstr.__doc__ is None
    names = [n for n in vars(MGenConstr) if n not in ("__module__", "__dict__", "__weakref__", "__doc__")]
    assert names[:17] == ["__init__", "__dir__", "__repr__", "shape", "size", "ndim", "item", "tolist", "fromlist",
                          "_typename", "_typeenum", "__getitem__", "_idxarr", "getAttr", "setAttr", "__getattr__",
                          "__setattr__"]
    assert not hasattr(MGenConstr, "prefetchAttr")


def test_array_behaviour(handle):
    m, g = handle
    assert (g.shape, g.size, g.ndim) == ((4,), 4, 1)
    assert repr(g) == "<MGenConstr (4,)>"
    assert (g._typename, g._typeenum) == ("MGenConstr", 5)
    one = g[1]
    assert type(one) is MGenConstr and one.shape == () and one.item() is m.getGenConstrs()[1]
    part = g[1:3]
    assert part.shape == (2,) and part.tolist() == m.getGenConstrs()[1:3]
    assert g._idxarr().dtype == np.int32 and g._idxarr().tolist() == [0, 1, 2, 3]
    assert set(dir(g)) >= {"GenConstrName", "GenConstrType", "getAttr", "_constrarr", "_cmodel"}
    with pytest.raises(ValueError):
        g.item()


def test_fromlist():
    m = Model()
    b, x = m.addVar(vtype="B"), m.addVar()
    m.update()
    gs = [m.addGenConstrIndicator(b, 1, x <= k) for k in range(4)]
    two = MGenConstr.fromlist([gs[:2], gs[2:]])
    assert two.shape == (2, 2) and two.tolist() == [gs[:2], gs[2:]]
    with pytest.raises(ValueError) as e:
        MGenConstr.fromlist([gs[0], 7])
    assert str(e.value) == "MGenConstr.fromlist expects a list of GenConstrs, '7' is not valid input"
    m.dispose()


def test_attributes_read_and_write(handle):
    m, g = handle
    assert g.GenConstrName.tolist() == ["g[0]", "g[1]", "g[2]", "g[3]"]
    assert g.GenConstrName.dtype == object
    g.GenConstrName = "h"
    g[2:].setAttr("GenConstrName", ["p", "q"])
    m.update()
    assert g.getAttr("GenConstrName").tolist() == ["h", "h", "p", "q"]
    g.setAttr("GenConstrName", np.array(["a"]))
    m.update()
    assert g.GenConstrName.tolist() == ["a"] * 4


@pytest.mark.parametrize("action, text", [
    (lambda g: g.getAttr("RHS"), "'tavrinpy.GenConstr' object has no attribute 'RHS'"),
    (lambda g: g.setAttr("RHS", 1.0), "'tavrinpy.MGenConstr' object has no attribute 'RHS'"),
    (lambda g: g.getAttr("Nope"), "'tavrinpy.MGenConstr' object has no attribute 'Nope'"),
    (lambda g: g.setAttr("GenConstrName", np.array(["a", "b"])), "Shape mismatch"),
    (lambda g: g.setAttr("GenConstrName", ["a", "b"]), "Shape mismatch"),
    (lambda g: g.setAttr("GenConstrName", object()), "Use scalar or ndarray to set attribute"),
    (lambda g: g._nothing, "'tavrinpy.MGenConstr' object has no attribute '_nothing'"),
])
def test_attribute_errors(handle, action, text):
    _, g = handle
    with pytest.raises(AttributeError) as e:
        action(g)
    assert str(e.value) == text


def test_read_only_attribute_refused_before_membership(handle):
    m, g = handle
    fresh = m.addGenConstrIndicator(m.getVars()[0], 1, m.getVars()[5], ">", 0.0)
    pending = MGenConstr.fromlist([g[0].item(), fresh])
    with pytest.raises(AttributeError) as e:
        pending.setAttr("GenConstrType", 1)
    assert str(e.value) == "Attribute 'GenConstrType' cannot be set"


def test_pending_and_removed_elements(handle):
    m, g = handle
    b, x = m.getVars()[0], m.getVars()[4]
    fresh = MGenConstr.fromlist([m.addGenConstrIndicator(b, 1, x, ">", 0.0)])
    assert repr(fresh) == "<MGenConstr (1,) *awaiting model update*>"
    for action in (lambda: fresh.GenConstrName, lambda: fresh.setAttr("GenConstrName", "n")):
        with pytest.raises(TavrinError) as e:
            action()
        assert (e.value.errno, str(e.value)) == (NOT_IN_MODEL, PENDING)
    m.update()
    assert fresh.GenConstrName.tolist() == [""]
    m.remove(g[0])
    assert repr(g) == "<MGenConstr (4,) (some removed)>"
    both = MGenConstr.fromlist([g[0].item(), m.addGenConstrIndicator(b, 1, x, ">", 0.0)])
    assert repr(both) == "<MGenConstr (2,) *awaiting model update* (some removed)>"
    with pytest.raises(TavrinError) as e:
        both.GenConstrName
    assert str(e.value) == PENDING
    m.update()
    with pytest.raises(TavrinError) as e:
        g.GenConstrName = "z"
    assert (e.value.errno, str(e.value)) == (NOT_IN_MODEL, REMOVED)
    assert g[1:].GenConstrName.tolist() == ["g[1]", "g[2]", "g[3]"]


def test_empty_handle_accepts_anything():
    g = MGenConstr(np.empty((0,), dtype=object))
    assert g._cmodel is None and repr(g) == "<MGenConstr (0,)>"
    out = g.getAttr("Anything")
    assert out.shape == (0,) and out.dtype == np.float64
    assert g.setAttr("Anything", object()) is None
    g.Whatever = 3


def test_disposed_model_leaves_a_modelless_handle(handle):
    m, g = handle
    m.dispose()
    assert repr(g) == "<MGenConstr (4,)>"
    with pytest.raises(ValueError):  # no values to give the handle's shape, as for MConstr
        g.GenConstrName
    assert g.setAttr("GenConstrName", "x") is None
    assert "GenConstrName" not in dir(g)


def test_fed_to_the_model(handle):
    m, g = handle
    assert m.getGenConstrIndicator(g[2])[4] == 1.0
    m.remove(g[2:])
    m.update()
    assert m.NumGenConstrs == 2


def test_constructor_takes_an_ndarray():
    with pytest.raises(AssertionError):
        MGenConstr([])
    with pytest.raises(TypeError):
        MGenConstr()


def test_malformed_value_refused_before_membership(handle):
    m, g = handle
    b, x = m.getVars()[0], m.getVars()[4]
    pending = MGenConstr.fromlist([g[0].item(), m.addGenConstrIndicator(b, 1, x, ">", 0.0)])
    with pytest.raises(AttributeError) as e:
        pending.setAttr("GenConstrName", np.array(["a", "b", "c"]))
    assert str(e.value) == "Shape mismatch"


def test_solver_attribute_names_listed(handle):
    m, g = handle
    names = set(dir(g))
    assert "GenConstrName" in names and "RHS" not in names and "VarName" not in names
