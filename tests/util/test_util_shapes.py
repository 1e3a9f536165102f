"""Shape rules of tavrinpy._util."""
import subprocess
import sys

import numpy as np
import pytest

from tavrinpy._util import _all_refs_match, _axis_to_axeslist, _broadcast_shapes, _matmul_shape


class Axes(tuple):
    """A tuple subclass: one axis, not several."""


class Unaskable:
    def __bool__(self):
        raise ArithmeticError("truth asked")


class Same:
    """Equal to everything, so only identity can tell two apart."""

    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


@pytest.mark.parametrize("axis, ndim, expected", [
    (None, 0, []),
    (None, 3, [-1, -1, -1]),
    (1, 3, [0, -1, 1]),
    (-1, 3, [0, 1, -1]),
    ((0, 2), 3, [-1, 0, -1]),
    ((1, -2), 3, [0, -1, 1]),
    ((1, 1), 3, [0, -1, 1]),
    ((), 3, [0, 1, 2]),
    (np.int64(0), 2, [-1, 0]),
    (0, np.int64(2), [-1, 0]),
])
def test_axis_to_axeslist(axis, ndim, expected):
    result = _axis_to_axeslist(axis, ndim=ndim)
    assert type(result) is list and result == expected


@pytest.mark.parametrize("axis, ndim, error", [
    (0, 0, IndexError),
    (3, 3, IndexError),
    (-4, 3, IndexError),
    ((0, 5), 3, IndexError),
    ([0, 1], 3, TypeError),
    (Axes((0, 1)), 3, TypeError),
    (1.0, 3, TypeError),
    (None, 2.0, TypeError),
    (0, 2.0, TypeError),
])
def test_axis_to_axeslist_errors(axis, ndim, error):
    with pytest.raises(error):
        _axis_to_axeslist(axis, ndim)


def test_axis_to_axeslist_gives_a_new_list_each_call():
    assert _axis_to_axeslist(None, 2) is not _axis_to_axeslist(None, 2)


@pytest.mark.parametrize("left, right, expected", [
    ((3, 4), (4, 5), (3, 5)),
    ((4,), (4, 5), (5,)),
    ((3, 4), (4,), (3,)),
    ((4,), (4,), ()),
    ((0, 4), (4, 0), (0, 0)),
    ([3, 4], [4, 5], [3, 5]),
])
@pytest.mark.parametrize("do_raise", [False, True, Unaskable()], ids=["False", "True", "unaskable"])
def test_matmul_shape(left, right, expected, do_raise):
    result = _matmul_shape(left, right, do_raise)
    assert type(result) is type(expected) and result == expected


@pytest.mark.parametrize("left, right, message", [
    ((), (), "Left operand has not enough dimensions (0)"),
    ((), (1, 2, 3), "Left operand has not enough dimensions (0)"),
    ((2, 3, 4), (4,), "Left operand has too many dimensions (3)"),
    ((3, 4), (), "Right operand has not enough dimensions (0)"),
    ((3, 4), (4, 5, 6, 7), "Right operand has too many dimensions (4)"),
    ((3, 4), (5, 6), "Mismatching inner dimensions 4 vs. 5"),
    ((4,), (5,), "Mismatching inner dimensions 4 vs. 5"),
])
def test_matmul_shape_failures(left, right, message):
    assert _matmul_shape(left, right) is None
    assert _matmul_shape(left, right, do_raise=0) is None
    with pytest.raises(ValueError) as info:
        _matmul_shape(shape_left=left, shape_right=right, do_raise=True)
    assert info.value.args == (message,)
    with pytest.raises(ArithmeticError, match="truth asked"):
        _matmul_shape(left, right, Unaskable())


@pytest.mark.parametrize("left, right, error, text", [
    (3, (4,), TypeError, "has no len"),
    ((4,), None, TypeError, "has no len"),
    ((3, 4.5), (4, 1), ValueError, "Unknown format code 'd'"),
])
@pytest.mark.parametrize("do_raise", [False, True])
def test_matmul_shape_errors_whatever_do_raise_says(left, right, error, text, do_raise):
    with pytest.raises(error, match=text):
        _matmul_shape(left, right, do_raise)


@pytest.mark.parametrize("shapes, expected", [
    ((), ()),
    (((2, 3),), (2, 3)),
    (((3, 1), (1, 4)), (3, 4)),
    (((), (5,)), (5,)),
    (([3, 1], 4), (3, 4)),
    (((10**9, 1), (1, 10**9)), (10**9, 10**9)),
    ([(1,)] * 40 + [(3,)] + [(2, 1)] * 40, (2, 3)),
], ids=["none", "one", "two", "scalar", "list and int", "huge", "81 shapes"])
def test_broadcast_shapes(shapes, expected):
    result = _broadcast_shapes(*shapes)
    assert type(result) is tuple and result == expected


@pytest.mark.parametrize("shapes, error, text", [
    (((2,), (3,)), ValueError, "shape mismatch"),
    ([(1,)] * 40 + [(2,), (3,)], ValueError, "shape mismatch"),
    (((-1,),), ValueError, "negative dimensions"),
    (((1.5,),), TypeError, "cannot be interpreted as an integer"),
])
def test_broadcast_shapes_raises_numpys_errors(shapes, error, text):
    with pytest.raises(error, match=text):
        _broadcast_shapes(*shapes)


def test_numpy_is_not_imported_by_loading():
    code = "import sys, tavrinpy._util; print('numpy' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "False"


def _objects(*shape):
    return np.array([object() for _ in range(int(np.prod(shape)))]).reshape(shape)


BIG = _objects(100, 300)  # beyond one buffered chunk of the iterator


def _changed(array, index):
    copy = array.copy()
    copy[index] = object()
    return copy


@pytest.mark.parametrize("left, right, expected", [
    (BIG, BIG[:], True),
    (BIG, BIG.copy(), True),  # a copy holds the very same objects
    (BIG.T, np.ascontiguousarray(BIG.T), True),
    (BIG[::3, ::-2], BIG[::3, ::-2].copy(), True),
    (BIG, _changed(BIG, (0, 0)), False),
    (BIG, _changed(BIG, (99, 299)), False),
    (BIG, BIG.reshape(300, 100), False),
    (BIG[:1], BIG[:1].reshape(300), False),
    (np.array([Same()]), np.array([Same()]), False),
    (np.array(BIG[0, 0]), np.array(BIG[0, 0]), True),
    (np.array(BIG[0, 0]), np.array(BIG[0, 1]), False),
], ids=["view", "copy", "layouts", "strided", "first differs", "last differs",
        "other shape", "flattened", "equal but distinct", "0-d same", "0-d other"])
def test_all_refs_match(left, right, expected):
    assert _all_refs_match(left, right=right) is expected


@pytest.mark.parametrize("left, right, error, text", [
    (np.empty((0, 2), object), np.empty((0, 2), object), ValueError, "zero-sized"),
    ([1], np.array([1]), AttributeError, "shape"),
    (np.array([1]), None, AttributeError, "shape"),
])
def test_all_refs_match_errors(left, right, error, text):
    with pytest.raises(error, match=text):
        _all_refs_match(left, right)
