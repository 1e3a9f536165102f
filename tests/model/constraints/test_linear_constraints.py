"""Model.addLConstr and the constraint back end Model._addConstr."""
import math

import pytest

from tavrinpy._core import LinExpr, TempConstr
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import coeff, free_dropped_models, new_model  # noqa: F401 (fixture)

INVALID = (0, "Invalid argument to Model.addLConstr")
NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")


def error(e):
    return e.errno, str(e)


@pytest.fixture
def xy():
    m = new_model(0)
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.update()
    return m, x, y


def row(lib, m, c):
    """Coefficients of x and y, sense and right side of a row, as the library holds them."""
    m.update()
    i = c._rowno
    return [coeff(lib, m, i, 0), coeff(lib, m, i, 1)], m.getAttr("Sense", [c])[0], m.getAttr("RHS", [c])[0]


def adds(solver):
    return [c for c in solver.calls() if c.startswith(("TVRadd", "TVRclean"))]


def test_defaults():
    assert Model.addLConstr.__defaults__ == (None, None, "")
    assert "ROUTINE:" in Model.addLConstr.__doc__


@pytest.mark.parametrize("build, expected", [
    (lambda x, y: ((x + 2 * y <= 3),), ([1.0, 2.0], "<", 3.0)),
    (lambda x, y: (x + 2 * y, "<", 3), ([1.0, 2.0], "<", 3.0)),
    (lambda x, y: (x, "<=", y), ([1.0, -1.0], "<", 0.0)),
    (lambda x, y: (x + 1, ">", 2 * y - 4), ([1.0, -2.0], ">", -5.0)),
    (lambda x, y: (3, "=", x), ([-1.0, 0.0], "=", -3.0)),
    (lambda x, y: ((2 * x + 1 >= y + 5),), ([2.0, -1.0], ">", 4.0)),
    (lambda x, y: ((x == 4),), ([1.0, 0.0], "=", 4.0)),
    (lambda x, y: (x + x + y - y, "<", 1), ([2.0, 0.0], "<", 1.0)),
])
def test_rows(lib, xy, build, expected):
    m, x, y = xy
    assert row(lib, m, m.addLConstr(*build(x, y))) == expected


@pytest.mark.parametrize("mode", [0, 1])
def test_creation_index(mode):
    m = new_model(mode)
    x = m.addVar()
    m.update()
    m.addLConstr(x, "<", 1)
    c = m.addLConstr(x, "<", 2)
    assert c._rowno == (1 if mode == 1 else -1) and m._constrs[-1] is c
    m.update()
    assert c._rowno == 1


def test_temp_constr_with_a_name(xy):
    m, x, y = xy
    c = m.addLConstr(x <= 1, "named")
    m.update()
    assert m.getAttr("ConstrName", [c]) == ["named"]


@pytest.mark.parametrize("args, kwargs, context", [
    ((), {"rhs": 1}, INVALID),
    (("named",), {"name": "other"}, (0, "Invalid sense or name to Model.addLConstr")),
])
def test_temp_constr_misuse(xy, args, kwargs, context):
    m, x, y = xy
    with pytest.raises(TavrinError) as e:
        m.addLConstr(x <= 1, *args, **kwargs)
    assert error(e.value) == INVALID and error(e.value.__context__) == context
    assert m._constrs == []


def test_constant_rows_skip_the_clean_function(lib, xy, solver):
    m, x, y = xy
    solver.record()
    rows = [m.addLConstr(True), m.addLConstr(False), m.addLConstr(5, "<", 3)]
    assert adds(solver) == ["TVRaddconstr"] * 3
    assert [row(lib, m, c)[1:] for c in rows] == [("<", 0.0), ("<", -1.0), ("<", -2.0)]
    solver.record()
    m.addLConstr(x, "<", 1)
    assert adds(solver) == ["TVRclean2", "TVRaddconstr"]


@pytest.mark.parametrize("args", [(5,), (lambda x: x, "<"), (lambda x: x, None, 1), (lambda x: x, "<", "abc"),
                                  (lambda x: x, "<", None), ("text", "<", 1), (lambda x: x * x, "<", 1)])
def test_invalid_arguments(xy, args):
    m, x, y = xy
    args = tuple(a(x) if callable(a) else a for a in args)
    with pytest.raises(TavrinError) as e:
        m.addLConstr(*args)
    assert error(e.value) == INVALID and e.value.__context__ is not None
    m.update()
    assert m.NumConstrs == 0 and m._constrs == []


def test_temp_constr_sense_of_several_characters(xy):
    m, x, y = xy
    with pytest.raises(TavrinError) as e:
        m.addLConstr(TempConstr(x + 0, "<=", 1.0))
    assert error(e.value) == INVALID and isinstance(e.value.__context__, ValueError)


def test_linexpr_subclass_is_no_expression(xy):
    class Sub(LinExpr):
        pass

    m, x, y = xy
    with pytest.raises(TavrinError) as e:
        m.addLConstr(Sub(x), "<", 1)
    assert error(e.value) == INVALID and isinstance(e.value.__context__, TypeError)


def test_name_must_be_text(xy):
    m, x, y = xy
    with pytest.raises(TavrinError) as e:
        m.addLConstr(x <= 1, name=5)
    assert error(e.value) == INVALID and isinstance(e.value.__context__, TypeError)
    assert str(e.value.__context__) == "name must be str or bytes, not int"


@pytest.mark.parametrize("make", ["pending", "marked", "removed", "other model"])
@pytest.mark.parametrize("form", ["sides", "temp", "rhs"])
def test_variables_not_in_model_are_refused(xy, make, form):
    m, x, y = xy
    if make == "pending":
        v = m.addVar()
    elif make == "other model":
        other = new_model(0)
        v = other.addVar()
        other.update()
        assert v._colno == 0
    else:
        v = y
        m.remove(y)
        if make == "removed":
            m.update()
    args = {"sides": (v + x, "<", 1), "temp": (x + v <= 1,), "rhs": (x, "<", v)}[form]
    with pytest.raises(TavrinError) as e:
        m.addLConstr(*args)
    assert error(e.value) == INVALID and error(e.value.__context__) == NOT_IN_MODEL
    m.update()
    assert m.NumConstrs == 0


def test_library_refusal_keeps_its_code(lib, xy):
    m, x, y = xy
    lib.dll.TVRtestinjectfault(b"TVRaddconstr", 1, 10003, b"no row")
    with pytest.raises(TavrinError) as e:
        m.addLConstr(x, "<", 1)
    assert error(e.value) == (10003, "no row")
    assert m._constrs == []


def test_add_constr_linear_and_range(lib, xy, solver):
    m, x, y = xy
    solver.record()
    c1 = m._addConstr(2 * x + 1, "<", -TVR.INFINITY, 5.0, "c1")
    c2 = m._addConstr(2 * x + 1, "<", 0.0, 5.0, "c2")
    assert adds(solver) == ["TVRclean2", "TVRaddconstr", "TVRclean2", "TVRaddrangeconstr"]
    assert row(lib, m, c1) == ([2.0, 0.0], "<", 4.0)
    assert row(lib, m, c2)[0] == [2.0, 0.0]


@pytest.mark.parametrize("expr", [lambda x: 3, lambda x: x])
def test_add_constr_numbers_and_variables(lib, xy, expr):
    m, x, y = xy
    c = m._addConstr(expr(x), ">", -math.inf, 1.0, "")
    m.update()
    assert c._rowno == 0 and m.NumConstrs == 1


@pytest.mark.parametrize("mode", [0, 1])
def test_add_constr_quadratic(xy, mode):
    m, x, y = xy
    m.Params.UpdateMode = mode
    m.update()
    q = m._addConstr(x * y + 2 * x + 1, "<", 100.0, 5.0, "q")
    assert q._qconstrno == -1 and m._qconstrs == [q] and m._constrs == []
    m.update()
    assert q._qconstrno == 0 and m.NumQConstrs == 1
    assert m.getAttr("QCRHS", [q]) == [4.0]


@pytest.mark.parametrize("expr", [None, "abc", [1, 2]])
def test_add_constr_invalid_expression(xy, expr):
    m, x, y = xy
    with pytest.raises(TavrinError) as e:
        m._addConstr(expr, "<", 0.0, 1.0, "")
    assert error(e.value) == (0, "Invalid argument to Model.addConstr")


@pytest.mark.parametrize("expr", [lambda x, v: x + v, lambda x, v: x * v, lambda x, v: v * x + x])
def test_add_constr_refuses_variables_not_in_model(xy, expr):
    m, x, y = xy
    pending = m.addVar()
    with pytest.raises(TavrinError) as e:
        m._addConstr(expr(x, pending), "<", -math.inf, 1.0, "")
    assert error(e.value) == NOT_IN_MODEL
    m.update()
    assert m.NumConstrs == 0 and m.NumQConstrs == 0


def test_add_constr_name_must_be_text(xy):
    m, x, y = xy
    with pytest.raises(TypeError, match="^name must be str or bytes, not int$"):
        m._addConstr(x, "<", -math.inf, 1.0, 5)
