"""Seeded random convex QPs and MIQPs with a planted optimum (tests/fuzz/convex_qps.py), in batches, each
in its own interpreter. `make test` runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches
of TAVRINPY_FUZZ_STEPS / 25 models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 25)


def run_models(first, count):
    run_family("tests.fuzz.convex_qps", first, count, 60 + 20 * count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_convex_qps_answer_their_planted_optimum_or_no_claim(batch):
    run_models(batch * MODELS, MODELS)


# Models once called INFEASIBLE, both with x0 at 1e12 and 1e9 beside rows of 3e12: the check that the
# rows can be met after Ipopt's "local infeasibility" took the least violation of the rows, 3.7e-4 (a
# rounding of terms of 1e12), for a violation. 126 as a QP is now SUBOPTIMAL at its optimum's value,
# as a MIQP NUMERIC (Bonmin's nodes fail at that scale); 265 as a MIQP NUMERIC.
@pytest.mark.parametrize("seed", [126, 265])
def test_convex_qps_that_once_failed(seed):
    run_models(seed, 1)


# Open, seen once in a run of 1,000: the barrier's optimum lies 3.3e7 out along a flat face of a QP whose
# optimum is 2.5; its value there, exactly 2.4999999932, was summed from terms of 1e14 as 2.375 (ObjVal),
# and 2.9375 by the model's own expression.
@pytest.mark.xfail(strict=False, reason="the objective far out on an optimal face is the rounding of its terms")
def test_an_optimum_far_out_on_a_flat_face_has_its_value():
    run_models(285, 1)
