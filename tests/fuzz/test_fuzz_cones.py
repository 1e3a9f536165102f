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


def run_to_optimum(seed):
    code, output = run_module("tests.fuzz.socp_models", [seed, 1, "optimal"], 130)
    assert code == 0, output


# Models once answered SUBOPTIMAL where cvxopt finds the optimum: 38, two norms at their apex, whose
# heads' multipliers went to their bounds (lower bound 0) rather than to the rows holding them there,
# so that nothing proved the apex; 1000, a square root and a norm at their apex, the square root's
# row as written not evaluated there (no derivative at 0); 6022 and 6196 (under the reference BLAS),
# cones held at their apex by as many equations as free columns: Ipopt solved them for the point
# alone, and its multipliers, left aside, "proved" an answer OPTIMAL above the optimum; 2002 and 9505,
# norms all at their apex at the optimum, called INFEASIBLE at a point of local infeasibility of
# their squared rows (x^2 - z^2 is no convex function, so Ipopt's end there proves nothing).
@pytest.mark.parametrize("seed", [38, 1000, 6022, 6196, 2002, 9505])
def test_cone_programs_that_once_failed(seed):
    run_to_optimum(seed)


# 18: a square root at its apex whose four members are set by three columns: held there by a row and
# a bound each, OPTIMAL under OpenBLAS; under the reference BLAS still SUBOPTIMAL (soundly).
@pytest.mark.xfail(reason="OPTIMAL under OpenBLAS only", strict=False)
def test_a_square_root_held_at_its_apex_by_rows_and_bounds():
    run_to_optimum(18)


# Still not solved to its optimum. 2040: a rotated and a quadratic cone at their apex at once, not
# proven there, and the smoothed solve from the answer does not converge (SUBOPTIMAL, soundly: no
# bound).
@pytest.mark.xfail(reason="cones at their apex the engine does not yet prove optimal", strict=True)
@pytest.mark.parametrize("seed", [2040])
def test_cone_programs_not_yet_solved_to_their_optimum(seed):
    run_to_optimum(seed)
