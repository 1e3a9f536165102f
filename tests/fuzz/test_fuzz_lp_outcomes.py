"""Seeded random unbounded, infeasible and free-column LPs by every LP method, from nothing and after
edits (tests/fuzz/lp_outcomes.py), each model in its own interpreter, so that a solve that ends the
process is seen as such. `make test` runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES *
TAVRINPY_FUZZ_STEPS / 125 models from TAVRINPY_FUZZ_SEED * 1000 on, TAVRINPY_FUZZ_JOBS at a time)."""
import os

import pytest

from .interpreters import started_fixture
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

JOBS = int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))
SEEDS = range(FIRST_BATCH * 1000, FIRST_BATCH * 1000 + BATCHES * max(1, STEPS // 125))


def run_model(seed):
    run_family("tests.fuzz.lp_outcomes", seed, 1, 120)


models = started_fixture(run_model, SEEDS, JOBS)  # every model started at once, JOBS at a time


@pytest.mark.parametrize("seed", SEEDS)
def test_every_lp_method_ends_in_the_outcome_of_the_model(seed, models):
    models[seed].result()


# Models that once failed. 2005: the dual simplex ended the optimum with a free column resting on its
# own far bound (-1e10), where the optimal face runs on at no cost; the basic columns followed it out
# to 1e9 and the objective was 4.6e-5 off HiGHS's. 3161: the dual simplex called an LP of 272 columns
# whose last two rows no point meets UNBOUNDED (its verdict is one of dual infeasibility). 2816, 2949:
# faults of the oracle, HiGHS's MIP solver calling a feasible LP stated in thousands infeasible, and
# its LP solver ending in an unknown status; 3429: HiGHS's LP solver calling an LP stated in 1e8
# infeasible, where every method's optimum holds the model; 3646: HiGHS finding a point and no ray,
# yet no optimum. 21761, 22253, 40667: the primal simplex called LPs of 133 to 300 columns whose last two
# rows no point meets UNBOUNDED, cold and after added columns (its first phase followed a falling
# objective out to 1e17, where the infeasibility left was lost in rounding). 24456: the same, where
# a price of 1.6e-11 of the wrong sign voided the proof that the LP has no point. 25478: the primal
# simplex that checks the dual simplex's UNBOUNDED called an unbounded LP stated in 1e8 infeasible,
# by a violation of 2e-8 that no proof backed. 22283, 25246: HiGHS calling an LP stated
# in 1e9 infeasible whose point the package found, and in units of its largest number finding a
# point of an LP that misses a row by 6: outcomes in both units, unknown where they differ. 13100167:
# HiGHS finding neither a point nor infeasibility of an LP stated in 1e8 (its status unknown), which
# the oracle asserted against: such an LP is unknown.
@pytest.mark.parametrize("seed", [2005, 3161, 2816, 2949, 3429, 3646, 21761, 22253, 22283, 24456, 25246, 25478,
                                  40667, 13100167])
def test_models_that_once_failed(seed):
    run_model(seed)
