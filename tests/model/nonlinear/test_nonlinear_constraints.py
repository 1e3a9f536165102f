"""Model.addNLConstr, addNLConstrAdv, _add_one_nlconstr, getNLConstrLHS, getNLConstrLHSAdv: nonlinear
constraints added from expressions, node lists and comparisons, and their left-hand sides read back."""
import pytest

from tavrinpy import nlfunc
from tavrinpy._core import NLConstr, NLExpr
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

V, C, PLUS, SIN = TVR.OPCODE_VARIABLE, TVR.OPCODE_CONSTANT, TVR.OPCODE_PLUS, TVR.OPCODE_SIN


@pytest.fixture
def xy(quiet_model):
    x, y = quiet_model.addVar(name="x"), quiet_model.addVar(name="y")
    quiet_model.update()
    return x, y


def read_back(model, nlc):
    model.update()
    return model.getNLConstrLHSAdv(nlc), model.getAttr("NumNLConstrs")


def test_adv_adds_the_tree_and_a_pending_handle(quiet_model, xy):
    x, y = xy
    nlc = quiet_model.addNLConstrAdv([PLUS, SIN, V, C], [0, 0, x, 2], [-1, 0, 1, 0], "<", 3, "c0")
    assert type(nlc) is NLConstr and nlc.__cindex__() == -1
    assert quiet_model._nlconstrs[-1] is nlc
    (opcode, data, parent), count = read_back(quiet_model, nlc)
    assert count == 1 and nlc.__cindex__() == 0
    assert (opcode, parent) == ([PLUS, SIN, V, C], [-1, 0, 1, 0])
    assert data[2] is x and data[3] == 2.0
    assert all(type(v) is int for v in opcode + parent) and type(data[0]) is float
    assert nlc.NLConstrName == "c0"


def test_read_back_lists_are_accepted_again(quiet_model, xy):
    x, _ = xy
    first = quiet_model.addNLConstr(nlfunc.sin(x) + 2.0, ">", 0.5)
    quiet_model.update()
    again = quiet_model.addNLConstrAdv(*quiet_model.getNLConstrLHSAdv(first), "=", 1.0)
    quiet_model.update()
    assert quiet_model.getNLConstrLHSAdv(again) == quiet_model.getNLConstrLHSAdv(first)


def test_lhs_as_an_expression(quiet_model, xy):
    x, y = xy
    nlc = quiet_model.addNLConstr(nlfunc.exp(x) * y, "<", 4.0, name="e")
    quiet_model.update()
    lhs = quiet_model.getNLConstrLHS(nlc)
    assert type(lhs) is NLExpr
    assert lhs._to_array_repr() == (nlfunc.exp(x) * y)._to_array_repr()


def test_a_one_element_mvar_stands_for_its_variable(quiet_model):
    x = quiet_model.addMVar((1,), name="x")
    if not hasattr(x, "item"):
        pytest.skip("MVar.item is not built yet")
    quiet_model.update()
    nlc = quiet_model.addNLConstrAdv([SIN, V], [0.0, x], [-1, 0], "<", 1.0)
    quiet_model.update()
    assert quiet_model.getNLConstrLHSAdv(nlc)[1][1] is x.item()


@pytest.mark.parametrize("rhs, bound", [(3.0, 3.0), (3, 3.0), ("2.5", 2.5)])
def test_add_one_with_a_numeric_right_side(quiet_model, xy, rhs, bound):
    x, _ = xy
    nlc = quiet_model._add_one_nlconstr(nlfunc.sqrt(x), "<", rhs, "n")
    quiet_model.update()
    assert quiet_model.getNLConstrLHSAdv(nlc)[0] == [TVR.OPCODE_SQRT, V]
    x.Start = 1.0
    quiet_model.setObjective(x, TVR.MAXIMIZE)  # sqrt(x) <= bound: x = bound ** 2
    quiet_model.optimize()
    assert x.X == pytest.approx(bound ** 2, abs=1e-6)


def test_add_one_with_an_expression_on_each_side_subtracts(quiet_model, xy):
    x, y = xy
    e1, e2 = nlfunc.sin(x), nlfunc.cos(y)
    nlc = quiet_model._add_one_nlconstr(e1, "<", e2, "d")
    quiet_model.update()
    assert quiet_model.getNLConstrLHS(nlc)._to_array_repr() == (e1 - e2)._to_array_repr()


def test_add_constr_routes_nonlinear_comparisons(quiet_model, xy):
    x, y = xy
    nlc = quiet_model.addConstr(nlfunc.log(x) + y <= 2.0, name="viaAddConstr")
    assert type(nlc) is NLConstr and quiet_model._nlconstrs == [nlc]


def test_unnamed_and_none_named_constraints(quiet_model, xy):
    x, _ = xy
    a = quiet_model.addNLConstrAdv([SIN, V], [0.0, x], [-1, 0], "<", 1.0)
    b = quiet_model.addNLConstrAdv([SIN, V], [0.0, x], [-1, 0], "<", 1.0, None)
    quiet_model.update()
    assert quiet_model.getNLConstrs() == [a, b]


@pytest.mark.parametrize("arrays, sense, rhs, name, error, message", [
    (([SIN, V, V], [0.0, "x"], [-1, 0]), "<", 1.0, "", ValueError, "Expression arrays have inconsistent length"),
    (([SIN, V], [0.0, "x", 1], [-1, 0]), "<", 1.0, "", ValueError, "Expression arrays have inconsistent length"),
    (([SIN, V], [0.0, 0], [-1, 0]), "<", 1.0, "", ValueError, "unexpected entry in data[1]"),
    (([C], ["abc"], [-1]), "<", 1.0, "", ValueError, "unexpected entry in data[0]"),
    (([SIN, V], [0.0, "x"], [-1, 0]), b"<", 1.0, "", TypeError, "Sense must be a string"),
    (([SIN, V], [0.0, "x"], [-1, 0]), "<", "abc", "", TypeError, "RHS must be numeric"),
    (([SIN, V], [0.0, "x"], [-1, 0]), "<", None, "", TypeError, "RHS must be numeric"),
    (([SIN, V], ["nope", "x"], [-1, 0]), "<", 1.0, "", ValueError, "could not convert string to float: 'nope'"),
])
def test_refused_input_adds_nothing(quiet_model, xy, arrays, sense, rhs, name, error, message):
    x, _ = xy
    opcode, data, parent = arrays
    data = [x if d == "x" else d for d in data]
    with pytest.raises(error) as info:
        quiet_model.addNLConstrAdv(opcode, data, parent, sense, rhs, name)
    assert str(info.value) == message
    quiet_model.update()
    assert quiet_model._nlconstrs == [] and quiet_model.getAttr("NumNLConstrs") == 0


class Miscounted(list):
    """A data sequence whose iteration yields one entry more or fewer than its len() says."""

    def __init__(self, items, shift):
        super().__init__(items)
        self.shift = shift

    def __len__(self):
        return super().__len__() - self.shift


@pytest.mark.parametrize("shift", [1, -1])
def test_data_whose_iteration_disagrees_with_its_length(quiet_model, xy, shift):
    x, _ = xy
    data = Miscounted([0.0, x, 1.0], shift) if shift == 1 else Miscounted([0.0, x], shift)
    opcode, parent = ([SIN, V], [-1, 0]) if shift == 1 else ([SIN, V, C], [-1, 0, 0])
    with pytest.raises(ValueError) as info:
        quiet_model.addNLConstrAdv(opcode, data, parent, "<", 1.0)
    assert str(info.value) == "Expression arrays have inconsistent length"
    assert quiet_model._nlconstrs == []


def test_entries_that_do_not_convert_to_integers(quiet_model, xy):
    x, _ = xy
    with pytest.raises(TypeError):
        quiet_model.addNLConstrAdv([SIN, V], [0.0, x], [-1, "0"], "<", 1.0)
    with pytest.raises(OverflowError):
        quiet_model.addNLConstrAdv([SIN, V], [0.0, x], [-1, 2**40], "<", 1.0)


def test_an_empty_sense_is_refused_by_name(quiet_model, xy):
    x, _ = xy
    with pytest.raises(TavrinError, match="^Invalid constraint sense '': use TVR.LESS_EQUAL"):
        quiet_model.addNLConstrAdv([SIN, V], [0.0, x], [-1, 0], "", 1.0)


def test_a_variable_of_another_model_is_refused(quiet_model, xy):
    other = Model("other")
    z = other.addVar()
    other.update()
    with pytest.raises(TavrinError) as info:
        quiet_model.addNLConstrAdv([SIN, V], [0.0, z], [-1, 0], "<", 1.0)
    assert (info.value.errno, str(info.value)) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
    other.dispose()


def test_a_library_refusal_raises_with_its_message(quiet_model, xy):
    x, _ = xy
    with pytest.raises(TavrinError) as info:
        quiet_model.addNLConstrAdv([SIN, V, V], [0.0, x, x], [-1, 0, 0], "<", 1.0)  # sin takes one operand
    assert info.value.errno == TVR.ERROR_INVALID_ARGUMENT
    assert "takes 1 operands, not 2" in str(info.value)
    assert quiet_model._nlconstrs == []


def test_reading_back_a_pending_constraint_is_refused_by_the_library(quiet_model, xy):
    x, _ = xy
    nlc = quiet_model.addNLConstr(nlfunc.sin(x), "<", 1.0)
    with pytest.raises(TavrinError):
        quiet_model.getNLConstrLHSAdv(nlc)


def test_reading_back_another_models_constraint_is_refused(quiet_model, xy):
    x, _ = xy
    quiet_model.addNLConstr(nlfunc.sin(x), "<", 1.0)
    other = Model("other")
    z = other.addVar()
    theirs = other.addNLConstr(nlfunc.cos(z), "<", 1.0)
    other.update()
    quiet_model.update()
    with pytest.raises(TavrinError) as info:
        quiet_model.getNLConstrLHSAdv(theirs)
    assert (info.value.errno, str(info.value)) == (TVR.ERROR_NOT_IN_MODEL, "Nonlinear constraint not in model")
    other.dispose()
