"""Seeded random MIPs whose binaries lie in disjoint rows that integer preprocessing makes into sets to
branch on (tests/fuzz/set_rows_models.py), against scipy's HiGHS, in batches, each in its own
interpreter. `make test` runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of
TAVRINPY_FUZZ_STEPS / 10 models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS, run_models

MODELS = max(1, STEPS // 10)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_binaries_in_rows_made_sets_reach_the_optimum(batch):
    run_models("tests.fuzz.set_rows_models", batch * MODELS, MODELS, 60 + 2 * MODELS)
