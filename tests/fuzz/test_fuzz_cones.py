"""Seeded random second-order cone programs in every cone form, many with cones at their apex at the
optimum, against cvxopt (tests/fuzz/socp_models.py), in batches, each in its own interpreter. `make
test` runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 25
models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .interpreters import run_module
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 25)
BATCH_NUMBERS = range(FIRST_BATCH, FIRST_BATCH + BATCHES)


@pytest.mark.parametrize("first", [batch * MODELS for batch in BATCH_NUMBERS])
def test_cone_programs_are_solved_to_their_optimum_with_sound_bounds(first):
    run_family("tests.fuzz.socp_models", first, MODELS, 120 + 10 * MODELS)


# Models still answered SUBOPTIMAL (soundly: no bound, no claim) where cvxopt finds the optimum, with
# two cones at their apex at once or a square root near its apex: 18, a square root; 38, two norms;
# 1000, a square root and a norm (the third cone rotated). Holding the broken cones at the apex is
# not proven there, and the smoothed solve from the answer does not converge.
@pytest.mark.xfail(reason="several cones at their apex at once: not yet proven optimal", strict=True)
@pytest.mark.parametrize("seed", [18, 38, 1000])
def test_cone_programs_not_yet_solved_to_their_optimum(seed):
    code, output = run_module("tests.fuzz.socp_models", [seed, 1, "optimal"], 130)
    assert code == 0, output
