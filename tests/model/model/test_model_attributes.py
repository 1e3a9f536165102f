"""getAttr, setAttr and prefetchAttr of Model, also through attribute syntax."""
import numpy as np
import pytest

from tavrinpy._core import tupledict
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR
from tavrinpy._zandor import MVar

from ..element_models import adopted_model, free_dropped_models, new_model  # noqa: F401 (fixture)


def error(e):
    return e.errno, str(e)


@pytest.fixture
def xyz_model():
    m = new_model(0)
    x, y, z = (m.addVar(lb=j, name=n) for j, n in enumerate("xyz"))
    m.update()
    m.addLConstr(x + y, "<", 4, "c0")
    m.update()
    yield m
    m.dispose()


def handles(m):
    x, y, z = m.getVars()
    return x, y, z, m.getConstrs()[0]


def test_model_attributes(xyz_model):
    assert xyz_model.getAttr("NumVars") == 3 == xyz_model.NumVars
    xyz_model.setAttr("ModelName", "plan")
    xyz_model.ModelName = "plan2"
    xyz_model.update()
    assert xyz_model.getAttr("ModelName") == "plan2"


def test_all_elements(xyz_model):
    assert xyz_model.getAttr("LB") == [0.0, 1.0, 2.0] == xyz_model.LB
    assert xyz_model.getAttr("ConstrName") == ["c0"]


def test_all_elements_of_a_model_without_handle_lists(lib, solver):
    m = adopted_model(lib)
    solver.record()
    assert m.getAttr("VarName") == ["x0", "x1", "x2"]
    calls = [c for c in solver.calls() if c.startswith("TVRprefetchattr")]
    assert len(calls) == 7  # the six counts, then the attribute itself
    assert m._internal_vars is None


@pytest.mark.parametrize("objs, expected", [
    (lambda x, y: [y, x], [1.0, 0.0]),
    (lambda x, y: (x, y), [0.0, 1.0]),
    (lambda x, y: np.array([y, x], dtype=object), [1.0, 0.0]),
    (lambda x, y: (v for v in (x, y)), [0.0, 1.0]),  # an iterator is read once, whole
    (lambda x, y: [], []),
])
def test_lists(xyz_model, objs, expected):
    x, y, z, c = handles(xyz_model)
    assert xyz_model.getAttr("LB", objs(x, y)) == expected


@pytest.mark.parametrize("kind", [dict, tupledict])
def test_dicts(xyz_model, kind):
    x, y, z, c = handles(xyz_model)
    result = xyz_model.getAttr("LB", kind({(1, 1): x, (2, 1): y}))
    assert type(result) is tupledict and list(result.items()) == [((1, 1), 0.0), ((2, 1), 1.0)]
    assert type(xyz_model.getAttr("LB", {})) is tupledict


@pytest.mark.parametrize("attr, objs, typename", [
    ("RHS", lambda x, c: [x], "Var"),
    ("LB", lambda x, c: [x, c], "Constr"),
    ("NumVars", lambda x, c: {1: c}, "Constr"),
])
def test_kind_mismatch(xyz_model, attr, objs, typename):
    x, y, z, c = handles(xyz_model)
    with pytest.raises(AttributeError, match=rf"^'tavrinpy\.{typename}' object has no attribute '{attr}'$"):
        xyz_model.getAttr(attr, objs(x, c))


@pytest.mark.parametrize("method", ["get", "set"])
def test_handles_not_in_model(xyz_model, method):
    x, y, z, c = handles(xyz_model)
    other = new_model(0)
    foreign = other.addVar()
    other.update()
    xyz_model.remove(z)
    xyz_model.update()
    for v in (foreign, z):
        with pytest.raises(TavrinError) as e:
            xyz_model.getAttr("LB", [x, v]) if method == "get" else xyz_model.setAttr("LB", [x, v], 1.0)
        assert error(e.value) == (TVR.ERROR_NOT_IN_MODEL, "Var not in model")


@pytest.mark.parametrize("objs", [5, lambda m: MVar.fromlist(m.getVars())])
def test_unrecognized_objs(xyz_model, objs):
    with pytest.raises(TavrinError) as e:
        xyz_model.getAttr("LB", objs(xyz_model) if callable(objs) else objs)
    assert error(e.value) == (-1, "Unrecognized argument to getAttr")


@pytest.mark.parametrize("args, lbs", [
    ((0.5,), [0.5, 0.5, 0.5]),
    (([3, 4, 5],), [3.0, 4.0, 5.0]),
    (((6, 7, 8),), [6.0, 7.0, 8.0]),
    ((lambda x, y: x, 9.0), [9.0, 1.0, 2.0]),
    ((lambda x, y: [y, x], [1.5, 2.5]), [2.5, 1.5, 2.0]),
    ((lambda x, y: (y,), np.array([7.0])), [0.0, 7.0, 2.0]),
    ((lambda x, y: {1: x, 2: y}, {2: 20.0, 1: 10.0}), [10.0, 20.0, 2.0]),
    ((lambda x, y: {1: x}, 3), [3.0, 1.0, 2.0]),
])
def test_set_lower_bounds(xyz_model, args, lbs):
    x, y, z, c = handles(xyz_model)
    args = tuple(a(x, y) if callable(a) else a for a in args)
    assert xyz_model.setAttr("LB", *args) is None
    xyz_model.update()
    assert xyz_model.LB == lbs


def test_one_text_names_every_variable(xyz_model):
    xyz_model.setAttr("VarName", "v")
    xyz_model.update()
    assert xyz_model.VarName == ["v", "v", "v"]


@pytest.mark.parametrize("args, exc, message", [
    (("LB", [1.0, 2.0]), ValueError, "Input argument has incorrect length"),
    (("LB", object()), ValueError, "Unhandled attribute value <object object at"),
    (("LB", lambda x, y: [x, y], [1.0]), AttributeError, "Attribute 'LB' inconsistent lengths of both arguments"),
    (("LB", lambda x, y: [x], object()), ValueError, "Unhandled attribute value <object object at"),
    (("LB", lambda x, y: {1: x}, object()), AttributeError, "Attribute 'LB' argument types do not match"),
    (("NumVars", 5), AttributeError, "Attribute 'NumVars' cannot be set"),
    (("NoSuchAttr", 5), AttributeError, "'tavrinpy.Model' object has no attribute 'NoSuchAttr'"),
    (("ModelName", 5), AttributeError, "Attribute 'ModelName' takes string value"),
])
def test_set_errors_change_nothing(xyz_model, args, exc, message):
    x, y, z, c = handles(xyz_model)
    args = tuple(a(x, y) if callable(a) else a for a in args)
    with pytest.raises(exc) as e:
        xyz_model.setAttr(*args)
    assert str(e.value).startswith(message)
    xyz_model.update()
    assert xyz_model.LB == [0.0, 1.0, 2.0]


def test_set_checks_the_kind_of_handles(xyz_model):
    # A constraint handle would otherwise write the bound of the variable at its row number.
    x, y, z, c = handles(xyz_model)
    with pytest.raises(AttributeError, match=r"^'tavrinpy\.Constr' object has no attribute 'LB'$"):
        xyz_model.setAttr("LB", [c], [5.0])
    xyz_model.update()
    assert xyz_model.LB == [0.0, 1.0, 2.0]


def test_prefetch(xyz_model):
    assert xyz_model.prefetchAttr("LB") is None
    with pytest.raises(AttributeError):
        xyz_model.prefetchAttr("NoSuchAttr")
    assert Model.prefetchAttr.__doc__ is None


def test_attribute_index_list(xyz_model, lib):
    assert xyz_model._attribute_index_list(1) == [0, 1, 2]
    assert xyz_model._attribute_index_list(2) == [0]
    with pytest.raises(RuntimeError, match=r"^Internal error attrsize=7$"):
        xyz_model._attribute_index_list(7)
    m = adopted_model(lib, sos=1)
    assert m._attribute_index_list(3) == [0] and m._internal_vars is None
    with pytest.raises(RuntimeError, match=r"^Internal error attrsize='x'$"):
        m._attribute_index_list("x")


@pytest.mark.parametrize("call", [
    lambda m: m.getAttr("LB"), lambda m: m.getAttr("NoSuchAttr"), lambda m: m.setAttr("ModelName", "a"),
    lambda m: m.setAttr("NoSuchAttr", 1), lambda m: m.prefetchAttr("LB"), lambda m: m.ObjCon,
])
def test_freed_model(call):
    m = new_model(0)
    m.dispose()
    with pytest.raises(TavrinError) as e:
        call(m)
    assert error(e.value) == (0, "Model has already been freed")


def test_signatures():
    assert Model.getAttr.__defaults__ == (None,) and Model.setAttr.__defaults__ == (None,)
    m = new_model(0)
    with pytest.raises(TypeError, match=r"getAttr\(\) takes at least 2 positional arguments \(1 given\)"):
        m.getAttr()
    assert m.getAttr(attrname="NumVars") == 0
    assert m.setAttr(attrname="ModelName", arg1="a") is None
