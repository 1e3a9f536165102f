"""`MVar`: arithmetic operators and the conversions to expressions."""
import warnings

import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy._core import LinExpr, NLExpr, QuadExpr
from tavrinpy._zandor import MLinExpr, MNLExpr, MQuadExpr, MVar

from ..mquadexpr_eval import evaluate as quadratic_values
from ..nlexpr_eval import evaluate as nonlinear_values


def matrix(rows):
    """A numpy matrix, whose class numpy itself advises against."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", PendingDeprecationWarning)
        return np.matrix(rows)


@pytest.fixture
def x(model):
    x = model.addMVar(3)
    model.update()
    return x


@pytest.fixture
def values():
    """Values of the variables by column, positive so that every power of them is real."""
    return np.random.default_rng(11).uniform(0.5, 2.0, 16)


@pytest.fixture
def x23(model):
    x = model.addMVar((2, 3))
    model.update()
    return x


def full_terms(e):
    """Per element: the constant and the (coefficient, column) terms."""
    full = e._to_full() if e._is_compact else e
    return [(le.getConstant(), [(le.getCoeff(k), le.getVar(k)._colno) for k in range(le.size())])
            for le in full._learr.flat]


class TestToExpr:
    def test_compact_where_the_shape_allows(self, x, x23):
        e = x._toexpr()
        assert type(e) is MLinExpr and e._is_compact and e.shape == (3,)
        f = x23._toexpr()
        assert not f._is_compact and f.shape == (2, 3)
        assert full_terms(f) == [(0.0, [(1.0, j)]) for j in x23._idxarr().flat]


class TestMultiply:
    def test_array_compact(self, x):
        e = x * np.array([1.0, 2.0, 3.0])
        assert type(e) is MLinExpr and e._is_compact
        assert full_terms(e) == [(0.0, [(c, j)]) for j, c in enumerate([1.0, 2.0, 3.0])]
        r = np.array([1.0, 2.0, 3.0]) * x
        assert type(r) is MLinExpr and full_terms(r) == full_terms(e)

    def test_array_full_by_broadcast(self, x):
        e = x * np.ones((3, 3))
        assert type(e) is MLinExpr and not e._is_compact and e.shape == (3, 3)
        r = np.arange(9.0).reshape(3, 3) * x
        assert full_terms(r)[4] == (0.0, [(4.0, 1)])

    def test_broadcast_error(self, x):
        with pytest.raises(ValueError):
            x * np.ones(4)
        with pytest.raises(ValueError):
            np.ones(4) * x

    @pytest.mark.parametrize("factor", [2, 2.5, np.float64(2.0)])
    def test_number(self, x, x23, factor):
        assert (factor * x)._is_compact and (x * factor)._is_compact
        e = factor * x23
        assert not e._is_compact and full_terms(e) == [(0.0, [(float(factor), j)]) for j in x23._idxarr().flat]

    def test_numpy_matrix_is_element_wise(self, model):
        y = model.addMVar((2, 2))
        model.update()
        a = matrix([[1.0, 2.0], [3.0, 4.0]])
        for e in (y * a, a * y):
            assert e.shape == (2, 2)
            assert [t for c, t in full_terms(e)] == [[(1.0, 0)], [(2.0, 1)], [(3.0, 2)], [(4.0, 3)]]

    def test_object_array_refused(self, x, model):
        objects = np.array([model.addVar() for _ in range(3)], dtype=object)
        with pytest.raises(TypeError, match="array of objects"):
            x * np.ones((3, 3), dtype=object)
        with pytest.raises(TypeError):
            x ** objects

    def test_quadratic(self, x, model, values):
        y = model.addMVar((3, 1))
        model.update()
        vx, vy = values[x._idxarr()], values[y._idxarr()]
        q = y * x.reshape(1, 3)
        assert type(q) is MQuadExpr and q.shape == (3, 3)
        assert np.allclose(quadratic_values(q, values), vy * vx.reshape(1, 3))
        r = x * x[0].item()
        assert type(r) is MQuadExpr and r.shape == (3,)
        assert np.allclose(quadratic_values(r, values), vx * vx[0])

    def test_unary(self, x):
        assert +x is x
        n = -x
        assert type(n) is MLinExpr and full_terms(n) == [(0.0, [(-1.0, j)]) for j in range(3)]

    def test_augmented_assignment_rebinds(self, x):
        y = x
        y += 1
        assert type(y) is MLinExpr and type(x) is MVar


class TestAddSubtract:
    @pytest.mark.parametrize("build, constants, coeff", [
        (lambda x: x + 1, [1.0] * 3, 1.0),
        (lambda x: 1 + x, [1.0] * 3, 1.0),
        (lambda x: x - 1, [-1.0] * 3, 1.0),
        (lambda x: 1 - x, [1.0] * 3, -1.0),
        (lambda x: x + np.arange(3.0), [0.0, 1.0, 2.0], 1.0),
        (lambda x: np.arange(3.0) - x, [0.0, 1.0, 2.0], -1.0),
        (lambda x: x + sp.csr_matrix(np.ones((1, 3))), [1.0] * 3, 1.0),
    ])
    def test_numbers_and_arrays(self, x, build, constants, coeff):
        e = build(x)
        assert type(e) is MLinExpr
        got = full_terms(e)
        assert [c for c, t in got][-3:] == constants
        assert all(t == [(coeff, j % 3)] for j, (c, t) in enumerate(got))

    def test_matrix_variables(self, x, model):
        y = model.addMVar(3)
        model.update()
        e = x - y
        assert [t for c, t in full_terms(e)] == [[(1.0, j), (-1.0, j + 3)] for j in range(3)]

    def test_unsupported_names_the_expression(self, x):
        with pytest.raises(TypeError, match="MLinExpr"):
            x + None


class TestMatrixProduct:
    @pytest.mark.parametrize("make", [np.array, sp.csr_matrix, sp.csc_matrix, sp.coo_matrix])
    def test_with_matrices(self, x, make):
        a = make(np.array([[1.0, 0.0, 2.0], [0.0, 3.0, 0.0]]))
        e = a @ x
        assert type(e) is MLinExpr and e.shape == (2,)
        assert [sorted(t) for c, t in full_terms(e)] == [[(1.0, 0), (2.0, 2)], [(3.0, 1)]]
        f = x @ a.T
        assert type(f) is MLinExpr and f.shape == (2,)
        assert [sorted(t) for c, t in full_terms(f)] == [[(1.0, 0), (2.0, 2)], [(3.0, 1)]]

    def test_numpy_matrix(self, x):
        e = matrix([[1.0, 2.0, 3.0]]) @ x
        assert type(e) is MLinExpr and e.shape == (1,)

    @pytest.mark.parametrize("build", [lambda x: x @ 2, lambda x: 2 @ x])
    def test_number(self, x, build):
        with pytest.raises(ValueError, match="^Input operand does not have enough dimensions$"):
            build(x)

    def test_zero_dimensional_array(self, x):
        with pytest.raises(ValueError):
            x @ np.array(2.0)

    def test_string(self, x):
        with pytest.raises(TypeError):
            x @ "a"

    def test_quadratic(self, x, values):
        q = x @ x
        assert type(q) is MQuadExpr and q.shape == ()
        vx = values[x._idxarr()]
        assert np.allclose(quadratic_values(q, values), vx @ vx)


class TestPowerAndDivision:
    @pytest.mark.parametrize("exponent", [2, 2.0, np.float64(2), np.array(2.0)])
    def test_square(self, x, exponent, values):
        q = x ** exponent
        assert type(q) is MQuadExpr and q.shape == (3,)
        assert np.allclose(quadratic_values(q, values), values[x._idxarr()] ** 2)

    def test_square_with_more_dimensions(self, x, values):
        q = x ** np.array([[2.0]])
        assert type(q) is MQuadExpr and q.shape == (1, 3)
        assert np.allclose(quadratic_values(q, values), values[x._idxarr()].reshape(1, 3) ** 2)

    @pytest.mark.parametrize("exponent", [3, 1, 0.5, np.array([2.0, 2.0, 2.0]), True])
    def test_other_powers(self, x, exponent, values):
        r = x ** exponent
        assert type(r) is MNLExpr and r.shape == (3,)
        assert np.allclose(nonlinear_values(r, values), values[x._idxarr()] ** exponent)

    @pytest.mark.parametrize("base", [2, np.ones(3)])
    def test_reflected_power(self, x, base, values):
        r = base ** x
        assert type(r) is MNLExpr and r.shape == (3,)
        assert np.allclose(nonlinear_values(r, values), base ** values[x._idxarr()])

    def test_reflected_power_of_text(self, x):
        with pytest.raises(TypeError):
            "a" ** x

    def test_division_by_number(self, x):
        e = x / 4
        assert type(e) is MLinExpr and full_terms(e) == [(0.0, [(0.25, j)]) for j in range(3)]
        with pytest.raises(ZeroDivisionError, match="^float division by zero$"):
            x / 0

    @pytest.mark.parametrize("numerator, dense", [
        (1, 1.0),
        (np.ones(3), np.ones(3)),
        (sp.csr_matrix(np.ones((1, 3))), np.ones((1, 3))),
    ])
    def test_reflected_division(self, x, numerator, dense, values):
        r = numerator / x
        expected = dense / values[x._idxarr()]
        assert type(r) is MNLExpr and r.shape == expected.shape
        assert np.allclose(nonlinear_values(r, values), expected)

    def test_nl_property(self, x, values):
        a = x.nl
        assert type(a) is MNLExpr and a is not x.nl
        assert np.allclose(nonlinear_values(a, values), values[x._idxarr()])


class TestAgainstNumpy:
    """Expressions built from matrix variables, evaluated after a solve that fixes the variables
    at random values, agree with numpy on those values."""

    @pytest.fixture
    def fixed(self, model):
        rng = np.random.default_rng(7)
        vx, vy = rng.uniform(-5, 5, 3), rng.uniform(-5, 5, (2, 3))
        x = model.addMVar(3, lb=vx, ub=vx)
        y = model.addMVar((2, 3), lb=vy, ub=vy)
        model.optimize()
        return x, y, vx, vy, rng

    CASES = [
        lambda x, y, A, B, S: x * A[0] + 2,
        lambda x, y, A, B, S: A[0] * x - y,
        lambda x, y, A, B, S: 3.5 * y - x / 2,
        lambda x, y, A, B, S: B @ x + A[1],
        lambda x, y, A, B, S: x @ B.T - 1,
        lambda x, y, A, B, S: S @ x + x[0:2],
        lambda x, y, A, B, S: -(y * A) + y.T.T,
        lambda x, y, A, B, S: y.sum(axis=0) - x,
        lambda x, y, A, B, S: y.sum() + x.sum() * 2,
        lambda x, y, A, B, S: (x * np.ones((2, 3))) - y[::-1],
        lambda x, y, A, B, S: y[:, [0, 2]] @ B[:2, :2],
    ]

    @pytest.mark.parametrize("case", range(len(CASES)))
    def test_case(self, fixed, case):
        x, y, vx, vy, rng = fixed
        A, B = rng.uniform(-3, 3, (2, 3)), rng.uniform(-3, 3, (3, 3))
        S = sp.random(2, 3, density=0.7, random_state=3, format="csr")
        got = self.CASES[case](x, y, A, B, S).getValue()
        expected = self.CASES[case](vx, vy, A, B, S.toarray())
        assert np.shape(got) == np.shape(expected)
        assert np.allclose(got, expected, atol=1e-9, rtol=1e-9)


class TestResultClasses:
    """The class of the result for each operand kind."""

    OPERANDS = {
        "MVar": lambda m, x: m.addMVar(3),
        "array": lambda m, x: np.arange(1.0, 4.0),
        "sparse": lambda m, x: sp.csr_matrix(np.ones((1, 3))),
        "number": lambda m, x: 2.5,
        "Var": lambda m, x: m.addVar(),
        "LinExpr": lambda m, x: LinExpr(2.0, m.addVar()),
        "QuadExpr": lambda m, x: m.addVar() * m.addVar(),
        "NLExpr": lambda m, x: NLExpr._from_var(m.addVar()),
        "MLinExpr": lambda m, x: 2.0 * m.addMVar(3),
    }
    L, Q, N = MLinExpr, MQuadExpr, MNLExpr
    TABLE = [
        ("x * y", lambda x, y: x * y, dict(MVar=Q, array=L, sparse=L, number=L, Var=Q, LinExpr=Q, QuadExpr=N,
                                           NLExpr=N, MLinExpr=Q)),
        ("y * x", lambda x, y: y * x, dict(MVar=Q, array=L, sparse=L, number=L, Var=Q, LinExpr=Q, QuadExpr=N,
                                           NLExpr=N, MLinExpr=Q)),
        ("x + y", lambda x, y: x + y, dict(MVar=L, array=L, sparse=L, number=L, Var=L, LinExpr=L, QuadExpr=Q,
                                           NLExpr=N, MLinExpr=L)),
        ("y - x", lambda x, y: y - x, dict(MVar=L, array=L, sparse=L, number=L, Var=L, LinExpr=L, QuadExpr=Q,
                                           NLExpr=N, MLinExpr=L)),
        ("x / y", lambda x, y: x / y, dict(MVar=N, array=L, sparse=L, number=L, Var=N, LinExpr=N, QuadExpr=N,
                                           NLExpr=N, MLinExpr=N)),
        ("y / x", lambda x, y: y / x, dict(array=N, sparse=N, number=N, Var=N, LinExpr=N, QuadExpr=N, NLExpr=N)),
        ("x @ y", lambda x, y: x @ y, dict(MVar=Q, array=L)),
        ("x ** y", lambda x, y: x ** y, dict(MVar=N, array=N, number=N, Var=N, LinExpr=N, QuadExpr=N, NLExpr=N,
                                             MLinExpr=N)),
    ]

    @pytest.mark.parametrize("op, build, expected", TABLE, ids=[t[0] for t in TABLE])
    def test_table(self, model, x, op, build, expected):
        for kind, cls in expected.items():
            y = self.OPERANDS[kind](model, x)
            assert type(build(x, y)) is cls, (op, kind)

    @pytest.mark.parametrize("kind", ["Var", "LinExpr", "QuadExpr", "NLExpr"])
    def test_matrix_product_declined(self, model, x, kind):
        with pytest.raises(TypeError, match="unsupported operand type"):
            x @ self.OPERANDS[kind](model, x)

    def test_sparse_power_declined(self, x):
        with pytest.raises(TypeError, match="unsupported operand type"):
            x ** sp.csr_matrix(np.ones((1, 3)))


class TestZeroDimensionalAndEmpty:
    @pytest.fixture
    def z(self, model):
        v = model.addVar()
        model.update()
        return MVar.fromvar(v)

    @pytest.mark.parametrize("build, shape, compact", [
        (lambda z: z * 2, (), True),
        (lambda z: z + 1, (), True),
        (lambda z: z / 2, (), True),
        (lambda z: z * np.ones(3), (3,), True),
        (lambda z: np.ones((3, 3)) * z, (3, 3), False),
        (lambda z: -z, (), True),
    ])
    def test_zero_dimensional(self, z, build, shape, compact):
        e = build(z)
        assert type(e) is MLinExpr and e.shape == shape and e._is_compact == compact
        v = z.item()
        assert all(t == [(t[0][0], v._colno)] and t[0][0] != 0 for c, t in full_terms(e))

    def test_zero_dimensional_matrix_product(self, z):
        with pytest.raises(ValueError, match=r"^Left operand has not enough dimensions \(0\)$"):
            z @ np.ones(1)

    @pytest.mark.parametrize("build, shape", [
        (lambda e, f: e + 1, (0,)),
        (lambda e, f: 2 * e, (0,)),
        (lambda e, f: f * 2.0, (0, 3)),
        (lambda e, f: np.ones((2, 0)) @ e, (2,)),
        (lambda e, f: e @ np.ones((0, 2)), (2,)),
        (lambda e, f: sp.csr_matrix((2, 0)) @ e, (2,)),
    ])
    def test_empty(self, model, build, shape):
        e, f = model.addMVar(0), model.addMVar((0, 3))
        r = build(e, f)
        assert type(r) is MLinExpr and r.shape == shape
        assert all(t == [] for c, t in full_terms(r))
