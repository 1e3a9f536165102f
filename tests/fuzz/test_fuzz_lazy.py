"""Seeded random MIPs with rows given only as lazy constraints, against the same models with all rows
given (tests/fuzz/lazy_models.py), in batches, each in its own interpreter. `make test` runs a few
batches; `make fuzz` many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 10 models, from
TAVRINPY_FUZZ_SEED on)."""
import os
import pathlib
import subprocess
import sys

import pytest

BATCHES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "4"))
MODELS = max(1, int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250")) // 10)
FIRST_BATCH = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_lazy_rows_agree_with_rows_given(batch):
    first = batch * MODELS
    done = subprocess.run([sys.executable, "-m", "tests.fuzz.lazy_models", str(first), str(MODELS)],
                          capture_output=True, text=True, timeout=60 + MODELS,
                          cwd=pathlib.Path(__file__).parents[2])
    assert done.returncode == 0, f"models {first}.. ended with {done.returncode}:\n{done.stdout}{done.stderr}"
