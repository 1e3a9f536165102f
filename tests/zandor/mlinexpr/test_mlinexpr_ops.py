"""MLinExpr: indexing and assignment, unary operators and comparisons, clearing, copies, sums, values
and the arithmetic with numbers, arrays, sparse matrices and other expressions."""
import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import MLinExpr, MNLExpr, TavrinError, TempConstr, TVR
from tavrinpy._core import LinExpr, Var

from ..mlinexpr_eval import evaluate, variables

VALUES = np.linspace(-2.0, 3.0, 12)


def affine(n=3, start=0):
    """A compact expression of shape (n,): a product with variables plus constants."""
    A = np.arange(1.0, n * n + 1).reshape(n, n)
    return MLinExpr._from_matmul_right(A, variables((n,), start)) + np.arange(n, dtype=float)


def grid():
    """A full expression of shape (2, 3)."""
    return MLinExpr._from_mvar(variables((2, 3)), True) * 2.0 + 1.0


def test_indexing_converts_and_shares():
    e = affine()
    first = e[1]
    assert not e._is_compact and first.shape == () and first._learr.item() is e._learr[1]
    g = grid()
    view = g[0:1]
    view[0, 0] = 5.0
    assert g._learr[0, 0].getConstant() == 5.0 and g._learr[0, 0].size() == 0
    for key in ([0, 1], (slice(None), [0, 1]), (Ellipsis, [0, 2]), ([1, 1],)):
        fresh = grid()
        picked = fresh[key]
        picked += 100.0
        assert np.allclose(evaluate(fresh, VALUES), evaluate(grid(), VALUES))
    assert g._learr[1, 2].getConstant() == 1.0
    assert g[1:1].size == 0


@pytest.mark.parametrize("value, expected", [
    (3.0, np.full(3, 3.0)),
    (np.array([1.0, 2.0, 3.0]), np.array([1.0, 2.0, 3.0])),
    ([4, 5, 6], np.array([4.0, 5.0, 6.0])),
])
def test_assign_numbers(value, expected):
    e = affine()
    e[:] = value
    assert np.allclose(evaluate(e, VALUES), expected) and all(le.size() == 0 for le in e._learr)


def test_assign_expressions_and_variables():
    e = affine()
    v = Var(None, 5)
    e[0] = v
    le = LinExpr([2.0], [Var(None, 4)])
    e[1] = le
    assert e._learr[1] is not le
    le.addConstant(7.0)
    x = variables((3,), start=6)
    e2 = affine()
    e2[:] = x
    expected = VALUES[6:9]
    assert np.allclose(evaluate(e2, VALUES), expected)
    source = affine(start=3)
    e2[:] = source
    assert source._is_compact and np.allclose(evaluate(e2, VALUES), evaluate(source, VALUES))
    before = evaluate(e, VALUES)
    assert before[0] == VALUES[5] and before[1] == 2 * VALUES[4]
    e[1] = e[1]
    e[1:3] += x[1:3] if hasattr(x, "__getitem__") and hasattr(type(x), "__getitem__") else MLinExpr._from_mvar(
        variables((2,), 7), True)
    assert np.isclose(evaluate(e, VALUES)[2], before[2] + VALUES[8])


def test_assign_refusals_keep_values():
    e = affine()
    before = evaluate(e, VALUES)
    with pytest.raises(ValueError, match="^Cannot assign <class 'str'> to MLinExpr$"):
        e[0] = "abc"
    with pytest.raises(ValueError):
        e[:] = np.ones(2)
    with pytest.raises(ValueError):
        e[1:1] = 3.0
    with pytest.raises(ValueError):
        e[0] = MLinExpr._from_mvar(variables((1,)), True)
    assert np.allclose(evaluate(e, VALUES), before)


def test_assign_repeated_positions_last_wins():
    e = affine()
    e[[0, 0]] = 3.0
    e[[1, 1]] = np.array([4.0, 6.0])
    assert np.allclose(evaluate(e, VALUES)[:2], [3.0, 6.0])
    e[...] = 2.0
    assert np.allclose(evaluate(e, VALUES), 2.0)


def test_unary_and_comparisons():
    e = affine()
    plus, minus = +e, -e
    assert plus is not e and plus._is_compact
    plus += 1.0
    assert np.allclose(evaluate(minus, VALUES), -evaluate(e, VALUES))
    assert np.allclose(evaluate(plus, VALUES), evaluate(e, VALUES) + 1.0)
    for constr, sense, rhs in ((e <= 1, TVR.LESS_EQUAL, 1), (e >= 2, TVR.GREATER_EQUAL, 2), (e == e, TVR.EQUAL, e),
                               (0 <= e, TVR.GREATER_EQUAL, 0)):
        assert isinstance(constr, TempConstr)
    with pytest.raises(TavrinError, match="^Inequality constraints not supported$") as info:
        e != 0
    assert info.value.errno == 0
    with pytest.raises(TypeError):
        hash(e)


@pytest.mark.parametrize("power", [lambda e: e ** 3, lambda e: 2 ** e, lambda e: e / Var(None, 1)])
def test_nonlinear_results(power):
    e = affine()
    r = power(e)
    assert type(r) is MNLExpr and r.shape == e.shape


def test_clear_copy_constants():
    e = affine()
    e += affine(start=3)
    constants = e._const
    c = e.copy()
    assert len(e._matmulparts) == 1 and c._matmulparts[0][0] is not e._matmulparts[0][0]
    c += 2.0
    assert np.allclose(e.getConstant(), constants) and e.getConstant() is not constants
    e.clear()
    assert e._matmulparts == [] and e._const is constants and not constants.any()
    g = grid()
    elements = list(g._learr.flat)
    assert np.allclose(g.getConstant(), 1.0)
    copied = g.copy()
    assert all(a is not b for a, b in zip(copied._learr.flat, elements))
    g.clear()
    assert all(a is b and a.size() == 0 for a, b in zip(g._learr.flat, elements))
    empty = MLinExpr._zeros_full((0,))
    for call in (empty.clear, empty._normalize, empty.getConstant):
        with pytest.raises(ValueError):
            call()
    assert empty.copy().shape == (0,) and empty._flatten() is None
    broken = MLinExpr(np.array([LinExpr(), 1.5], dtype=object))
    for call in (broken.clear, broken.copy, broken._flatten, broken._normalize):
        with pytest.raises(TypeError):
            call()


@pytest.mark.parametrize("axis, shape, numpy_axis", [
    (None, (), None), (0, (3,), 0), (1, (2,), 1), (-1, (2,), 1), ((0, 1), (), None), ((1, 1), (2,), 1),
    ((), (2, 3), ())])
def test_sum_axes(axis, shape, numpy_axis):
    g = grid()
    total = g.sum(axis)
    assert total.shape == shape and not total._is_compact
    expected = evaluate(grid(), VALUES).sum(axis=numpy_axis)
    assert np.allclose(evaluate(total, VALUES), expected)


@pytest.mark.parametrize("axis, text", [(2, "2"), ((0, 5), "(0, 5)")])
def test_sum_invalid_axis(axis, text):
    shown = text.replace('(', '[(]').replace(')', '[)]')
    with pytest.raises(TavrinError, match=f"^Invalid axis specifications: {shown}$") as info:
        grid().sum(axis)
    assert info.value.errno == -1
    with pytest.raises(TypeError):
        grid().sum([0, 1])


def test_sum_of_compact_and_empty():
    e = affine()
    assert np.isclose(evaluate(e.sum(), VALUES), evaluate(affine(), VALUES).sum()) and not e._is_compact
    empty = MLinExpr.zeros((2, 0)).sum(axis=1)
    assert empty.shape == (2,) and all(le.size() == 0 for le in empty._learr)


def test_values_after_solve():
    from tavrinpy import Model

    m = Model()
    x = m.addMVar(3, lb=[1.0, 2.0, 3.0], ub=[1.0, 2.0, 3.0])
    m.setObjective(0.0)
    m.optimize()
    full = MLinExpr._from_matmul_right_ndarray(np.eye(3) * 2, x) + 1.0
    assert np.allclose(full.getValue(), [3.0, 5.0, 7.0])
    assert MLinExpr.zeros(2).getValue().tolist() == [0.0, 0.0]
    assert MLinExpr._zeros_full((0,)).getValue().shape == (0,)


# ---- arithmetic --------------------------------------------------------------------------------

def test_in_place_addition_reads_operand_before_changing():
    e = MLinExpr._from_mvar(variables((3,)), True)
    before = evaluate(e, VALUES)
    e += e[0]
    assert np.allclose(evaluate(e, VALUES), before + before[0])
    f = MLinExpr._from_mvar(variables((3,)), True)
    f[1:] += f[:-1]
    assert np.allclose(evaluate(f, VALUES), [before[0], before[0] + before[1], before[1] + before[2]])


def test_compact_scaling_and_refusals():
    e = affine()
    same = e
    e *= 2.0
    assert e is same and e._is_compact
    with pytest.raises(TavrinError, match="^Multiplier is infinite or NaN$"):
        e *= np.array([1.0, np.inf, 2.0])
    with pytest.raises(TavrinError, match="^Multiplier is infinite or NaN$"), np.errstate(divide="ignore"):
        e / np.array([2.0, 0.0, 1.0])
    for divide in (lambda: e / 0, lambda: e / np.float64(0.0)):
        with pytest.raises(ZeroDivisionError):
            divide()
    with pytest.raises(ValueError):
        e * np.ones(2)
    assert np.allclose(evaluate(e, VALUES), 2 * evaluate(affine(), VALUES))


@pytest.mark.parametrize("elements", [np.array([1.5, 2.5], dtype=object), np.empty(2, dtype=object)])
def test_split_of_products_refuses_other_elements(elements):
    with pytest.raises(TypeError, match="expected a LinExpr element"):
        MLinExpr._split_lin_quad(elements)
    assert elements[0] in (1.5, None)


def test_compact_forms_kept_and_left():
    e = affine()
    assert (e * np.ones(3))._is_compact and (e @ np.ones((3, 1)))._is_compact
    wide = e * np.ones((3, 1))
    assert not wide._is_compact and e._is_compact and wide.shape == (3, 3)
    one = MLinExpr._from_matmul_right(np.ones((1, 3)), variables((3,)))
    spread = one * np.array([1.0, 2.0, 3.0, 4.0])
    assert spread._is_compact and spread.shape == (4,)


def operand(kind, shape):
    data = np.arange(1.0, 1.0 + int(np.prod(shape))).reshape(shape) / 3.0
    return {"dense": data, "csr": sp.csr_matrix(np.atleast_2d(data)), "csc": sp.csc_matrix(np.atleast_2d(data)),
            "coo": sp.coo_matrix(np.atleast_2d(data))}[kind]


def dense(m):
    return m.toarray() if sp.issparse(m) else m


KINDS = ["dense", "csr", "csc", "coo"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("make", [affine, lambda: MLinExpr._from_mvar(variables((3,)), True)])
def test_products_with_numeric_matrices(kind, make):
    M = operand(kind, (3, 2))
    expected = evaluate(make(), VALUES)
    assert np.allclose(evaluate(make() @ M, VALUES), expected @ dense(M))
    L = operand(kind, (2, 3))
    assert np.allclose(evaluate(L @ make(), VALUES), dense(L) @ expected)
    assert np.allclose(evaluate(make() + L, VALUES), expected + dense(L))
    assert np.allclose(evaluate(make() * L, VALUES), expected * dense(L))
    assert np.allclose(evaluate(L * make(), VALUES), expected * dense(L))


@pytest.mark.parametrize("product, shape", [
    (lambda: np.zeros((0, 3)) @ affine(), (0,)),
    (lambda: affine() @ np.zeros((3, 0)), (0,)),
    (lambda: sp.csr_matrix((0, 3)) @ affine(), (0,)),
    (lambda: (MLinExpr._from_mvar(variables((3, 1))) + 1.0) @ np.zeros((1, 0)), (3, 0)),
    (lambda: np.zeros((0, 1)) @ (MLinExpr._from_mvar(variables((1, 1))) + 1.0), (0, 1)),
    (lambda: np.ones(0) @ variables((0, 3)), (3,)),
    (lambda: np.ones((1, 0)) @ variables((0, 3)), (1, 3)),
    (lambda: sp.csr_matrix((1, 0)) @ variables((0, 3)), (1, 3)),
])
def test_products_without_elements_or_inner_extent_are_zero(product, shape):
    r = product()
    assert type(r) is MLinExpr and r.shape == shape and not evaluate(r, VALUES).any()
    assert not r._is_compact or r._matmulparts == []


def test_full_product_warns_for_large_extents():
    e = MLinExpr._from_mvar(variables((26,)), True)
    with pytest.warns(RuntimeWarning, match="Chained matrix multiplications of MVars is inefficient"):
        e @ np.ones(26)


# A table of random expressions, each evaluated through the package and with numpy.
def build_case(seed):
    rng = np.random.default_rng(seed)
    n = int(rng.integers(1, 5))
    x, y = variables((n,)), variables((n,), start=n)
    A, B = rng.normal(size=(n, n)), rng.normal(size=(n, n))
    b, w = rng.normal(size=n), rng.normal(size=n)
    c = float(rng.normal())
    full = bool(rng.integers(0, 2))
    values = rng.normal(size=2 * n)
    xv, yv = values[:n], values[n:]
    e = MLinExpr._from_matmul_right(sp.csr_matrix(A) if rng.integers(0, 2) else A, x)
    ev = A @ xv
    if full:
        e._convert_to_full()
    steps = [
        (lambda e: e + b, lambda v: v + b),
        (lambda e: e - MLinExpr._from_matmul_left(y, B), lambda v: v - yv @ B),
        (lambda e: e * w, lambda v: v * w),
        (lambda e: c * e, lambda v: c * v),
        (lambda e: e / 4.0, lambda v: v / 4.0),
        (lambda e: b - e, lambda v: b - v),
        (lambda e: (e @ B) if rng.integers(0, 2) else (B @ e), None),
        (lambda e: e + MLinExpr._from_mvar(y, bool(rng.integers(0, 2))), lambda v: v + yv),
        (lambda e: -e, lambda v: -v),
    ]
    for k in rng.permutation(len(steps))[:5]:
        make, numeric = steps[k]
        if numeric is None:
            right = rng.integers(0, 2)
            e = e @ B if right else B @ e
            ev = ev @ B if right else B @ ev
            continue
        if k == 0 and rng.integers(0, 2):
            e = e.copy()
            e += b
            ev = ev + b
            continue
        e, ev = make(e), numeric(ev)
    return e, ev, values


@pytest.mark.parametrize("seed", range(40))
def test_random_expressions_match_numpy(seed):
    e, expected, values = build_case(seed)
    assert np.allclose(evaluate(e, values), expected, atol=1e-9, rtol=1e-9)
    total = e.sum()
    assert abs(evaluate(total, values) - expected.sum()) < 1e-9 * max(1.0, abs(expected).sum())


@pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")
@pytest.mark.parametrize("make", [affine, lambda: MLinExpr._from_mvar(variables((3,)), True)])
def test_numpy_matrix_operands_act_as_arrays(make):
    M = np.matrix([[1.0, 2.0, 3.0]])
    expected = evaluate(make(), VALUES)
    assert np.allclose(evaluate(make() * M, VALUES), expected * np.asarray(M))
    assert np.allclose(evaluate(make() + M, VALUES), expected + np.asarray(M))
    assert np.allclose(evaluate(make() @ M.T, VALUES), expected @ np.asarray(M.T))
    product = MLinExpr._from_matmul_right(np.matrix(np.eye(3)), variables((3,)))
    assert product.shape == (3,)


@pytest.mark.parametrize("left", [lambda: Var(None, 9), lambda: LinExpr(2.0, Var(None, 9)), lambda: np.ones(3),
                                  lambda: 2.5])
def test_reflected_sums_and_differences(left):
    full_values = np.arange(1.0, 11.0)
    e = affine()
    base = evaluate(affine(), full_values)
    other = left()
    if isinstance(other, Var):
        ov = full_values[9]
    elif isinstance(other, LinExpr):
        ov = 2.0 * full_values[9]
    else:
        ov = other
    assert np.allclose(evaluate(other + e, full_values), ov + base)
    assert np.allclose(evaluate(other - e, full_values), ov - base)
    assert e._is_compact


def test_compact_in_place_sums():
    e = affine()
    before = evaluate(e, VALUES)
    e += Var(None, 7)
    assert len(e._matmulparts) == 2 and e._matmulparts[1][0].shape == (3, 1)
    e += LinExpr([2.0, 3.0], [Var(None, 8), Var(None, 9)]) + 1.0
    single = MLinExpr._from_matmul_right(np.array([[1.0, 1.0]]), variables((2,), start=10))
    e += single
    expected = before + VALUES[7] + 2 * VALUES[8] + 3 * VALUES[9] + 1.0 + VALUES[10] + VALUES[11]
    assert e._is_compact and np.allclose(evaluate(e, VALUES), expected)
    with pytest.raises(ValueError):
        e += affine(4)
    one = MLinExpr._from_matmul_right(np.ones((1, 3)), variables((3,)))
    with pytest.raises(ValueError):
        one += affine()
    assert np.allclose(evaluate(e, VALUES), expected)
    e += MLinExpr._from_mvar(variables((3,)), True)
    assert not e._is_compact and np.allclose(evaluate(e, VALUES), expected + VALUES[:3])
    e -= 1.0
    assert np.allclose(evaluate(e, VALUES), expected + VALUES[:3] - 1.0)


def test_compact_values_after_solve():
    from tavrinpy import Model, MVar

    if "X" not in dir(MVar) and not hasattr(MVar, "getAttr"):
        pytest.skip("needs the attribute access of MVar")
    m = Model()
    x = m.addMVar(3, lb=[1.0, 2.0, 3.0], ub=[1.0, 2.0, 3.0])
    m.setObjective(0.0)
    m.optimize()
    e = MLinExpr._from_matmul_right(np.eye(3) * 2, x) + 1.0
    e += MLinExpr._from_mvar(x)
    assert np.allclose(e.getValue(), [4.0, 7.0, 10.0]) and len(e._matmulparts) == 1


def test_zero_dimensional_operands_broadcast():
    e0 = MLinExpr._from_mvar(variables(()))
    wide = e0 + np.arange(3.0)
    assert wide._is_compact and wide.shape == (3,)
    assert np.allclose(evaluate(wide, VALUES), VALUES[0] + np.arange(3.0))
    square = e0 * np.full((2, 2), 2.0)
    assert not square._is_compact and np.allclose(evaluate(square, VALUES), np.full((2, 2), 2 * VALUES[0]))
    total = affine() + e0
    assert total._is_compact and np.allclose(evaluate(total, VALUES), evaluate(affine(), VALUES) + VALUES[0])


@pytest.mark.parametrize("make", [lambda: MLinExpr.zeros(0), lambda: MLinExpr._zeros_full((0,))])
def test_empty_operands(make):
    assert (make() + np.ones(0)).shape == (0,)
    assert (make() * np.ones(0)).shape == (0,)
    assert (make() * 2.0).shape == (0,)
    e = make()
    e += Var(None, 0)
    e *= np.ones(0)
    assert e.shape == (0,) and e.sum().shape == ()
    assert (affine() * np.ones((0, 3))).shape == (0, 3)


def test_compact_scaling_in_place_keeps_the_pattern():
    e = affine()
    e += affine(start=3)
    e *= 0
    A = e._matmulparts[0][0]
    assert len(e._matmulparts) == 1 and A.nnz == 18 and not A.data.any()
    f = affine()
    f *= np.array([1.0, 2.0, 3.0])
    assert np.allclose(evaluate(f, VALUES), evaluate(affine(), VALUES) * [1.0, 2.0, 3.0])
    row = MLinExpr._from_mvar(variables((1, 3)))
    row *= sp.csr_matrix([[2.0, 3.0, 4.0]])
    assert np.allclose(evaluate(row, VALUES), [VALUES[:3] * [2.0, 3.0, 4.0]])
    g = affine()
    with pytest.raises(ValueError):
        g *= sp.csr_matrix([[2.0, 2.0, 2.0]])
    with pytest.raises(ValueError):
        g *= np.ones((3, 1))
    same = g
    g *= 1
    assert g is same


def product():
    """A compact product of a canonical CSR matrix with variables, without constants."""
    return sp.csr_matrix(np.array([[1.0, 0, 2], [0, 3, 0], [4, 0, 5]])) @ variables((3,))


@pytest.mark.parametrize("combine", [lambda e: e - np.ones(3), lambda e: e + product(),
                                     lambda e: e + MLinExpr._from_mvar(variables((3,), 3))])
@pytest.mark.parametrize("change", [lambda e: e.__imul__(3.0), lambda e: e.__imul__(np.array([1.0, 2.0, 3.0])),
                                    lambda e: e.__imul__(np.array([2.0]))])
@pytest.mark.parametrize("changed", ["sum", "operand"])
def test_sums_stay_independent_of_their_operands(combine, change, changed):
    e = product()
    total = combine(e)
    before = {"sum": evaluate(total, VALUES), "operand": evaluate(e, VALUES)}
    change(total if changed == "sum" else e)
    kept = "operand" if changed == "sum" else "sum"
    assert np.allclose(evaluate(e if kept == "operand" else total, VALUES), before[kept])
    assert not np.allclose(evaluate(total if changed == "sum" else e, VALUES), before[changed])


def test_sum_shares_the_stored_arrays_of_a_canonical_operand():
    e = product()
    total = e - np.ones(3)
    A, B = e._matmulparts[0][0], total._matmulparts[0][0]
    assert A is not B and np.shares_memory(A.data, B.data) and np.shares_memory(A.indices, B.indices)
    data = e._matmulparts[0][0].data
    e *= 2.0
    assert e._matmulparts[0][0].data is not data
    alone = product()
    data = alone._matmulparts[0][0].data
    del data
    identity = id(alone._matmulparts[0][0].data)
    alone *= 2.0
    assert id(alone._matmulparts[0][0].data) == identity


def test_scaling_forms_and_copies():
    e = affine()
    twice = e * 1.0
    assert twice is not e and twice._is_compact
    full = MLinExpr._from_mvar(variables((2, 3)), True)
    scaled = full * np.array([1.0, 2.0, 3.0])
    assert np.allclose(evaluate(scaled, VALUES), evaluate(full, VALUES) * [1.0, 2.0, 3.0])
    with pytest.raises(ValueError):
        MLinExpr._from_mvar(variables((3,)), True).__imul__(np.ones((2, 3)))
    quarter = e / 4
    e /= 4
    assert np.allclose(evaluate(quarter, VALUES), evaluate(e, VALUES))
    assert np.allclose(evaluate(affine() / "2", VALUES), evaluate(affine(), VALUES) / 2)
    with pytest.raises(TypeError):
        affine() / "x"


def test_keep_compact_off_converts_the_left_operand(monkeypatch):
    e = affine()
    monkeypatch.setattr(MLinExpr, "_keep_compact", 0)
    doubled = e * 2
    assert not e._is_compact and not doubled._is_compact
    with pytest.raises(TypeError):
        e * "x"


def test_empty_compact_expressions_with_arrays():
    empty_sum = MLinExpr.zeros((0, 3)) + np.ones(3)
    assert type(empty_sum) is MLinExpr and empty_sum.shape == (0, 3)
    scaled = MLinExpr.zeros((0, 2))
    scaled *= np.ones(2)
    assert scaled.shape == (0, 2)
    with pytest.raises(ValueError, match="could not be broadcast"):
        scaled *= np.ones(3)
