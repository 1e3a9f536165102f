"""Indicator constraints: the comparison, explicit and constant-truth forms, what the library
receives (read back through getGenConstrIndicator), and the refusals with their texts."""
import math

import numpy as np
import pytest

from tavrinpy._core import GenConstr
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import free_dropped_models  # noqa: F401 (fixture)

INVALID = TVR.ERROR_INVALID_ARGUMENT


def error(e):
    return e.errno, str(e)


@pytest.fixture
def m():
    model = Model("ind")
    for n in "xyw":
        model.addVar(ub=10, name=n)
    model.addVar(vtype="B", name="z")
    model.update()
    return model


def read(m, g):
    assert type(g) is GenConstr and g._genconstrno == -1 and m._genconstrs[-1] is g
    m.update()
    binvar, binval, le, sense, rhs = m.getGenConstrIndicator(g)
    terms = [(le.getVar(k).VarName, le.getCoeff(k)) for k in range(le.size())]
    return binvar.VarName, binval, terms, sense, rhs


@pytest.mark.parametrize("add, expected", [
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, 1, x + 2 * y <= 3),
     ("z", 1, [("x", 1.0), ("y", 2.0)], "<", 3.0)),
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, True, x + 2 * y <= 3 + w),
     ("z", 1, [("x", 1.0), ("y", 2.0), ("w", -1.0)], "<", 3.0)),
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, 0, 2 * x + 1, TVR.EQUAL, 5),
     ("z", 0, [("x", 2.0)], "=", 4.0)),
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, 1, 4, TVR.GREATER_EQUAL, 5.5),
     ("z", 1, [], ">", 1.5)),
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, 1, x, ">", 2, name=None),
     ("z", 1, [("x", 1.0)], ">", 2.0)),
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, 1, x + y - x + 0 * w <= 1),
     ("z", 1, [("y", 1.0)], "<", 1.0)),
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, 1, True), ("z", 1, [], "<", 0.0)),
    (lambda m, x, y, w, z: m.addGenConstrIndicator(z, 0, False), ("z", 0, [], "<", -1.0)),
    (lambda m, x, y, w, z: m.addConstr((z == 1) >> (x + y >= 2), "i"), ("z", 1, [("x", 1.0), ("y", 1.0)], ">", 2.0)),
    (lambda m, x, y, w, z: m.addConstr((z == 0) >> (x == y)), ("z", 0, [("x", 1.0), ("y", -1.0)], "=", 0.0)),
])
def test_forms(m, add, expected):
    x, y, w, z = m.getVars()
    assert read(m, add(m, x, y, w, z)) == expected


def test_name_and_binval_types(m):
    x, y, w, z = m.getVars()
    g = m.addGenConstrIndicator(z, True, x <= 1, name="ind")
    m.update()
    assert g.GenConstrName == "ind"
    assert type(m.getGenConstrIndicator(g)[1]) is int


@pytest.mark.parametrize("call, message", [
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x <= 1, TVR.LESS_EQUAL),
     "Additional sense argument provided for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x <= 1, rhs=2),
     "Additional rhs argument provided for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x),
     "Invalid arguments for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, np.bool_(True)),
     "Invalid arguments for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x, rhs=2),
     "Invalid sense argument for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x, "<="),
     "Invalid sense argument for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x, TVR.LESS_EQUAL),
     "Invalid rhs argument for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x, TVR.LESS_EQUAL, x),
     "Invalid rhs argument for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, "x", TVR.LESS_EQUAL, 1),
     "Invalid lhs argument for general constraint of indicator type"),
    (lambda m, x, z: m.addGenConstrIndicator(z, 1, x * x, TVR.LESS_EQUAL, 1),
     "Invalid lhs argument for general constraint of indicator type"),
])
def test_refused_arguments(m, call, message):
    x, y, w, z = m.getVars()
    with pytest.raises(TavrinError) as e:
        call(m, x, z)
    assert error(e.value) == (INVALID, message)
    assert m._genconstrs == []


def test_variables_not_in_model(m):
    x, y, w, z = m.getVars()
    other = Model("other")
    ov = other.addVar()
    other.update()
    removed = m.addVar()
    m.remove(removed)
    m.update()
    for call in (lambda: m.addGenConstrIndicator(removed, 1, x <= 1),
                 lambda: m.addGenConstrIndicator(z, 1, x + ov <= 1),
                 lambda: m.addGenConstrIndicator(ov, 1, x, "<", 1)):
        with pytest.raises(TavrinError) as e:
            call()
        assert error(e.value) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
    assert m._genconstrs == []


def test_library_refusal_becomes_error(m):
    x, y, w, z = m.getVars()
    with pytest.raises(TavrinError) as e:
        m.addGenConstrIndicator(z, 2, x <= 1)
    assert e.value.errno == TVR.ERROR_INVALID_ARGUMENT
    assert m._genconstrs == []


# The trigger value in each form: the explicit adder, the comparison, and the matrix form (its first
# element carries the value); what each returns to be read back.
TRIGGER_FORMS = {
    "explicit": lambda m, z, bits, x, v: m.addGenConstrIndicator(z, v, x, TVR.LESS_EQUAL, 1),
    "comparison": lambda m, z, bits, x, v: m.addConstr((z == v) >> (x <= 1)),
    "matrix": lambda m, z, bits, x, v: m.addConstr((bits == np.array([v, 1])) >> (bits <= 1)).tolist()[0],
    "matrix of a list": lambda m, z, bits, x, v: m.addConstr((bits == [v, 1]) >> (bits <= 1)).tolist()[0],
}


@pytest.fixture
def with_bits(m):
    bits = m.addMVar(2, vtype="B", name="bits")
    m.update()
    return m, bits


@pytest.mark.parametrize("form", sorted(TRIGGER_FORMS))
@pytest.mark.parametrize("value", [0.5, 0.9999, 1.5, 1 - 1e-12, np.float64(0.9999), -1, 2, 2.0, math.inf,
                                   math.nan])
def test_trigger_values_other_than_0_or_1_are_refused_never_truncated(with_bits, form, value):
    m, bits = with_bits
    x, y, w, z = m.getVars()[:4]
    with pytest.raises(TavrinError) as e:
        TRIGGER_FORMS[form](m, z, bits, x, value)
    assert e.value.errno == INVALID and str(e.value).endswith(": The indicator value must be 0 or 1")
    m.update()
    assert m._genconstrs == [] and m.NumGenConstrs == 0


@pytest.mark.parametrize("form", sorted(TRIGGER_FORMS))
@pytest.mark.parametrize("value, stored", [(True, 1), (False, 0), (1, 1), (0.0, 0), (1.0, 1), (-0.0, 0),
                                           (np.True_, 1), (np.int64(0), 0), (np.float64(1.0), 1)])
def test_trigger_values_0_and_1_in_any_number_type(with_bits, form, value, stored):
    m, bits = with_bits
    x, y, w, z = m.getVars()[:4]
    g = TRIGGER_FORMS[form](m, z, bits, x, value)
    m.update()
    assert m.getGenConstrIndicator(g)[1] == stored


@pytest.mark.parametrize("trigger", [lambda z: z + 0, lambda z: 1 * z, lambda z: z * z, lambda z: 1,
                                     lambda z: "z"])
def test_a_trigger_that_is_no_variable_is_refused_by_name(m, trigger):
    x, y, w, z = m.getVars()
    for add in (lambda: m.addGenConstrIndicator(trigger(z), True, x, TVR.LESS_EQUAL, 3),
                lambda: m.addGenConstrIndicator(trigger(z), True, x <= 3)):
        with pytest.raises(TavrinError) as e:
            add()
        assert error(e.value) == (INVALID, "'binvar' must be a Var or MVar")
    assert m._genconstrs == []


def test_single_adder_cleans_terms(m):
    x, y, w, z = m.getVars()
    g = m._addSingleGenConstrIndicator(z, 1, [x, y, x, w], [1, 2, 3, 0], "<", 4, "s")
    assert read(m, g) == ("z", 1, [("x", 4.0), ("y", 2.0)], "<", 4.0)


def test_getter_refuses_pending_and_others(m):
    x, y, w, z = m.getVars()
    g = m.addGenConstrIndicator(z, 1, x <= 1)
    with pytest.raises(TavrinError) as e:
        m.getGenConstrIndicator(g)
    assert error(e.value) == (TVR.ERROR_NOT_IN_MODEL, "General constraint not in model")


@pytest.mark.parametrize("sense, stored", [("<", "<"), (">=", ">"), (b"=", "=")])
def test_single_adder_takes_the_first_character_of_the_sense(m, sense, stored):
    x, y, w, z = m.getVars()
    g = m._addSingleGenConstrIndicator(z, 1, [x], [1.0], sense, 2, "")
    assert read(m, g)[3] == stored


def test_single_adder_refuses_a_sense_beyond_one_byte(m):
    x, y, w, z = m.getVars()
    with pytest.raises(ValueError):
        m._addSingleGenConstrIndicator(z, 1, [x], [1.0], "\u013c", 2, "")
    assert m._genconstrs == []
