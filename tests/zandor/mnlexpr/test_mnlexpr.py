"""MNLExpr: tree arrays of every matrix operand, element-wise operators, powers, comparisons,
indexing and assignment, sums and matrix products, checked against numpy on the trees' values."""
import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import MNLExpr, TavrinError, TempConstr, TVR, nlfunc
from tavrinpy._core import NLExpr, Var, _ExprTree

from ..mlinexpr_eval import variables
from ..nlexpr_eval import evaluate, tree_value

VALUES = np.linspace(0.3, 1.7, 12)


def x_of(shape=(3,), start=0):
    return variables(shape, start)


def vals(mvar):
    return VALUES[[v._colno for v in mvar._vararr.flat]].reshape(mvar.shape)


def test_factories_and_shape_queries():
    x = x_of((2, 3))
    e = MNLExpr._from_mvar(x)
    assert type(e) is MNLExpr and e.shape == (2, 3) and e.size == 6 and e.ndim == 2
    assert all(type(n) is NLExpr for n in e._nlearr.flat)
    zero_d = MNLExpr._from_mvar(x_of(()))
    assert zero_d.shape == () and zero_d.size == 1 and zero_d.ndim == 0
    item = zero_d.item()
    assert item is not zero_d._nlearr.item() and item._root.opcode == TVR.OPCODE_VARIABLE
    consts = MNLExpr._from_ndarray(np.array([1.5, 2.0]))
    assert [n._root.children[0] for n in consts._nlearr] == [1.5, 2.0]
    arr = np.array([NLExpr._from_constant(1.0)], dtype=object)
    assert MNLExpr(arr)._nlearr is arr


def test_tree_array_of_each_operand_kind():
    x = x_of()
    e = MNLExpr._from_mvar(x)
    trees = MNLExpr._coerce_to_exprtree_array(e)
    assert all(t is n._root for t, n in zip(trees, e._nlearr))
    for operand, expected in [(x, vals(x)), (2 * x + 1, 2 * vals(x) + 1), (x * x + x, vals(x) ** 2 + vals(x)),
                              (np.array([1, 2, 3]), np.array([1.0, 2.0, 3.0]))]:
        trees = MNLExpr._coerce_to_exprtree_array(operand)
        assert trees.shape == (3,)
        assert [tree_value(t, VALUES) for t in trees] == pytest.approx(expected, abs=1e-12)
    compact = np.ones((2, 3)) @ x
    MNLExpr._coerce_to_exprtree_array(compact)
    assert compact._is_compact


@pytest.mark.parametrize("operand", [1.0, Var(None, 0), [1.0, 2.0], None])
def test_tree_array_refuses_single_operands(operand):
    with pytest.raises(TypeError, match=r"^Unsupported operand '" + __import__("re").escape(f"{operand}") + "'$"):
        MNLExpr._coerce_to_exprtree_array(operand)


def test_quadratic_element_with_one_term_is_that_term():
    x = x_of()
    tree = MNLExpr._coerce_to_exprtree_array(x * x)[0]
    assert tree.opcode == TVR.OPCODE_MULTIPLY


RANDOM = [
    (lambda x, y: nlfunc.sin(x) + x ** 3, lambda a, b: np.sin(a) + a ** 3),
    (lambda x, y: x / y, lambda a, b: a / b),
    (lambda x, y: nlfunc.exp(np.arange(9.0).reshape(3, 3) / 10 @ x),
     lambda a, b: np.exp(np.arange(9.0).reshape(3, 3) / 10 @ a)),
    (lambda x, y: 2 ** (x / y) - nlfunc.log(y) * 3, lambda a, b: 2 ** (a / b) - np.log(b) * 3),
    (lambda x, y: -(x ** 2.5) / (1 + y), lambda a, b: -(a ** 2.5) / (1 + b)),
    (lambda x, y: np.ones(3) - nlfunc.cos(x) * y, lambda a, b: 1 - np.cos(a) * b),
    (lambda x, y: (nlfunc.sqrt(x) @ np.arange(6.0).reshape(3, 2)),
     lambda a, b: np.sqrt(a) @ np.arange(6.0).reshape(3, 2)),
    (lambda x, y: (x / y).sum(), lambda a, b: (a / b).sum()),
    (lambda x, y: nlfunc.tanh(x) @ sp.csr_matrix(np.array([[1.0, 0.0], [2.0, 1.0], [0.0, 3.0]])),
     lambda a, b: np.tanh(a) @ np.array([[1.0, 0.0], [2.0, 1.0], [0.0, 3.0]])),
    (lambda x, y: sp.eye(3) @ nlfunc.logistic(y), lambda a, b: 1 / (1 + np.exp(-b))),
    (lambda x, y: (x / y) @ (x * y), lambda a, b: (a / b) @ (a * b)),
    (lambda x, y: (x + 1) ** (nlfunc.sin(y) + 2), lambda a, b: (a + 1) ** (np.sin(b) + 2)),
]


@pytest.mark.parametrize("build, reference", RANDOM)
def test_values_agree_with_numpy(build, reference):
    x, y = x_of((3,)), x_of((3,), start=3)
    e = build(x, y)
    assert type(e) is MNLExpr
    np.testing.assert_allclose(evaluate(e, VALUES), reference(vals(x), vals(y)), rtol=1e-9, atol=1e-9)


def test_random_trees_agree_with_numpy():
    rng = np.random.default_rng(7)
    x = x_of((2, 3))
    unary = [(nlfunc.sin, np.sin), (nlfunc.exp, np.exp), (nlfunc.cos, np.cos), (lambda e: -e, np.negative)]
    binary = [(lambda a, b: a + b, np.add), (lambda a, b: a * b, np.multiply), (lambda a, b: a - b, np.subtract),
              (lambda a, b: a / (2 + b * b), lambda a, b: a / (2 + b * b))]
    for _ in range(20):
        e, ref = MNLExpr._from_mvar(x), vals(x)
        for _ in range(5):
            if rng.random() < 0.5:
                f, g = unary[rng.integers(len(unary))]
                e, ref = f(e), g(ref)
            else:
                c = rng.normal(size=(3,))
                f, g = binary[rng.integers(len(binary))]
                e, ref = f(e, c), g(ref, c)
        np.testing.assert_allclose(evaluate(e, VALUES), ref, rtol=1e-9, atol=1e-9)


def test_broadcasting_and_shapes():
    x = x_of((2, 3))
    e = MNLExpr._from_mvar(x)
    assert (e + np.ones(3)).shape == (2, 3)
    assert (np.ones((4, 1, 3)) * e).shape == (4, 2, 3)
    with pytest.raises(ValueError):
        e + np.ones(2)
    with pytest.raises(TypeError):
        e + [1.0, 2.0, 3.0]


def test_powers_of_two_are_squares():
    e = MNLExpr._from_mvar(x_of())
    for two in (2, 2.0, np.float64(2.0), np.array(2.0)):
        assert all(n._root.opcode == TVR.OPCODE_SQUARE for n in (e ** two)._nlearr)
    assert (e ** np.array([[2.0]])).shape == (1, 3)
    mixed = e ** np.array([2.0, 3.0, 2.0])
    assert [n._root.opcode for n in mixed._nlearr] == [TVR.OPCODE_POW] * 3
    assert all(n._root.opcode == TVR.OPCODE_POW for n in (2 ** e)._nlearr)
    assert (2 ** e)._nlearr[0]._root.children[0].opcode == TVR.OPCODE_CONSTANT


def test_in_place_forms_rebind_the_trees():
    e = MNLExpr._from_mvar(x_of())
    arr, first = e._nlearr, e._nlearr[0]
    before = first._root
    e += 1.0
    e **= 2
    e /= np.array([1.0, 2.0, 4.0])
    assert e._nlearr is arr and e._nlearr[0] is first
    assert first._root.opcode == TVR.OPCODE_DIVIDE
    assert first._root.children[0].opcode == TVR.OPCODE_SQUARE
    assert first._root.children[0].children[0].children[0] is before
    with pytest.raises(ValueError):
        e *= np.ones((2, 3))


def test_minus_shares_the_tree():
    e = MNLExpr._from_mvar(x_of())
    d = e - e
    assert d._nlearr[0]._root.children[0] is d._nlearr[0]._root.children[1]


def test_comparisons():
    e = MNLExpr._from_mvar(x_of())
    for tc, sense, rhs in [(e == 1.5, TVR.EQUAL, 1.5), (e <= 2, TVR.LESS_EQUAL, 2), (0 <= e, TVR.GREATER_EQUAL, 0)]:
        assert type(tc) is TempConstr and tc._lhs is e and tc._sense == sense and tc._rhs == rhs
    for ne in (lambda: e != 0, lambda: 0 != e, lambda: e != e):
        with pytest.raises(TavrinError, match="^Inequality constraints not supported$") as info:
            ne()
        assert info.value.errno == TVR.ERROR_INVALID_ARGUMENT
    with pytest.raises(TypeError):
        e < 1
    with pytest.raises(TypeError):
        hash(e)


def test_text_form():
    e = MNLExpr._from_mvar(x_of((2,)))
    elements = [str(n) for n in e._nlearr]
    assert repr(e) == f"<MNLExpr (2,)>\narray([ {elements[0]},  {elements[1]}])"
    assert repr(e[0]).startswith("<MNLExpr ()>\n")
    assert repr(e[0:0]) == "<MNLExpr (0,)>\narray([])"


def test_indexing_views_and_copies():
    m = MNLExpr._from_mvar(x_of((4,)))
    r = m[0]
    assert r.shape == () and r._nlearr.item() is m._nlearr[0]
    m[0:2][1] = 3.0
    assert m._nlearr[1]._root.opcode == TVR.OPCODE_CONSTANT
    copies = m[[2, 3]]
    copies[0] = 5.0
    assert m._nlearr[2]._root.opcode == TVR.OPCODE_VARIABLE
    m2 = MNLExpr._from_mvar(x_of((2, 3)))
    mixed = m2[:, [0, 1]]
    mixed[0, 0] = 1.0
    assert m2._nlearr[0, 0]._root.opcode == TVR.OPCODE_VARIABLE


def test_assignment():
    m = MNLExpr._from_mvar(x_of((2, 3)))
    keep = m._nlearr[1, 1]
    m[1] = x_of((3,), start=6)
    assert m._nlearr[1, 1] is keep and keep._root.children[0]._colno == 7
    m[[0, 0], [0, 2]] = 4.0
    assert m._nlearr[0, 2]._root.children == (4.0,)
    with pytest.raises(ValueError, match=r"^Cannot assign <class 'list'> to MNLExpr$"):
        m[0] = [1.0, 2.0, 3.0]
    with pytest.raises(ValueError):
        m[0, 0] = np.array([2.0])
    with pytest.raises(ValueError):
        m[0:0] = 1.0


def test_sum_over_axes():
    x = x_of((2, 3))
    e = nlfunc.sin(x)
    ref = np.sin(vals(x))
    for axis in (None, 0, 1, -1, (0, 1), (0, 0)):
        np.testing.assert_allclose(evaluate(e.sum(axis), VALUES), ref.sum(axis=axis if axis != (0, 0) else 0))
    assert e.sum()._nlearr.item()._root.opcode == TVR.OPCODE_PLUS
    with pytest.raises(TavrinError, match=r"^Invalid axis specifications: 2$") as info:
        e.sum(2)
    assert info.value.errno == -1
    with pytest.raises(TypeError):
        e.sum([0])


def test_products():
    x = x_of((3,))
    e = MNLExpr._from_mvar(x)
    assert (e @ e).shape == ()
    assert (np.ones((2, 3)) @ e).shape == (2,)
    ident = e @ sp.eye(3)
    assert all(r._root is t._root for r, t in zip(ident._nlearr, e._nlearr))
    with pytest.raises(ValueError):
        e @ np.ones((2, 2))
    with pytest.raises(TypeError):
        e @ [1, 2, 3]
    assert e.__rmatmul__(e) is NotImplemented


def test_matrix_operators_yield_nonlinear_results():
    x, y = x_of(), x_of(start=3)
    for r in (x / y, x ** 3, 2 ** x, (2 * x + 1) ** 0.5, (x * y) / x, x * nlfunc.sin(y), nlfunc.sin(y) @ (x * x)):
        assert type(r) is MNLExpr


def test_nonlinear_constraints_over_arrays(model):
    x = model.addMVar((2, 3), lb=1.0, ub=2.0)
    c = model.addConstr(nlfunc.sin(x) + x ** 3 <= 3, name="c")
    assert type(c).__name__ == "MNLConstr" and c.shape == (2, 3)
    model.update()
    assert len(model.getNLConstrs()) == 6
    opcode, data, parent = model.getNLConstrLHSAdv(c[0, 1].item())
    assert opcode[0] == TVR.OPCODE_PLUS
    assert repr(c) == "<MNLConstr (2, 3)>"
    empty = model.addConstr(MNLExpr._from_mvar(x[0:0]) <= 1)
    assert empty.shape == (0, 3)


def test_small_matrix_nlp_reaches_its_optimum(model):
    # min sum((x - a)^2 / 1) subject to x_i * x_j products through exp: optimum at x = log(b)
    b = np.array([1.5, 2.0, 3.0])
    x = model.addMVar(3, lb=-5.0, ub=5.0)
    x.Start = np.zeros(3)
    model.addConstr(nlfunc.exp(x) <= b)
    model.setObjective(-x.sum(), TVR.MINIMIZE)
    model.optimize()
    np.testing.assert_allclose(x.X, np.log(b), atol=1e-5)


@pytest.mark.parametrize("build", [nlfunc.sin, lambda e: e + 1.0, lambda e: -MNLExpr._from_mvar(e), lambda e: e / e])
def test_empty_operands_give_empty_results(build):
    assert build(x_of((0,))).shape == (0,)


def test_general_nonlinear_constraints_over_arrays(model):
    x = model.addMVar(3, lb=[0.0, 0.5, 1.0], ub=[0.0, 0.5, 1.0])
    z = model.addMVar(3, lb=-10.0, ub=10.0)
    with pytest.warns(DeprecationWarning):
        g = model.addGenConstrNL(z, nlfunc.exp(x) * 2, name="g")
    assert type(g).__name__ == "MGenConstr" and g.shape == (3,)
    model.setObjective(z.sum(), TVR.MINIMIZE)
    model.optimize()
    np.testing.assert_allclose(z.X, 2 * np.exp([0.0, 0.5, 1.0]), atol=1e-6)


def test_chained_rosenbrock_through_slices(model):
    x = model.addMVar(4, lb=-3.0, ub=3.0)
    x.Start = np.full(4, -1.2)
    e = MNLExpr._from_mvar(x)
    terms = 100 * (e[1:] - e[:-1] ** 2) ** 2 + (1 - e[:-1]) ** 2
    model.setObjective(terms.sum(), TVR.MINIMIZE)
    model.optimize()
    np.testing.assert_allclose(x.X, np.ones(4), atol=1e-4)
    assert model.ObjVal == pytest.approx(0.0, abs=1e-7)
