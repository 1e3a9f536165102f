"""Constructors and methods of LinExpr and QuadExpr."""
import numpy as np
import pytest

from tavrinpy._core import LinExpr, QuadExpr, Var
from tavrinpy._exception import TavrinError


def terms(e):
    """(coefficient, variable index) pairs of a LinExpr, variables told apart by their column."""
    return [(e.getCoeff(i), e.getVar(i)._colno) for i in range(e.size())]


def quad_terms(q):
    return [(q.getCoeff(i), q.getVar1(i)._colno, q.getVar2(i)._colno) for i in range(q.size())]


@pytest.mark.parametrize("args, expected, constant", [
    (lambda xs: (), [], 0.0),
    (lambda xs: (2.5,), [], 2.5),
    (lambda xs: (np.int64(3),), [], 3.0),
    (lambda xs: (xs[0],), [(1.0, 0)], 0.0),
    (lambda xs: (1.5, xs[0]), [(1.5, 0)], 0.0),
    (lambda xs: ([1, 2.5], xs[:2]), [(1.0, 0), (2.5, 1)], 0.0),
    (lambda xs: (np.array([1.0, 2.5]), xs[:2]), [(1.0, 0), (2.5, 1)], 0.0),
    (lambda xs: (np.array([[1.0, 9.0], [2.5, 9.0]])[:, 0], np.array(xs[:2], dtype=object)), [(1.0, 0), (2.5, 1)], 0.0),
    (lambda xs: (np.array([1, 3], dtype=np.int32), tuple(xs[:2])), [(1.0, 0), (3.0, 1)], 0.0),
    (lambda xs: ([(2, xs[1]), (-1.0, xs[0])],), [(2.0, 1), (-1.0, 0)], 0.0),
], ids=["empty", "number", "numpy int", "Var", "coeff and Var", "lists", "numpy", "numpy view", "int32",
        "pairs"])
def test_linexpr_constructors(args, expected, constant, xs):
    e = LinExpr(*args(xs))
    assert terms(e) == expected and e.getConstant() == constant
    assert all(type(e.getCoeff(i)) is float for i in range(e.size()))


def test_constructors_copy_what_they_are_given(xs):
    coeffs, variables = [1.0, 2.0], xs[:2]
    a, b = LinExpr(coeffs, variables), LinExpr(coeffs, variables)
    a.addTerms(3.0, xs[2])
    assert terms(b) == [(1.0, 0), (2.0, 1)] and coeffs == [1.0, 2.0] and len(variables) == 2
    c = LinExpr(a)
    c.addConstant(1.0)
    assert a.getConstant() == 0.0 and terms(c) == terms(a)
    assert LinExpr() is not LinExpr()


@pytest.mark.parametrize("args, error", [
    (lambda xs: ([1.0], xs[:2]), ValueError),
    (lambda xs: ([1.0, 2.0], [1, 2]), TypeError),
    (lambda xs: (["a"], xs[:1]), TypeError),
    (lambda xs: ("ab", xs[:2]), TypeError),
    (lambda xs: (xs[0] * xs[1],), TypeError),
    (lambda xs: ("x",), TypeError),
    (lambda xs: ([(1.0, 2.0)],), TypeError),
    (lambda xs: ([(1.0,)],), ValueError),
    (lambda xs: (1, 2, 3), TypeError),
])
def test_linexpr_constructor_errors(args, error, xs):
    with pytest.raises(error):
        LinExpr(*args(xs))


class Emptying:
    """A number that empties the list holding it when converted."""

    def __init__(self, owner):
        self.owner = owner

    def __float__(self):
        self.owner.clear()
        return 1.0


def test_coefficients_that_empty_their_list_while_read_are_refused(xs):
    coeffs = []
    coeffs += [Emptying(coeffs), 2.0, 3.0]
    with pytest.raises(RuntimeError, match="changed size"):
        LinExpr(coeffs, xs[:3])


def test_linexpr_accessors_and_errors(xs):
    e = 2 * xs[0] - xs[1] + 4
    assert e.size() == 2 and e.getVar(1) is xs[1] and e.getCoeff(1) == -1.0 and e.getConstant() == 4.0
    for i in (2, -1):
        with pytest.raises(IndexError):
            e.getVar(i)
    with pytest.raises(TypeError):
        e.getCoeff(0.5)


def test_linexpr_in_place_methods(xs):
    x, y, z = xs[:3]
    e = LinExpr([1.0], [x])
    e.addTerms([2, 3], [y, z])
    e.addTerms(4.0, x)
    e.addConstant(1.5)
    e.add(y + 1, 2)
    e.add(z)
    assert terms(e) == [(1.0, 0), (2.0, 1), (3.0, 2), (4.0, 0), (2.0, 1), (1.0, 2)]
    assert e.getConstant() == 3.5
    e.remove(0)
    e.remove(y)
    assert terms(e) == [(3.0, 2), (4.0, 0), (1.0, 2)]
    e._normalize()
    assert terms(e) == [(4.0, 2), (4.0, 0)]
    e._mul(0.5)
    assert terms(e) == [(2.0, 2), (2.0, 0)] and e.getConstant() == 1.75
    with pytest.raises(TypeError):
        e.add(x * y)
    with pytest.raises(TypeError):
        e.addConstant("1")
    with pytest.raises(ValueError):
        e.addTerms([1.0], [x, y])
    assert terms(e) == [(2.0, 2), (2.0, 0)]
    e.clear()
    assert e.size() == 0 and e.getConstant() == 0.0


def test_normalize_merges_and_drops_zeros(xs):
    x, y = xs[:2]
    e = sum([x, y, -1.0 * x, 2 * y, x] * 10)
    e._normalize()
    assert terms(e) == [(10.0, 0), (30.0, 1)]
    q = x * y + y * x + x * x - x * x + 0 * y + y
    q._normalize()
    assert quad_terms(q) == [(2.0, 0, 1)] and terms(q.getLinExpr()) == [(1.0, 1)]


def test_copy_shares_nothing(xs):
    e = sum(float(i) * xs[i % 6] for i in range(30)) + 1
    c = e.copy()
    c.addTerms(1.0, xs[0])
    c._mul(2)
    assert e.size() == 30 and c.size() == 31 and e.getConstant() == 1.0
    q = xs[0] * xs[1] + e
    qc = q.copy()
    qc.addTerms(1.0, xs[0], xs[0])
    qc.getLinExpr().addConstant(5)
    assert q.size() == 1 and q.getConstant() == 1.0 and qc.size() == 2


def test_quadexpr_constructors_and_methods(xs):
    x, y, z = xs[:3]
    assert QuadExpr().size() == 0 and QuadExpr(2).getConstant() == 2.0
    assert terms(QuadExpr(x).getLinExpr()) == [(1.0, 0)]
    q = QuadExpr(2 * x + 1)
    q.addTerms([1.0, 2.0], [x, y], [y, z])
    q.addTerms(3.0, z)
    q.add(x * x, 2)
    q.add(y)
    q.addConstant(1)
    assert quad_terms(q) == [(1.0, 0, 1), (2.0, 1, 2), (2.0, 0, 0)]
    assert terms(q.getLinExpr()) == [(2.0, 0), (3.0, 2), (1.0, 1)] and q.getConstant() == 2.0
    assert [(c, a._colno, b._colno) for c, a, b in q.quadTerms()] == quad_terms(q)
    lin = q.getLinExpr()
    assert q.getLinExpr() is lin
    q.remove(0)
    assert quad_terms(q) == [(2.0, 1, 2), (2.0, 0, 0)]
    q.remove(x)
    assert quad_terms(q) == [(2.0, 1, 2)] and terms(lin) == [(3.0, 2), (1.0, 1)]
    q._mul(-1)
    assert quad_terms(q) == [(-2.0, 1, 2)] and q.getConstant() == -2.0
    copy = QuadExpr(q)
    q.clear()
    assert q.size() == 0 and lin.size() == 0 and q.getLinExpr() is lin and copy.size() == 1
    with pytest.raises(TypeError):
        QuadExpr("x")
    with pytest.raises(IndexError):
        copy.getVar1(1)


def test_text(xs):
    x, y = xs[:2]
    assert str(LinExpr()) == "0.0"
    assert str(2 * x - y + 3) == "2.0 *model freed* - *model freed* + 3.0"
    assert str(-x * y + x * x - 1) == "-*model freed* * *model freed* + *model freed* ^ 2 - 1.0"
    assert repr(x + 1).startswith("<tavrinpy.LinExpr: ") and repr(x * x).startswith("<tavrinpy.QuadExpr: ")


class Valued(Var):
    """A variable whose solution value the test sets."""

    values = {}

    @property
    def X(self):
        return self.values[self._colno]


def test_get_value_reads_x():
    x, y = Valued(None, 0), Valued(None, 1)
    Valued.values.update({0: 2.0, 1: -3.0})
    assert (2 * x + y + 1).getValue() == 2.0
    assert (x * y + x * x + y - 1).getValue() == -6.0 + 4.0 - 3.0 - 1.0


def test_get_value_of_a_freed_model_raises(xs):
    with pytest.raises(TavrinError, match="freed"):
        (xs[0] + 1).getValue()


@pytest.mark.parametrize("make", [lambda xs: xs[0], lambda xs: xs[0] + 1, lambda xs: xs[0] * xs[0]],
                         ids=["Var", "LinExpr", "QuadExpr"])
def test_no_number_conversion_and_numpy_scalar(make, xs):
    e = make(xs)
    for convert in (float, int):
        with pytest.raises(TypeError):
            convert(e)
    a = np.array(e)
    assert a.shape == () and a.dtype == object and a.item() is e


def test_expressions_are_unhashable(xs):
    for e in (xs[0] + 1, xs[0] * xs[1]):
        with pytest.raises(TypeError):
            hash(e)


def test_long_sums_scale_and_keep_order(xs, value):
    n = 20000
    e = sum(float(i) * xs[i % 6] for i in range(n))
    assert e.size() == n
    assert all(e.getCoeff(i) == float(i) and e.getVar(i) is xs[i % 6] for i in range(0, n, 997))
    branch = e + xs[0]
    other = e + xs[1]
    assert branch.size() == other.size() == n + 1
    assert branch.getVar(n) is xs[0] and other.getVar(n) is xs[1]
    assert value(e - e, dict.fromkeys(xs, 1.0)) == 0.0


def test_results_of_sums_keep_their_value_when_an_operand_changes(xs, value):
    values = {x: float(i + 1) for i, x in enumerate(xs)}
    acc = sum(2.0 * xs[i % 6] for i in range(40))
    before = value(acc, values)
    derived = acc + xs[0]
    acc += xs[1]
    acc._mul(3)
    acc.addTerms(1.0, xs[2])
    assert value(derived, values) == before + 1.0
    assert value(acc, values) == 3 * (before + 2.0) + 3.0


@pytest.mark.parametrize("sizes", [(12, 1, 7, 0, 3), (1, 16, 2)])
def test_expressions_made_after_temporaries_died_hold_only_their_own_terms(xs, value, sizes):
    values = {x: float(i + 1) for i, x in enumerate(xs)}
    kept = []
    for n in sizes:
        temporary = sum(xs[i % 6] for i in range(n)) + 1.5 * xs[5]
        del temporary
        kept.append((xs[n % 6] * 2.0, xs[0] + 3, sum((xs[i % 6] for i in range(n)), LinExpr()) - 1))
    for n, (scaled, shifted, summed) in zip(sizes, kept):
        assert scaled.size() == 1 and value(scaled, values) == 2.0 * values[xs[n % 6]]
        assert shifted.size() == 1 and value(shifted, values) == 4.0
        assert summed.size() == n and value(summed, values) == sum(values[xs[i % 6]] for i in range(n)) - 1
