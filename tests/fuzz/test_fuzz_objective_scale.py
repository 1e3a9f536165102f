"""Seeded random small models of every engine path, each solved with its objective times 10^k,
k = -9 ... 9, against an independent oracle (tests/fuzz/scaled_models.py), in batches of one model
of each family, each batch in its own interpreter. `make test` runs one batch; `make fuzz` many
(TAVRINPY_FUZZ_SEQUENCES batches from TAVRINPY_FUZZ_SEED on, TAVRINPY_FUZZ_JOBS interpreters at a
time)."""
import os

import pytest
from numpy import inf

from .interpreters import run_module, started
from .scaled_models import FAMILIES, Drawn, check

BATCHES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "1"))
FIRST_BATCH = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
JOBS = int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))
BATCH_NUMBERS = range(FIRST_BATCH, FIRST_BATCH + BATCHES)


def run_batch(batch):
    """Models batch * 8 ... batch * 8 + 7, one of each family."""
    return run_module("tests.fuzz.scaled_models", [batch * len(FAMILIES), len(FAMILIES)], 120 + 60 * len(FAMILIES))


@pytest.fixture(scope="module")
def batches():
    """Every batch started at once, JOBS of them running at a time; each test waits for its own."""
    with started(run_batch, BATCH_NUMBERS, JOBS) as futures:
        yield futures


@pytest.mark.parametrize("batch", BATCH_NUMBERS)
def test_every_scale_gives_the_optimum(batch, batches):
    code, output = batches[batch].result()
    assert code == 0, f"batch {batch} ended with {code}:\n{output}"


# Models that once failed. Their bound at 10^-9 with the default gaps (MIPGapAbs a tenth of the
# objective's unit there) passed the optimum: the search had dropped the nodes within that gap of its
# incumbent, and bounded the model by the incumbent alone.
ONCE_FAILED = [
    Drawn(family="miqcp", sense=-1, c=[-0.5, -1.0, 1.0], Q=[0, 0, 0, 0, -1, -1, 0, -1, -1], constant=0.0,
          lb=[-2.0, -1.0, -5.0], ub=[-1.0, 7.0, -4.0], integer=[True, False, False],
          A=[[-0.5, 0.0, -3.0], [-3.0, -0.5, -3.0]], lo=[-inf, -inf], hi=[16.192487412238744, 15.894705591600502],
          P=[[[2, -2, 0], [-2, 2, 0], [0, 0, 0]], [[1, -1, 1], [-1, 1, -1], [1, -1, 1]]],
          a=[[2.0, 1.0, 0.5], [-2, 3, -3]], r=[88.89973523149337, 153.32653430520045]),
    Drawn(family="miqp", sense=1, c=[-0.5, 0.5, -0.5, 0.5, 2.0],
          Q=[4, -4, 2, 4, 0, -4, 4, -2, -4, 0, 2, -2, 1, 2, 0, 4, -4, 2, 4, 0, 0, 0, 0, 0, 0], constant=0.0,
          lb=[-3.0, -5.0, 0.0, -5.0, -3.0], ub=[-1.0, -4.0, 8.0, 3.0, 1.0], integer=[True, True, False, False, False],
          A=[[1.0, 3.0, 3.0, 0.5, -3.0]], lo=[-inf], hi=[4.53780556488099], P=[], a=[], r=[]),
    # The global search's relaxation held its rows to FeasibilityTol: its bound stayed 2.4e-7 below the
    # optimum of -2.3 in boxes too narrow to split, and MIPGap 1e-7 never closed (SUBOPTIMAL).
    Drawn(family="ncqp", sense=1, c=[0.5, 3.0], Q=[-3.0, 0.0, 0.0, 3.0], constant=0.0, lb=[-1.0, -1.0],
          ub=[2.0, 1.0], integer=[False, False], A=[[3, 0], [-3, -1], [-3, 1]],
          lo=[-inf, 2.2524838187991927, -inf], hi=[-1.0322538372139682, inf, 1.3120238556287436], P=[], a=[], r=[]),
    Drawn(family="miqp", sense=-1, c=[-1.0, -2.0, -2.0, 1.0],
          Q=[-1.0, 1.0, 2.0, 1.0, 1.0, -5.0, -6.0, -3.0, 2.0, -6.0, -8.0, -4.0, 1.0, -3.0, -4.0, -2.0], constant=-0.0,
          lb=[-2.0, -3.0, 0.0, -1.0], ub=[2.0, -2.0, 4.0, 1.0], integer=[True, True, False, False],
          A=[[0.5, 3.0, 0.5, -2.0]], lo=[-6.762748537511501], hi=[inf], P=[], a=[], r=[]),
    # The nonlinear engine's answer broke a row beyond the tolerance, and its second run within the
    # exact bounds failed (search direction too small): the relaxation at 10^2 and 10^3 was lost (NUMERIC).
    Drawn(family="miqcp", sense=1, c=[0, 2, -2], Q=[4.0, 0.0, 2.0, 0.0, 0.0, 0.0, 2.0, 0.0, 1.0], constant=7.0,
          lb=[0.0, -2.0, -2.0], ub=[2.0, -1.0, 4.0], integer=[True, True, False],
          A=[[1, 0, 0], [2.0, 0.5, -1.0], [-3, -1, 0]], lo=[1.0, -inf, -1.0], hi=[inf, 1.8297569596011969, inf],
          P=[[[8.0, -2.0, -8.0], [-2.0, 6.0, 3.0], [-8.0, 3.0, 9.0]]], a=[[3, -1, 2]], r=[43.83452518486918]),
]


@pytest.mark.parametrize("drawn", ONCE_FAILED, ids=[d.family for d in ONCE_FAILED])
def test_models_that_once_failed(drawn):
    assert check(drawn)[0] == []
