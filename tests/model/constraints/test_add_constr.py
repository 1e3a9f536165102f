"""Model.addConstr: each kind of comparison reaches the adder of its kind."""
import inspect

import numpy as np
import pytest

import tavrinpy._model
from tavrinpy._core import Constr, LinExpr, NLExpr, QConstr, TempConstr, max_
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR
from tavrinpy._zandor import MLinExpr, MNLExpr, MQuadExpr

from ..element_models import free_dropped_models, new_model  # noqa: F401 (fixture)

SINGLE_VAR = (TVR.ERROR_INVALID_ARGUMENT, "General expressions can only be equal to a single var")
GEN_ON_LEFT = (TVR.ERROR_INVALID_ARGUMENT,
               "General expressions can only appear on the right hand side of a constraint")
INDICATOR = (TVR.ERROR_INVALID_ARGUMENT,
             "Indicator constraints can only be triggered by a single binary variable at a given value")


def error(e):
    return e.errno, str(e)


class Recording(Model):
    """A model whose other adders record their arguments, so that the choice alone is seen."""

    def _record(self, method, *args, **kwargs):
        self._calls.append((method, args, kwargs))
        return method

    def _addNDConstr(self, *args, **kwargs):
        return self._record("_addNDConstr", *args, **kwargs)

    def _addNDQConstr(self, *args, **kwargs):
        return self._record("_addNDQConstr", *args, **kwargs)

    def _add_one_nlconstr(self, *args, **kwargs):
        return self._record("_add_one_nlconstr", *args, **kwargs)

    def _add_mnlconstr_zerorhs(self, *args, **kwargs):
        return self._record("_add_mnlconstr_zerorhs", *args, **kwargs)

    def addGenConstrMax(self, *args, **kwargs):
        return self._record("addGenConstrMax", *args, **kwargs)

    def addGenConstrIndicator(self, *args, **kwargs):
        return self._record("addGenConstrIndicator", *args, **kwargs)

    def addRange(self, *args, **kwargs):
        return self._record("addRange", *args, **kwargs)


@pytest.fixture
def rec():
    m = Recording()
    m._calls = []
    x, y, z, b = (m.addVar(name=n) for n in "xyzb")
    m.update()
    return m, x, y, z, b


def row(m, c):
    m.update()
    r = m.getRow(c)
    return ([(r.getCoeff(k), r.getVar(k).VarName) for k in range(r.size())], m.getAttr("Sense", [c])[0],
            m.getAttr("RHS", [c])[0])


@pytest.mark.parametrize("make, expected", [
    (lambda x, y: x + y <= 1, ([(1.0, "x"), (1.0, "y")], "<", 1.0)),
    (lambda x, y: 2 * x + 3 >= y - 1, ([(2.0, "x"), (-1.0, "y")], ">", -4.0)),
    (lambda x, y: x == y, ([(1.0, "x"), (-1.0, "y")], "=", 0.0)),
    (lambda x, y: TempConstr(x, "<", 4), ([(1.0, "x")], "<", 4.0)),
    (lambda x, y: True, ([], "<", 0.0)),
    (lambda x, y: False, ([], "<", -1.0)),
])
def test_linear_rows(make, expected):
    m = new_model(0)
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.update()
    c = m.addConstr(make(x, y), "r")
    assert type(c) is Constr
    assert row(m, c) == expected
    assert c.ConstrName == "r"


@pytest.mark.parametrize("constant, bound", [(0.1, 0.3), (0.3, 0.1), (-1e16, 1.0), (2.5, 2.5), (0, 7),
                                             (1e-300, -1e-300)])
def test_a_number_on_the_right_gives_the_row_of_the_difference(constant, bound):
    """The Model's own back end takes `lhs <= rhs` as it is; a subclass's gets `lhs - rhs <= 0`:
    the same row to the last bit."""
    class Subclass(Model):
        def _addConstr(self, expr, sense, lower, upper, name):
            assert upper == 0.0
            return Model._addConstr(self, expr, sense, lower, upper, name)

    rows = []
    for m in (new_model(0), Subclass()):
        x = m.addVar(name="x")
        m.update()
        c = m.addConstr(2 * x + constant <= bound)
        rows.append(row(m, c))
    assert rows[0] == rows[1] == ([(2.0, "x")], "<", 0.0 - (constant - bound))


class Measure(float):
    """A float of its own type, whose subtraction the row must not depend on."""
    def __rsub__(self, other):
        return NotImplemented


@pytest.mark.parametrize("kind", [np.float64, Measure])
@pytest.mark.parametrize("constant, bound", [(0.1, 0.3), (-1e16, 1.0), (1e-300, -1e-300)])
def test_a_float_of_another_type_on_the_right_counts_by_its_value(kind, constant, bound):
    m = new_model(0)
    x = m.addVar(name="x")
    m.update()
    lhs = 2 * x + constant
    c = m.addConstr(lhs <= kind(bound))
    assert row(m, c) == ([(2.0, "x")], "<", 0.0 - (constant - bound))
    assert (lhs.getConstant(), lhs.size(), lhs.getCoeff(0)) == (constant, 1, 2.0)


def test_handles_are_made_by_the_class_the_module_names(monkeypatch):
    class Marked(Constr):
        pass

    m = new_model(0)
    x = m.addVar()
    m.update()
    monkeypatch.setattr(tavrinpy._model, "Constr", Marked)
    c = m.addConstr(x <= 1)
    monkeypatch.undo()
    d = m.addConstr(x >= 0)
    assert (type(c), type(d)) == (Marked, Constr)
    m.update()
    assert (c._rowno, d._rowno, c._cmodel is d._cmodel is m._cmodel) == (0, 1, True)


def test_quadratic_constraint():
    m = new_model(1)
    x, y = m.addVar(), m.addVar()
    m.update()
    q = m.addConstr(lhs=x * x + y * y <= 1 + x, name="q")
    assert type(q) is QConstr and q._qconstrno == -1
    m.update()
    lhs = m.getQCRow(q)
    assert [(lhs.getCoeff(k), lhs.getVar1(k), lhs.getVar2(k)) for k in range(lhs.size())] == [(1.0, x, x), (1.0, y, y)]
    assert [(lhs.getLinExpr().getCoeff(0), lhs.getLinExpr().getVar(0))] == [(-1.0, x)]
    assert m.getAttr("QCRHS", [q]) == [1.0]


@pytest.mark.parametrize("value", [1, 0, None, "x <= 1", np.bool_(True), LinExpr()])
def test_invalid_values(value):
    m = new_model(0)
    with pytest.raises(TavrinError) as e:
        m.addConstr(value)
    assert error(e.value) == (TVR.ERROR_INVALID_ARGUMENT, "Invalid value for Model.addConstr")
    m.update()
    assert m.NumConstrs == 0


def test_errors_of_the_back_end_propagate():
    m = new_model(0)
    other = new_model(0)
    ox = other.addVar()
    other.update()
    with pytest.raises(TavrinError) as e:
        m.addConstr(ox <= 1)
    assert error(e.value) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
    # A list is a range only with the sense ==; otherwise the subtraction refuses it.
    with pytest.raises(TypeError):
        m.addConstr(TempConstr(LinExpr(), "<", [1, 2]))


def test_range(rec):
    m, x, y, _, _ = rec
    tc = x + y == [1, 2.5]
    assert m.addConstr(tc, "r") == "addRange"
    assert m._calls == [("addRange", (tc._lhs, 1, 2.5, "r"), {})]


@pytest.mark.parametrize("bounds, message", [
    ((1, 2), "Range constraint requires a list [lb,ub]"),
    ([1, 2, 3], "Range constraint requires two values"),
    ([1], "Range constraint requires two values"),
    ([1, "2"], "Range constraint requires numeric values"),
    ([1j, 2], "Range constraint requires numeric values"),
])
def test_refused_ranges(rec, bounds, message):
    m, x, _, _, _ = rec
    with pytest.raises(TavrinError) as e:
        m.addConstr(TempConstr(x, "=", bounds))
    assert error(e.value) == (TVR.ERROR_INVALID_ARGUMENT, message)
    assert m._calls == []


def test_general_expression(rec):
    m, x, y, z, _ = rec
    g = max_(x, y)
    assert m.addConstr(z == g, "g") == "addGenConstrMax"
    (method, args, kwargs), = m._calls
    assert args[0] is z and kwargs == {"name": "g"}
    m._calls.clear()
    assert m.addConstr(TempConstr(1.0000005 * z, "=", g)) == "addGenConstrMax"


@pytest.mark.parametrize("make, expected", [
    (lambda z, y, g: TempConstr(2 * z, "=", g), SINGLE_VAR),
    (lambda z, y, g: TempConstr(z, "<", g), SINGLE_VAR),
    (lambda z, y, g: TempConstr(z + y, "=", g), SINGLE_VAR),
    (lambda z, y, g: TempConstr(z * z, "=", g), SINGLE_VAR),
    # The constant would be lost: z + 5 = max(x, y) is not z = max(x, y).
    (lambda z, y, g: TempConstr(z + 5, "=", g), SINGLE_VAR),
    (lambda z, y, g: TempConstr(g, "=", z), GEN_ON_LEFT),
    (lambda z, y, g: TempConstr(g, "<", [1, 2]), GEN_ON_LEFT),
])
def test_refused_general_expressions(rec, make, expected):
    m, x, y, z, _ = rec
    with pytest.raises(TavrinError) as e:
        m.addConstr(make(z, y, max_(x, y)))
    assert error(e.value) == expected
    assert m._calls == []


def test_indicator(rec):
    m, x, y, _, b = rec
    implied = x + y <= 1
    assert m.addConstr((b == 1) >> implied, "i") == "addGenConstrIndicator"
    (method, args, kwargs), = m._calls
    assert args[0] is b and args[1] == 1 and args[2] is implied and kwargs == {"name": "i"}


@pytest.mark.parametrize("condition", [
    lambda b, x: 2 * b == 1,
    lambda b, x: b + x == 1,
    lambda b, x: b <= 1,
    # b + 1 == 1 means b = 0, which the binary value 1 would misstate.
    lambda b, x: b + 1 == 1,
])
def test_refused_indicators(rec, condition):
    m, x, y, _, b = rec
    with pytest.raises(TavrinError) as e:
        m.addConstr(condition(b, x) >> (x + y <= 1))
    assert error(e.value) == INDICATOR
    assert m._calls == []


@pytest.mark.parametrize("pair, accepted", [((0, 1), True), ((None, 1), False)])
def test_matrix_indicator(rec, monkeypatch, pair, accepted):
    m, x, y, _, _ = rec
    seen = []
    monkeypatch.setattr(tavrinpy._model, "_convert_mle_to_predvar_predval", lambda mle: seen.append(mle) or pair)
    mle = MLinExpr.__new__(MLinExpr)
    implied = x + y <= 1
    tc = TempConstr(TempConstr(mle, "=", 0.0), "I", implied)
    if accepted:
        assert m.addConstr(tc, "i") == "addGenConstrIndicator"
        assert m._calls == [("addGenConstrIndicator", (0, 1, implied), {"name": "i"})]
    else:
        with pytest.raises(TavrinError) as e:
            m.addConstr(tc)
        assert error(e.value) == INDICATOR
    assert seen == [mle]


def test_matrix_indicator_pair_is_unpacked(rec, monkeypatch):
    m, x, _, _, _ = rec
    monkeypatch.setattr(tavrinpy._model, "_convert_mle_to_predvar_predval", lambda mle: (1, 2, 3))
    tc = TempConstr(TempConstr(MLinExpr.__new__(MLinExpr), "=", 0.0), "I", x <= 1)
    with pytest.raises(ValueError, match=r"^too many values to unpack \(expected 2\)$"):
        m.addConstr(tc)


def test_matrix_and_nonlinear_forms_and_their_order(rec):
    m, x, _, _, _ = rec
    mle, mqe, mnl, nle = (cls.__new__(cls) for cls in (MLinExpr, MQuadExpr, MNLExpr, NLExpr))
    cases = [
        (TempConstr(mle, "<", 0.0), "_addNDConstr", 3),
        (TempConstr(mqe, ">", 0.0), "_addNDQConstr", 3),
        (TempConstr(nle, "=", max_(x, x)), "_add_one_nlconstr", 4),
        (TempConstr(x, "<", nle), "_add_one_nlconstr", 4),
        (TempConstr(mnl, "<", 0.0), "_add_mnlconstr_zerorhs", 3),
    ]
    for tc, method, count in cases:
        m._calls.clear()
        assert m.addConstr(tc, "n") == method
        (called, given, kwargs), = m._calls
        assert kwargs == {} and len(given) == count
        assert given[0] is tc._lhs and given[1] == tc._sense and given[-1] == "n"
        if count == 4:
            assert given[2] is tc._rhs


class Differences(MLinExpr):
    """A matrix left side whose difference with a right side is a given object."""

    def __sub__(self, other):
        return self._difference


@pytest.mark.parametrize("kind, method", [
    (MLinExpr, "_addNDConstr"), (MQuadExpr, "_addNDQConstr"), (MNLExpr, "_add_mnlconstr_zerorhs"),
])
def test_matrix_sides_go_by_their_difference(rec, kind, method):
    m = rec[0]
    difference = kind.__new__(kind)
    lhs = Differences.__new__(Differences)
    lhs._difference = difference
    m._calls.clear()
    assert m.addConstr(TempConstr(lhs, "<", np.ones(2)), "n") == method
    (_, given, _), = m._calls
    assert given[0] is difference and given[1] == "<" and given[2] == "n"


def test_signature():
    assert str(inspect.signature(Model.addConstr)) == "(self, lhs, name='')"
    assert Model.addConstr.__doc__.startswith("ROUTINE:\n  addConstr(tc, name=\"\")\n\nPURPOSE:\n")
    with pytest.raises(TypeError, match=r"got an unexpected keyword argument 'tc'"):
        Model().addConstr(tc=True)
