"""Seeded random MIPs solved from complete, broken and partial MIP starts under every limit and a stop
from a callback (tests/fuzz/started_models.py), in batches, each in its own interpreter. `make test`
runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 25
models, from TAVRINPY_FUZZ_SEED on)."""
import pytest

from .model_batches import BATCHES, FIRST_BATCH, STEPS, run_models

MODELS = max(1, STEPS // 25)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_no_limit_answers_worse_than_the_start(batch):
    run_models("tests.fuzz.started_models", batch * MODELS, MODELS, 60 + 15 * MODELS)


# Models that once failed. 1744: its time limit of a millisecond cut integer preprocessing short,
# and the way back from the model it left ended the process (SIGSEGV), with a start or without. 1028:
# LazyConstraints without a callback left the heuristics on, and the candidate of a heuristic's own
# small search was judged as this search's, which held none yet (SIGSEGV), with a start or without. 1251:
# squares of free columns whose optima lie out to 5e8, where CLP's ray of the spatial search's relaxation
# moved a bounded column: UNBOUNDED for a bounded model. 50039, 50101, 50115: rising rays (x_k - 1 <=
# x_{k+1} <= 2 x_k + 1, an objective rising along all of them) ended NUMERIC with any start or none: the
# simplex's point beside its ray broke a row by 1e-5, and the ray went unproven. 205212: a start whose
# integers were kept and continuous values broken, under a time limit of 0: its repair (one LP) was cut
# short by the limit, and the solve ended without the start. 470138: a rising ray stopped by a callback
# before its ray was proven ended NUMERIC without the start that satisfies it.
@pytest.mark.parametrize("seed", [1744, 1028, 1251, 50039, 50101, 50115, 205212, 470138])
def test_models_that_once_failed(seed):
    run_models("tests.fuzz.started_models", seed, 1, 60)
