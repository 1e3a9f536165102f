"""Seeded random sequences of public calls, each in its own interpreter: none may crash it or leave the
handle lists out of step with the library. `make test` runs a few short ones; `make fuzz` runs many
(TAVRINPY_FUZZ_SEQUENCES sequences of TAVRINPY_FUZZ_STEPS calls, from TAVRINPY_FUZZ_SEED on)."""
import os
import pathlib
import subprocess
import sys

import pytest

SEQUENCES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "4"))
STEPS = int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250"))
FIRST_SEED = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))


@pytest.mark.parametrize("seed", range(FIRST_SEED, FIRST_SEED + SEQUENCES))
def test_random_call_sequence(seed):
    done = subprocess.run([sys.executable, "-m", "tests.fuzz.api_sequences", str(seed), str(STEPS)],
                          capture_output=True, text=True, timeout=60 + STEPS, cwd=pathlib.Path(__file__).parents[2])
    assert done.returncode == 0, f"seed {seed} ended with {done.returncode}:\n{done.stdout}{done.stderr}"
