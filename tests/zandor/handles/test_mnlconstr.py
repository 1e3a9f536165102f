"""MNLConstr: the matrix handle of nonlinear constraints, made by matrix nonlinear comparisons."""
import numpy as np
import pytest

from tavrinpy import MNLConstr, TavrinError, TVR, nlfunc


@pytest.fixture
def added(model):
    x = model.addMVar((2, 3), lb=1.0, ub=2.0)
    return model, model.addConstr(nlfunc.sqrt(x) - 2.0 <= 0, name="c")


def test_names_shape_and_right_sides(added):
    model, c = added
    assert repr(c) == "<MNLConstr (2, 3) *awaiting model update*>"
    with pytest.raises(TavrinError, match="^NLConstr has not yet been added to the model$"):
        c.getAttr("NLConstrName")
    model.update()
    assert repr(c) == "<MNLConstr (2, 3)>" and c._typename == "MNLConstr" and c._typeenum == 6
    assert c.getAttr("NLConstrName").tolist() == [[f"c[{i},{j}]" for j in range(3)] for i in range(2)]
    opcode, data, _ = model.getNLConstrLHSAdv(c[1, 2].item())
    assert opcode[0] == TVR.OPCODE_SQRT  # x - 2 became x <= 2
    assert type(c[0]) is MNLConstr and c[0].shape == (3,)
    assert "NLConstrName" in dir(c)


def test_unnamed_and_empty(model):
    x = model.addMVar(2)
    c = model.addConstr(nlfunc.exp(x) >= 1)
    model.update()
    assert c.getAttr("NLConstrName").tolist() == ["", ""]
    assert model.addConstr(nlfunc.exp(x[0:0]) == 0).shape == (0,)


def test_fromlist(added):
    model, c = added
    model.update()
    again = MNLConstr.fromlist(model.getNLConstrs())
    assert again.shape == (6,)
    with pytest.raises(ValueError, match=r"^MNLConstr.fromlist expects a list of NLConstrs, '1' is not valid input$"):
        MNLConstr.fromlist([1])


def test_attributes_of_other_kinds_are_refused(added):
    model, c = added
    model.update()
    with pytest.raises(AttributeError, match=r"^'tavrinpy.NLConstr' object has no attribute 'VarName'$"):
        c.getAttr("VarName")
    with pytest.raises(AttributeError, match=r"^'tavrinpy.MNLConstr' object has no attribute 'VarName'$"):
        c.setAttr("VarName", "v")


def test_removal(added):
    model, c = added
    model.update()
    model.remove(c)
    model.update()
    assert model.getNLConstrs() == []
