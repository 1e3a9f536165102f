"""Column: a variable's coefficients in linear constraints."""
import numpy as np
import pytest

from tavrinpy._core import Column

c0, c1, c2 = object(), object(), object()


@pytest.mark.parametrize("args, coeffs, constrs", [
    ((), [], []),
    ((2, c0), [2.0], [c0]),
    (([1, 2], [c0, c1]), [1.0, 2.0], [c0, c1]),
    (((1, 2), (c0, c1)), [1.0, 2.0], [c0, c1]),
    ((np.array([3, 4]), [c0, c1]), [3.0, 4.0], [c0, c1]),
    ((np.float64(5), c2), [5.0], [c2]),
])
def test_construction(args, coeffs, constrs):
    col = Column(*args)
    assert (col._coeffs, col._constrs, col.size()) == (coeffs, constrs, len(coeffs))
    assert all(type(c) is float for c in col._coeffs)
    assert [col.getCoeff(i) for i in range(col.size())] == coeffs
    assert [col.getConstr(i) for i in range(col.size())] == constrs


@pytest.mark.parametrize("args, error, text", [
    (([1, 2], [c0]), ValueError, "Column has 2 coefficients but 1 constraints"),
    ((["x"], [c0]), ValueError, "could not convert string to float: 'x'"),
    ((None, c0), TypeError, "'NoneType' object is not iterable"),
    (([1], 5), TypeError, "'int' object is not iterable"),
])
def test_bad_terms(args, error, text):
    with pytest.raises(error) as err:
        Column(*args)
    assert str(err.value) == text


@pytest.mark.parametrize("getter", ["getCoeff", "getConstr"])
@pytest.mark.parametrize("index", [2, -1])
def test_positions_outside_the_column(getter, index):
    with pytest.raises(IndexError):
        getattr(Column([1, 2], [c0, c1]), getter)(index)


def test_add_terms_appends():
    col = Column(1, c0)
    col.addTerms([2, 3], [c1, c2])
    col.addTerms(4, c0)
    assert (col._coeffs, col._constrs) == ([1.0, 2.0, 3.0, 4.0], [c0, c1, c2, c0])


def test_remove_by_position_or_constraint():
    col = Column([1, 2, 3, 4], [c0, c1, c0, c2])
    col.remove(1)
    assert (col._coeffs, col._constrs) == ([1.0, 3.0, 4.0], [c0, c0, c2])
    col.remove(c0)
    assert (col._coeffs, col._constrs) == ([4.0], [c2])
    col.remove(c1)
    assert col.size() == 1
    with pytest.raises(IndexError) as err:
        col.remove(1)
    assert str(err.value) == "Column index out of range"


def test_clear_and_copy():
    col = Column([1, 2], [c0, c1])
    dup = col.copy()
    col.clear()
    assert (col.size(), dup._coeffs, dup._constrs) == (0, [1.0, 2.0], [c0, c1])
    dup.addTerms(3, c2)
    assert col.size() == 0


def test_normalize_merges_terms_of_one_constraint():
    col = Column([1, 2, 3, 4], [c1, c0, c1, c1])
    col._normalize()
    assert (col._coeffs, col._constrs) == ([8.0, 2.0], [c1, c0])


@pytest.mark.parametrize("coeffs, error, text", [
    ([1.0, 2.0], ValueError, "Column lists differ in length"),
    ((1.0,), TypeError, "Column._coeffs must be a list"),
])
def test_normalize_refuses_broken_lists(coeffs, error, text):
    col = Column(1, c0)
    col._coeffs = coeffs
    with pytest.raises(error) as err:
        col._normalize()
    assert str(err.value) == text
