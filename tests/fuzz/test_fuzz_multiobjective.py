"""Seeded multi-objective solves, hierarchical and blended, of MIPs and LPs under every limit and stops at
every level (tests/fuzz/multiobjective_solves.py), against scipy's HiGHS level by level, in batches, each in
its own interpreter. `make test` runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of
TAVRINPY_FUZZ_STEPS / 10 models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from tavrinpy import TVR

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family
from .multiobjective_solves import build, faults_of, random_model
from .oracle import Solution

MODELS = max(1, STEPS // 10)


def run_models(first, count):
    run_family("tests.fuzz.multiobjective_solves", first, count, 60 + 20 * count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_stopped_levels_keep_their_solution_and_claim_no_optimum(batch):
    run_models(batch * MODELS, MODELS)


# Models that once failed. 29 (an LP), 73: terminate() at the first MULTIOBJ report ended OPTIMAL with the
# first level's solution (73's second level far from its optimum); 52: a node limit at the second level,
# whose row the start broke, ended without the first level's solution; 91: an iteration limit at the third
# level of a MIP ended without the second level's solution; 509405: the second level's search, from the first
# level's solution, cut off by its value in the model's units in a preprocessed model whose objective constant
# was off, ended OPTIMAL at that solution (-25.91 where -26.05 holds). Judged too strictly: 200756, a node limit of 1
# left the first level of a MIP 0.036 short of -360, within MIPGap; 540137, a level's solution has a column
# 2.5e-8 beyond its bound, within the feasibility tolerance.
@pytest.mark.parametrize("seed", [29, 52, 73, 91, 509405, 200756, 540137])
def test_multiobjective_solves_that_once_failed(seed):
    run_models(seed, 1)


# 4497: terminate() at the first MIP report of the second level stopped its search (on the model's own
# columns) in the feasibility pump, and the answer was the pump's point, fractional.
def test_a_stop_in_the_feasibility_pump_leaves_no_fractional_answer():
    kind, cols, rows, objectives, sense, start, _, _ = random_model(4497)
    m, x = build(kind, cols, rows, objectives, sense, start)
    levels_done = []

    def callback(model, where):
        if where == TVR.Callback.MULTIOBJ:
            levels_done.append(model.cbGetSolution(x))
        elif len(levels_done) == 1:
            model.terminate()

    m.optimize(callback, wheres=[TVR.Callback.MULTIOBJ, TVR.Callback.MIP])
    assert m.Status == TVR.INTERRUPTED and m.SolCount >= 1
    assert Solution(m).violations() == []


# Found by a long run of this family, each without its stop too, each at the optimum of the hierarchy its
# levels held: the check compared them with HiGHS's optima of levels held where HiGHS had held the earlier
# ones, and the next level jumps with the last digits of those. 9235 and 16616 (LPs): a row that held the
# first level 1e-9 looser, priced at 537 and 41 by the second; 16171 (a MIP): HiGHS's first level took an
# integer column to 1.99999975 and gained 8e-7, which took the second level's integers from -34.25 to -29.25
# and left the third level more room (-20 where the solve's own held rows allow -13.26).
@pytest.mark.parametrize("seed", [9235, 16171, 16616])
def test_hierarchies_without_a_stop_reach_their_optimum(seed):
    drawn = random_model(seed)
    assert faults_of(drawn[:6] + ("none", 0))[0] == []
