"""Model files damaged at random (tests/fuzz/model_files.py), read in batches, each batch in its own
interpreter, so that a crash fails only its batch. `make test` runs a few batches; `make fuzz` many
(TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS damaged files, from TAVRINPY_FUZZ_SEED on)."""
import os

import pytest

from .interpreters import run_module

BATCHES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "4"))
FILES = int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250"))
FIRST_BATCH = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_damaged_model_files_read_or_are_refused(batch):
    code, output = run_module("tests.fuzz.model_files", [batch, FILES], 120 + FILES)
    assert code == 0, f"batch {batch} ended with {code}:\n{output}"
