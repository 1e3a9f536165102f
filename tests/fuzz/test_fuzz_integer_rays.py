"""Seeded random MIPs over free and half-free integer columns along a planted integral ray, unbounded
or bounded by a row at a value the ray reaches (tests/fuzz/integer_rays.py), in batches, each in its
own interpreter. `make test` runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of
TAVRINPY_FUZZ_STEPS models from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .integer_rays import check, draw
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_integer_rays_end_in_the_outcome_of_the_model(batch):
    run_family("tests.fuzz.integer_rays", 30_000_000 + batch * STEPS, STEPS, 120 + 2 * STEPS)


# Model 610 of the build before: an unbounded model called INFEASIBLE (CLP called the root
# relaxation optimal far out along the ray, and the search found every child infeasible).
def test_an_unbounded_model_is_not_called_infeasible():
    assert check(draw(610)) == []


# Bounded twins over free integers, held to windows along the ray: CBC's whole sub-trees went
# hundreds deep past the node limit (464,558 nodes under NodeLimit 20000) and held 7 GB at the time
# limit without a point; without them the search ends at the optimum in 5,002 and 1,003 nodes.
@pytest.mark.parametrize("seed", [796, 814])
def test_a_search_over_wide_integers_ends_at_the_optimum(seed):
    assert check(draw(seed)) == []


# Found at length under the reference BLAS: an unbounded model answered NUMERIC, the ray of its
# relaxation found with entries no small multiple makes integral; with a point of the model, any
# ray of the relaxation proves it.
def test_a_ray_without_a_small_integral_multiple_proves_the_model_unbounded():
    assert check(draw(32325273)) == []
