"""Objectives and nonlinear operands brought into one expression type."""
from types import SimpleNamespace

import pytest

from tavrinpy._core import LinExpr, NLExpr, QuadExpr, TavrinError, Var, _ExprTree
from tavrinpy._pellam import _coerce_into_nlexpr, _simpleexpr, _unpack_minus
from tavrinpy._tvr import TVR


@pytest.fixture
def x(cmodel):
    return Var(cmodel, 0)


@pytest.fixture
def y(cmodel):
    return Var(cmodel, 1)


def terms(le):
    return [(le.getCoeff(k), le.getVar(k)) for k in range(le.size())], le.getConstant()


def test_simpleexpr_number_and_variable(x):
    three = _simpleexpr(3)
    assert type(three) is LinExpr and terms(three) == ([], 3.0)
    assert terms(_simpleexpr(x)) == ([(1.0, x)], 0.0)


def test_simpleexpr_linexpr_is_a_merged_copy(x):
    le = LinExpr([1.0, 2.0], [x, x])
    le.addConstant(1.0)
    result = _simpleexpr(le)
    assert result is not le and terms(result) == ([(3.0, x)], 1.0)
    result.addConstant(5.0)
    assert le.size() == 2 and le.getConstant() == 1.0


def test_simpleexpr_quadexpr_with_terms_is_a_merged_copy(x, y):
    q = QuadExpr()
    q.addTerms([1.0, 1.0], [x, x], [y, y])
    result = _simpleexpr(q)
    assert type(result) is QuadExpr and result is not q
    assert (result.size(), result.getCoeff(0)) == (1, 2.0) and q.size() == 2


def test_simpleexpr_quadexpr_without_quadratic_terms_is_linear(x):
    q = QuadExpr()
    q.addTerms([2.0, 3.0], [x, x])
    q.addConstant(4.0)
    result = _simpleexpr(q)
    assert type(result) is LinExpr and terms(result) == ([(5.0, x)], 4.0)
    assert q.getLinExpr().size() == 2


@pytest.mark.parametrize("arg", [None, [1.0], "text", object()])
def test_simpleexpr_refuses(arg):
    with pytest.raises(TavrinError) as e:
        _simpleexpr(arg)
    assert (e.value.errno, str(e.value)) == (-1, "Unable to convert argument to an expression")


def test_coerce_into_nlexpr_keeps_nlexpr(x):
    nle = NLExpr._from_var(x)
    assert _coerce_into_nlexpr(nle) is nle


@pytest.mark.parametrize("make, text", [
    (lambda x: x, "#0"),
    (lambda x: LinExpr([2.0], [x]), "2.0 * #0"),
    (lambda x: x * x, "#0 * #0"),
    (lambda x: 2.5, "2.5"),
])
def test_coerce_into_nlexpr_converts(make, text, x):
    result = _coerce_into_nlexpr(make(x))
    assert type(result) is NLExpr and str(result) == text


@pytest.mark.parametrize("arg, message", [
    (None, "Could not convert None to NLExpr"),
    ("abc", "Could not convert abc to NLExpr"),
    ([1], "Could not convert [1] to NLExpr"),
])
def test_coerce_into_nlexpr_refuses(arg, message):
    with pytest.raises(ValueError) as e:
        _coerce_into_nlexpr(arg)
    assert str(e.value) == message


def test_unpack_minus_splits_a_trailing_constant(x):
    t = _ExprTree._from_var(x)
    nle = NLExpr(_ExprTree._from_minus(t, _ExprTree._from_constant(2.5)))
    left, value = _unpack_minus(nle)
    assert type(left) is NLExpr and left._root is t and value == 2.5


@pytest.mark.parametrize("make", [
    lambda t, c: _ExprTree._from_minus(t, t),
    lambda t, c: _ExprTree._from_minus(c, t),
    lambda t, c: _ExprTree._from_plus(t, c),
    lambda t, c: c,
    lambda t, c: _ExprTree._from_minus(_ExprTree._from_minus(t, c), t),
])
def test_unpack_minus_leaves_other_trees(make, x):
    nle = NLExpr(make(_ExprTree._from_var(x), _ExprTree._from_constant(1.0)))
    result = _unpack_minus(nle)
    assert result[0] is nle and result[1] == 0.0 and type(result[1]) is float


def node(opcode, *children):
    return SimpleNamespace(opcode=opcode, children=children)


@pytest.mark.parametrize("root, message", [
    (node(TVR.OPCODE_MINUS, 1, 2, 3), "too many values to unpack (expected 2)"),
    (node(TVR.OPCODE_MINUS, 1), "need more than 1 value to unpack"),
    (node(TVR.OPCODE_MINUS), "need more than 0 values to unpack"),
    (node(TVR.OPCODE_MINUS, 1, node(TVR.OPCODE_CONSTANT)), "need more than 0 values to unpack"),
    (node(TVR.OPCODE_MINUS, 1, node(TVR.OPCODE_CONSTANT, 1.0, 2.0)), "too many values to unpack (expected 1)"),
])
def test_unpack_minus_malformed_nodes(root, message):
    with pytest.raises(ValueError) as e:
        _unpack_minus(SimpleNamespace(_root=root))
    assert str(e.value) == message


def test_unpack_minus_takes_children_from_any_iterable(x):
    t = _ExprTree._from_var(x)
    root = SimpleNamespace(opcode=TVR.OPCODE_MINUS, children=iter([t, node(TVR.OPCODE_CONSTANT, 4.0)]))
    left, value = _unpack_minus(SimpleNamespace(_root=root))
    assert left._root is t and value == 4.0
    with pytest.raises(AttributeError):
        _unpack_minus(3)
