"""Seeded random convex models over small integer columns whose rows come in parallel pairs, judged
against every integer point of their boxes (tests/fuzz/parallel_rows.py), in batches, each in its
own interpreter. `make test` runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of
TAVRINPY_FUZZ_STEPS models from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family
from .parallel_rows import check, draw


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_parallel_rows_end_at_the_optimum(batch):
    run_family("tests.fuzz.parallel_rows", 50_000_000 + batch * STEPS // 5, STEPS // 5, 120 + 2 * STEPS)


# Found on the build before, under OpenBLAS (840, 1310) and the reference BLAS (1865): called optimal
# short of the optimum (0 where 1 holds; -20 where -16 holds; -1 where 2 holds), Ipopt's optimum
# of a relaxation beside a parallel pair unproven by its multipliers.
@pytest.mark.parametrize("seed", [840, 1310, 1865])
def test_a_convex_model_beside_parallel_rows_ends_at_its_optimum(seed):
    assert check(draw(seed)) == []
