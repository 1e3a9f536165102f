"""Seeded random models whose column can take one value only, at or beside the edge of a function's
domain (tests/fuzz/domain_points.py), each in its own interpreter; batches of them run at a time.
`make test` runs one batch; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches from TAVRINPY_FUZZ_SEED
on, TAVRINPY_FUZZ_JOBS at a time)."""
import pytest

from .domain_points import check
from .interpreters import batch_numbers, fuzz_jobs, run_module, started_fixture

BATCH_NUMBERS = batch_numbers()
MODELS = 20  # per batch

batches = started_fixture(lambda b: run_module("tests.fuzz.domain_points", [b * MODELS, MODELS], 60 * MODELS),
                          BATCH_NUMBERS, fuzz_jobs())


@pytest.mark.parametrize("batch", BATCH_NUMBERS)
def test_every_model_answers_its_one_point(batch, batches):
    code, output = batches[batch].result()
    assert code == 0, f"batch {batch} ended with {code}:\n{output}"


# Models that once failed: sqrt(u) held at its edge, its argument u = 0.5 x + 0 z with z fixed read
# as two columns, held by a row whose tolerance sqrt magnified (y 3.7e-5 off sqrt's value).
ONCE_FAILED = [139]


@pytest.mark.parametrize("seed", ONCE_FAILED)
def test_models_that_once_failed(seed):
    assert check(seed)[0] == []
