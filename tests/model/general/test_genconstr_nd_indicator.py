"""Indicator constraints over arrays: broadcasting of antecedents, values, expressions and
right-hand sides, element names, the refusals with their texts, the caller's objects left as they
were, and a fixed-charge model solved through them."""
import numpy as np
import pytest

from tavrinpy._core import GenConstr, LinExpr
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR
from tavrinpy._zandor import MGenConstr, MLinExpr, MVar

INVALID = TVR.ERROR_INVALID_ARGUMENT


@pytest.fixture
def m():
    model = Model("nd")
    model.addMVar(3, vtype="B", name="b")
    model.addMVar(3, ub=10, name="x")
    model.addVar(vtype="B", name="z")
    model.update()
    yield model
    model.dispose()


@pytest.fixture
def bx(m):
    v = m.getVars()
    return MVar.fromlist(v[0:3]), MVar.fromlist(v[3:6]), v[6]


def rows(m, handle):
    """What the library holds for each element, in row-major order."""
    m.update()
    out = []
    for g in handle._constrarr.flat:
        binvar, binval, le, sense, rhs = m.getGenConstrIndicator(g)
        terms = [(le.getVar(k).VarName, le.getCoeff(k)) for k in range(le.size())]
        out.append((g.GenConstrName, binvar.VarName, binval, terms, sense, rhs))
    return out


def test_expression_and_rhs_arrays_with_names(m, bx):
    b, x, _ = bx
    g = m.addGenConstrIndicator(b, True, 2 * x + 1, TVR.LESS_EQUAL, np.array([3.0, 4.0, 5.0]), name="c")
    assert type(g) is MGenConstr and g.shape == (3,)
    assert all(type(e) is GenConstr for e in g.tolist()) and m._genconstrs == g.tolist()
    assert rows(m, g) == [(f"c[{i}]", f"b[{i}]", 1, [(f"x[{i}]", 2.0)], "<", 2.0 + i) for i in range(3)]


def test_rhs_broadcasts_the_result_to_two_dimensions(m, bx):
    b, x, _ = bx
    rhs = np.arange(6.0).reshape(2, 3)
    g = m.addGenConstrIndicator(b, np.array([1, 0, 1]), x, TVR.GREATER_EQUAL, rhs, name="c")
    assert g.shape == (2, 3)
    got = rows(m, g)
    assert [r[0] for r in got] == ["c[0,0]", "c[0,1]", "c[0,2]", "c[1,0]", "c[1,1]", "c[1,2]"]
    assert [(r[1], r[2], r[5]) for r in got] == [(f"b[{j}]", [1, 0, 1][j], 3.0 * i + j)
                                                 for i in range(2) for j in range(3)]


def test_single_antecedent_triggers_every_row(m, bx):
    _, x, z = bx
    g = m.addGenConstrIndicator(z, 0, MLinExpr._from_mvar(x, True), TVR.EQUAL, 1.0)
    assert [(r[0], r[1], r[2], r[4], r[5]) for r in rows(m, g)] == [("", "z", 0, "=", 1.0)] * 3


def test_comparison_forms(m, bx):
    b, x, _ = bx
    g = m.addGenConstrIndicator(b, 1, x <= np.array([1.0, 2.0, 3.0]), name="t")
    assert [(r[0], r[3], r[5]) for r in rows(m, g)] == [(f"t[{i}]", [(f"x[{i}]", 1.0)], i + 1.0) for i in range(3)]
    g = m.addConstr((1 * b == 1) >> (x >= 2), name="i")
    assert [(r[0], r[4], r[5]) for r in rows(m, g)] == [(f"i[{i}]", ">", 2.0) for i in range(3)]


@pytest.mark.parametrize("lhs, index, rhs", [
    (np.array([1.0, 2.0, 3.0]), slice(None), [4.0, 3.0, 2.0]),
    (7.0, 0, [-2.0]),
    (LinExpr(2.0), 0, [3.0]),
])
def test_constant_expressions(m, bx, lhs, index, rhs):
    b, _, _ = bx
    g = m.addGenConstrIndicator(b[index], 1, lhs, TVR.LESS_EQUAL, 5.0)
    assert [(r[3], r[5]) for r in rows(m, g)] == [([], v) for v in rhs]


def test_constant_truth_values(m, bx):
    b, _, _ = bx
    g = m.addGenConstrIndicator(b, 1, np.array([True, False, True]))
    assert [(r[3], r[4], r[5]) for r in rows(m, g)] == [([], "<", 0.0), ([], "<", -1.0), ([], "<", 0.0)]
    g = m.addGenConstrIndicator(b, 1, False)
    assert g.shape == (3,) and [r[5] for r in rows(m, g)] == [-1.0] * 3


def test_zero_dimensional_and_empty(m, bx):
    b, x, _ = bx
    g = m.addGenConstrIndicator(b[1], 1, x[2], TVR.LESS_EQUAL, 4.0, name="c")
    assert g.shape == () and rows(m, g) == [("c", "b[1]", 1, [("x[2]", 1.0)], "<", 4.0)]
    before = len(m._genconstrs)
    e = m.addGenConstrIndicator(b[:0], 1, x[:0], TVR.LESS_EQUAL, 1.0, name="c")
    assert e.shape == (0,) and e._cmodel is None and len(m._genconstrs) == before


@pytest.mark.parametrize("comparison, shape", [
    (lambda b, x: (b[:0] == 1) >> (x[:0] <= 0), (0,)),
    (lambda b, x: (b[:0] == 1) >> (2 * x[:0] + 1.0 <= 0), (0,)),
    (lambda b, x: (b[:0] + 0.0 == 1) >> (x[:0] <= 0), (0,)),
    (lambda b, x: (b[:0] - 1 == 0) >> (x[:0] >= 0), (0,)),
    (lambda b, x: (b.reshape(3, 1)[:, :0] == 0) >> (x.reshape(3, 1)[:, :0] == np.zeros((3, 0))), (3, 0)),
])
def test_empty_matrix_indicator_in_addconstr(m, bx, comparison, shape):
    b, x, _ = bx
    g = m.addConstr(comparison(b, x), name="c")
    assert isinstance(g, MGenConstr) and g.shape == shape
    m.update()
    assert m.NumGenConstrs == 0 and m._genconstrs == []


@pytest.mark.parametrize("name, expected", [(None, ""), ("", ""), (b"c", "c[0]"), ("\u00e9", "\u00e9[0]")])
def test_names(m, bx, name, expected):
    b, x, _ = bx
    g = m.addGenConstrIndicator(b, 1, x, TVR.LESS_EQUAL, 1.0, name=name)
    assert rows(m, g)[0][0] == expected


@pytest.mark.parametrize("call, text", [
    (lambda m, b, x, z: m._addNDGenConstrIndicator(3, 1, x, "<", 1.0, ""), "'binvar' must be a Var or MVar"),
    (lambda m, b, x, z: m._addNDGenConstrIndicator(b, "x", x, "<", 1.0, ""), "'binval' must be a scalar or ndarray"),
    (lambda m, b, x, z: m._addNDGenConstrIndicator(b, 1, [1, 2], "<", 1.0, ""),
     "Invalid lhs argument for general constraint of indicator type"),
    (lambda m, b, x, z: m._addNDGenConstrIndicator(b, 1, x, "<", [1.0], ""),
     "Invalid rhs argument for general constraint of indicator type"),
    (lambda m, b, x, z: m.addGenConstrIndicator(b, 1, x <= x),
     "Invalid rhs argument for general constraint of indicator type"),
    (lambda m, b, x, z: m.addGenConstrIndicator(b, 1, x, "!", 1.0),
     "Invalid sense argument for general constraint of indicator type"),
])
def test_invalid_arguments(m, bx, call, text):
    b, x, z = bx
    with pytest.raises(TavrinError) as e:
        call(m, b, x, z)
    assert (e.value.errno, str(e.value)) == (INVALID, text)
    assert m._genconstrs == []


@pytest.mark.parametrize("binval, lhs_of, rhs, text", [
    (np.ones((2, 3)), lambda x, z: x, 1.0, "broadcasting not allowed for binvar shape (3,) across binval shape (2, 3)"),
    (1, lambda x, z: z, 1.0, "broadcasting not allowed for constraint shape () across predicate shape (3,)"),
])
def test_broadcasting_refusals(m, bx, binval, lhs_of, rhs, text):
    b, x, z = bx
    with pytest.raises(ValueError) as e:
        m.addGenConstrIndicator(b, binval, lhs_of(x, z), TVR.LESS_EQUAL, rhs)
    assert str(e.value) == text and m._genconstrs == []


def test_incompatible_rhs_shape(m, bx):
    b, x, _ = bx
    with pytest.raises(ValueError):
        m.addGenConstrIndicator(b, 1, x, TVR.LESS_EQUAL, np.ones(2))
    assert m._genconstrs == []


def test_removed_or_foreign_variables(m, bx):
    b, x, z = bx
    m.remove(z)
    m.update()
    with pytest.raises(TavrinError) as e:
        m.addGenConstrIndicator(z, 1, x, TVR.LESS_EQUAL, 1.0)
    assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
    other = Model()
    y = other.addMVar(3)
    other.update()
    with pytest.raises(TavrinError) as e:
        m.addGenConstrIndicator(b, 1, y, TVR.LESS_EQUAL, 1.0)
    assert str(e.value) == "Variable not in model"
    other.dispose()


def test_callers_objects_only_read(m, bx):
    b, x, _ = bx
    le = MLinExpr._from_mvar(x, True) + MLinExpr._from_mvar(x, True)
    elements = le._learr.tolist()
    texts = [repr(e) for e in elements]
    compact = np.eye(3) @ x
    rhs = np.array([1.0, 2.0, 3.0])
    binval = np.array([1, 1, 0])
    for array in (rhs, binval):
        array.setflags(write=False)
    m.addGenConstrIndicator(b, binval, le, TVR.LESS_EQUAL, rhs)
    m.addGenConstrIndicator(b, binval, compact, TVR.LESS_EQUAL, rhs)
    assert le._learr.tolist() == elements and [repr(e) for e in elements] == texts
    assert compact._is_compact
    assert rows(m, MGenConstr.fromlist(m._genconstrs))[5][3] == [("x[2]", 1.0)]


def test_fixed_charge_model_solves():
    m = Model("fixed charge")
    demand = np.array([2.0, 0.0, 3.0])
    b = m.addMVar(3, vtype="B", name="open")
    x = m.addMVar(3, ub=10, name="ship")
    m.addConstr(x >= demand)
    g = m.addGenConstrIndicator(b, False, x, TVR.LESS_EQUAL, 0.0, name="closed")
    m.setObjective(x.sum() + 10 * b.sum())
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(25.0)
    assert np.allclose(b.X, [1, 0, 1]) and np.allclose(x.X, demand)
    for bi, xi in zip(b.X, x.X):
        assert bi > 0.5 or xi <= 1e-6
    assert m.NumGenConstrs == 3 and g.GenConstrName.tolist() == ["closed[0]", "closed[1]", "closed[2]"]
    m.dispose()


@pytest.mark.parametrize("binval, expected", [
    (np.array([True, False, True]), [1, 0, 1]),
    (np.True_, [1, 1, 1]),
    (False, [0, 0, 0]),
])
def test_antecedent_values(m, bx, binval, expected):
    b, x, _ = bx
    g = m.addGenConstrIndicator(b, binval, x, TVR.LESS_EQUAL, 1.0)
    assert [r[2] for r in rows(m, g)] == expected


@pytest.mark.parametrize("spoil", [
    lambda m, b, x, z: (MVar.fromlist([b[0].item(), z, b[2].item()]), x),
    lambda m, b, x, z: (b, MLinExpr._from_mvar(MVar.fromlist([x[0].item(), x[1].item(), z]), True)),
])
def test_a_refused_element_adds_nothing(m, bx, spoil):
    b, x, z = bx
    m.remove(z)
    m.update()
    antecedents, lhs = spoil(m, b, x, z)
    with pytest.raises(TavrinError) as e:
        m.addGenConstrIndicator(antecedents, 1, lhs, TVR.LESS_EQUAL, 1.0)
    assert str(e.value) == "Variable not in model"
    m.update()
    assert m._genconstrs == [] and m.NumGenConstrs == 0


@pytest.mark.parametrize("condition, trigger", [
    (lambda B: B == 1, [1, 1, 1]),
    (lambda B: 1 * B == 1, [1, 1, 1]),
    (lambda B: B == 0, [0, 0, 0]),
    (lambda B: B == np.array([1, 0, 1]), [1, 0, 1]),
])
def test_matrix_conditions_trigger_at_their_right_side(condition, trigger):
    m = Model()
    m.Params.OutputFlag = 0
    B, X = m.addMVar(3, vtype="B"), m.addMVar(3, ub=10)
    m.addConstr(condition(B) >> (X <= 3))
    m.update()
    assert [m.getGenConstrIndicator(g)[1] for g in m.getGenConstrs()] == trigger
    m.setObjective(X.sum() - B.sum(), TVR.MAXIMIZE)
    m.optimize()
    for b, x, t in zip(B.X, X.X, trigger):
        assert round(b) != t or x <= 3 + 1e-6
