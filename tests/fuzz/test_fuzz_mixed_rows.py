"""Seeded random MIPs whose rows set a continuous column's best value through an integer column
(tests/fuzz/mixed_rows.py), against enumeration of the integers and an exact LP per assignment, in
batches, each in its own interpreter. `make test` runs a few; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES
batches of TAVRINPY_FUZZ_STEPS models from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .mixed_rows import Drawn, check
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_mixed_rows_solve_to_their_optimum(batch):
    run_family("tests.fuzz.mixed_rows", 20_000_000 + batch * STEPS, STEPS, 60 + STEPS)


# Integer preprocessing made the continuous column integer (the only one of a two-term row whose
# numbers are integral) where its best value is fractional, and ended OPTIMAL at a worse point; it
# depends on the order of the columns (1, 0 read x2 first and kept the optimum).
@pytest.mark.readers_disagree  # the cbc program makes the column integer too (-4, not -4.5)
@pytest.mark.parametrize("order", [[0, 1], [1, 0]])
@pytest.mark.parametrize("presolve", [-1, 2])
def test_a_continuous_column_set_by_a_two_term_row_stays_continuous(order, presolve):
    d = Drawn(ilb=[0], iub=[2], clb=[0], cub=[3], A=[[-5, 4]], sense=["<"], rhs=[6], obj=[1, -2],
              presolve=presolve, order=order)
    assert check(d) == []


# Models of the family that the build before failed in the same way.
@pytest.mark.parametrize("seed", [301, 2595, 2628, 4426, 17377])
def test_models_that_once_failed(seed):
    run_family("tests.fuzz.mixed_rows", seed, 1, 60)
