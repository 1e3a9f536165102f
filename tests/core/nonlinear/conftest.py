import pytest

from tavrinpy._core import Var


@pytest.fixture
def xs():
    """Four variable handles (no model needed for trees)."""
    return [Var(None, j) for j in range(4)]
