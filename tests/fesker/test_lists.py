"""One attribute of many elements in one library call."""
import array
import fractions
import math

import numpy as np
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._fesker import _gettypedattrlist, _settypedattrlist
from tavrinpy._tvr import TVR

CHAR, INT, DOUBLE, STRING = range(4)


class Sized:
    """A sequence longer than the library's 32-bit count; never indexed."""

    def __len__(self):
        return 2**31

    def __getitem__(self, i):
        raise AssertionError("indexed")


def strided(values, dtype):
    a = np.zeros(2 * len(values), dtype)
    a[::2] = values
    return a[::2]


INDEX_LISTS = [
    [0, 1, 2],
    (0, 1, 2),
    range(3),
    [np.int64(0), True, 2],
    np.array([0, 1, 2], np.int32),
    np.array([0, 1, 2], np.int64),
    strided([0, 1, 2], np.int32),
    np.array([[0, 1, 2]], np.int32)[0],
    array.array("q", [0, 1, 2]),
    memoryview(array.array("i", [0, 1, 2])),
]


# ---- reads ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("indices", INDEX_LISTS, ids=lambda i: type(i).__name__)
def test_read_through_any_index_sequence(stand_in_model, indices):
    assert _gettypedattrlist(stand_in_model, "LB", DOUBLE, indices) == [0.0, -1.0, 2.0]


@pytest.mark.parametrize("name, attrtype, indices, values", [
    ("VType", CHAR, [1, 0, 1], ["I", "C", "I"]),
    ("GenConstrType", INT, [0], [2]),
    ("Obj", DOUBLE, [2, 2], [3.0, 3.0]),
    ("UB", DOUBLE, [1], [math.inf]),
    ("VarName", STRING, [2, 0], ["z", "x"]),
    ("Sense", CHAR, np.zeros(1, np.int32), ["<"]),
])
def test_read_each_type(stand_in_model, name, attrtype, indices, values):
    got = _gettypedattrlist(obj=stand_in_model, attrname=name, attrtype=attrtype, inputlist=indices)
    assert got == values and {type(v) for v in got} == {type(values[0])}


def test_read_maps_infinities(solver, stand_in_model):
    for j, v in enumerate([TVR.UNDEFINED, TVR.INFINITY, -TVR.INFINITY]):
        solver.set_dbl("UB", j, v)
    solver.update()
    assert _gettypedattrlist(stand_in_model, "UB", DOUBLE, [0, 1, 2]) == [TVR.UNDEFINED, math.inf, -math.inf]


def test_read_empty_makes_one_call(solver, stand_in_model):
    solver.record()
    assert _gettypedattrlist(stand_in_model, "LB", DOUBLE, []) == []
    assert solver.calls() == ["TVRgetdblattrlist"]


@pytest.mark.parametrize("name, attrtype, indices, code", [
    ("LB", DOUBLE, [3], 1006),
    ("X", DOUBLE, [0], 1005),
    ("LB", INT, [0], 1003),
])
def test_read_status_is_a_tavrin_error(solver, stand_in_model, name, attrtype, indices, code):
    with pytest.raises(TavrinError) as caught:
        _gettypedattrlist(stand_in_model, name, attrtype, indices)
    assert (caught.value.errno, caught.value.message) == (code, solver.last_message())
    assert name in caught.value.message or "3" in caught.value.message
    solver.fail("TVRgetstrattrlist", status=10009, message=b"injected")
    with pytest.raises(TavrinError) as caught:
        _gettypedattrlist(stand_in_model, "VarName", STRING, [0])
    assert (caught.value.errno, caught.value.message) == (10009, "injected")


# ---- index lists, both directions ----------------------------------------------------------------

@pytest.mark.parametrize("name, error", [("LB\0x", ValueError), (b"LB\0x", ValueError),
                                         (b"\xffLB", UnicodeDecodeError)])
@pytest.mark.parametrize("write", [False, True])
def test_name_the_library_would_misread_calls_nothing(solver, stand_in_model, name, error, write):
    solver.record()
    with pytest.raises(error):
        if write:
            _settypedattrlist(stand_in_model, name, DOUBLE, [0], [1.0])
        else:
            _gettypedattrlist(stand_in_model, name, DOUBLE, [0])
    assert solver.calls() == []


@pytest.mark.parametrize("indices, error", [
    ([0.0], TypeError),
    (np.array([0.0]), TypeError),
    (["0"], TypeError),
    ([2**31], OverflowError),
    ([-2**31 - 1], OverflowError),
    (np.array([2**31], np.int64), OverflowError),
    (Sized(), OverflowError),
    (5, TypeError),
])
@pytest.mark.parametrize("write", [False, True])
def test_bad_index_list_calls_nothing(solver, stand_in_model, indices, error, write):
    solver.record()
    with pytest.raises(error):
        if write:
            _settypedattrlist(stand_in_model, "LB", DOUBLE, indices, [1.0])
        else:
            _gettypedattrlist(stand_in_model, "LB", DOUBLE, indices)
    assert solver.calls() == []


@pytest.mark.parametrize("attrtype", [-1, 4])
def test_unknown_data_type(solver, stand_in_model, attrtype):
    # Also for a write: nothing silently skipped.
    solver.record()
    with pytest.raises(ValueError, match=rf"^Unsupported attribute data type {attrtype}$"):
        _gettypedattrlist(stand_in_model, "LB", attrtype, [0])
    with pytest.raises(ValueError, match=rf"^Unsupported attribute data type {attrtype}$"):
        _settypedattrlist(stand_in_model, "LB", attrtype, [0], [1.0])
    assert solver.calls() == []


# ---- writes --------------------------------------------------------------------------------------

@pytest.mark.parametrize("values", [
    [4.0, 5.5, 6.0],
    [4, 5.5, 6],
    (4.0, 5.5, 6.0),
    np.array([4.0, 5.5, 6.0]),
    strided([4.0, 5.5, 6.0], np.float64),
    np.array([4.0, 5.5, 6.0, 99.0]),
    np.array([4.0, 5.5, 6.0], np.float32),
    [np.float64(4.0), fractions.Fraction(11, 2), np.int64(6)],
    np.ma.masked_array([4.0, 5.5, 6.0]),
    array.array("d", [4.0, 5.5, 6.0]),
], ids=lambda v: type(v).__name__)
def test_write_doubles(solver, stand_in_model, values):
    assert _settypedattrlist(stand_in_model, "Obj", DOUBLE, np.array([0, 1, 2], np.int32), values) is None
    solver.update()
    assert [solver.dbl("Obj", j) for j in range(3)] == [4.0, 5.5, 6.0]


@pytest.mark.parametrize("values", [
    [math.inf, -math.inf, np.float64("inf")],
    np.array([math.inf, -math.inf, math.inf]),
], ids=lambda v: type(v).__name__)
def test_write_maps_infinities(solver, stand_in_model, values):
    _settypedattrlist(stand_in_model, "UB", DOUBLE, [0, 1, 2], values)
    solver.update()
    assert [solver.dbl("UB", j) for j in range(3)] == [TVR.INFINITY, -TVR.INFINITY, TVR.INFINITY]


@pytest.mark.parametrize("values", [
    ["B", "I", "C"],
    [b"B", bytearray(b"I"), np.str_("C")],
    np.array(["B", "I", "C"]),
    np.array(["B", "I", "C"], object),
], ids=lambda v: type(v).__name__)
def test_write_chars(solver, stand_in_model, values):
    _settypedattrlist(stand_in_model, "VType", CHAR, [0, 1, 2], values)
    solver.update()
    assert _gettypedattrlist(stand_in_model, "VType", CHAR, [0, 1, 2]) == ["B", "I", "C"]


@pytest.mark.parametrize("values", [
    ["a", "é", "c"],
    [b"a", "é".encode(), "c"],
    np.array(["a", "é", "c"], object),
    iter(["a", "é", "c", "never written"]),
], ids=lambda v: type(v).__name__)
def test_write_texts(solver, stand_in_model, values):
    _settypedattrlist(stand_in_model, "VarName", STRING, [0, 1, 2], values)
    solver.update()
    assert _gettypedattrlist(stand_in_model, "VarName", STRING, [0, 1, 2]) == ["a", "é", "c"]


@pytest.mark.parametrize("values", [
    [1, 2, 3],
    [1.9, np.float64(2.0), np.int32(3)],  # a float truncates, as the matrix classes pass floats
    [True, 2, np.int64(3)],
    np.array([1, 2, 3], np.int32),
    np.array([1.5, 2.0, 3.0]),
], ids=lambda v: type(v).__name__)
def test_int_values_reach_the_library(solver, stand_in_model, values):
    # A read-only integer element attribute: the library's refusal shows the values were converted
    # and passed.
    solver.record()
    with pytest.raises(AttributeError) as caught:
        _settypedattrlist(stand_in_model, "IISLB", INT, [0, 1, 2], values)
    assert [c for c in solver.calls() if c.startswith("TVRset")] == ["TVRsetintattrlist"]
    assert str(caught.value) == solver.last_message() and "IISLB" in str(caught.value)


@pytest.mark.parametrize("name, attrtype, values, error, message", [
    ("VBasis", INT, [object()], TypeError, "an integer is required"),
    ("VBasis", INT, ["1"], TypeError, "an integer is required"),
    ("VBasis", INT, [math.nan], ValueError, "cannot convert float NaN to integer"),
    ("VBasis", INT, np.array([math.nan]), ValueError, "cannot convert float NaN to integer"),
    ("VBasis", INT, np.array([math.inf]), OverflowError, "cannot convert float infinity to integer"),
    ("VBasis", INT, [2**31], OverflowError, None),
    ("VBasis", INT, np.array([3e9]), OverflowError, None),
    ("VBasis", INT, np.array([2**31], np.int64), OverflowError, None),
    ("LB", DOUBLE, ["1.5"], TypeError, None),
    ("LB", DOUBLE, [None], TypeError, None),
    ("LB", DOUBLE, [], IndexError, None),
    ("LB", DOUBLE, np.array([]), IndexError, None),
    ("VType", CHAR, ["BI"], ValueError, "expected a one-character string, got one of length 2"),
    ("VType", CHAR, [""], ValueError, "expected a one-character string, got one of length 0"),
    ("VType", CHAR, [b"BI"], ValueError, "expected a one-character string, got one of length 2"),
    ("VType", CHAR, np.array(["B", ""])[1:], ValueError, "expected a one-character string, got one of length 0"),
    ("VType", CHAR, [66], TypeError, "expected a one-character string, got int"),
    ("VType", CHAR, ["\u0143"], ValueError, "character U+0143 does not fit in one byte"),
    ("VType", CHAR, np.array(["\u0143"]), ValueError, "character U+0143 does not fit in one byte"),
    ("VarName", STRING, [5], AttributeError, "'int' object has no attribute 'encode'"),
    ("VarName", STRING, ["a", 5], AttributeError, "'int' object has no attribute 'encode'"),  # every item
    ("VarName", STRING, [], IndexError, "list index out of range"),
    ("VarName", STRING, ["\ud800"], UnicodeEncodeError, None),
    # A zero byte would cut the text short; bytes that are no UTF-8 could not be read back.
    ("VarName", STRING, ["a\0b"], ValueError, "embedded null character"),
    ("VarName", STRING, [b"a\0b"], ValueError, "embedded null character"),
    ("VarName", STRING, ["a", "b\0"], ValueError, "embedded null character"),  # every item
    ("VarName", STRING, [b"\xff"], UnicodeDecodeError, None),
    ("VarName\0x", STRING, ["a"], ValueError, "embedded null character"),
    ("VTag", STRING, np.array(["a\0b"], object), ValueError, "embedded null character"),
])
def test_write_conversion_fails_before_the_library(solver, stand_in_model, name, attrtype, values, error, message):
    solver.record()
    with pytest.raises(error) as caught:
        _settypedattrlist(stand_in_model, name, attrtype, [0], values)
    if message:
        assert str(caught.value) == message
    assert solver.calls() == []


@pytest.mark.parametrize("name, attrtype, values", [
    ("LB", DOUBLE, [1.0]),
    ("VType", CHAR, ["B"]),
    ("VarName", STRING, ["w"]),
])
def test_write_status(solver, stand_in_model, name, attrtype, values):
    function = {CHAR: "TVRsetcharattrlist", DOUBLE: "TVRsetdblattrlist", STRING: "TVRsetstrattrlist"}[attrtype]
    solver.fail(function, message=b"write failed")
    with pytest.raises(AttributeError, match="^write failed$"):
        _settypedattrlist(stand_in_model, name, attrtype, [0], values)


def test_write_empty_makes_one_call(solver, stand_in_model):
    solver.record()
    assert _settypedattrlist(stand_in_model, "LB", DOUBLE, [], []) is None
    assert solver.calls() == ["TVRsetdblattrlist"]


def test_library_refusal_writes_nothing(solver, stand_in_model):
    with pytest.raises(AttributeError) as caught:
        _settypedattrlist(stand_in_model, "LB", DOUBLE, [0, 3], [7.0, 7.0])
    assert str(caught.value) == solver.last_message() and "3" in str(caught.value)
    solver.update()
    assert solver.dbl("LB", 0) == 0.0
