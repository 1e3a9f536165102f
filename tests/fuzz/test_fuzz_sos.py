"""Seeded random models with SOS1 and SOS2 sets whose members may be negative, free or bounded on
one side (tests/fuzz/sos_models.py), against enumeration of the sets' supports solved by HiGHS, in
batches, each in its own interpreter. `make test` runs a few batches; `make fuzz` many
(TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 10 models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 10)


def run_models(first, count):
    run_family("tests.fuzz.sos_models", first, count, 60 + 30 * count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_sets_over_members_of_either_sign_solve_to_their_optimum(batch):
    run_models(1_000_000 + batch * MODELS, MODELS)


# Models that once failed. 8, 103: the relaxation without the sets was unbounded, and the search
# gave up on the model (INF_OR_UNBD) where it had an optimum; 188, 313: an integer member that the
# objective pulls without limit in no row, and CLP called the unbounded model infeasible; 214, 230:
# free integer members held too far out, and the search stepped along the ray by units without end;
# 321: the oracle's own fault once (HiGHS's presolve took a continuous column for an integer one).
@pytest.mark.parametrize("seed", [8, 103, 188, 214, 230, 313, 321])
def test_sos_models_that_once_failed(seed):
    run_models(seed, 1)
