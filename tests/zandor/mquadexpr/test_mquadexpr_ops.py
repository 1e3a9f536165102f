"""MQuadExpr: element access, comparisons and sign, clearing, copies, sums, in-place arithmetic with
shared elements, refusals that leave the expression unchanged, empty shapes and nonlinear results."""
from fractions import Fraction

import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import MLinExpr, MNLExpr, MQuadExpr, TavrinError, TempConstr, TVR
from tavrinpy._core import QuadExpr, Var

from ..mlinexpr_eval import variables
from ..mquadexpr_eval import evaluate

VALUES = np.linspace(-1.5, 2.5, 16)
vx = VALUES[:3]


def squares():
    """A full expression of shape (3,): x_i² + i."""
    x = variables((3,))
    return x * x + np.arange(3.0)


def form():
    """A compact expression of shape (): x'Qx + 1."""
    x = variables((3,))
    return x @ np.arange(9.0).reshape(3, 3) @ x + 1.0


def form_value():
    return vx @ np.arange(9.0).reshape(3, 3) @ vx + 1.0


def test_indexing_shares_views_and_copies_selections():
    q = squares()
    one = q[1]
    assert one.shape == () and one._qearr.item() is q._qearr[1]
    view = q[1:]
    view += view * 2.0
    assert evaluate(q, VALUES) == pytest.approx([vx[0] ** 2, 3 * (vx[1] ** 2 + 1), 3 * (vx[2] ** 2 + 2)])
    picked = q[[0, 0]]
    picked += 10.0
    assert evaluate(q, VALUES)[0] == pytest.approx(vx[0] ** 2)
    c = form()
    assert not c[()]._is_compact and not c._is_compact


def test_assignment_of_each_kind():
    x = variables((3,))
    q = squares()
    q[0] = 2.0
    q[1] = x[0] * x[1]
    q[2] = (x[2] * 2.0 + 1.0) * x[0]
    assert evaluate(q, VALUES) == pytest.approx([2.0, vx[0] * vx[1], (2 * vx[2] + 1) * vx[0]])
    q[:] = form() - 1.0
    assert evaluate(q, VALUES) == pytest.approx([form_value() - 1.0] * 3)
    q[1:] = q[:-1]
    q[0] = x[1] * x[1]
    assert evaluate(q, VALUES)[1:] == pytest.approx([form_value() - 1.0] * 2)
    q[[0]] = [4.0]
    assert evaluate(q, VALUES)[0] == 4.0


def test_failed_assignments_keep_the_quadratic_terms():
    q = squares()
    before = evaluate(q, VALUES)
    with pytest.raises(ValueError):
        q[0:2] = np.ones(3)
    with pytest.raises(ValueError, match=r"^Cannot assign \[<object object at 0x[0-9a-f]+>\] to MQuadExpr$"):
        q[0] = [object()]
    with pytest.raises(ValueError):
        q[0:2] = variables((3,), 3) * variables((3,), 3)
    assert evaluate(q, VALUES) == pytest.approx(before)


def test_comparisons_and_sign():
    q = squares()
    for constr, sense in [(q <= 1.0, TVR.LESS_EQUAL), (q >= 0.0, TVR.GREATER_EQUAL), (q == 2.0, TVR.EQUAL)]:
        assert isinstance(constr, TempConstr)
    with pytest.raises(TavrinError, match="^Inequality constraints not supported$") as info:
        q != 1.0
    assert info.value.errno == 0
    assert evaluate(-q, VALUES) == pytest.approx(-evaluate(q, VALUES))
    plus = +q
    plus += 1.0
    assert evaluate(q, VALUES) == pytest.approx(vx ** 2 + np.arange(3.0))
    with pytest.raises(TypeError):
        hash(q)


@pytest.mark.parametrize("make", [squares, form])
def test_clear_copy_constant(make):
    q = make()
    copied = q.copy()
    copied *= 3.0
    copied += 1.0
    assert evaluate(q, VALUES) == pytest.approx(evaluate(make(), VALUES))
    assert copied._is_compact == q._is_compact
    assert np.asarray(q._getConstant()) == pytest.approx(np.asarray(make()._getConstant()))
    q.clear()
    assert not evaluate(q, VALUES).any() and q.shape == make().shape


def test_sum_axes_and_refusals():
    z = variables((2, 3))
    q = z * z + 1.0
    v = VALUES[:6].reshape(2, 3) ** 2 + 1.0
    for axis in (None, 0, 1, (0, 1), -1):
        assert evaluate(q.sum(axis), VALUES) == pytest.approx(v.sum(axis=axis))
    with pytest.raises(TavrinError, match=r"^Invalid axis specifications: \(0, 5\)$") as info:
        q.sum((0, 5))
    assert info.value.errno == -1
    assert MQuadExpr.zeros((0, 2)).sum(0).shape == (2,)
    assert evaluate(form().sum(), VALUES) == pytest.approx(form_value())


def test_in_place_addition_reads_operands_before_changing():
    q = squares()
    q += q[0]
    e0 = vx[0] ** 2
    assert evaluate(q, VALUES) == pytest.approx([2 * e0, vx[1] ** 2 + 1 + e0, vx[2] ** 2 + 2 + e0])
    r = squares()
    r += r[::-1]
    s = vx ** 2 + np.arange(3.0)
    assert evaluate(r, VALUES) == pytest.approx(s + s[::-1])
    t = squares()
    t[1:] += t[:-1]
    assert evaluate(t, VALUES) == pytest.approx([s[0], s[1] + s[0], s[2] + s[1]])
    u = squares()[:1].copy()
    u += u
    assert evaluate(u, VALUES) == pytest.approx([2 * s[0]])


def test_compact_sums_keep_one_form():
    q = form()
    q += form()
    assert q._is_compact and len(q._quadparts) == 2
    assert evaluate(q, VALUES) == pytest.approx(2 * form_value())
    r = form() + form()
    assert r._is_compact and len(r._quadparts) == 1
    q += QuadExpr()
    assert not q._is_compact


@pytest.mark.parametrize("factor", ["3", Fraction(1, 2), np.float32(2.0)])
def test_compact_scaling_by_number_likes(factor):
    q = form()
    q *= factor
    assert evaluate(q, VALUES) == pytest.approx(float(factor) * form_value())


def test_refused_multipliers_leave_the_expression():
    q = squares()
    with pytest.raises(ValueError):
        q *= np.ones(2)
    with pytest.raises(ZeroDivisionError):
        q /= 0
    c = form()
    with pytest.raises(TypeError):
        c *= "x"
    assert evaluate(q, VALUES) == pytest.approx(vx ** 2 + np.arange(3.0))
    assert evaluate(c, VALUES) == pytest.approx(form_value())


def test_division_and_sparse_operands():
    q = squares()
    assert evaluate(q / np.array([2.0, 4.0, 8.0]), VALUES) == pytest.approx(evaluate(q, VALUES) / [2, 4, 8])
    q /= 4
    assert evaluate(q, VALUES) == pytest.approx((vx ** 2 + np.arange(3.0)) / 4)
    s = sp.csr_matrix(np.array([[1.0, 2.0, 3.0]]))
    assert np.allclose(evaluate(q * s, VALUES), [(vx ** 2 + np.arange(3.0)) / 4 * [1, 2, 3]])
    assert np.allclose(evaluate(q + s, VALUES), [(vx ** 2 + np.arange(3.0)) / 4 + [1, 2, 3]])


@pytest.mark.parametrize("make, shape", [
    (lambda: MQuadExpr.zeros((1,)) + np.zeros(0), (0,)),
    (lambda: (variables((1,)) * variables((1,))) + MQuadExpr.zeros((0,)), (0,)),
    (lambda: (variables((1,)) * variables((1,))) * np.zeros(0), (0,)),
    (lambda: (variables((1,)) * variables((1,))) @ np.zeros((1, 0)), (0,)),
    (lambda: MLinExpr._from_matmul_right(np.ones((2, 2)), variables((2,))) @ variables((2, 0)), (0,)),
    (lambda: (variables((3,)) * variables((3,))) @ np.zeros((3, 0)), (0,)),
    (lambda: variables((0,)) * variables((0,)), (0,)),
])
def test_empty_results_hold_no_quadratic_form(make, shape):
    q = make()
    assert q.shape == shape
    if q._is_compact:
        assert q._quadparts == []
        assert q._extract_xQy() == (None, None, None)


def test_empty_in_place_operations():
    e = MQuadExpr.zeros((0,))
    e += variables((1,)) * variables((1,))
    assert e._quadparts == [] and e.shape == (0,)
    full = MQuadExpr.zeros((0, 2))
    full *= 2.0
    full *= np.ones((1, 1))
    full += full
    full.clear()
    full._normalize()
    assert full.shape == (0, 2)


def test_read_only_operands():
    q = squares()
    locked = squares()
    locked._qearr.flags.writeable = False
    q += locked
    q *= np.broadcast_to(np.array(2.0), (3,))
    assert evaluate(q, VALUES) == pytest.approx(4 * (vx ** 2 + np.arange(3.0)))
    assert evaluate(locked.copy(), VALUES) == pytest.approx(vx ** 2 + np.arange(3.0))
    assert evaluate(locked.sum(), VALUES) == pytest.approx((vx ** 2 + np.arange(3.0)).sum())


def test_none_elements_are_refused():
    q = MQuadExpr(qearr=np.empty(2, dtype=object), ndle=MLinExpr.zeros((2,)))
    for action in (lambda: q.copy(), lambda: q.sum(), lambda: q.clear(), lambda: q * 2.0,
                   lambda: squares()[:2].__iadd__(q)):
        with pytest.raises(TypeError, match="expected a QuadExpr element, got 'NoneType'"):
            action()


def test_matmul_shapes_and_warning():
    x = variables((3,))
    with pytest.raises(ValueError, match="^Mismatching inner dimensions 3 vs. 2$"):
        (x * x) @ np.ones(2)
    with pytest.raises(ValueError, match=r"^Left operand has not enough dimensions \(0\)$"):
        (x @ np.eye(3) @ x) @ np.ones(1)
    big = MLinExpr._from_mvar(variables((26,)), True)
    with pytest.warns(RuntimeWarning, match="^Chained matrix multiplications of MVars is inefficient"):
        big @ big
    MLinExpr._from_mvar(variables((26,)), True) @ variables((26,))


def test_compact_linear_products_share_variables():
    x1, x2 = variables((3,)), variables((3,), 3)
    A1, A2 = np.arange(9.0).reshape(3, 3), np.eye(3)
    s = MLinExpr._from_matmul_right(A1, x1) + 1.0
    t = MLinExpr._from_matmul_right(A2, x2) + 2.0
    q = s @ t
    assert q._is_compact and q.shape == ()
    (u, Q, v), = q._quadparts
    assert u is s._matmulparts[0][1] and v is t._matmulparts[0][1]
    assert np.allclose(Q.toarray(), A1.T @ A2)
    mixed = s @ MLinExpr._from_mvar(x2, True)
    assert not s._is_compact and not mixed._is_compact


@pytest.mark.parametrize("op", [
    lambda q: q * Var(None, 0), lambda q: q * variables((3,)), lambda q: q @ variables((3,)),
    lambda q: q / variables((3,)), lambda q: q ** 2, lambda q: 2 ** q, lambda q: q * q,
    lambda q: variables((3,)) @ q, lambda q: q * (2 * variables((3,)) + 1),
])
def test_nonlinear_results(op):
    assert type(op(squares())) is MNLExpr


def test_values_after_solve(model):
    x = model.addMVar(3, lb=[1.0, 2.0, 3.0], ub=[1.0, 2.0, 3.0])
    model.setObjective(x @ np.eye(3) @ x)
    model.optimize()
    assert (x @ np.eye(3) @ x + 1.0).getValue() == pytest.approx(15.0)
    assert (x * x).getValue() == pytest.approx([1.0, 4.0, 9.0])
    assert MQuadExpr.zeros((0,)).getValue().shape == (0,)


def test_linear_terms_inside_elements_still_count():
    a, b = Var(None, 0), Var(None, 1)
    inner = np.array([a * b + 2.0 * a + 1.0, a * a], dtype=object)
    q = MQuadExpr(qearr=inner, ndle=MLinExpr.zeros((2,)))
    expected = np.array([VALUES[0] * VALUES[1] + 2 * VALUES[0] + 1, VALUES[0] ** 2])
    for result, factor in [(q + q, 2.0), (q * 3.0, 3.0), (q.copy(), 1.0), (q * np.array([3.0, 3.0]), 3.0),
                           (q + variables((2,), 5) - variables((2,), 5), 1.0)]:
        assert evaluate(result, VALUES) == pytest.approx(factor * expected)
    q *= 2.0
    assert evaluate(q, VALUES) == pytest.approx(2 * expected)


def test_elements_survive_collections():
    import gc

    q = variables((3,)) * variables((3,), 3) + 1.0
    r = (q + q) * 2.0
    gc.collect()
    assert evaluate(r.copy(), VALUES) == pytest.approx(4 * (VALUES[:3] * VALUES[3:6] + 1))
