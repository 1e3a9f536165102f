"""Seeded random MIPs with one integer point at 1e6..1e11 on rows it meets exactly, or an infeasible twin,
stopped at random moments (tests/fuzz/far_integer_points.py), in batches, each in its own interpreter.
`make test` runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS models
from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_far_integer_points_are_never_called_infeasible(batch):
    run_family("tests.fuzz.far_integer_points", 60_000_000 + batch * STEPS, STEPS, 60 + STEPS)


# Models that once failed. 62013309: a dive rounded up a value 3.1e-5 above its bound of 3e10 and CLP
# asserted on the crossed bounds (the process ended); 62016722, 63006977, 63021638, 63032671: OPTIMAL
# worse than the planted point, rows of 1e11..6e11 met at it exactly and nowhere near, which the
# relaxation, its rows held within 1e-7, lost; 65012498: a column open below, fixed by a row at its
# upper bound of 8e9, which the way back from preprocessing counted at its open bound and asserted;
# 66006087 (small, under the family's callback: no preprocessing): INFEASIBLE, two-step MIR cuts
# beside integer columns free below cut every point off; 69034301: an integer column without an upper
# bound in a row of side 2e11, which CBC's greedy equality heuristic raised a unit a step (no return);
# 74021202 (IterationLimit 8): both searches called it infeasible at a vertex of rows of 2e10, and the
# limit came before the check that finds its point near the relaxation's optimum: INFEASIBLE stood;
# 76014779 (unbounded along (0, -1, -1, 0) over free integers beside rows of 2e10) and 76023865 (rows
# met at one point only, its relaxation called infeasible without a Farkas proof): INFEASIBLE.
@pytest.mark.parametrize("seed", [62013309, 62016722, 63006977, 63021638, 63032671, 65012498, 66006087, 69034301,
                                  74021202, 76014779, 76023865])
def test_models_that_once_failed(seed):
    run_family("tests.fuzz.far_integer_points", seed, 1, 60)
