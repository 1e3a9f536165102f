"""Callback where codes folded into a bit mask."""
import pytest

from tavrinpy._pellam import _wheres_bitvector
from tavrinpy._tvr import TVR


@pytest.mark.parametrize("wheres, mask", [
    ([], 0),
    ([2, 5], 36),
    ([3, 3], 8),
    ((w for w in (0, 1)), 3),
    ([True], 2),
    ([40], 1 << 40),
    ({TVR.Callback.MIPSOL}, 1 << TVR.Callback.MIPSOL),
])
def test_mask(wheres, mask):
    assert _wheres_bitvector(wheres) == mask


@pytest.mark.parametrize("wheres, error, message", [
    ([1, -1], ValueError, "negative shift count"),
    ([1.0], TypeError, "unsupported operand type(s) for <<: 'int' and 'float'"),
    (5, TypeError, "'int' object is not iterable"),
])
def test_errors(wheres, error, message):
    with pytest.raises(error) as e:
        _wheres_bitvector(wheres)
    assert str(e.value) == message
