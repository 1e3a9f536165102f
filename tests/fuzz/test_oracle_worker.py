"""The worker that runs the fuzz families' oracles apart (tests/fuzz/oracle_worker.py): an oracle that
ends its process or outgrows its memory leaves its model undecided, and the next call is answered."""
import os

import pytest

from .oracle_worker import MEMORY_MARGIN, OracleCrashed, apart


def dies():
    os.abort()


def outgrows():
    return len(bytearray(2 * MEMORY_MARGIN))


def refuses(what):
    raise RuntimeError(what)


@pytest.mark.parametrize("oracle", [dies, outgrows])
def test_an_oracle_that_does_not_answer_leaves_its_model_undecided(oracle):
    with pytest.raises(OracleCrashed):
        apart(oracle)
    assert apart(int, "17", base=8) == 15


def test_an_oracle_raises_its_own_errors():
    with pytest.raises(RuntimeError, match="HiGHS status 4"):
        apart(refuses, "HiGHS status 4")
    assert apart(sorted, [3, 1, 2]) == [1, 2, 3]
