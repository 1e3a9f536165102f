"""The worker that runs the fuzz families' oracles apart (tests/fuzz/oracle_worker.py): an oracle that
ends its process or outgrows its memory leaves its model undecided, and the next call is answered."""
import os
import time

import numpy as np
import pytest
from scipy.optimize import LinearConstraint, milp

from .oracle_worker import MEMORY_MARGIN, OracleCrashed, apart, apart_within


def dies():
    os.abort()


def outgrows():
    return len(bytearray(2 * MEMORY_MARGIN))


def refuses(what):
    raise RuntimeError(what)


def overstays():
    time.sleep(60)


@pytest.mark.parametrize("oracle", [dies, outgrows, overstays])
def test_an_oracle_that_does_not_answer_leaves_its_model_undecided(oracle):
    with pytest.raises(OracleCrashed):
        apart_within(2, oracle)
    assert apart(int, "17", base=8) == 15


def test_an_oracle_raises_its_own_errors():
    with pytest.raises(RuntimeError, match="HiGHS status 4"):
        apart(refuses, "HiGHS status 4")
    assert apart(sorted, [3, 1, 2]) == [1, 2, 3]


def knapsack(seed, n=60):
    r = np.random.default_rng(seed)
    weights, values = r.integers(10, 100, n), r.integers(10, 100, n)
    return milp(-values, integrality=np.ones(n), bounds=(0, 1),
                constraints=[LinearConstraint(weights[None, :], 0, weights.sum() / 2)], options={"time_limit": 60})


# HiGHS keeps its threads per process: a worker forked from this one once waited for them without end
def test_an_oracle_runs_after_highs_searched_in_the_callers_own_process():
    assert knapsack(1).status == 0
    assert apart(knapsack, 2).status == 0
