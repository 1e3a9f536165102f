"""Quadratic terms as the library's three arrays, checked against the model."""
import pytest

import tavrinpy._pellam as pellam
from tavrinpy._core import QuadExpr, TavrinError, Var
from tavrinpy._pellam import _quadexpr_to_qarrays
from tavrinpy._tvr import TVR


class Terms:
    """A quadratic expression reduced to what is read of it: its size and its terms."""

    def __init__(self, size, terms=()):
        self._size, self._terms = size, list(terms)

    def size(self):
        return self._size

    def quadTerms(self):
        return iter(self._terms)


class AnyWrapper:
    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


def check_buffers(result, n):
    for view, fmt, size in zip(result[1:], "iid", (4, 4, 8)):
        assert isinstance(view, memoryview)
        assert (view.format, view.itemsize, view.ndim, view.shape, view.c_contiguous) == (fmt, size, 1, (n,), True)


def test_one_term(cmodel):
    q = QuadExpr()
    q.addTerms([2.0], [Var(cmodel, 3)], [Var(cmodel, 5)])
    result = _quadexpr_to_qarrays(cmodel, q)
    check_buffers(result, 1)
    assert (result[0], result[1].tolist(), result[2].tolist(), result[3].tolist()) == (1, [3], [5], [2.0])


def test_no_quadratic_terms(cmodel):
    q = QuadExpr()
    q.addTerms([1.0], [Var(cmodel, 0)])
    result = _quadexpr_to_qarrays(cmodel=cmodel, quadexpr=q)
    assert result[0] == 0
    check_buffers(result, 1)


def test_terms_in_order_without_merging(cmodel):
    x, y, z = (Var(cmodel, j) for j in (0, 1, 2))
    q = QuadExpr()
    q.addTerms([1.0, 2.0, 3.0], [x, z, x], [y, z, y])
    count, qrow, qcol, qval = _quadexpr_to_qarrays(cmodel, q)
    assert (count, qrow.tolist(), qcol.tolist(), qval.tolist()) == (3, [0, 2, 0], [1, 2, 1], [1.0, 2.0, 3.0])


def test_count_is_the_object_size_returned(cmodel):
    count = 1.0
    assert _quadexpr_to_qarrays(cmodel, Terms(count, [(4, Var(cmodel, 1), Var(cmodel, 2))]))[0] is count


@pytest.mark.parametrize("first, second", [
    ("foreign", 0), (0, "foreign"), (-1, 0), (0, -1), (0, -2), ("equal wrapper", 0),
])
def test_variable_not_in_model(first, second, cmodel, new_cmodel):
    other = new_cmodel()

    def var(kind):
        if kind == "foreign":
            return Var(other, 0)
        if kind == "equal wrapper":
            return Var(AnyWrapper(), 0)
        return Var(cmodel, kind)
    q = QuadExpr()
    q.addTerms([1.0], [var(first)], [var(second)])
    with pytest.raises(TavrinError) as e:
        _quadexpr_to_qarrays(cmodel, q)
    assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")


def test_count_limit(monkeypatch, cmodel):
    class SmallLimit(TVR):
        MAXINT = 3
    monkeypatch.setattr(pellam, "TVR", SmallLimit)
    x = Var(cmodel, 0)
    assert _quadexpr_to_qarrays(cmodel, Terms(3, [(1.0, x, x)] * 3))[0] == 3
    with pytest.raises(TavrinError) as e:
        _quadexpr_to_qarrays(cmodel, Terms(4, []))
    assert (e.value.errno, str(e.value)) == (TVR.ERROR_EXCEED_2B_NONZEROS,
                                             "Expression has more than 2 billion quadratic terms")


class Huge(Var):
    def __cindex__(self):
        return 2 ** 31


@pytest.mark.parametrize("make_terms, error, message", [
    (lambda x: Terms(1, [(1.0, x)]), ValueError, "need more than 2 values to unpack"),
    (lambda x: Terms(1, [(1.0, x, x, x)]), ValueError, "too many values to unpack (expected 3)"),
    (lambda x: Terms(1, [("a", x, x)]), TypeError, "must be real number, not str"),
    (lambda x: Terms(1, [(1.0, Huge(x._cmodel, 0), x)]), OverflowError, "value too large to convert to int"),
    (lambda x: Terms(2, [(1.0, x, x)] * 3), IndexError, "Out of bounds on buffer access (axis 0)"),
    (lambda x: Terms(0, [(1.0, x, x)] * 2), IndexError, "Out of bounds on buffer access (axis 0)"),
])
def test_malformed_terms(make_terms, error, message, cmodel):
    with pytest.raises(error) as e:
        _quadexpr_to_qarrays(cmodel, make_terms(Var(cmodel, 0)))
    assert str(e.value) == message
