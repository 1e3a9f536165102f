"""Seeded random LPs and MIPs whose coefficients span 1e8 to 1e20 (tests/fuzz/wide_ranges.py), each in its
own interpreter, so that a solve that ends the process is seen as such. `make test` runs a few; `make fuzz`
many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 25 models from TAVRINPY_FUZZ_SEED * 1000 on,
TAVRINPY_FUZZ_JOBS batches at a time)."""
import pytest

from .interpreters import fuzz_jobs, started_fixture
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 25)
FIRSTS = [FIRST_BATCH * 1000 + k * MODELS for k in range(BATCHES)]


def run_batch(first):
    run_family("tests.fuzz.wide_ranges", first, MODELS, 60 + 30 * MODELS)


batches = started_fixture(run_batch, FIRSTS, fuzz_jobs())


@pytest.mark.parametrize("first", FIRSTS)
def test_models_of_wide_ranges_answer_within_the_model(first, batches):
    batches[first].result()
