"""Senses: "<", ">", "=" (the TVR constants), "<=", ">=" and "==" are taken by every constraint adder;
any other text is refused by name rather than cut to its first character ("=>" is no equality)."""
import numpy as np
import pytest

import tavrinpy.nlfunc as nl
from tavrinpy._core import TempConstr
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from ..element_models import free_dropped_models, new_model  # noqa: F401 (fixture)

ONE = np.ones((1, 2))

# adder, how it is called with the sense s, and the attribute that reads the sense back
ADDERS = {
    "addLConstr": (lambda m, x, s: m.addLConstr(x[0] + x[1], s, 1), "Sense"),
    "addConstr": (lambda m, x, s: m.addConstr(TempConstr(x[0] + x[1], s, 1)), "Sense"),
    "addQConstr": (lambda m, x, s: m.addQConstr(x[0] * x[0], s, 1), "QCSense"),
    "addMConstr": (lambda m, x, s: m.addMConstr(ONE, x, s, np.array([1.0])), "Sense"),
    "addMConstr list": (lambda m, x, s: m.addMConstr(ONE, x, [s], np.array([1.0])), "Sense"),
    "addMConstr array": (lambda m, x, s: m.addMConstr(ONE, x, np.array([s]), np.array([1.0])), "Sense"),
    "addMQConstr": (lambda m, x, s: m.addMQConstr(np.eye(2), None, s, 1.0, x, x), "QCSense"),
    "addNLConstr": (lambda m, x, s: m.addNLConstr(nl.sin(x[0]), s, 1.0), None),
    "indicator": (lambda m, x, s: m.addConstr((x[2] == 1) >> TempConstr(x[0] + x[1], s, 1)), None),
}

COUNTS = ("NumConstrs", "NumQConstrs", "NumNLConstrs", "NumGenConstrs")


@pytest.fixture
def mx():
    m = new_model(0)
    x = m.addMVar(2, ub=5, name="x")
    b = m.addVar(vtype=TVR.BINARY, name="b")
    m.update()
    return m, [x[0].item(), x[1].item(), b, x]


def call(adder, m, xs, sense):
    add, attribute = ADDERS[adder]
    matrix = adder.startswith("addM")
    return add(m, xs[3] if matrix else xs, sense), attribute


@pytest.mark.parametrize("adder", ADDERS)
@pytest.mark.parametrize("sense, code", [
    ("<", "<"), ("<=", "<"), (">", ">"), (">=", ">"), ("=", "="), ("==", "="),
    (TVR.LESS_EQUAL, "<"), (TVR.GREATER_EQUAL, ">"), (TVR.EQUAL, "="),
])
def test_accepted_senses(mx, adder, sense, code):
    m, xs = mx
    element, attribute = call(adder, m, xs, sense)
    m.update()
    if attribute:
        first = element.tolist()[0] if hasattr(element, "tolist") else element
        assert getattr(first, attribute) == code


@pytest.mark.parametrize("adder", ADDERS)
@pytest.mark.parametrize("sense", ["=>", "<>", "=<", "<<", "===", "", " <", "<\0=", "x", b"=>"])
def test_other_senses_are_refused_by_name(mx, adder, sense):
    m, xs = mx
    if adder == "addNLConstr" and isinstance(sense, bytes):
        with pytest.raises(TypeError, match="^Sense must be a string$"):
            call(adder, m, xs, sense)
        return
    with pytest.raises(TavrinError) as e:
        call(adder, m, xs, sense)
    assert e.value.errno == TVR.ERROR_INVALID_ARGUMENT
    assert str(e.value) == (f"Invalid constraint sense {sense!r}: use TVR.LESS_EQUAL, TVR.GREATER_EQUAL or "
                            "TVR.EQUAL (or '<=', '>=', '==')")
    m.update()
    assert [m.getAttr(c) for c in COUNTS] == [0, 0, 0, 0]


def test_a_list_of_senses_with_one_wrong_text_is_refused(mx):
    m, xs = mx
    with pytest.raises(TavrinError, match="^Invalid constraint sense '=>'"):
        m.addMConstr(np.ones((3, 2)), xs[3], ["<=", "=>", ">="], np.zeros(3))
    m.update()
    assert m.NumConstrs == 0
    rows = m.addMConstr(np.ones((3, 2)), xs[3], ["<=", "==", TVR.GREATER_EQUAL], np.zeros(3))
    m.update()
    assert rows.Sense.tolist() == ["<", "=", ">"]


# attribute routes by which a sense reaches a constraint already in the model: the constraint, the
# attribute to set, and how the value s is set
ATTRIBUTE_ROUTES = {
    "Constr.Sense": (lambda m, c, q, r, s: setattr(c, "Sense", s), "c", "Sense"),
    "Constr.setAttr": (lambda m, c, q, r, s: c.setAttr("Sense", s), "c", "Sense"),
    "QConstr.QCSense": (lambda m, c, q, r, s: setattr(q, "QCSense", s), "q", "QCSense"),
    "Model.setAttr list": (lambda m, c, q, r, s: m.setAttr("Sense", [c], [s]), "c", "Sense"),
    "Model.setAttr array": (lambda m, c, q, r, s: m.setAttr("Sense", [c], np.array([s])), "c", "Sense"),
    "Model.setAttr QCSense": (lambda m, c, q, r, s: m.setAttr("QCSense", [q], [s]), "q", "QCSense"),
    "MConstr.Sense": (lambda m, c, q, r, s: setattr(r, "Sense", np.array([s])), "r", "Sense"),
}


@pytest.fixture
def rows(mx):
    m, xs = mx
    c = m.addLConstr(xs[0] + xs[1], "<", 1)
    q = m.addQConstr(xs[0] * xs[0], "<", 4)
    r = m.addMConstr(ONE, xs[3], "<", np.array([3.0]))
    m.update()
    return m, {"c": c, "q": q, "r": r}


def sense_of(element, attribute):
    value = getattr(element, attribute)
    return value.tolist()[0] if hasattr(value, "tolist") else value


@pytest.mark.parametrize("route", ATTRIBUTE_ROUTES)
@pytest.mark.parametrize("sense, code", [(">=", ">"), ("==", "="), ("<=", "<"), (">", ">"), (TVR.EQUAL, "=")])
def test_attributes_take_every_form(rows, route, sense, code):
    m, elements = rows
    write, which, attribute = ATTRIBUTE_ROUTES[route]
    write(m, elements["c"], elements["q"], elements["r"], sense)
    m.update()
    assert sense_of(elements[which], attribute) == code


@pytest.mark.parametrize("route", ATTRIBUTE_ROUTES)
@pytest.mark.parametrize("sense", ["=>", "=<", "<>", "==="])
def test_attributes_refuse_other_texts_rather_than_keep_their_first_character(rows, route, sense):
    m, elements = rows
    write, which, attribute = ATTRIBUTE_ROUTES[route]
    with pytest.raises(TavrinError, match=f"^Invalid constraint sense '{sense}'") as e:
        write(m, elements["c"], elements["q"], elements["r"], sense)
    assert e.value.errno == TVR.ERROR_INVALID_ARGUMENT
    m.update()
    assert sense_of(elements[which], attribute) == "<"


def test_a_sense_set_as_a_reversed_operator_leaves_the_row_as_it_was():
    m = new_model(0)
    x = m.addVar(ub=5, name="x")
    m.update()
    c = m.addLConstr(x, "<=", 1)
    m.setObjective(x, TVR.MAXIMIZE)
    m.update()
    with pytest.raises(TavrinError):
        c.Sense = "=>"  # meant as >=; once kept as "=", which made the row x == 1
    c.Sense = ">="
    m.optimize()
    assert c.Sense == ">" and x.X == pytest.approx(5)
