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
