import pytest

from tavrinpy._core import Var


@pytest.fixture
def xs():
    """Six variable handles without a model, at columns 0 to 5."""
    return [Var(None, j) for j in range(6)]
