"""tupledict selections through the key index: the same results as a plain scan of the dict, in
dict order, before and after the dict changes, for keys of mixed lengths and kinds."""
import gc
import random
import weakref

import numpy as np
import pytest

from tavrinpy import _core
from tavrinpy._core import LinExpr, Var, tupledict


def scan(d, pattern):
    """The reference: every entry compared item by item, in dict order."""
    def matches(key):
        if not pattern:
            return True
        if not isinstance(key, tuple):
            return len(pattern) == 1 and (pattern[0] == "*" or key == pattern[0])
        return len(key) == len(pattern) and all(p == "*" or k == p for k, p in zip(key, pattern))
    return [v for k, v in d.items() if matches(k)]


ITEMS = [0, 1, 2, 3, "a", "b", 1.0, True, (0, 1)]


def random_key(rng):
    length = rng.choice([1, 2, 2, 3])
    if length == 1 and rng.random() < 0.5:
        return rng.choice(ITEMS)
    return tuple(rng.choice(ITEMS) for _ in range(length))


def random_pattern(rng):
    return tuple(rng.choice(ITEMS + ["*", "*", 9]) for _ in range(rng.choice([0, 1, 2, 2, 3, 4])))


def random_change(rng, td, counter):
    change = rng.choice(["set", "replace", "delete", "update", "pop", "setdefault", "setord", "base"])
    key = random_key(rng)
    if change == "set":
        td[key] = next(counter)
    elif change == "replace" and td:
        td[rng.choice(list(td))] = next(counter)
    elif change == "delete" and td:
        del td[rng.choice(list(td))]
    elif change == "update":
        td.update({random_key(rng): next(counter) for _ in range(3)})
    elif change == "pop":
        td.pop(key, None)
    elif change == "setdefault":
        td.setdefault(key, next(counter))
    elif change == "setord":
        keys = list(td)
        rng.shuffle(keys)
        td.setord(keys[: len(keys) // 2])
    elif change == "base":
        dict.__setitem__(td, key, next(counter))


class DerivedTupledict(tupledict):
    pass


@pytest.mark.parametrize("kind", [tupledict, DerivedTupledict])
@pytest.mark.parametrize("seed", range(8))
def test_selections_equal_a_scan_while_the_dict_changes(seed, kind):
    rng = random.Random(seed)
    counter = iter(range(10**6))
    td = kind((random_key(rng), next(counter)) for _ in range(60))
    for step in range(300):
        # Runs of selections without changes in between use the index; a change makes the next
        # selection scan and the one after rebuild.
        if rng.random() < 0.3:
            random_change(rng, td, counter)
        pattern = random_pattern(rng)
        assert td.select(*pattern) == scan(td, pattern), (step, pattern)


def terms(e):
    return [(e.getCoeff(k), e.getVar(k)) for k in range(e.size())], e.getConstant()


def test_sums_and_products_follow_the_changes():
    x = [Var(None, j) for j in range(12)]
    td = tupledict({(i, j): x[3 * i + j] for i in range(4) for j in range(3)})
    expected = lambda vars_: ([(1.0, v) for v in vars_], 0.0)  # noqa: E731
    assert terms(td.sum("*", 1)) == expected(x[1::3])
    assert terms(td.sum("*", 1)) == expected(x[1::3])
    td[9, 1] = x[0]
    del td[0, 1]
    for _ in range(2):  # the scan after the change, then the rebuilt index
        assert terms(td.sum("*", 1)) == expected(x[4::3] + [x[0]])
        assert terms(td.prod({(9, 1): 2.0, (2, 1): 3.0}, "*", 1)) == ([(3.0, x[7]), (2.0, x[0])], 0.0)


def test_values_that_are_no_variables_are_added_in_place():
    x = Var(None, 0)
    td = tupledict({(1, "a"): x, (1, "b"): 2.5, (1, "c"): 2 * x, (2, "a"): x})
    for _ in range(2):
        total = td.sum(1, "*")
        assert type(total) is LinExpr and total.getConstant() == 2.5
        assert [(total.getCoeff(k), total.getVar(k)) for k in range(total.size())] == [(1.0, x), (2.0, x)]


def test_pattern_items_without_hash_are_compared_with_each_key():
    td = tupledict({(1, 2): "a", (3, 4): "b"})

    class EqualsThree:
        __hash__ = None

        def __eq__(self, other):
            return other == 3

    for _ in range(2):
        assert td.select(EqualsThree(), "*") == ["b"]


def test_a_sum_that_changes_its_dict_sees_the_values_of_the_moment(monkeypatch):
    td = tupledict({(k, 0): k for k in range(6)})

    class Sum:
        def __init__(self):
            self.terms = []

        def __iadd__(self, term):
            self.terms.append(term)
            td.pop((5, 0), None)
            td[4, 0] = 400
            return self

    monkeypatch.setattr(_core, "LinExpr", Sum, raising=False)
    assert td.select("*", 0) == [0, 1, 2, 3, 4, 5]  # makes the index
    assert td.sum("*", 0).terms == [0, 1, 2, 3, 400]


def test_a_dead_tupledict_lets_go_of_its_keys():
    class Key:
        pass

    key = Key()
    alive = weakref.ref(key)
    td = tupledict({(key, 1): 1, (key, 2): 2})
    assert td.select("*", 2) == [2] and td.sum(key, "*") is not None
    del td, key
    gc.collect()
    assert alive() is None


def test_dicts_that_are_no_tupledicts_are_scanned():
    assert tupledict.select({(1, 2): "a", (2, 2): "b"}, "*", 2) == ["a", "b"]


def test_a_selection_compares_only_the_keys_it_may_return():
    compared = []

    class Item:
        def __init__(self, value):
            self.value = value

        def __hash__(self):
            return hash(self.value)

        def __eq__(self, other):
            compared.append(self.value)
            return isinstance(other, Item) and other.value == self.value

    items = [Item(k) for k in range(50)]
    td = tupledict({(a, b): (a.value, b.value) for a in items for b in items})
    assert td.select(Item(7), "*") == [(7, b) for b in range(50)]
    compared.clear()
    assert td.select("*", Item(3)) == [(a, 3) for a in range(50)]
    assert len(compared) == 1  # the pattern's item with the one key item of its hash


@pytest.mark.parametrize("kind", [dict, tupledict])
def test_prod_takes_the_coefficients_that_a_mapping_has(kind):
    class Defaulting(dict):
        def __missing__(self, key):
            return 10

    x = [Var(None, j) for j in range(3)]
    td = tupledict({(0, j): x[j] for j in range(3)})
    for _ in range(2):
        e = td.prod(kind({(0, 2): 2.0, (0, 0): 3.0}), 0, "*")
        assert [(e.getCoeff(k), e.getVar(k)) for k in range(e.size())] == [(3.0, x[0]), (2.0, x[2])]
        e = td.prod(Defaulting({(0, 1): 2.0}))
        assert [e.getCoeff(k) for k in range(e.size())] == [10.0, 2.0, 10.0]


def test_prod_weighs_each_kind_of_value_as_multiplying_does():
    x = [Var(None, j) for j in range(5)]
    values = {(0, 0): x[0], (0, 1): x[1], (0, 2): 2 * x[2], (0, 3): x[3], (0, 4): x[4], (1, 0): x[0]}
    coeff = {(0, 0): 3, (0, 1): 2**60 + 1, (0, 2): 0.5, (0, 3): np.float64(-1.5), (0, 4): True}
    td = tupledict(values)
    for _ in range(2):
        total = td.prod(coeff, 0, "*")
        expected = LinExpr()
        for k, c in coeff.items():
            expected += c * values[k]
        assert type(total) is LinExpr and terms(total) == terms(expected)
        assert [type(total.getCoeff(k)) for k in range(total.size())] == [float] * 5
