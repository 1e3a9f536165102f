"""Squared-penalty feasibility relaxations of seeded random feasible models with free columns and
absolute values, maxima and minima (tests/fuzz/relaxed_models.py), checked against the models as
drawn, in batches of models, each batch in its own interpreter. `make test` runs one batch; `make
fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches from TAVRINPY_FUZZ_SEED on, TAVRINPY_FUZZ_JOBS
interpreters at a time)."""
import os

import pytest

from .interpreters import run_module, started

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
