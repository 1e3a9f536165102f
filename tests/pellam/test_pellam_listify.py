"""Index keys and per-key arguments of addVars, and per-column data mapped onto variables."""
import numpy as np
import pytest

from tavrinpy._core import Var, tupledict
from tavrinpy._pellam import _listify, _map_coldata_to_vars


class IntSubclass(int):
    pass


class TupleSubclass(tuple):
    pass


class DictSubclass(dict):
    pass


@pytest.mark.parametrize("args, index", [
    ((3,), [0, 1, 2]),
    ((0,), []),
    ((2, 3), [(0, 0), (0, 1), (0, 2), (1, 0), (1, 1), (1, 2)]),
    (([(1, 2), (3, 4)], ["a", "b"]), [(1, 2, "a"), (1, 2, "b"), (3, 4, "a"), (3, 4, "b")]),
    (([(1, 2), (3, 4)],), [(1, 2), (3, 4)]),
    (([(1,), (2,)],), [(1,), (2,)]),
    (("ab",), ["a", "b"]),
    (("ab", 2), [("a", 0), ("a", 1), ("b", 0), ("b", 1)]),
    (({"k": 1, "l": 2},), ["k", "l"]),
    (([TupleSubclass((1, 2))], [[3]], ["s"]), [(TupleSubclass((1, 2)), [3], "s")]),
    (([1], (i for i in "xy")), [(1, "x"), (1, "y")]),
    (([1, 2], []), []),
    (([IntSubclass(2)], 1), [(2, 0)]),
])
def test_index(args, index):
    lst = _listify(*args)
    assert lst.index == index and lst.len == len(index) and lst.kwargs == {}
    assert all(type(a) is type(b) for a, b in zip(lst.index, index))


@pytest.mark.parametrize("args, error, message", [
    ((True,), TypeError, "'bool' object is not iterable"),
    ((np.int64(3),), TypeError, "'numpy.int64' object is not iterable"),
    ((IntSubclass(3),), TypeError, "'IntSubclass' object is not iterable"),
    ((1.5, 2), TypeError, "'float' object is not iterable"),
    ((None,), TypeError, "'NoneType' object is not iterable"),
    ((), IndexError, "list index out of range"),
])
def test_index_errors(args, error, message):
    with pytest.raises(error) as e:
        _listify(*args)
    assert str(e.value) == message


def test_keywords_kept_as_given():
    lst = _listify(2, lb=1.0, anything=None)
    assert lst.kwargs == {"lb": 1.0, "anything": None}
    assert list(vars(lst)) == ["index", "kwargs", "len"]


@pytest.mark.parametrize("value, expected", [
    (5, [5, 5, 5]),
    (None, [None, None, None]),
    ("B", ["B", "B", "B"]),
    ({0: 1.0, 2: 3.0, "other": 9.0}, [1.0, 0.0, 3.0]),
    (DictSubclass({1: 2.0}), [0.0, 2.0, 0.0]),
    ([[1, 2], [3]], [1, 2, 3]),
    (["a", "b"], ["a", "b"]),
    ([1, 2], [1, 2]),
    ((x for x in (4, 5, 6)), [4, 5, 6]),
    (np.array([[1.0], [2.0], [3.0]]), [1.0, 2.0, 3.0]),
])
def test_listify(value, expected):
    lst = _listify(3, key=value)
    assert lst.listify("key", 0.0) == expected


def test_listify_missing_keyword_and_tupledict():
    lst = _listify(["a", "b"], ub=tupledict({"b": 7.0}))
    assert lst.listify("lb", 0.0) == [0.0, 0.0]
    assert lst.listify("ub", -1.0) == [-1.0, 7.0]


@pytest.mark.parametrize("x, expected", [
    ([[1, [2]], [3]], [1, [2], 3]),
    ([], []),
    ([[]], []),
    ([1, 2], [1, 2]),
    ([[[1, 2]], [[3]]], [1, 2, 3]),
    ([["a", "b"], ["c"]], ["a", "b", "c"]),
    ([["ab"], 1], [["ab"], 1]),
    ([(1, 2), b"c"], [1, 2, 99]),
])
def test_flatten(x, expected):
    assert _listify(1).flatten(x) == expected


def test_flatten_returns_unchanged_lists_themselves():
    lst = _listify(1)
    for x in ([1, 2], ["a", [1]], []):
        assert lst.flatten(x) is x
    with pytest.raises(TypeError):
        lst.flatten(1)


def test_flatten_propagates_other_errors():
    class Broken:
        def __iter__(self):
            raise KeyError("broken")
    with pytest.raises(KeyError):
        _listify(1).flatten([Broken()])


@pytest.fixture
def variables(cmodel):
    return [Var(cmodel, j) for j in range(3)]


def test_map_coldata_to_vars(variables):
    coldata = [10.0, 11.0, 12.0]
    x = variables[2]
    assert _map_coldata_to_vars(coldata, x) == 12.0
    assert _map_coldata_to_vars(coldata, [x, variables[0]]) == [12.0, 10.0]
    assert _map_coldata_to_vars(coldata, (x,), "d") == [12.0]
    assert _map_coldata_to_vars(coldata, []) == []
    result = _map_coldata_to_vars(np.array(coldata), {"k": x, ("a", 1): variables[1]})
    assert type(result) is tupledict and list(result.items()) == [("k", 12.0), (("a", 1), 11.0)]
    empty = _map_coldata_to_vars(coldata, {})
    assert type(empty) is tupledict and len(empty) == 0


def test_map_coldata_to_vars_errors(variables):
    with pytest.raises(IndexError):
        _map_coldata_to_vars([1.0], variables[2])
    with pytest.raises(AttributeError):
        _map_coldata_to_vars([1.0], [variables[0], 3])
    with pytest.raises(TypeError):
        _map_coldata_to_vars([1.0], 3)
