"""MQuadExpr: the form rule, the factories, the quadratic parts of the compact form, single elements
and the text form."""
import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import MLinExpr, MQuadExpr, MVar
from tavrinpy._core import LinExpr, QuadExpr, Var

from ..mlinexpr_eval import variables
from ..mquadexpr_eval import evaluate

VALUES = np.linspace(-1.5, 2.5, 16)


@pytest.mark.parametrize("shape, allowed", [
    ((), True), ((1,), True), ((1, 1), True), ((0,), True), ((0, 1), True), ((0, 0), True),
    ((2,), False), ((1, 2), False), ((1, 1, 1), False), ((0, 5), False),
])
def test_form_rule(shape, allowed):
    assert MQuadExpr._allows_compact(shape) is allowed


def test_form_rule_is_stricter_than_linear():
    assert MLinExpr._allows_compact((5,)) and not MQuadExpr._allows_compact((5,))


@pytest.mark.parametrize("shape, compact", [(3, False), (1, True), ((), True), ((1, 1), True), ((0,), True),
                                            ((1, 1, 1), False), ((0, 2), False)])
def test_zeros(shape, compact):
    z = MQuadExpr.zeros(shape)
    assert z._is_compact is compact
    if compact:
        assert z._quadparts == []
    else:
        elements = list(z._qearr.flat)
        assert all(type(q) is QuadExpr and q.size() == 0 for q in elements)
        assert len({id(q) for q in elements}) == len(elements)
    assert not evaluate(z, VALUES).any()


def test_zeros_full_ignores_switch_and_zeros_follow_it(monkeypatch):
    assert not MQuadExpr._zeros_full(())._is_compact
    monkeypatch.setattr(MQuadExpr, "_keep_compact", 0)
    assert not MQuadExpr.zeros(())._is_compact


def test_product_of_variables():
    x, y = variables((3, 1)), variables((1, 4), 3)
    q = x * y
    assert q.shape == (3, 4) and not q._is_compact
    element = q._qearr[2, 1]
    assert element.size() == 1 and element.getCoeff(0) == 1.0
    assert element.getVar1(0) is x._vararr[2, 0] and element.getVar2(0) is y._vararr[0, 1]
    one = MQuadExpr._from_mvar_times_mvar(variables(()), variables((1,), 5))
    assert one._is_compact and one.shape == (1,)
    (u, Q, v), = one._quadparts
    assert Q.toarray().tolist() == [[1.0]] and u.shape == (1,) and v._vararr[0]._colno == 5
    assert MQuadExpr._from_mvar_times_mvar(variables((0,)), variables((1,)))._quadparts == []
    assert not MQuadExpr._from_mvar_times_mvar(variables((1,)), variables((1,)), force_full=True)._is_compact
    with pytest.raises(ValueError):
        variables((2,)) * variables((3,))


def test_from_quad_expr_keeps_the_argument():
    a, b = Var(None, 0), Var(None, 1)
    qe = 2 * a * b + 3 * a + 1
    q = MQuadExpr._from_quad_expr(qe)
    assert q.shape == () and not q._is_compact
    assert q._qearr.item().getLinExpr().size() == 0 and q._qearr.item().size() == 1
    assert q._ndle.item().getConstant() == 1.0
    assert qe.getLinExpr().size() == 1
    assert evaluate(q, VALUES) == pytest.approx(2 * VALUES[0] * VALUES[1] + 3 * VALUES[0] + 1)


def test_from_mlinexpr_and_quadfun():
    le = MLinExpr._from_linexpr(LinExpr(2.0, Var(None, 1)))
    q = MQuadExpr._from_mlinexpr(le)
    assert q._is_compact and q._quadparts == []
    assert not MQuadExpr._from_mlinexpr(le, force_full=True)._is_compact
    x = variables((3,))
    Q = np.arange(9.0).reshape(3, 3)
    f = MQuadExpr._from_quadfun(x, Q, x, c=np.ones(3), z=x, d=2.0)
    assert f._is_compact and len(f._quadparts) == 1
    assert evaluate(f, VALUES) == pytest.approx(VALUES[:3] @ Q @ VALUES[:3] + VALUES[:3].sum() + 2.0)
    g = MQuadExpr._from_quadfun(variables((2, 3)), Q, x)
    assert not g._is_compact and g.shape == (2,)
    with pytest.raises(ValueError, match="Mismatching inner dimensions 2 vs. 3"):
        MQuadExpr._from_quadfun(variables((2,)), Q, x)


def test_parts_merge_and_extraction():
    x2, y2, x3, y1 = variables((2,)), variables((2,), 2), variables((3,), 4), variables((1,), 7)
    q = MQuadExpr.zeros(())
    assert q._extract_xQy() == (None, None, None)
    q._add_quadpart(x2, np.eye(2), y2)
    parts = q._quadparts
    assert q._extract_xQy() is parts[0] and q._quadparts is parts
    q._add_quadpart(x3, np.ones((3, 1)), y1)
    x, Q, y = q._extract_xQy()
    assert x.shape == (5,) and y.shape == (3,) and Q.shape == (5, 3) and isinstance(Q, sp.coo_matrix)
    assert Q.toarray()[2:, 2].tolist() == [1.0, 1.0, 1.0] and Q.toarray()[:2, :2].tolist() == [[1, 0], [0, 1]]
    assert len(q._quadparts) == 1 and q._quadparts is not parts
    Q.data *= 2
    expected = 2 * (VALUES[0] * VALUES[2] + VALUES[1] * VALUES[3] + VALUES[4:7].sum() * VALUES[7])
    assert evaluate(q, VALUES) == pytest.approx(expected)


def test_parts_appended_to_a_full_expression_fail_as_on_none():
    x = variables((3,))
    q = x * x
    assert not q._is_compact
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'append'"):
        q._add_quadpart(x, sp.coo_matrix(np.eye(3)), x)
    assert q._quadparts is None


def test_repeated_pairs_and_stored_zeros_stay_terms():
    x = variables((1,))
    q = MQuadExpr.zeros(())
    q._add_quadpart(x, sp.coo_matrix(([0.0], ([0], [0])), shape=(1, 1)), x)
    q._add_quadpart(x, np.ones((1, 1)), x)
    qe = q._extract_quadexpr()
    assert qe.size() == 2 and sorted(qe.getCoeff(k) for k in range(2)) == [0.0, 1.0]


def test_conversion_to_full():
    x = variables((3,))
    q = x @ np.eye(3) @ x + 1.0
    old = q._ndle
    full = q._to_full()
    assert q._is_compact and not full._is_compact and full._qearr.shape == ()
    q._convert_to_full()
    assert not q._is_compact and q._quadparts is None and q._ndle is not old
    q._convert_to_full()
    assert MQuadExpr.zeros((0,))._to_full()._qearr.shape == (0,)


def test_item_and_repr():
    x = variables((2,))
    q = x * x + 1.0
    first = q[0].item()
    first += 5.0
    assert q[0].item().getConstant() == 1.0
    with pytest.raises(ValueError):
        q.item()
    with pytest.raises(ValueError):
        MQuadExpr.zeros((0,)).item()
    assert repr(q).startswith("<MQuadExpr (2,)>\n") and "dtype" not in repr(q)
    two = MQuadExpr.zeros(())
    two._add_quadpart(x, np.eye(2), x)
    two._add_quadpart(x, np.eye(2), x)
    assert repr(two).startswith("<MQuadExpr ()   >\n")
    assert repr(two).startswith("<MQuadExpr ()  >\n")
    assert repr(MQuadExpr.zeros(())).startswith("<MQuadExpr () >\n")


def test_constructor_assertions():
    with pytest.raises(AssertionError):
        MQuadExpr(quadparts=[], ndle=MLinExpr.zeros((2,)))
    with pytest.raises(AssertionError):
        MQuadExpr(qearr=np.empty(3, dtype=object), ndle=MLinExpr.zeros((2,)))
    assert MQuadExpr(quadparts=[], ndle=MLinExpr.zeros((1,)))._is_compact


def test_interface_texts_and_signatures():
    import inspect

    assert MQuadExpr.__doc__.splitlines()[1:3] == [
        "    Matrix quadratic expression handle, acting as an array of QuadExpr objects.",
        "    You create such objects through operations with MVar and MLinExpr objects"]
    assert MQuadExpr.zeros.__doc__.startswith("\n        ROUTINE:\n          zeros(shape)\n\n        PURPOSE:\n")
    assert MQuadExpr.sum.__doc__.endswith("sum_all = expr.sum()  # Sum all elements; result is 0-D\n        ")
    assert MQuadExpr.shape.__doc__ == "The shape of the expression, as a tuple of ints"
    assert str(inspect.signature(MQuadExpr.__init__)) == "(self, qearr=None, quadparts=None, ndle=None)"
    assert str(inspect.signature(MQuadExpr._from_mvar_times_mvar)) == "(mvar_left, mvar_right, force_full=False)"
    assert str(inspect.signature(MQuadExpr._from_quadfun)) == "(x, Q, y, c=None, z=None, d=None)"
    assert str(inspect.signature(MLinExpr._matmul_compact_mlinexpr)) == "(self, ndle)"
    assert MQuadExpr._getConstant.__doc__ is None
    with pytest.raises(TypeError):
        pow(MQuadExpr.zeros(3), 2, 3)
