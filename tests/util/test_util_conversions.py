"""Text and scalar conversions of tavrinpy._util."""
import sys

import numpy as np
import pytest

from tavrinpy._util import _bytestostring, _isscalar, _isstr, _stringtobytes


class Text(str):
    pass


class Data(bytes):
    pass


class Encodes:
    def encode(self, encoding):
        return ("encoded", encoding)


class Index:
    def __index__(self):
        return 4


class FloatGivesInt:
    def __float__(self):
        return 1


class Interrupts:
    def __float__(self):
        raise KeyboardInterrupt


@pytest.mark.parametrize("value, expected", [
    ("", b""),
    ("na\u00efve", "na\u00efve".encode()),
    (Text("x"), b"x"),
    (Encodes(), ("encoded", "UTF-8")),
])
def test_stringtobytes_encodes_as_utf8(value, expected):
    assert _stringtobytes(value) == expected


@pytest.mark.parametrize("value", [b"", b"raw", Data(b"sub")])
def test_stringtobytes_returns_bytes_itself(value):
    assert _stringtobytes(string_in=value) is value


@pytest.mark.parametrize("value, error", [
    (None, AttributeError),
    ("\ud800", UnicodeEncodeError),
])
def test_stringtobytes_errors(value, error):
    with pytest.raises(error):
        _stringtobytes(value)


@pytest.mark.parametrize("value, expected", [
    (b"", ""),
    ("na\u00efve".encode(), "na\u00efve"),
    (Data(b"sub"), "sub"),
])
def test_bytestostring_decodes_utf8(value, expected):
    result = _bytestostring(value)
    assert type(result) is str and result == expected


@pytest.mark.parametrize("value", [None, "text", bytearray(b"x"), 3])
def test_bytestostring_returns_non_bytes_itself(value):
    assert _bytestostring(bytes_in=value) is value


def test_bytestostring_rejects_invalid_utf8():
    with pytest.raises(UnicodeDecodeError):
        _bytestostring(b"\xff")


@pytest.mark.parametrize("value, expected", [
    ("", True), (Text("x"), True), (b"x", False), (None, False), (["x"], False),
])
def test_isstr(value, expected):
    assert _isstr(x=value) is expected


@pytest.mark.parametrize("value", [
    3, 2.5, True, np.float64(1.5), np.int32(2), Index(), "1e-5", " inf ", "-Infinity", "nan",
    "1_000.5", b"2.5", bytearray(b"7"),
])
def test_isscalar_true_when_float_converts(value):
    assert _isscalar(value) is True


@pytest.mark.parametrize("value", [
    None, [1.0], 1j, 10**400, "abc", "1__0", "", FloatGivesInt(), Interrupts(),
])
def test_isscalar_false_when_float_fails(value):
    assert _isscalar(value=value) is False


def test_isscalar_keeps_the_exception_being_handled():
    try:
        raise LookupError("handled")
    except LookupError as handled:
        assert _isscalar(Interrupts()) is False
        assert _isscalar("x") is False
        assert sys.exc_info()[1] is handled


@pytest.mark.parametrize("function", [_stringtobytes, _bytestostring, _isstr, _isscalar],
                         ids=lambda f: f.__name__)
@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "{}() takes exactly 1 positional argument (0 given)"),
    (("a", "b"), {}, "{}() takes exactly 1 positional argument (2 given)"),
    ((), {"other": 1}, "{}() got an unexpected keyword argument 'other'"),
])
def test_argument_errors_in_fixed_wording(function, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        function(*args, **kwargs)
    assert str(info.value) == message.format(function.__name__)
