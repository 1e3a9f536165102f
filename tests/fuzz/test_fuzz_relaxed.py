"""Squared-penalty feasibility relaxations of seeded random feasible models with free columns and
absolute values, maxima and minima (tests/fuzz/relaxed_models.py), checked against the models as
drawn, in batches of models, each batch in its own interpreter. `make test` runs one batch; `make
fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches from TAVRINPY_FUZZ_SEED on, TAVRINPY_FUZZ_JOBS
interpreters at a time)."""
import os

import pytest
from numpy import inf

from .interpreters import run_module, started
from .relaxed_models import Drawn, check

BATCHES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "1"))
FIRST_BATCH = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
JOBS = int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))
BATCH_NUMBERS = range(FIRST_BATCH, FIRST_BATCH + BATCHES)
MODELS = 10  # per batch


def run_batch(batch):
    return run_module("tests.fuzz.relaxed_models", [batch * MODELS, MODELS], 120 + 60 * MODELS)


@pytest.fixture(scope="module")
def batches():
    """Every batch started at once, JOBS of them running at a time; each test waits for its own."""
    with started(run_batch, BATCH_NUMBERS, JOBS) as futures:
        yield futures


@pytest.mark.parametrize("batch", BATCH_NUMBERS)
def test_a_feasible_model_relaxes_at_no_cost(batch, batches):
    code, output = batches[batch].result()
    assert code == 0, f"batch {batch} ended with {code}:\n{output}"


# Models that failed: the branch and bound's node solves stepped out along the free columns
# (to 1e20 within three iterations, or to 5e7), and ended NUMERIC, or called a feasible node
# infeasible and proved 4.5 optimal, each under one BLAS or both; the fourth one's relaxation before
# the search was called infeasible; the last one's node QP, beside a member's reach of 1e10, was
# solved by neither Ipopt nor CLP, and the search ended NUMERIC without a solution.
ONCE_FAILED = [
    Drawn(lb=[-3.0, -inf, -inf, 3.0, -inf], ub=[0.0, inf, inf, 4.0, inf], A=[[-1.0, 2.0, -3.0, -0.5, 1.0]],
          lo=[-10.25], hi=[inf], general=[("min", 0, [3, 4, 2], None)]),
    Drawn(lb=[-inf, -inf, -inf, -6.0, -inf, -inf], ub=[inf, inf, inf, -2.0, inf, inf],
          A=[[0.0, -1.0, 1.0, -0.5, 3.0, -0.5], [3, -1, 1, 3, 0, 3]], lo=[-inf, 4.0], hi=[3.0, 4.0],
          general=[("min", 1, [4, 3, 2], None), ("abs", 5, [3], None)]),
    Drawn(lb=[-6.0, -inf, -2.0, 1.0, -6.0, -4.0, -inf], ub=[inf, inf, 2.0, 1.0, 1.0, inf, inf],
          A=[[-3.0, -0.5, 2.0, -2.0, -3.0, -3.0, -2.0]], lo=[-inf], hi=[16.0], general=[("min", 4, [0], 0.0)]),
    Drawn(lb=[-1.0, -inf, -inf, -inf, -inf, -inf, -inf], ub=[inf, inf, 1.0, inf, inf, -2.0, inf],
          A=[[1.0, -2.0, 0.0, -2.0, 1.0, 1.0, -2.0]], lo=[-4.0], hi=[inf],
          general=[("min", 5, [1, 0], -3.0), ("min", 3, [1, 2, 0], 2.0), ("abs", 4, [1], None)]),
    Drawn(lb=[-inf, -inf, -inf, 3.0], ub=[inf, 7.0, inf, inf],
          A=[[-2.0, 2.0, -0.5, -2.0], [-3, 0, 0, -2], [3, 1, -1, 2]], lo=[-inf, -19.5, 21.0], hi=[-7.0, inf, inf],
          general=[("max", 1, [0], -1.0), ("min", 2, [3], 0.0)]),
]


@pytest.mark.parametrize("drawn", ONCE_FAILED,
                         ids=["dropped_node", "two_general", "min_with_constant", "infeasible_root", "far_member"])
def test_models_that_once_failed(drawn):
    assert check(drawn) == []
