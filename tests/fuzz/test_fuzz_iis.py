"""Seeded random infeasible models and their irreducible infeasible subsystems, judged by an oracle of
their own (tests/fuzz/iis_models.py), in batches, each in its own interpreter. `make test` runs a few
batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 50 models, from
TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 50)


def run_models(first, count):
    run_family("tests.fuzz.iis_models", first, count, 120 + 10 * count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_subsystems_are_infeasible_and_minimal_where_flagged(batch):
    run_models(batch * MODELS, MODELS)


# Models that once went wrong. 3: an equation over binaries whose sides no even value meets ran without
# end once the filter had dropped the binaries' bounds. 5, 36, 72: a bound flagged needed beside one
# side of an equation, which the whole row made unneeded (integrality).
@pytest.mark.parametrize("seed", [3, 5, 36, 72])
def test_models_that_once_failed(seed):
    run_models(seed, 1)
