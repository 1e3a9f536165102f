"""Seeded random second-order cone programs in every cone form, many with cones at their apex at the
optimum, against cvxopt (tests/fuzz/socp_models.py), in batches, each in its own interpreter. `make
test` runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 25
models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 25)
BATCH_NUMBERS = range(FIRST_BATCH, FIRST_BATCH + BATCHES)


@pytest.mark.parametrize("first", [batch * MODELS for batch in BATCH_NUMBERS])
def test_cone_programs_are_solved_to_their_optimum_with_sound_bounds(first):
    run_family("tests.fuzz.socp_models", first, MODELS, 120 + 10 * MODELS)


# 1000: a square root and a norm both at their apex at the optimum (three cones, the third rotated):
# the cones held at the apex together are not proven there and the smoothed solve does not converge;
# answered SUBOPTIMAL without a bound, where the optimum is OPTIMAL.
@pytest.mark.xfail(reason="two cones at their apex at once: not yet proven optimal", strict=True)
@pytest.mark.parametrize("seed", [1000])
def test_cone_programs_that_still_fail(seed):
    run_family("tests.fuzz.socp_models", seed, 1, 130)
