"""Refused matrix additions leave the model as it was: compact parts that join the variables of two
models are refused however they reach the model."""
import numpy as np
import pytest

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
