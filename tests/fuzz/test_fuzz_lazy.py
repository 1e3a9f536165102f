"""Seeded random MIPs with rows given only as lazy constraints, against the same models with all rows
given (tests/fuzz/lazy_models.py), in batches, each in its own interpreter. `make test` runs a few
batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 10 models, from
TAVRINPY_FUZZ_SEED on)."""
import pytest

from tavrinpy import TVR

from .lazy_models import random_model, solve_lazy
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 10)


def run_models(first, count, size=1):
    run_family("tests.fuzz.lazy_models", first, count, 60 + count, size)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_lazy_rows_agree_with_rows_given(batch):
    run_models(batch * MODELS, MODELS)


# Models that once aborted the process on a failed assertion. 5002618, 5007262: once given as rows,
# the lazy rows imply bounds that put a big-M value of the min constraint's equivalent at a rounding
# error, a coefficient that the zero-half cut generator took for 0. 5216838: RINS preprocessed its
# small search down to two rows and two columns, whose LP the dual simplex could not take. 31000227 of
# size 3, all its rows given: a node LP of RINS's small search, crunched by CLP with its column bounds
# tightened, left the dual simplex a superbasic column.
@pytest.mark.parametrize("seed, size", [(5002618, 1), (5007262, 1), (5216838, 1), (31000227, 3)])
def test_lazy_models_that_once_failed(seed, size):
    run_models(seed, 1, size)


# Models whose search ran to the family's time limit of 5 s. 100109: its root candidate rejected, CBC
# gave up the root, and the search again with the lazy rows as rows found a relaxation without a point
# before its tree; the flag of the tree given up stayed from the first search, which was done again and
# again.
@pytest.mark.parametrize("seed", [100109])
def test_lazy_models_whose_search_did_not_end(seed):
    run_models(seed, 1)


# Models (seed, size) answered off the optimum: CBC kept a candidate integral only within the
# tolerance (an integer at 4.999996), and the continuous columns where it put them, unchecked under
# lazy constraints: 11.49999 answered OPTIMAL for 11.5; 34004710 (an absolute value among its
# constraints), its integers rounded once polished, broke two rows by 1e-5. 71009208: its integers
# whole, its continuous columns broke a lazy row by 1.3e-6 for 3.0000042 where the optimum is 3. With the
# integers made whole, these and 45003071 were answered OPTIMAL with the bound of the candidate CBC pruned by
# (3.83322 for 3.83333): now searched again with integrality held tighter, proven at their own value.
@pytest.mark.parametrize("seed, size", [(11019126, 1), (4004383, 2), (34004710, 2), (71009208, 2)])
def test_lazy_models_answered_off_the_optimum(seed, size):
    run_models(seed, 1, size)


@pytest.mark.parametrize("seed, size", [(11019126, 1), (4004383, 2), (34004710, 2), (71009208, 2), (45003071, 2)])
def test_lazy_optima_with_integers_made_whole_are_proven_at_their_own_value(seed, size):
    lazy, _ = solve_lazy(random_model(seed, size))
    assert lazy.Status == TVR.OPTIMAL
    assert lazy.ObjBound == pytest.approx(lazy.ObjVal, rel=1e-9, abs=1e-9)


# Models whose search with all rows given, without preprocessing (not a lazy search), ended at a
# point past the optimum that met its rows only within CBC's scaled tolerances, 1.1e-5 and 2e-6 off
# (size 2: 40.00004 for 40, 0.75003 for 0.75; 72000546: 0.50001 for 0.5), and was answered so; and
# 71001043 of size 3, whose lazy search answered -0.750006 where -0.75 holds.
@pytest.mark.parametrize("seed, size", [(44004039, 2), (45003071, 2), (72000546, 2), (71001043, 3)])
def test_lazy_models_whose_search_passed_the_optimum(seed, size):
    run_models(seed, 1, size)


# Open: 71000759 of size 3, whose search with all rows given ended at -12.24998 for -12.25 at a
# point that broke a row beyond the tolerance; that point's rows mended, it is no proven optimum and
# the answer is SUBOPTIMAL (soundly), where the lazy search proves the optimum.
@pytest.mark.xfail(strict=True, reason="the search with the rows given leaves its optimum unproven")
def test_lazy_model_whose_search_with_rows_given_leaves_its_optimum_unproven():
    run_models(71000759, 1, 3)
