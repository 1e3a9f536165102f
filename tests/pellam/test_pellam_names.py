"""Names of indexed and N-dimensional objects."""
import numpy as np
import pytest

from tavrinpy._pellam import _indexname, _nd_indexed_names, simplify_tuple


class TextSubclass(str):
    pass


class Unprintable:
    def __str__(self):
        raise KeyError("no text")


@pytest.mark.parametrize("name, index, expected", [
    ("x", (1, 2), "x[1,2]"),
    ("x", 3, "x[3]"),
    ("x", (1.5, "a"), "x[1.5,a]"),
    ("x", None, "x[None]"),
    ("x", [1, 2], "x[1,2]"),
    ("x", (), "x[]"),
    ("x", "ab", "x[ab]"),
    ("x", TextSubclass("ab"), "x[ab]"),
    ("x", b"ab", "x[97,98]"),
    ("x", ((1, 2), 3), "x[(1, 2),3]"),
    ("x", (np.int32(4), True), "x[4,True]"),
    (7, (1,), "7[1]"),
    ("", (1, 2), ""),
    (None, (1, 2), ""),
    (0, "a", ""),
])
def test_indexname(name, index, expected):
    assert _indexname(name, index) == expected


def test_indexname_propagates_errors_other_than_type_errors():
    with pytest.raises(KeyError):
        _indexname("x", (Unprintable(),))
    with pytest.raises(KeyError):
        _indexname(Unprintable(), 1)


@pytest.mark.parametrize("prefix, shape, expected", [
    ("x", (), ["x"]),
    ("x", (3,), ["x[0]", "x[1]", "x[2]"]),
    ("x", (2, 3), ["x[0,0]", "x[0,1]", "x[0,2]", "x[1,0]", "x[1,1]", "x[1,2]"]),
    ("x", (1, 3, 1), ["x[0,0,0]", "x[0,1,0]", "x[0,2,0]"]),
    ("x", (3, 1), ["x[0,0]", "x[1,0]", "x[2,0]"]),
    ("x", (1, 1), ["x[0,0]"]),
    ("x", (2, 1, 2), ["x[0,0,0]", "x[0,0,1]", "x[1,0,0]", "x[1,0,1]"]),
    ("x", (0,), []),
    ("x", (2, 0), []),
    ("x", (0, 0), []),
    ("", (2,), ["[0]", "[1]"]),
    ("é", np.zeros((2,)).shape, ["é[0]", "é[1]"]),
])
def test_nd_indexed_names(prefix, shape, expected):
    assert _nd_indexed_names(prefix, shape) == expected


def test_nd_indexed_names_scalar_is_the_prefix_itself():
    prefix = "some name"
    assert _nd_indexed_names(prefix, ())[0] is prefix


def test_nd_indexed_names_long_vector():
    names = _nd_indexed_names("v", (1, 100000))
    assert len(names) == 100000 and names[-1] == "v[0,99999]"


@pytest.mark.parametrize("shape, error, message", [
    ((2 ** 31,), OverflowError, "value too large to convert to int"),
    (("a",), TypeError, "an integer is required"),
    ((2, 1.5), TypeError, "'float' object cannot be interpreted as an integer"),
])
def test_nd_indexed_names_bad_extents(shape, error, message):
    with pytest.raises(error) as e:
        _nd_indexed_names("x", shape)
    assert str(e.value) == message


def test_simplify_tuple():
    assert simplify_tuple((5,)) == 5
    assert simplify_tuple([7]) == 7
    for t in [(1, 2), ()]:
        assert simplify_tuple(t) is t
    with pytest.raises(TypeError):
        simplify_tuple(3)
