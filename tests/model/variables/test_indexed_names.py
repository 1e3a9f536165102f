"""Names of addVars and addConstrs families: written natively for keys of ints and ASCII texts,
through `_indexname` for any other key, the same names either way."""
import collections
import re

import numpy as np
import pytest

import tavrinpy._model
import tavrinpy._pellam
from tavrinpy._pellam import _indexname

from ..element_models import free_dropped_models, new_model  # noqa: F401 (fixture)


class Text(str):
    def __str__(self):
        return "other"


Pair = collections.namedtuple("Pair", "a b")

KEYS = [
    [0, 7, -12, 2**40, -2**63, 2**63, 2**100],
    ["a", "B_c", "", "a,b", "[x]", Text("sub")],
    [(1, 2), (3, "a"), ("b", -4, "c"), (), (2**70, "z"), (5,)],
    [1.5, True, None, (1.5, 2), (True, 1), ((1, 2), 3), (Text("t"), 1), Pair(1, 2), np.int64(3), (np.int32(4), 4)],
]


@pytest.mark.parametrize("keys", KEYS)
@pytest.mark.parametrize("base", ["x", "var_", 7])
def test_variable_names_are_those_of_indexname(keys, base):
    m = new_model(0)
    m.addVars(keys, name=base)
    m.update()
    assert m.getAttr("VarName") == [_indexname(base, k) for k in keys]


def test_tuple_keys_of_several_arguments():
    m = new_model(0)
    m.addVars(["a", "b"], [1, 2], name="x")
    m.addVars(2, 2, name="y")
    m.update()
    assert m.getAttr("VarName") == ["x[a,1]", "x[a,2]", "x[b,1]", "x[b,2]", "y[0,0]", "y[0,1]", "y[1,0]", "y[1,1]"]


@pytest.mark.parametrize("keys, error, message", [
    (["a", "\u00e9"], OverflowError, "Cannot convert x[\u00e9] to ASCII characters"),
    ([(1, "a\0b")], ValueError, "embedded null character"),
    ([1, 2.5, "\u00e9"], OverflowError, "Cannot convert x[\u00e9] to ASCII characters"),
])
def test_names_that_the_library_cannot_take_are_refused(keys, error, message):
    m = new_model(0)
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        m.addVars(keys, name="x")
    m.update()
    assert m.NumVars == 0


def test_a_replaced_indexname_names_every_key(monkeypatch):
    monkeypatch.setattr(tavrinpy._model, "_indexname", lambda name, key: f"{name}_{key}")
    m = new_model(0)
    m.addVars([1, "a"], name="x")
    m.update()
    assert m.getAttr("VarName") == ["x_1", "x_a"]


def test_a_replaced_isstr_of_the_support_module_is_asked(monkeypatch):
    monkeypatch.setattr(tavrinpy._pellam, "_isstr", lambda x: False)
    m = new_model(0)
    m.addVars(["ab", 1], name="x")
    m.update()
    assert m.getAttr("VarName") == ["x[a,b]", "x[1]"]


@pytest.mark.parametrize("keys", KEYS[:3] + [[1.5, True, (1.5, 2)]])
def test_constraint_names_are_those_of_indexname(keys):
    m = new_model(0)
    x = m.addVar()
    m.update()
    named = {k: j for j, k in enumerate(keys)}
    c = m.addConstrs((x >= named[k] for k in keys), name="c")
    m.update()
    assert m.getAttr("ConstrName", list(c.values())) == [_indexname("c", k) for k in keys]
