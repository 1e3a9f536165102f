"""Seeded random MIPs with rows given only as lazy constraints, against the same models with all rows
given (tests/fuzz/lazy_models.py), in batches, each in its own interpreter. `make test` runs a few
batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 10 models, from
TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family

MODELS = max(1, STEPS // 10)


def run_models(first, count):
    run_family("tests.fuzz.lazy_models", first, count, 60 + count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_lazy_rows_agree_with_rows_given(batch):
    run_models(batch * MODELS, MODELS)


# Models that once aborted the process on a failed assertion. 5002618, 5007262: once given as rows,
# the lazy rows imply bounds that put a big-M value of the min constraint's equivalent at a rounding
# error, a coefficient that the zero-half cut generator took for 0. 5216838: RINS preprocessed its
# small search down to two rows and two columns, whose LP the dual simplex could not take.
@pytest.mark.parametrize("seed", [5002618, 5007262, 5216838])
def test_lazy_models_that_once_failed(seed):
    run_models(seed, 1)


# Models whose search ran to the family's time limit of 5 s. 100109: its root candidate rejected, CBC
# gave up the root, and the search again with the lazy rows as rows found a relaxation without a point
# before its tree; the flag of the tree given up stayed from the first search, which was done again and
# again.
@pytest.mark.parametrize("seed", [100109])
def test_lazy_models_whose_search_did_not_end(seed):
    run_models(seed, 1)
