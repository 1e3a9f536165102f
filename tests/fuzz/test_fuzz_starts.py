"""Seeded random MIPs solved from complete, broken and partial MIP starts under every limit and a stop
from a callback (tests/fuzz/started_models.py), in batches, each in its own interpreter. `make test`
runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 25
models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 25)


def run_models(first, count):
    run_family("tests.fuzz.started_models", first, count, 60 + 15 * count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_no_limit_answers_worse_than_the_start(batch):
    run_models(batch * MODELS, MODELS)
