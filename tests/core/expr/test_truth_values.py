"""The truth value of a comparison: an inequality has none, so that a chained comparison fails
rather than keeping its last part; an equality is true for one object on both sides, which is what
lookups in lists, tuples and tuplelists rely on."""
import numpy as np
import pytest

from tavrinpy._core import NLExpr, TempConstr, tuplelist
from tavrinpy._tvr import TVR

SCALAR_RANGE = "write a range as expr == [lb, ub] or as Model.addRange(expr, lb, ub)"

SIDES = {
    "Var": lambda xs: xs[0],
    "LinExpr": lambda xs: xs[0] + xs[1],
    "QuadExpr": lambda xs: xs[0] * xs[1],
    "NLExpr": lambda xs: NLExpr._from_var(xs[0]),
}


@pytest.mark.parametrize("side", SIDES.values(), ids=SIDES.keys())
@pytest.mark.parametrize("use", [
    lambda e: 1 <= e <= 3,
    lambda e: 3 >= e >= 1,
    lambda e: e <= 3 <= 5,
    lambda e: bool(e >= 1),
    lambda e: [c for c in [e <= 3] if c],
    lambda e: not (e <= 3),
    lambda e: (e <= 3) or (e >= 1),
], ids=["lb <= e <= ub", "ub >= e >= lb", "e <= ub <= 5", "bool", "if", "not", "or"])
def test_an_inequality_has_no_truth_value(side, use, xs):
    with pytest.raises(TypeError) as e:
        use(side(xs))
    assert str(e.value).startswith("A constraint has no truth value: Python runs lb <= expr <= ub as ")
    assert str(e.value).endswith(SCALAR_RANGE)


def test_an_indicator_has_no_truth_value(xs):
    with pytest.raises(TypeError, match="^A constraint has no truth value"):
        bool((xs[0] == 1) >> (xs[1] <= 2))


@pytest.mark.parametrize("make, truth", [
    (lambda xs: xs[0] == xs[0], True),
    (lambda xs: xs[0] == xs[1], False),
    (lambda xs: xs[0] == 0, False),
    (lambda xs: 0 == xs[0], False),
    (lambda xs: xs[0] + xs[1] == xs[0] + xs[1], False),  # two objects, however alike
    (lambda xs: xs[0] + xs[1] == [1, 3], False),
    (lambda xs: TempConstr(xs[0], TVR.EQUAL, xs[0]), True),
    (lambda xs: TempConstr(xs[0], TVR.EQUAL, xs[1]), False),
], ids=["x == x", "x == y", "x == 0", "0 == x", "e == f", "range", "record x x", "record x y"])
def test_an_equality_is_true_for_one_object_on_both_sides(make, truth, xs):
    assert bool(make(xs)) is truth


def test_an_expression_equal_to_itself(xs):
    e = xs[0] + 2 * xs[1]
    q = xs[0] * xs[1]
    assert bool(e == e) and bool(q == q)


def test_lookups_find_the_variable_itself(xs):
    x, y, z, w = xs[:4]
    items = [y, z, x]
    assert x in items and w not in items
    assert items.index(x) == 2 and items.count(z) == 1
    items.remove(z)
    assert items == [y, x]
    assert (x, 1) in [(y, 1), (x, 1)] and (z, 1) not in [(y, 1), (x, 1)]
    assert 1 not in [x, y] and None not in [x, y]
    assert {(x, 1): "a", (y, 1): "b"}[(y, 1)] == "b"
    pairs = tuplelist([(x, 1), (y, 1), (x, 2)])
    assert pairs.select(x, "*") == [(x, 1), (x, 2)]


def test_numpy_compares_object_arrays_of_variables_by_identity(xs):
    x, y = xs[:2]
    assert (np.array([x, y], dtype=object) == x).tolist() == [True, False]
    # an inequality over an object array would need each element's truth value
    with pytest.raises(TypeError, match="^A constraint has no truth value"):
        np.array([x, y], dtype=object) <= 1
