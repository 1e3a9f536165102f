"""Seeded random MIPs over integer columns free or open on one side whose rows leave the relaxation a
fraction that only a parity or a gcd of the open columns' terms closes (tests/fuzz/open_integer_rows.py),
against HiGHS within a box that holds an optimum, in batches, each in its own interpreter: every answer
sound (an answer that claims nothing passes in the batches, where some may be left unproven), the models
that once failed proven. `make test` runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES
batches of TAVRINPY_FUZZ_STEPS / 5 models from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .interpreters import run_module
from .model_batches import BATCHES, FIRST_BATCH, STEPS

MODULE = "tests.fuzz.open_integer_rows"
MODELS = max(1, STEPS // 5)


def run_models(first, count, *mode):
    code, output = run_module(MODULE, [first, count, *mode], 60 + 30 * count)
    assert code == 0, f"models {first}.. ended with {code}:\n{output}"


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_open_integer_rows_end_soundly(batch):
    run_models(40_000_000 + batch * MODELS, MODELS, "honest")


# Models that once failed. 64: the sums' columns prohibited to integer preprocessing, whose first
# presolve left no row and then asserted on its list of prohibited columns (the process ended); 203:
# 4 x0 + 3 x1 - 0.5 x4 = -14 over free x0 and x1 open above asks x4 = -4, and the search branched on
# x0 and x1 along the ray to its time limit (preprocessing took the sum's row out); 40000160: left at
# its time limit while the search branched on the lattice of the rows' parts too. Found at length,
# left unproven (TIME_LIMIT at the optimum or without a point, NUMERIC where the model is
# infeasible), where the fraction is closed by rows together, not by any row's own sum: 41000083,
# three equality rows over four free integers; 41000089, rows combined with rational multipliers
# through a continuous column free in several of them (1/3 among its coefficients), one of them
# making a bounded continuous column whole; 41000399; 41001384, where the sum of a row that a free
# continuous column meets walked along that column branch after branch.
@pytest.mark.parametrize("seed", [64, 203, 40000160, 41000083, 41000089, 41000399, 41001384])
def test_models_that_once_failed(seed):
    run_models(seed, 1)
