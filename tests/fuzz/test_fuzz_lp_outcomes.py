"""Seeded random unbounded, infeasible and free-column LPs by every LP method, from nothing and after
edits (tests/fuzz/lp_outcomes.py), each model in its own interpreter, so that a solve that ends the
process is seen as such; and LPs whose rows mix coefficients of 1 and 1e8, judged by glpsol --exact.
`make test` runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES * TAVRINPY_FUZZ_STEPS / 125 models,
and / 50 scaled ones, from TAVRINPY_FUZZ_SEED * 1000 on, TAVRINPY_FUZZ_JOBS at a time)."""
import os
import shutil
import subprocess
import sys

import pytest

from tavrinpy import TVR

from .interpreters import ROOT, run_module, started_fixture
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

JOBS = int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))
SEEDS = range(FIRST_BATCH * 1000, FIRST_BATCH * 1000 + BATCHES * max(1, STEPS // 125))


SCALED_SEEDS = range(FIRST_BATCH * 1000, FIRST_BATCH * 1000 + BATCHES * max(1, STEPS // 50))
needs_glpsol = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol (glpk-utils) is not installed")


def run_model(seed):
    run_family("tests.fuzz.lp_outcomes", seed, 1, 120)


def run_scaled_model(seed):
    code, output = run_module("tests.fuzz.lp_outcomes", [seed, 1, "scaled"], 120)
    assert code == 0, f"model {seed} ended with {code}:\n{output}"


models = started_fixture(run_model, SEEDS, JOBS)  # every model started at once, JOBS at a time
scaled_models = started_fixture(run_scaled_model, SCALED_SEEDS if shutil.which("glpsol") else [], JOBS)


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


@needs_glpsol
@pytest.mark.parametrize("seed", SCALED_SEEDS)
def test_every_lp_method_ends_in_the_exact_outcome_of_a_badly_scaled_lp(seed, scaled_models):
    scaled_models[seed].result()


# Badly scaled models that once failed. 16, 17, 102, 103: the barrier stalled inside an iteration
# and never returned (costs of 1e8 on its box of 1e10; rows at 1e14, beyond the box). 263: the
# objective, scaled by 1e-8 for the solve, left a reduced cost of -0.75 on a column without an upper
# bound within the optimality tolerance: OPTIMAL 18% above the LP's optimum. 5194: the primal simplex,
# warm after two edits, ended 5e-8 below a bound whose reduced cost was 3e15, within the feasibility
# tolerance: OPTIMAL 1.6e8 below the LP's optimum.
@needs_glpsol
@pytest.mark.parametrize("seed", [16, 17, 102, 103, 263, 5194])
def test_badly_scaled_models_that_once_failed(seed):
    run_scaled_model(seed)


# Rows of 1e8 whose tolerances let a cost gain, or a ray pass. 4700130: UNBOUNDED by every method
# where glpsol --exact finds an optimum, by a ray whose entry of -5e-17 against a bound of 0, times
# 2e8, hid a row it broke by 1e-8. 4300230: every method 5249.8143 where the optimum is 5249.8552, a
# column of cost -3.75e7 left 1e-8 below its bound of 0; 4700133: 3e-6 below the optimum, a column
# 1.75e-8 below its bound beside values of 1e15; 4700291: the primal simplex 3e-6 above the optimum,
# a reduced cost within the dual tolerance relative to costs of 8.75e5. 5201067: 1.3e-5 below, a row
# whose terms are 1e-10 broken by 1e-10 at a price of 2e8. 5600585: 33% below, 2 x1 >= 0 broken by
# 2e-8 beside 2 x0 - 1e8 x1 <= -1; 5202063: 4% below, a column 7.8e-7 below its bound of 0.
@needs_glpsol
@pytest.mark.parametrize("seed", [4300230, 4700130, 4700133, 4700291, 5201067, 5202063, 5600585])
def test_large_costs_gaining_within_the_tolerance(seed):
    run_scaled_model(seed)


# Models that once failed, found at length: answers past the exact outcome where the numbers span more
# than the tolerances resolve, which the exact simplex of small LPs now settles. 5200152, 5200543: optima
# 1.3e-6 and 2.5% above, the exact ones at 5e11 and 1e16 along directions that gain 1e-12 per unit (a
# price of 1e-12 of the sign its row cannot take; reduced costs of 1e-9 against costs of 5e7). 5201190:
# 3.8e-4 below, a basic column 6e-9 below its bound of 0, whose polished optimum misses the proof by
# prices off by 1.6e-8 of their terms. 5201007, 5201558: 28% and 3e-5 above. 5300013: OPTIMAL where glpsol
# --exact finds a ray (also 5806441, 5807114, 5903803, 5904235, 5905580, 5905874, 5906504); 5300205:
# UNBOUNDED where no point meets a row 1e8 x1 in [-1.5, -0.5] with x1 in [0, 1], which x1 = -5e-9 meets
# within the feasibility tolerance (also 5806355, 5904579). 5801085, 5801870, 5802339, 5802485, 5805233,
# 5805269, 5805864, 5806183, 5807076, 5900043, 5900507, 5900561, 5901837, 5903152, 5903942, 5904677:
# optima 7e-5 to 21% above or below (5900043: a reduced cost of 3.75e-9 on a range of 1e11, 3.75e-17 in
# the objective scaled by 1e-8, within the dual tolerance there). 6100110: every method 1.1e-5 above,
# found after. 8000533, 8000923: 3.7% below and 2.5e-4 above, found at fresh seeds on the build before.
@needs_glpsol
@pytest.mark.parametrize("seed", [5200152, 5200543, 5201007, 5201190, 5201558, 5300013, 5300205, 5801085, 5801870,
                                  5802339, 5802485, 5805233, 5805269, 5805864, 5806183, 5806355, 5806441, 5807076,
                                  5807114, 5900043, 5900507, 5900561, 5901837, 5903152, 5903803, 5903942, 5904235,
                                  5904579, 5904677, 5905580, 5905874, 5906504, 6100110, 8000533, 8000923])
def test_lps_beyond_what_the_tolerances_resolve(seed):
    run_scaled_model(seed)


# CLP's barrier stalled inside an iteration and never returned, under either BLAS: its iterate left
# the interior (slacks and duals of the wrong sign, values run off to 1e36) until a diagonal of the
# normal equations was -inf, which its scaling halves without end. The engine stops the barrier once a
# diagonal falls below 0, and the dual simplex solves instead. Solved, each takes a second: half a
# minute tells. 8300339 was found at fresh seeds before the fix.
@needs_glpsol
@pytest.mark.parametrize("seed, family", [(5100010, "scaled"), (5800221, "scaled"), (5900454, "scaled"),
                                          (8201027, "scaled"), (8000013, "mixed"), (8100114, "mixed"),
                                          (8100288, "mixed"), (8200044, "mixed"), (8300339, "mixed")])
def test_lp_whose_barrier_stalled(seed, family):
    code, output = run_module("tests.fuzz.lp_outcomes", [seed, 1, family], 30)
    assert code == 0, f"model {seed} ended with {code}:\n{output}"


# The first of them with Method 2 alone, in an interpreter of its own: its barrier leaves the interior
# at its 28th iteration, the dual simplex proves the LP infeasible, and the log tells of the switch.
def test_a_barrier_that_left_its_interior_gives_way_to_the_dual_simplex():
    script = ("from tests.fuzz.lp_outcomes import build, draw_mixed\n"
              "m = build(draw_mixed(8000013), 2)\nm.Params.OutputFlag = 1\nm.optimize()\nprint('status', m.Status)")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30, cwd=ROOT)
    assert "The barrier's iterate left its interior: solved with the dual simplex instead" in done.stdout
    assert done.stdout.splitlines()[-1] == f"status {TVR.INFEASIBLE}"


# Found at fresh seeds after the fix above, under either BLAS: CLP's barrier on the boxed LP lets its
# row prices run off (the dual objective -1.7e50 at its 156th iteration, -2e72 by its 160th, against
# -2.2e18 at its first) with every diagonal of its normal equations above 0, until its check of the
# prices' norm ("dual off to infinity", past 1e40) aborted the process at its 185th. The watch stops
# the barrier once its dual objective or complementarity passes 1e20 times its first, and the dual
# simplex solves.
@needs_glpsol
def test_mixed_lp_whose_barrier_prices_run_off():
    code, output = run_module("tests.fuzz.lp_outcomes", [8500091, 1, "mixed"], 60)
    assert code == 0, f"model 8500091 ended with {code}:\n{output}"


# CLP's barrier asserted (ClpPredictorCorrector's setupForSolve, `value < 0.0`) and ended the process
# on an LP of two columns, x0 <= -1e8 without a lower bound under a coefficient of 1000: the box it
# is solved in held no point, its row 1e11 beyond its side, past the elastic columns' reach.
@needs_glpsol
def test_scaled_lp_whose_box_holds_no_point():
    run_scaled_model(5904774)


# Rows that mix 1 and 1e8: the barrier answered OPTIMAL -6.2e7 on the unbounded LP 24, and the barrier
# and the primal simplex OPTIMAL 0.3687 on LP 44, whose optimum is -0.18904, with prices of 1e-9 of a
# sign their rows cannot take, which weigh 0.1 on the reduced costs through the coefficients of 1e8.
# glpsol's verdicts are recorded for a machine without it.
@pytest.mark.parametrize("seed", [24, 44])
def test_lps_mixing_one_and_1e8_end_in_their_exact_outcome(seed):
    code, output = run_module("tests.fuzz.lp_outcomes", [seed, 1, "mixed"], 120)
    assert code == 0, f"model {seed} ended with {code}:\n{output}"
