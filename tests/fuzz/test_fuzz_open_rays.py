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


# Found at length (under either BLAS, before the last check of verdicts too): the relaxation puts an
# integer column beyond what the search holds exactly, and the model, optimal at -301, is answered
# NUMERIC: honest, not yet solved.
@pytest.mark.xfail(strict=True, reason="an integer column of the relaxation beyond the search's reach")
def test_an_integer_column_far_out_in_the_relaxation():
    run_family("tests.fuzz.open_rays_models", 233152, 1, 120)
