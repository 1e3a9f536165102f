"""Seeded random pure 0-1 MIPs, whose rows integer preprocessing strengthens, against enumeration of every
point (tests/fuzz/binary_models.py), in batches, each in its own interpreter. `make test` runs a few
batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 10 models, from
TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS, run_models

MODELS = max(1, STEPS // 10)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_pure_binary_mips_reach_the_enumerated_optimum(batch):
    run_models("tests.fuzz.binary_models", batch * MODELS, MODELS, 60 + MODELS)
