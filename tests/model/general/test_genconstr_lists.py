"""General constraints over variable lists (MAX, MIN, ABS, AND, OR, NORM): what reaches the
library, read back through the getters after an update, and the refusals."""
import warnings

import pytest

from tavrinpy._core import GenConstr, abs_, and_, max_, min_, norm, or_, tupledict
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import free_dropped_models  # noqa: F401 (fixture)

INVALID_DATA = (TVR.ERROR_INVALID_ARGUMENT, "Invalid data in vars array")
VAR_NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
GENCONSTR_NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "General constraint not in model")


def error(e):
    return e.errno, str(e)


@pytest.fixture
def m():
    model = Model("lists")
    model.Params.OutputFlag = 0
    for n in "xyzw":
        model.addVar(lb=-5, ub=5, name=n)
    model.update()
    return model


def xyzw(m):
    return m.getVars()


def read_back(m, g, getter):
    assert type(g) is GenConstr and g._genconstrno == -1 and m._genconstrs[-1] is g
    with pytest.raises(TavrinError) as e:
        getter(g)
    assert error(e.value) == GENCONSTR_NOT_IN_MODEL
    m.update()
    return getter(g)


@pytest.mark.parametrize("add, constant", [
    (lambda m, x, y, z: m.addGenConstrMax(z, [x, 3, y, 5.5]), 5.5),
    (lambda m, x, y, z: m.addGenConstrMin(z, [x, 3, y, 5.5], 4), 3.0),
    (lambda m, x, y, z: m.addGenConstrMax(z, [x, float("nan"), y]), -TVR.INFINITY),
    (lambda m, x, y, z: m.addGenConstrMax(z, [x, "2.5", y], constant=None), 2.5),
    (lambda m, x, y, z: m.addGenConstrMin(z, [x, y]), TVR.INFINITY),
    (lambda m, x, y, z: m.addGenConstrMax(name="mx", constant=-1, vars=(x, y), resvar=z), -1.0),
])
def test_extremum_folds_numbers_into_the_constant(m, add, constant):
    x, y, z, _ = xyzw(m)
    g = add(m, x, y, z)
    getter = m.getGenConstrMin if constant in (3.0, TVR.INFINITY) else m.getGenConstrMax
    assert read_back(m, g, getter) == (z, [x, y], constant)


def test_extremum_of_numbers_only(m):
    x, y, z, _ = xyzw(m)
    g1, g2 = m.addGenConstrMax(z, [2, 7]), m.addGenConstrMax(z, [])
    m.update()
    assert m.getGenConstrMax(g1) == (z, [], 7.0)
    assert m.getGenConstrMax(g2) == (z, [], -TVR.INFINITY)


@pytest.mark.parametrize("name, stored", [(None, ""), ("", ""), ("mäx", "mäx"), (b"mx", "mx")])
def test_names(m, name, stored):
    x, y, z, w = xyzw(m)
    g = m.addGenConstrMax(z, [x, y, x], name=name)
    m.update()
    assert m.getGenConstrMax(g) == (z, [x, y, x], -TVR.INFINITY)
    assert g.GenConstrName == stored


@pytest.mark.parametrize("adder, getter, extra", [
    ("addGenConstrMax", "getGenConstrMax", (-TVR.INFINITY,)),
    ("addGenConstrMin", "getGenConstrMin", (TVR.INFINITY,)),
    ("addGenConstrAnd", "getGenConstrAnd", ()),
    ("addGenConstrOr", "getGenConstrOr", ()),
])
def test_tupledict_is_deprecated_and_read_as_its_values(m, adder, getter, extra):
    x, y, z, w = xyzw(m)
    td = tupledict({(1,): w, (0,): x})
    with pytest.warns(DeprecationWarning, match=f"^Passing a tupledict to {adder} is deprecated$"):
        g = getattr(m, adder)(z, td)
    m.update()
    assert getattr(m, getter)(g) == (z, [w, x], *extra)


def test_norm_tupledict_and_mvar(m):
    x, y, z, w = xyzw(m)
    with pytest.warns(DeprecationWarning, match="^Passing a tupledict to addGenConstrNorm is deprecated$"):
        g1 = m.addGenConstrNorm(z, tupledict({1: x, 2: y}), 1)
    mv = m.addMVar((3,), name="v")
    m.update()
    g2 = m.addGenConstrNorm(z, mv, 2)
    g3 = m.addGenConstrNorm(z, [x, y], float("inf"))
    m.update()
    assert m.getGenConstrNorm(g1) == (z, [x, y], 1.0)
    assert m.getGenConstrNorm(g2) == (z, mv.tolist(), 2.0)
    assert m.getGenConstrNorm(g3) == (z, [x, y], float("inf"))


def test_abs_and_logic_round_trip(m):
    x, y, z, w = xyzw(m)
    ga, gand, gor = m.addGenConstrAbs(z, x, "a"), m.addGenConstrAnd(w, [x, y]), m.addGenConstrOr(w, [])
    m.update()
    assert m.getGenConstrAbs(ga) == (z, x)
    assert m.getGenConstrAnd(gand) == (w, [x, y])
    assert m.getGenConstrOr(gor) == (w, [])
    assert [g.GenConstrName for g in m.getGenConstrs()] == ["a", "", ""]


@pytest.mark.parametrize("call, raised, expected", [
    (lambda m, x, y, z: m.addGenConstrAnd(z, [x, 1]), TavrinError, INVALID_DATA),
    (lambda m, x, y, z: m.addGenConstrOr(z, [x, None]), TavrinError, INVALID_DATA),
    (lambda m, x, y, z: m.addGenConstrNorm(z, [x, 2.0], 1), TavrinError, INVALID_DATA),
    (lambda m, x, y, z: m.addGenConstrMax(z, [x, "a"]), TavrinError, INVALID_DATA),
    (lambda m, x, y, z: m.addGenConstrMax(z, [x], "3"), TypeError, None),
    (lambda m, x, y, z: m.addGenConstrMax(z, None), TypeError, None),
    (lambda m, x, y, z: m.addGenConstrMax([z], [x]), TypeError, None),
    (lambda m, x, y, z: m.addGenConstrAbs(z, [x]), TypeError, None),
    (lambda m, x, y, z: m.addGenConstrNorm(z, [x, y], None), TypeError, None),
    (lambda m, x, y, z: m.addGenConstrNorm(z, [x, y], 3), TavrinError, None),
    (lambda m, x, y, z: m.addGenConstrMax(z, [x], name=5), TypeError, None),
    (lambda m, x, y, z: m.addGenConstrMax(z, [x], name="a\0b"), ValueError, None),
])
def test_refusals_add_nothing(m, call, raised, expected):
    x, y, z, _ = xyzw(m)
    with pytest.raises(raised) as e:
        call(m, x, y, z)
    if expected:
        assert error(e.value) == expected
    assert m._genconstrs == []
    m.update()
    assert m.NumGenConstrs == 0


def test_abs_of_whole_mvar_text(m):
    x, *_ = xyzw(m)
    with pytest.raises(TypeError, match="is not a variable$"):
        m.addGenConstrAbs(x, "q")


@pytest.mark.parametrize("shape", [(2, 2), ()])
def test_norm_of_mvar_needs_one_dimension(m, shape):
    x, *_ = xyzw(m)
    mv = m.addMVar(shape)
    m.update()
    with pytest.raises(TypeError, match="^Applicable only to 1-dim MVar$"):
        m.addGenConstrNorm(x, mv, 1)


def test_variables_must_be_numbered_and_of_this_model(m):
    x, y, z, _ = xyzw(m)
    pending = m.addVar()
    m.remove(pending)
    m.update()
    other = Model("other")
    ov = other.addVar()
    other.update()
    for call in (lambda: m.addGenConstrMax(pending, [x]), lambda: m.addGenConstrAnd(z, [x, ov]),
                 lambda: m.addGenConstrAbs(z, ov)):
        with pytest.raises(TavrinError) as e:
            call()
        assert error(e.value) == VAR_NOT_IN_MODEL
    assert m._genconstrs == []


def test_getters_refuse_others_constraints_and_kinds(m):
    x, y, z, _ = xyzw(m)
    other = Model("other")
    a, b = other.addVar(), other.addVar()
    other.update()
    foreign = other.addGenConstrAbs(a, b)
    other.update()
    mine = m.addGenConstrAbs(z, x)
    m.update()
    with pytest.raises(TavrinError) as e:
        m.getGenConstrAbs(foreign)
    assert error(e.value) == GENCONSTR_NOT_IN_MODEL
    with pytest.raises(TypeError, match="is not a general constraint$"):
        m.getGenConstrAbs(x)
    with pytest.raises(TavrinError) as e:
        m.getGenConstrMax(mine)
    assert e.value.errno != 0 and "ABS" in str(e.value).upper()


def test_deprecation_warning_as_error_adds_nothing(m):
    x, y, z, _ = xyzw(m)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            m.addGenConstrMax(z, tupledict({1: x}))
    assert m._genconstrs == []


@pytest.mark.parametrize("expr, getter, expected", [
    (lambda x, y: max_(x, [y, 2], constant=1), "getGenConstrMax", lambda x, y: ([x, y], 2.0)),
    (lambda x, y: min_((x, y), 3), "getGenConstrMin", lambda x, y: ([x, y], 3.0)),
    (lambda x, y: abs_(y), "getGenConstrAbs", lambda x, y: (y,)),
    (lambda x, y: and_(x, y), "getGenConstrAnd", lambda x, y: ([x, y],)),
    (lambda x, y: or_([x, y]), "getGenConstrOr", lambda x, y: ([x, y],)),
    (lambda x, y: norm([x, y], 1), "getGenConstrNorm", lambda x, y: ([x, y], 1.0)),
])
def test_general_expressions_through_addConstr(m, expr, getter, expected):
    x, y, z, _ = xyzw(m)
    g = m.addConstr(z == expr(x, y), name="ge")
    m.update()
    assert getattr(m, getter)(g) == (z, *expected(x, y))
    assert g.GenConstrName == "ge"
