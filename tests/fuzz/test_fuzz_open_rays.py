"""Seeded random integer models over many columns open on a side along rays of no cost
(tests/fuzz/open_rays_models.py), against HiGHS, in batches, each in its own interpreter. `make test`
runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 10
models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 10)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_models_over_open_columns_solve_to_their_optimum(batch):
    run_family("tests.fuzz.open_rays_models", batch * MODELS, MODELS, 60 + 30 * MODELS)


# Found at length (under either BLAS, before the last check of verdicts too): CBC turned down a
# candidate, and the search again with integrality held at 1e-9 met a relaxation with a free integer
# column at 4.6e6, where the doubles' step passes that tolerance: it was not started, and the model,
# optimal at -301, was answered NUMERIC without the optimum found. That search holds integrality
# no tighter than the step there now.
def test_an_integer_column_far_out_in_the_relaxation():
    run_family("tests.fuzz.open_rays_models", 233152, 1, 120)
