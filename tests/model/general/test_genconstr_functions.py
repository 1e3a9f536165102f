"""Piecewise-linear, polynomial and function constraints: breakpoints and coefficients read back,
options passed through, deprecation warnings and refusals."""
import numpy as np
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import free_dropped_models  # noqa: F401 (fixture)

GENCONSTR_NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "General constraint not in model")


def error(e):
    return e.errno, str(e)


@pytest.fixture
def m():
    model = Model("functions")
    model.addVar(ub=2, name="x")
    model.addVar(ub=9, name="y")
    model.update()
    return model


def adder_text(kind):
    return f"^Model.addGenConstr{kind}\\(\\) is deprecated. Please use Model.addNLConstr\\(\\) instead.$"


def getter_text(kind):
    return f"^Model.getGenConstr{kind}\\(\\) is deprecated. Please use Model.getNLConstrLHS\\(\\) instead.$"


@pytest.mark.parametrize("xpts, ypts", [
    ([0, 1, 2], [1.5, 0, 3]),
    ((0, 1, 2), (1.5, 0, 3)),
    (np.array([0.0, 1.0, 2.0]), np.array([1.5, 0.0, 3.0])),
])
def test_pwl_round_trip(m, xpts, ypts):
    x, y = m.getVars()
    g = m.addGenConstrPWL(x, y, xpts, ypts, "pwl")
    assert g._genconstrno == -1
    with pytest.raises(TavrinError) as e:
        m.getGenConstrPWL(g)
    assert error(e.value) == GENCONSTR_NOT_IN_MODEL
    m.update()
    assert m.getGenConstrPWL(g) == (x, y, [0.0, 1.0, 2.0], [1.5, 0.0, 3.0])
    assert g.GenConstrName == "pwl"


def test_pwl_repeated_x_points(m):
    x, y = m.getVars()
    g = m.addGenConstrPWL(xvar=x, yvar=y, xpts=[0, 1, 1, 2], ypts=[0, 1, 2, 2])
    m.update()
    assert m.getGenConstrPWL(g)[2:] == ([0.0, 1.0, 1.0, 2.0], [0.0, 1.0, 2.0, 2.0])


@pytest.mark.parametrize("xpts, ypts, code, message", [
    (None, [1, 2], TVR.ERROR_INVALID_ARGUMENT, "xpts is None"),
    ([1, 2], None, TVR.ERROR_INVALID_ARGUMENT, "ypts is None"),
    ([0, 1, 2], [1, 2], -1, "Arguments xpts and ypts must have the same length"),
    ([0], [1], TVR.ERROR_INVALID_ARGUMENT, "Less than 2 points for PWL constraint"),
    ([], [], TVR.ERROR_INVALID_ARGUMENT, "Less than 2 points for PWL constraint"),
])
def test_pwl_refusals(m, xpts, ypts, code, message):
    x, y = m.getVars()
    with pytest.raises(TavrinError) as e:
        m.addGenConstrPWL(x, y, xpts, ypts)
    assert error(e.value) == (code, message)
    assert m._genconstrs == []


@pytest.mark.parametrize("xpts, ypts, message", [
    ([0, 1, 2], [0, float("inf"), 2], "y point is infinite"),
    ([0, 1, 2], [0, 1, -TVR.INFINITY], "y point is infinite"),
    ([0, 1, 2], [0, float("nan"), 2], "y point is NaN"),
    ([-float("inf"), 1, 2], [0, 1, 2], "x point is infinite"),
    ([0, 1, TVR.INFINITY], [0, 1, 2], "x point is infinite"),
    ([0, float("nan"), 2], [0, 1, 2], "x point is NaN"),
])
def test_pwl_points_must_be_finite(m, xpts, ypts, message):
    """Refused when added: accepted, a point at infinity made the solve blame a column that the
    model does not have."""
    x, y = m.getVars()
    with pytest.raises(TavrinError) as e:
        m.addGenConstrPWL(x, y, xpts, ypts)
    assert error(e.value) == (TVR.ERROR_INVALID_ARGUMENT, f"TVRaddgenconstrPWL: {message}")
    m.update()
    assert m._genconstrs == [] and m.NumGenConstrs == 0


def test_pwl_library_refuses_decreasing_x(m):
    x, y = m.getVars()
    with pytest.raises(TavrinError) as e:
        m.addGenConstrPWL(x, y, [2, 1], [0, 0])
    assert e.value.errno == TVR.ERROR_INVALID_ARGUMENT
    with pytest.raises(TypeError):
        m.addGenConstrPWL(x, y, [0, "a"], [0, 1])
    assert m._genconstrs == []


def test_poly_round_trip_and_warnings(m):
    x, y = m.getVars()
    with pytest.warns(DeprecationWarning, match=adder_text("Poly")):
        g = m.addGenConstrPoly(x, y, [2, 1.5, 0, 1], "poly", "FuncPieces=10")
    m.update()
    with pytest.warns(DeprecationWarning, match=getter_text("Poly")):
        assert m.getGenConstrPoly(g) == (x, y, [2.0, 1.5, 0.0, 1.0])


def test_poly_warns_before_refusing(m):
    x, y = m.getVars()
    with pytest.warns(DeprecationWarning, match=adder_text("Poly")):
        with pytest.raises(TavrinError) as e:
            m.addGenConstrPoly(x, y, [])
    assert error(e.value) == (-1, "Error: empty polynomial function")
    with pytest.warns(DeprecationWarning):
        with pytest.raises(TavrinError) as e:
            m.addGenConstrPoly(x, y, [1], options="Unknown=1")
    assert e.value.errno == TVR.ERROR_INVALID_ARGUMENT
    assert m._genconstrs == []


KINDS = [("Exp", None), ("Log", None), ("Logistic", None), ("Sin", None), ("Cos", None), ("Tan", None),
         ("ExpA", 2.5), ("LogA", 10), ("Pow", 2)]


@pytest.mark.parametrize("kind, a", KINDS)
def test_function_round_trip(m, kind, a):
    x, y = m.getVars()
    args = (x, y) if a is None else (x, y, a)
    with pytest.warns(DeprecationWarning, match=adder_text(kind)):
        g = getattr(m, f"addGenConstr{kind}")(*args, name="f", options="FuncPieces=8 FuncPieceError=0.01")
    with pytest.raises(TavrinError) as e:
        getattr(m, f"getGenConstr{kind}")(g)  # no warning before the index is known
    assert error(e.value) == GENCONSTR_NOT_IN_MODEL
    m.update()
    with pytest.warns(DeprecationWarning, match=getter_text(kind)):
        data = getattr(m, f"getGenConstr{kind}")(g)
    assert data == ((x, y) if a is None else (x, y, float(a)))
    assert g.GenConstrName == "f"


def test_function_keywords_and_refusals(m):
    x, y = m.getVars()
    with pytest.warns(DeprecationWarning):
        g = m.addGenConstrPow(options=None, name=None, a=3, yvar=y, xvar=x)
    with pytest.warns(DeprecationWarning):
        with pytest.raises(TypeError):
            m.addGenConstrLogA(x, y, "10")
    m.update()
    assert len(m._genconstrs) == 1
    with pytest.warns(DeprecationWarning):
        assert m.getGenConstrPow(g) == (x, y, 3.0)
    with pytest.warns(DeprecationWarning):
        with pytest.raises(TavrinError):
            m.getGenConstrSin(g)  # the library judges the type


@pytest.mark.parametrize("add", [
    lambda m, x, y, **kw: m.addGenConstrPoly(x, y, [1], **kw),
    lambda m, x, y, **kw: m.addGenConstrExpA(x, y, 2, **kw),
    lambda m, x, y, **kw: m.addGenConstrSin(x, y, **kw),
], ids=["Poly", "ExpA", "Sin"])
@pytest.mark.parametrize("argument", ["name", "options"])
def test_a_text_argument_of_another_type_is_named(m, add, argument):
    x, y = m.getVars()
    with pytest.warns(DeprecationWarning):
        with pytest.raises(TypeError, match=f"^{argument} must be str or bytes, not int$"):
            add(m, x, y, **{argument: 3})
    m.update()
    assert m.NumGenConstrs == 0


def test_warning_as_error_adds_nothing(m):
    import warnings
    x, y = m.getVars()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            m.addGenConstrExp(x, y)
    assert m._genconstrs == []
