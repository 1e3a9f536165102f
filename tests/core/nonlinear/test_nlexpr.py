"""NLExpr: construction, factories, conversion of modelling values, operators and text."""
import numpy as np
import pytest

from tavrinpy._core import LinExpr, NLExpr, QuadExpr, TempConstr, _ExprTree
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from .nl_evaluation import evaluate


def const(v):
    return _ExprTree._from_constant(v)


def test_holds_one_tree():
    tree = const(1.5)
    e = NLExpr(tree)
    assert e._root is tree
    other = e.copy()
    assert type(other) is NLExpr and other is not e and other._root is tree
    e._root = const(2.0)  # rebindable; the copy keeps its tree
    assert other._root is tree
    assert e._to_array_repr() == e._root._to_array_repr() == ([TVR.OPCODE_CONSTANT], [2.0], [-1])
    for bad in [1.5, None, e]:
        with pytest.raises(TypeError):
            NLExpr(bad)


def test_factories_make_instances_of_their_class(xs):
    class Sub(NLExpr):
        pass

    x = xs[0]
    made = [Sub._from_var(x), Sub._from_constant(np.float64(2)), Sub._from_plus(), Sub._from_plus(x, 1.0),
            Sub._from_array_repr([TVR.OPCODE_CONSTANT], [3], [-1])]
    assert all(type(e) is Sub for e in made)
    assert made[0]._root.children == (x,) and made[1]._root.children == (2.0,)
    assert made[2]._root.opcode == TVR.OPCODE_PLUS and made[2]._root.children == ()
    plus = made[3]._root
    assert plus.opcode == TVR.OPCODE_PLUS
    assert [c.opcode for c in plus.children] == [TVR.OPCODE_VARIABLE, TVR.OPCODE_CONSTANT]


def test_coercion_of_modelling_values(xs):
    x, y = xs[:2]
    e = NLExpr._from_var(x)
    assert NLExpr._coerce_to_exprtree(e) is e._root
    assert NLExpr._coerce_to_exprtree(x).children == (x,)
    for value in [2, 2.5, "2.5", np.int64(3), np.array(1.5)]:
        tree = NLExpr._coerce_to_exprtree(value)
        assert tree.opcode == TVR.OPCODE_CONSTANT and tree.children == (float(value),)
    for value in [None, "abc", [1.0], np.zeros(2), object()]:
        with pytest.raises(TypeError, match="to a nonlinear expression"):
            NLExpr._coerce_to_exprtree(value)


def linear_and_quadratic(x, y):
    """A LinExpr and a QuadExpr (with linear part and constant) and their values at x=0.5, y=-1.5."""
    le = LinExpr([2.0, 1.0, -3.0], [x, y, x]) + 4.0
    qe = 2.0 * x * y + x * x + 3.0 * y - 1.0
    assert isinstance(le, LinExpr) and isinstance(qe, QuadExpr)
    return le, 2.0 * 0.5 + 1.0 * -1.5 - 3.0 * 0.5 + 4.0, qe, 2.0 * 0.5 * -1.5 + 0.25 + 3.0 * -1.5 - 1.0


def test_linear_and_quadratic_expressions(xs):
    x, y = xs[:2]
    le, le_value, qe, qe_value = linear_and_quadratic(x, y)
    values = {x: 0.5, y: -1.5}
    for tree, value in [(_ExprTree._from_linexpr(le), le_value), (NLExpr._from_linexpr(le)._root, le_value),
                        (NLExpr._coerce_to_exprtree(le), le_value), (NLExpr._from_quadexpr(qe)._root, qe_value),
                        (NLExpr._coerce_to_exprtree(qe), qe_value)]:
        assert evaluate(tree._to_array_repr(), values) == pytest.approx(value)
    # One tree per term: three linear terms then the constant; three quadratic terms.
    terms = _ExprTree._linexpr_terms(le)
    assert [evaluate(t._to_array_repr(), values) for t in terms] == [1.0, -1.5, -1.5, 4.0]
    assert len(_ExprTree._quadexpr_terms(qe)) == 2
    # A unit coefficient gives the variable node itself.
    assert _ExprTree._linexpr_terms(le)[1].opcode == TVR.OPCODE_VARIABLE
    with pytest.raises(TypeError):
        _ExprTree._linexpr_terms(qe)


# (operation, value with e = 0.75 and x = -1.25, opcode of the root)
OPERATORS = [
    (lambda e, x: e + 2, 2.75, TVR.OPCODE_PLUS),
    (lambda e, x: 2 + e, 2.75, TVR.OPCODE_PLUS),
    (lambda e, x: e + x, -0.5, TVR.OPCODE_PLUS),
    (lambda e, x: x + e, -0.5, TVR.OPCODE_PLUS),
    (lambda e, x: e + e, 1.5, TVR.OPCODE_PLUS),
    (lambda e, x: e - 2, -1.25, TVR.OPCODE_MINUS),
    (lambda e, x: 2 - e, 1.25, TVR.OPCODE_MINUS),
    (lambda e, x: x - e, -2.0, TVR.OPCODE_MINUS),
    (lambda e, x: e * np.float64(4), 3.0, TVR.OPCODE_MULTIPLY),
    (lambda e, x: 4 * e, 3.0, TVR.OPCODE_MULTIPLY),
    (lambda e, x: x * e, -0.9375, TVR.OPCODE_MULTIPLY),
    (lambda e, x: e / 2, 0.375, TVR.OPCODE_DIVIDE),
    (lambda e, x: 3 / e, 4.0, TVR.OPCODE_DIVIDE),
    (lambda e, x: x / e, -1.25 / 0.75, TVR.OPCODE_DIVIDE),
    (lambda e, x: e ** 2, 0.5625, TVR.OPCODE_SQUARE),
    (lambda e, x: e ** np.float64(2.0), 0.5625, TVR.OPCODE_SQUARE),
    (lambda e, x: e ** 3, 0.421875, TVR.OPCODE_POW),
    (lambda e, x: 2 ** e, 2 ** 0.75, TVR.OPCODE_POW),
    (lambda e, x: e ** e, 0.75 ** 0.75, TVR.OPCODE_POW),
    (lambda e, x: -e, -0.75, TVR.OPCODE_UMINUS),
]


@pytest.mark.parametrize("op, value, opcode", OPERATORS)
def test_operators(xs, op, value, opcode):
    x = xs[0]
    e = NLExpr._from_constant(0.75)
    result = op(e, x)
    assert type(result) is NLExpr and result._root.opcode == opcode
    assert evaluate(result._to_array_repr(), {x: -1.25}) == pytest.approx(value)
    assert e._to_array_repr() == ([TVR.OPCODE_CONSTANT], [0.75], [-1])  # operands unchanged


def test_operators_leave_arrays_and_other_objects_to_the_other_side():
    e = NLExpr._from_constant(1.0)
    for other in [np.ones(2), np.array(2.0), "1", [1.0], None]:
        for method in ["__add__", "__rsub__", "__mul__", "__truediv__", "__pow__", "__le__", "__eq__"]:
            assert getattr(e, method)(other) is NotImplemented
    summed = e + np.array([1.0, 2.0])  # numpy applies the operator element by element
    assert summed.shape == (2,) and all(isinstance(s, NLExpr) for s in summed)
    with pytest.raises(TypeError):
        e + [1.0]
    with pytest.raises(TypeError):
        pow(e, 2, 3)


def test_comparisons_make_constraints(xs):
    x = xs[0]
    e = NLExpr._from_var(x)
    for tc, sense, rhs in [(e <= 1, TVR.LESS_EQUAL, 1), (e >= x, TVR.GREATER_EQUAL, x), (e == e, TVR.EQUAL, e),
                           (1.5 <= e, TVR.GREATER_EQUAL, 1.5), (1.5 >= e, TVR.LESS_EQUAL, 1.5)]:
        assert isinstance(tc, TempConstr)
        assert tc._lhs is e and tc._sense == sense and tc._rhs is rhs
    with pytest.raises(TavrinError, match="Inequality constraints not supported") as info:
        e != 1
    assert info.value.errno == TVR.ERROR_INVALID_ARGUMENT
    for bad in [lambda: e < 1, lambda: e > 1]:
        with pytest.raises(TypeError):
            bad()


@pytest.mark.parametrize("build, text", [
    (lambda a, b: a + b * 2, "1.5 + -2.0 * 2.0"),
    (lambda a, b: (a + b) * 2, "(1.5 + -2.0) * 2.0"),
    (lambda a, b: a - (a - b), "1.5 - (1.5 - -2.0)"),
    (lambda a, b: a / (a * b), "1.5 / (1.5 * -2.0)"),
    (lambda a, b: -(a + b), "-(1.5 + -2.0)"),
    (lambda a, b: -(-a), "-(-1.5)"),
    (lambda a, b: b ** 3, "(-2.0) ** 3.0"),
    (lambda a, b: (a ** 3) ** a, "(1.5 ** 3.0) ** 1.5"),
    (lambda a, b: (a + b) ** 2, "(1.5 + -2.0) ** 2"),
    (lambda a, b: NLExpr(_ExprTree._from_logistic(_ExprTree._from_signpow(a._root, b._root))),
     "logistic(signpow(1.5, -2.0))"),
    (lambda a, b: NLExpr._from_plus(), "0.0"),
])
def test_text(build, text):
    assert str(build(NLExpr._from_constant(1.5), NLExpr._from_constant(-2.0))) == text


def test_text_of_variables(xs):
    x = xs[0]
    label = repr(x).removeprefix("<tavrinpy.Var ").removesuffix(">")  # the Var's own label
    assert str(NLExpr._from_var(x) * 2 + 1.0) == f"{label} * 2.0 + 1.0"
