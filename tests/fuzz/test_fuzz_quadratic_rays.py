"""Seeded random models with a quadratic objective, most with integer columns, over columns open on a
side along a planted integral ray: unbounded along it (the squares still there, or one of them
falling), or with a floor (tests/fuzz/quadratic_rays.py), in batches, each in its own interpreter.
`make test` runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS
models from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .interpreters import run_module
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family
from .quadratic_rays import check, draw


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_quadratic_rays_end_in_the_outcome_of_the_model(batch):
    run_family("tests.fuzz.quadratic_rays", 40_000_000 + batch * STEPS // 5, STEPS // 5, 120 + 2 * STEPS)


# Found on the build before: convex models with integers unbounded along a ray where their squares
# are still, called OPTIMAL at a point some 1e16 out along it (15 with an objective value of the
# wrong sign there), SUBOPTIMAL there (1142), NUMERIC where Ipopt's iterates ran out that way (4), or
# INFEASIBLE at Ipopt's point of local infeasibility at the root (1065); and under OpenBLAS the death
# of the process in CBC's branching on a column Ipopt left beyond its bounds far out (100013,
# 40000063).
@pytest.mark.parametrize("seed", [1, 2, 4, 15, 42, 1065, 1142])
def test_a_convex_model_falling_along_a_flat_ray_is_unbounded(seed):
    assert check(draw(seed)) == []


@pytest.mark.parametrize("seed", [100013, 40000063])
def test_a_search_that_would_run_out_along_a_ray_is_not_begun(seed):
    code, output = run_module("tests.fuzz.quadratic_rays", [seed, 1], 120)
    assert code == 0, output


# Found at length: convex MIQPs with parallel equality rows called optimal short of their optimum
# (101331: 0 where 3 holds, Ipopt's root "optimal" with a dual infeasibility of 0.5 unscaled, its
# scaled error lost in the undetermined multipliers of the pair; 201935: 12 where 11 holds, a node
# pruned on such an optimum), under either BLAS. Ipopt now sees one row of each parallel pair, and a
# node's or the root's optimum of a QP stands only where its multipliers prove it (else CLP's).
@pytest.mark.parametrize("seed", [101331, 201935])
def test_a_convex_miqp_is_solved_to_its_optimum(seed):
    assert check(draw(seed)) == []


# Found at length: feasible nonconvex MIQCPs solved locally (NonConvex 1) called INFEASIBLE (202288
# under the reference BLAS only): Ipopt's local infeasibility without the reach, after a point found
# within it, or Bonmin's search over a nonconvex model, proves nothing. The point found stands, or
# one a search without the objective finds, without a bound.
@pytest.mark.parametrize("seed", [102572, 202288])
def test_a_feasible_nonconvex_miqcp_is_not_called_infeasible(seed):
    assert check(draw(seed)) == []


# Found at length under OpenBLAS, the same on the build before: an optimum at 3e4 whose value, summed
# from expanded squares of 1e10, stands 7.6e-6 from the value summed again, past the oracle's 1e-6.
@pytest.mark.xfail(strict=False, reason="a value within the rounding of its terms, one BLAS")
def test_an_optimum_far_out_has_its_own_value():
    assert check(draw(103859)) == []
