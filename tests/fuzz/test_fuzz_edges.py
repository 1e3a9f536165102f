"""Seeded random models whose optimum lies at the edge of a function's domain (tests/fuzz/edge_models.py),
in batches, each batch in its own interpreter. `make test` runs one batch; `make fuzz` many
(TAVRINPY_FUZZ_SEQUENCES batches from TAVRINPY_FUZZ_SEED on, TAVRINPY_FUZZ_JOBS interpreters at a
time)."""
import pytest

from .edge_models import check
from .interpreters import batch_numbers, fuzz_jobs, run_module, started

BATCH_NUMBERS = batch_numbers()
MODELS = 8  # per batch


@pytest.fixture(scope="module")
def batches():
    """Every batch started at once, JOBS of them running at a time; each test waits for its own."""
    with started(lambda b: run_module("tests.fuzz.edge_models", [b * MODELS, MODELS], 60 * MODELS), BATCH_NUMBERS,
                 fuzz_jobs()) as futures:
        yield futures


@pytest.mark.parametrize("batch", BATCH_NUMBERS)
def test_every_optimum_at_an_edge_is_found(batch, batches):
    code, output = batches[batch].result()
    assert code == 0, f"batch {batch} ended with {code}:\n{output}"


# Models that once failed: several edges, each reached in turn (the first held run failed at the next
# one); a run that failed 1e-3 from an edge; log rows near their pole beside them, which Ipopt's
# relaxed bounds let it leave, or where it stalled far from the edge ("locally infeasible").
ONCE_FAILED = [6, 10, 13, 17, 26, 30, 36, 38, 54, 57, 164, 174, 186, 231, 249, 463]


@pytest.mark.parametrize("seed", ONCE_FAILED)
def test_models_that_once_failed(seed):
    assert check(seed)[0] == []
