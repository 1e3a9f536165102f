"""Model files damaged at random (tests/fuzz/model_files.py), and files written of models over every kind
of bound (tests/fuzz/bound_files.py), read in batches, each batch in its own interpreter, so that a crash
fails only its batch. `make test` runs a few batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of
TAVRINPY_FUZZ_STEPS damaged files, or a tenth as many models, from TAVRINPY_FUZZ_SEED on)."""
import os

import pytest

from .interpreters import run_module
from .model_batches import run_models

BATCHES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "4"))
FILES = int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250"))
FIRST_BATCH = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_damaged_model_files_read_or_are_refused(batch):
    code, output = run_module("tests.fuzz.model_files", [batch, FILES], 120 + FILES)
    assert code == 0, f"batch {batch} ended with {code}:\n{output}"


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_written_files_read_back_as_the_model_over_every_kind_of_bound(batch):
    models = max(1, FILES // 10)
    run_models("tests.fuzz.bound_files", batch * models, models, 60 + 2 * models)
