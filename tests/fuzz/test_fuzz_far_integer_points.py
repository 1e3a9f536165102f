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
# met at one point only, its relaxation called infeasible without a Farkas proof): INFEASIBLE;
# 98001789: integer preprocessing crossed a column's bounds at the one point of rows of 4e9, and the
# search again at the rows' rounding, preprocessed as well, called the model infeasible too.
@pytest.mark.parametrize("seed", [62013309, 62016722, 63006977, 63021638, 63032671, 65012498, 66006087, 69034301,
                                  74021202, 76014779, 76023865, 98001789])
def test_models_that_once_failed(seed):
    run_family("tests.fuzz.far_integer_points", seed, 1, 60)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_points_on_rows_whose_far_terms_cancel_are_never_called_infeasible(batch):
    run_family("tests.fuzz.cancelling_terms", 90_000_000 + batch * STEPS, STEPS, 60 + STEPS)


# Models that once failed (tests/fuzz/cancelling_terms.py). The root's LP called relaxations with points
# infeasible without a proof, and the search then INFEASIBLE: 1007030, 1012503 (unbounded MIPs, their
# relaxation unbounded), 2000348 (a relaxation the LP road could not settle), 1017898 (the root, given the
# LP road's point, lost it again in the tree); 1014817 (IterationLimit 2) and 2019771 (NodeLimit 0): the
# limit came before the check of the point near the relaxation's optimum; 6014951: lattice cuts at 2e10
# made the tree's LP infeasible, the relaxation optimal.
@pytest.mark.parametrize("seed", [1007030, 1012503, 2000348, 1017898, 1014817, 2019771, 6014951])
def test_cancelling_models_that_once_failed(seed):
    run_family("tests.fuzz.cancelling_terms", seed, 1, 60)
