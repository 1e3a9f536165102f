"""multidict: keys and one tupledict per value position, the fallback for values that are not sequences."""
import pytest

import tavrinpy._helpers as helpers
from tavrinpy._core import tupledict, tuplelist
from tavrinpy._helpers import multidict


@pytest.mark.parametrize("data, expected", [
    ({"key1": [1, 2], "key2": [1, 3], "key3": [1, 4]},
     [["key1", "key2", "key3"], {"key1": 1, "key2": 1, "key3": 1}, {"key1": 2, "key2": 3, "key3": 4}]),
    # Pairing stops at the shortest value.
    ({"a": [1, 2, 3], "b": [4, 5]}, [["a", "b"], {"a": 1, "b": 4}, {"a": 2, "b": 5}]),
    ({"a": [1], "b": []}, [["a", "b"]]),
    # Strings are sequences.
    ({"a": "xy", "b": "zw"}, [["a", "b"], {"a": "x", "b": "z"}, {"a": "y", "b": "w"}]),
    ({(1, 2): (5, 6), (3, 4): (7, 8)}, [[(1, 2), (3, 4)], {(1, 2): 5, (3, 4): 7}, {(1, 2): 6, (3, 4): 8}]),
    ({}, [[]]),
    # Values that cannot be iterated: the data stays whole.
    ({"a": 1, "b": 2}, [["a", "b"], {"a": 1, "b": 2}]),
    ({"a": [1, 2], "b": 3}, [["a", "b"], {"a": [1, 2], "b": 3}]),
])
def test_split(data, expected):
    result = multidict(data)
    assert type(result) is list
    assert type(result[0]) is tuplelist
    assert all(type(d) is tupledict for d in result[1:])
    assert result == expected
    assert [list(d) for d in result[1:]] == [list(data)] * (len(result) - 1)


def test_tuple_keys_stay_tuples():
    keys, first = multidict({(1, "a"): [2], (3, "b"): [4]})
    assert all(type(k) is tuple for k in keys) and all(type(k) is tuple for k in first)
    assert first.select(1, "*") == [2]


def test_by_keyword():
    assert multidict(data={"a": [1]}) == [["a"], {"a": 1}]


def test_data_that_is_not_a_dictionary():
    with pytest.raises(TypeError) as ours:
        multidict(5)
    with pytest.raises(TypeError) as theirs:
        tupledict(5)
    assert str(ours.value) == str(theirs.value)


def test_other_errors_pass_out():
    class Broken:
        def __iter__(self):
            raise ValueError("broken")

    with pytest.raises(ValueError, match="^broken$"):
        multidict({"a": Broken()})


def test_type_error_of_a_later_group_falls_back(monkeypatch):
    # The dictionaries are collected complete before they join the result.
    made = []

    def failing(pairs):
        made.append(pairs)
        if len(made) == 3:  # the data itself, the first group, then the second
            raise TypeError("second")
        return tupledict(pairs)

    monkeypatch.setattr(helpers, "tupledict", failing)
    result = multidict({"a": [1, 2], "b": [3, 4]})
    assert result == [["a", "b"], {"a": [1, 2], "b": [3, 4]}]


@pytest.mark.parametrize("call, message", [
    (lambda: multidict(), "multidict() missing 1 required positional argument: 'data'"),
    (lambda: multidict({}, {}), "multidict() takes 1 positional argument but 2 were given"),
    (lambda: multidict(d={}), "multidict() got an unexpected keyword argument 'd'"),
])
def test_arguments(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
