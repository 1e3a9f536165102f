"""tupledict and tuplelist: selection by key pattern and sums over the selection."""
import pytest

from tavrinpy import _core
from tavrinpy._core import LinExpr, Var, tupledict, tuplelist

ENTRIES = [((1, "a"), 10), ((1, "b"), 11), ((2, "a"), 12), (3, 13), ((1,), 14)]


class Sum:
    """Stands in for LinExpr: records what is added to it in place."""

    def __init__(self):
        self.terms = []

    def __iadd__(self, term):
        self.terms.append(term)
        return self


@pytest.fixture
def td():
    return tupledict(ENTRIES)


@pytest.fixture
def recorded_sums(monkeypatch):
    monkeypatch.setattr(_core, "LinExpr", Sum, raising=False)


SELECTIONS = [
    ((), [10, 11, 12, 13, 14]),
    ((1, "*"), [10, 11]),
    (("*", "a"), [10, 12]),
    (("*", "*"), [10, 11, 12]),
    ((3,), [13]),
    ((1,), [14]),
    (("*",), [13, 14]),
    ((9, "*"), []),
    ((1, "a", "*"), []),
]


@pytest.mark.parametrize("pattern, values", SELECTIONS)
def test_tupledict_select(td, pattern, values):
    assert td.select(*pattern) == values


@pytest.mark.parametrize("pattern, values", SELECTIONS)
def test_tupledict_sum_adds_the_selection(td, recorded_sums, pattern, values):
    total = td.sum(*pattern)
    assert isinstance(total, Sum) and total.terms == values


def test_tupledict_prod_weighs_the_keys_that_coeff_has(td, recorded_sums):
    coeff = {(1, "a"): 2, (2, "a"): 3, (1, "b"): 4}
    assert td.prod(coeff, "*", "a").terms == [20, 36]
    assert td.prod(coeff).terms == [20, 44, 36]
    assert td.prod({}).terms == []


def test_tupledict_prod_needs_a_mapping(td, recorded_sums):
    with pytest.raises(TypeError):
        td.prod(5)


def terms(expr):
    return [(expr.getCoeff(i), expr.getVar(i)) for i in range(expr.size())], expr.getConstant()


def test_sums_of_variables_are_linear_expressions():
    x = [Var(None, j) for j in range(3)]
    td = tupledict({("a", 0): x[0], ("a", 1): x[1], ("b", 0): x[2], ("b", 1): 4})
    assert type(td.sum("a", "*")) is LinExpr and terms(td.sum("a", "*")) == ([(1.0, x[0]), (1.0, x[1])], 0.0)
    assert terms(td.sum("*", 1)) == ([(1.0, x[1])], 4.0)
    assert terms(td.prod({("a", 0): 2, ("b", 0): 3, ("b", 1): 5})) == ([(2.0, x[0]), (3.0, x[2])], 20.0)
    assert terms(td.sum("c")) == ([], 0.0)


def test_tupledict_is_a_dict_built_like_one():
    td = tupledict(zip(["x", "y", "x"], [1, 2, 3]))
    assert isinstance(td, dict) and td == {"x": 3, "y": 2} and list(td.keys()) == ["x", "y"]
    assert tupledict({"k": 1}) == {"k": 1} and tupledict() == {}


def test_setord_orders_the_entries():
    td = tupledict({"b": 1, "a": 2, "c": 3})
    assert td.setord(["a", "b"]) is None
    assert list(td.items()) == [("a", 2), ("b", 1), ("c", 3)]
    with pytest.raises(KeyError):
        td.setord(["z"])
    assert list(td) == ["a", "b", "c"]


@pytest.mark.parametrize("pattern, items", [
    ((), [(1, "a"), (1, "b"), (2, "a"), 3]),
    ((1, "*"), [(1, "a"), (1, "b")]),
    (("*", "a"), [(1, "a"), (2, "a")]),
    ((3,), [3]),
    ((2, "b"), []),
])
def test_tuplelist_select(pattern, items):
    selected = tuplelist([(1, "a"), (1, "b"), (2, "a"), 3]).select(*pattern)
    assert type(selected) is tuplelist and selected == items


def test_tuplelist_is_a_list_of_any_iterable():
    assert tuplelist(k for k in [(1, 2)]) == [(1, 2)] and isinstance(tuplelist(), list)
