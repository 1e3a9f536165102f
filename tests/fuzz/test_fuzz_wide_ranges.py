"""Seeded random LPs and MIPs whose coefficients span 1e8 to 1e20 (tests/fuzz/wide_ranges.py), each in its
own interpreter, so that a solve that ends the process is seen as such. `make test` runs a few; `make fuzz`
many (TAVRINPY_FUZZ_SEQUENCES * TAVRINPY_FUZZ_STEPS / 125 models from TAVRINPY_FUZZ_SEED * 1000 on,
TAVRINPY_FUZZ_JOBS at a time)."""
import pytest

from .interpreters import fuzz_jobs, started_fixture
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

SEEDS = range(FIRST_BATCH * 1000, FIRST_BATCH * 1000 + BATCHES * max(1, STEPS // 125))


def run_model(seed):
    run_family("tests.fuzz.wide_ranges", seed, 1, 120)


models = started_fixture(run_model, SEEDS, fuzz_jobs())


@pytest.mark.parametrize("seed", SEEDS)
def test_models_of_wide_ranges_answer_within_the_model(seed, models):
    models[seed].result()
