"""Model.addSOS: one special-ordered set per call, read back through getSOS."""
import inspect

import numpy as np
import pytest

from tavrinpy._core import SOS
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import free_dropped_models, new_model  # noqa: F401 (fixture)

LENGTHS = (0, "Length of weight list differs from length of variable list")
VAR_NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")


def error(e):
    return e.errno, str(e)


@pytest.fixture
def xyz():
    m = new_model(1)
    x, y, z = (m.addVar(name=n) for n in "xyz")
    m.update()
    return m, (x, y, z)


@pytest.mark.parametrize("add, expected_type, weights", [
    (lambda m, v: m.addSOS(TVR.SOS_TYPE1, v), 1, [1.0, 2.0, 3.0]),
    (lambda m, v: m.addSOS(TVR.SOS_TYPE2, v, [3, 1, 2]), 2, [3.0, 1.0, 2.0]),
    (lambda m, v: m.addSOS(1, v, None), 1, [1.0, 2.0, 3.0]),
    (lambda m, v: m.addSOS(1.0, tuple(v), (0.5, -1, 7)), 1, [0.5, -1.0, 7.0]),
    (lambda m, v: m.addSOS(wts=np.array([2.5, 1.0, 9.0]), vars=v, type=2), 2, [2.5, 1.0, 9.0]),
])
def test_round_trip(xyz, add, expected_type, weights):
    m, members = xyz
    s = add(m, list(members))
    assert type(s) is SOS and s._sosno == -1
    assert m._sos[-1] is s
    m.update()
    assert s._sosno == 0
    assert m.getSOS(s) == (expected_type, list(members), weights)


def test_no_members(xyz):
    m, _ = xyz
    s = m.addSOS(1, [])
    m.update()
    assert m.getSOS(s) == (1, [], [])


@pytest.mark.parametrize("make, raised, expected", [
    # The lengths are compared before any member is looked at.
    (lambda m, x, y: m.addSOS(1, [x, "y"], [1]), TavrinError, LENGTHS),
    (lambda m, x, y: m.addSOS(1, [x, y], [1, 2, 3]), TavrinError, LENGTHS),
    (lambda m, x, y: m.addSOS(1, 5), TypeError, None),
    (lambda m, x, y: m.addSOS(1, [x, y], 5), TypeError, None),
    (lambda m, x, y: m.addSOS("1", [x, y]), TypeError, None),
    (lambda m, x, y: m.addSOS(2 ** 40, [x, y]), OverflowError, None),
    (lambda m, x, y: m.addSOS(1, [x, y], [1, "2"]), TypeError, None),
    (lambda m, x, y: m.addSOS(1, [x, m.addVar()]), TavrinError, VAR_NOT_IN_MODEL),
])
def test_refused_arguments(solver, make, raised, expected):
    m = new_model(0)
    x, y = m.addVar(), m.addVar()
    m.update()
    solver.record()
    with pytest.raises(raised) as e:
        make(m, x, y)
    if expected:
        assert error(e.value) == expected
    assert "TVRaddsos" not in solver.calls()
    assert m._sos == []


def test_members_of_other_kinds_and_models(xyz):
    m, (x, y, _) = xyz
    c = m.addConstr(x <= 1)
    with pytest.raises(TypeError) as e:
        m.addSOS(1, [x, c])
    assert str(e.value) == f"{c} is not a variable"
    other = new_model(0)
    ox = other.addVar()
    other.update()
    with pytest.raises(TavrinError) as e:
        m.addSOS(1, [x, ox])
    assert error(e.value) == VAR_NOT_IN_MODEL
    assert m._sos == []


def test_library_refusal_leaves_no_handle(xyz):
    m, (x, y, _) = xyz
    with pytest.raises(TavrinError) as e:
        m.addSOS(3, [x, y])
    assert e.value.errno != 0
    assert m._sos == []
    m.update()
    assert m.NumSOS == 0


def test_signature():
    assert str(inspect.signature(Model.addSOS)) == "(self, type, vars, wts=None)"
    assert Model.addSOS.__doc__.startswith("ROUTINE:\n  addSOS(type, vars, wts=None)\n\nPURPOSE:\n"
                                           "  Add an SOS constraint to the model.\n")
