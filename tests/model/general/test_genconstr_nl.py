"""NL general constraints y = f(x): adders and getters, their deprecation warnings, the matrix form
and refusals."""
import pytest

from tavrinpy import nlfunc
from tavrinpy._core import GenConstr, NLExpr
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

SIN, PLUS, V = TVR.OPCODE_SIN, TVR.OPCODE_PLUS, TVR.OPCODE_VARIABLE
GENCONSTR_NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "General constraint not in model")


def warning(method, successor):
    return f"^Model.{method}\\(\\) is deprecated. Please use Model.{successor}\\(\\) instead.$"


ADD = warning("addGenConstrNL", "addNLConstr")
ADD_ADV = warning("addGenConstrNLAdv", "addNLConstrAdv")
GET = warning("getGenConstrNL", "getNLConstrLHS")
GET_ADV = warning("getGenConstrNLAdv", "getNLConstrLHSAdv")


@pytest.fixture
def m():
    model = Model("nlgen")
    model.setParam("OutputFlag", 0)
    for name in ("z", "x1", "x2"):
        model.addVar(lb=-5, name=name)
    model.update()
    yield model
    model.dispose()


def test_adv_round_trip_of_the_documented_example(m):
    z, x1, x2 = m.getVars()
    with pytest.warns(DeprecationWarning, match=ADD_ADV):
        g = m.addGenConstrNLAdv(z, [SIN, PLUS, V, V], [-1, -1, x1, x2], [-1, 0, 1, 1])
    assert type(g) is GenConstr and g._genconstrno == -1 and m._genconstrs == [g]
    with pytest.warns(DeprecationWarning, match=GET_ADV), pytest.raises(TavrinError) as e:
        m.getGenConstrNLAdv(g)
    assert (e.value.errno, str(e.value)) == GENCONSTR_NOT_IN_MODEL
    m.update()
    with pytest.warns(DeprecationWarning, match=GET_ADV):
        resvar, opcode, data, parent = m.getGenConstrNLAdv(g)
    assert resvar is z and (opcode, parent) == ([SIN, PLUS, V, V], [-1, 0, 1, 1])
    assert data[:2] == [-1.0, -1.0] and data[2] is x1 and data[3] is x2
    assert g.GenConstrName == ""
    with pytest.warns(DeprecationWarning, match=ADD_ADV):
        again = m.addGenConstrNLAdv(z, opcode, data, parent, "again")
    m.update()
    assert m._get_one_genconstrnl_adv(again)[1:] == (opcode, data, parent)


def test_expression_form_and_its_getter(m):
    z, x1, x2 = m.getVars()
    e = nlfunc.exp(x1) * x2
    with pytest.warns(DeprecationWarning, match=ADD):
        g = m.addGenConstrNL(z, e, "named")
    m.update()
    with pytest.warns(DeprecationWarning, match=GET):
        resvar, nlexpr = m.getGenConstrNL(g)
    assert resvar is z and type(nlexpr) is NLExpr
    assert nlexpr._to_array_repr() == e._to_array_repr()
    assert g.GenConstrName == "named"


@pytest.mark.parametrize("nle", [lambda x: x, lambda x: 2.5, lambda x: 2 * x + 1, lambda x: x * x])
def test_expressions_of_other_kinds_convert(m, nle):
    z, x1, _ = m.getVars()
    with pytest.warns(DeprecationWarning, match=ADD):
        m.addGenConstrNL(z, nle(x1))
    m.update()
    assert m.getAttr("NumGenConstrs") == 1


def test_an_unconvertible_expression_is_refused_before_the_warning(m):
    z = m.getVars()[0]
    with pytest.raises(ValueError) as e:  # filterwarnings = error: a warning would fail first
        m.addGenConstrNL(z, "abc")
    assert str(e.value) == "Could not convert abc to NLExpr"


def test_the_private_methods_do_not_warn(m):
    z, x1, _ = m.getVars()
    g = m._add_one_genconstrnl_adv(z, [SIN, V], [0.0, x1], [-1, 0], None)
    m.update()
    assert m._get_one_genconstrnl_adv(g)[0] is z


@pytest.mark.parametrize("resvar, data, error, message", [
    ("x1", [-1, -1, 1, "x2"], ValueError, "unexpected entry in data[2]"),
    ("x1", [-1, -1, "x1"], ValueError, "Expression arrays have inconsistent length"),
    (3, [-1, -1, "x1", "x2"], TypeError, "3 is not a variable"),
])
def test_refusals_add_nothing(m, resvar, data, error, message):
    z, x1, x2 = m.getVars()
    named = {"x1": x1, "x2": x2}
    resvar = named.get(resvar, resvar)
    data = [named.get(d, d) if isinstance(d, str) else d for d in data]
    with pytest.warns(DeprecationWarning, match=ADD_ADV), pytest.raises(error) as e:
        m.addGenConstrNLAdv(resvar, [SIN, PLUS, V, V], data, [-1, 0, 1, 1])
    assert str(e.value) == message
    assert m._genconstrs == []


def test_a_resultant_of_another_model_is_refused(m):
    other = Model("other")
    w = other.addVar()
    other.update()
    x1 = m.getVars()[1]
    with pytest.warns(DeprecationWarning), pytest.raises(TavrinError) as e:
        m.addGenConstrNLAdv(w, [SIN, V], [0.0, x1], [-1, 0])
    assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
    other.dispose()


def test_getter_refuses_what_is_not_a_general_constraint(m):
    with pytest.warns(DeprecationWarning, match=GET), pytest.raises(TypeError) as e:
        m.getGenConstrNL(5)
    assert str(e.value) == "5 is not a general constraint"


def test_matrix_form_with_a_zero_dimensional_resultant(m):
    from tavrinpy._zandor import MGenConstr
    if MGenConstr.__init__ is object.__init__:
        pytest.skip("MGenConstr is not built yet")
    z, x1, _ = m.getVars()
    Z = m.addMVar((), name="Z")
    m.update()
    with pytest.warns(DeprecationWarning, match=ADD):
        result = m.addGenConstrNL(Z, nlfunc.sin(x1), name="c")
    m.update()
    handles = [g for g in m.getGenConstrs()]
    assert len(handles) == 1 and handles[0].GenConstrName == "c"
    assert type(result).__name__ == "MGenConstr"


def test_matrix_form_refuses_to_broadcast_the_expression(m):
    x1 = m.getVars()[1]
    Y = m.addMVar((3,), name="Y")
    m.update()
    with pytest.warns(DeprecationWarning, match=ADD), pytest.raises(ValueError):
        m.addGenConstrNL(Y, nlfunc.sin(x1))
    assert m._genconstrs == []
