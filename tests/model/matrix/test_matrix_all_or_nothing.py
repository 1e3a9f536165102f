"""Refused matrix additions leave the model as it was: compact parts that join the variables of two
models are refused however they reach the model, and a full-form expression whose later element is
refused adds none of its elements."""
import numpy as np
import pytest

import tavrinpy as tp
from tavrinpy import TVR, MVar, Model, TavrinError, nlfunc


@pytest.fixture
def two():
    """Model a with x (3), binaries z (3) and r; model b with y (3), whose columns are also a's."""
    a, b = Model(), Model()
    x = a.addMVar(3, name="x")
    z = a.addMVar(3, vtype="B", name="z")
    r = a.addVar(name="r")
    y = b.addMVar(3, name="y")
    a.update()
    b.update()
    yield a, x, z, r, y
    a.dispose()
    b.dispose()


def joined(x, y):
    return MVar.fromlist(x.tolist() + y.tolist())


def state(m):
    m.update()
    lists = tuple(len(h) for h in (m._constrs, m._qconstrs, m._genconstrs, m._nlconstrs))
    counts = (m.NumConstrs, m.NumQConstrs, m.NumGenConstrs, m.NumNLConstrs, m.NumQNZs)
    return lists, counts, tuple(m.getAttr("Obj", m.getVars())), m.ObjCon


I3 = np.eye(3)


@pytest.mark.parametrize("add", [
    lambda a, x, z, r, y: a.addConstr(x + y <= 1),
    lambda a, x, z, r, y: a.addConstr(y + x <= 1),
    lambda a, x, z, r, y: a.addConstr(x - y == 0),
    lambda a, x, z, r, y: a.addMConstr(np.ones((2, 6)), joined(x, y), "<", np.ones(2)),
    lambda a, x, z, r, y: a.addMQConstr(np.eye(6), None, "<", 1.0, joined(x, y), joined(x, y)),
    lambda a, x, z, r, y: a.addMQConstr(None, np.ones(6), "<", 1.0, xc=joined(x, y)),
    lambda a, x, z, r, y: a.addConstr(x @ I3 @ y <= 1),
    lambda a, x, z, r, y: a.addConstr(x @ I3 @ x + (x + y).sum() <= 1),
    lambda a, x, z, r, y: a.setMObjective(None, np.ones(6), 1.0, xc=joined(x, y)),
    lambda a, x, z, r, y: a.setMObjective(np.eye(6), None, 1.0, joined(x, y), joined(x, y)),
    lambda a, x, z, r, y: a.setObjective((x + y).sum()),
    lambda a, x, z, r, y: a.setObjective(x @ I3 @ y),
    lambda a, x, z, r, y: a.setObjective(x @ I3 @ x + (x + y).sum()),
    lambda a, x, z, r, y: a.addConstr((z == 1) >> (x + y <= 1)),
    lambda a, x, z, r, y: a.addGenConstrIndicator(z, 1, x + y, "<", 1),
    lambda a, x, z, r, y: a.addGenConstrNorm(r, joined(x, y), 2),
    lambda a, x, z, r, y: a.addConstr(nlfunc.sin(x + y) <= 1),
    lambda a, x, z, r, y: a.addConstr(nlfunc.exp(x) <= y),
], ids=["linear", "linear other first", "linear difference", "addMConstr", "addMQConstr Q", "addMQConstr c",
        "quadratic form", "quadratic linear part", "setMObjective c", "setMObjective Q", "objective linear",
        "objective quadratic form", "objective linear part", "indicator", "addGenConstrIndicator", "norm",
        "nonlinear", "nonlinear right side"])
def test_variables_of_another_model_are_refused(two, add):
    a = two[0]
    before = state(a)
    with pytest.raises(TavrinError, match="^Variable not in model$") as e:
        add(*two)
    assert e.value.errno == TVR.ERROR_NOT_IN_MODEL
    assert state(a) == before


def later(x, y):
    """A full-form expression over x whose last element is y's (another model's) variable."""
    return tp.concatenate([x[:2] + 0.0, y[2:] + 0.0])


def later_nan(x, y):
    """A full-form expression whose last element has a NaN constant."""
    return tp.concatenate([x[:2] + 0.0, x[2:] + np.nan])


def nl_general(a, resvar, nle):
    with pytest.warns(DeprecationWarning):
        return a.addGenConstrNL(resvar, nle)


NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "^Variable not in model$")
REFUSED = (TVR.ERROR_INVALID_ARGUMENT, "is NaN$")


@pytest.mark.parametrize("add, error", [
    (lambda a, x, z, r, y: a.addConstr(later(x, y) <= 1), NOT_IN_MODEL),
    (lambda a, x, z, r, y: a.addConstr(later_nan(x, y) <= 1), REFUSED),
    (lambda a, x, z, r, y: a.addConstr(tp.concatenate([x[:2] * x[:2], y[2:] * y[2:]]) <= 1), NOT_IN_MODEL),
    (lambda a, x, z, r, y: a.addConstr(tp.concatenate([x[:2] * x[:2], x[2:] * x[2:] + np.nan]) <= 1), REFUSED),
    (lambda a, x, z, r, y: a.addConstr(nlfunc.sin(later(x, y)) <= 1), NOT_IN_MODEL),
    (lambda a, x, z, r, y: a.addConstr(nlfunc.sin(later_nan(x, y)) <= 1), REFUSED),
    (lambda a, x, z, r, y: a.addGenConstrIndicator(z, 1, later(x, y), "<", 1), NOT_IN_MODEL),
    (lambda a, x, z, r, y: a.addGenConstrIndicator(z, 1, later_nan(x, y), "<", 1), REFUSED),
    (lambda a, x, z, r, y: a.addGenConstrIndicator(z, 1, x, "<", np.array([1.0, 1.0, np.nan])), REFUSED),
    (lambda a, x, z, r, y: nl_general(a, MVar.fromlist([r, r, r]), nlfunc.sin(later(x, y))), NOT_IN_MODEL),
    (lambda a, x, z, r, y: nl_general(a, MVar.fromlist([r, r, r]), nlfunc.sin(later_nan(x, y))), REFUSED),
    (lambda a, x, z, r, y: nl_general(a, MVar.fromlist([r, r] + y.tolist()[2:]), nlfunc.sin(x)), NOT_IN_MODEL),
], ids=["linear", "linear library", "quadratic", "quadratic library", "nonlinear", "nonlinear library",
        "indicator", "indicator library", "indicator right side", "NL general", "NL general library",
        "NL general resultant"])
def test_a_refused_later_element_adds_no_element(two, add, error):
    a = two[0]
    before = state(a)
    errno, message = error
    with pytest.raises(TavrinError, match=message) as e:
        add(*two)
    assert e.value.errno == errno
    assert state(a) == before


@pytest.mark.parametrize("mode", [0, 1])
@pytest.mark.parametrize("add, kind", [
    (lambda a, x, z, r: a.addConstr(x * 1.0 + 0.0 == np.array([1.0, 2.0, 3.0]), name="e"), "Constr"),
    (lambda a, x, z, r: a.addConstr(x * x + 0.0 <= np.array([1.0, 2.0, 3.0]), name="e"), "QConstr"),
    (lambda a, x, z, r: a.addConstr(nlfunc.exp(x) <= np.array([1.0, 2.0, 3.0]), name="e"), "NLConstr"),
    (lambda a, x, z, r: a.addGenConstrIndicator(z, 1, x, "<", np.array([1.0, 2.0, 3.0]), name="e"), "GenConstr"),
    (lambda a, x, z, r: nl_general(a, MVar.fromlist([r, r, r]), nlfunc.sin(x)), "GenConstr"),
])
def test_a_block_gives_its_handles_in_element_order(mode, add, kind):
    a = Model()
    a.Params.UpdateMode = mode
    x, z, r = a.addMVar(3, name="x"), a.addMVar(3, vtype="B", name="z"), a.addVar(name="r")
    a.update()
    handles = add(a, x, z, r)
    assert handles.shape == (3,) and {type(h).__name__ for h in handles.tolist()} == {kind}
    a.update()
    assert [h.__cindex__() for h in handles.tolist()] == [0, 1, 2]
    a.dispose()
