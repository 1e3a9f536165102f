"""Seeded random MIPs over integer columns free or open on one side whose rows leave the relaxation a
fraction that only a parity or a gcd of the open columns' terms closes (tests/fuzz/open_integer_rows.py),
against HiGHS within a box that holds an optimum, in batches, each in its own interpreter. `make test`
runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 5 models from
TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 5)


def run_models(first, count):
    run_family("tests.fuzz.open_integer_rows", first, count, 60 + 30 * count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_open_integer_rows_solve_to_their_optimum(batch):
    run_models(40_000_000 + batch * MODELS, MODELS)


# Models that once failed. 64: the sum's column prohibited to integer preprocessing, whose first
# presolve left no row and then asserted on its list of prohibited columns (the process ended); 203:
# 4 x0 + 3 x1 - 0.5 x4 = -14 over free x0 and x1 open above asks x4 = -4, and the search branched on
# x0 and x1 along the ray at its time limit (preprocessing took the sum's row out).
@pytest.mark.parametrize("seed", [64, 203])
def test_models_that_once_failed(seed):
    run_models(seed, 1)
