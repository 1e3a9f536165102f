"""Seeded random sequences of public calls, each in its own interpreter: none may crash it, leave the
handle lists out of step with the library, or end in an outcome the oracle rules out. `make test` runs
a few short ones; `make fuzz` runs many (TAVRINPY_FUZZ_SEQUENCES sequences of TAVRINPY_FUZZ_STEPS calls,
from TAVRINPY_FUZZ_SEED on, TAVRINPY_FUZZ_JOBS interpreters at a time). TAVRINPY_FUZZ_KEEP_GOING=1 lets a
sequence go on after an unsound outcome (all are reported), TAVRINPY_FUZZ_TRACE=1 prints what each
checked action works on as it starts (a crash leaves no other trace of it)."""
import os

import pytest

from .interpreters import run_module, started

SEQUENCES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "4"))
STEPS = int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250"))
FIRST_SEED = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
JOBS = int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))
SEEDS = range(FIRST_SEED, FIRST_SEED + SEQUENCES)


def run_sequence(seed):
    return run_module("tests.fuzz.api_sequences", [seed, STEPS], 60 + STEPS)


@pytest.fixture(scope="module")
def sequences():
    """Every sequence started at once, JOBS of them running at a time; each test waits for its own."""
    with started(run_sequence, SEEDS, JOBS) as futures:
        yield futures


@pytest.mark.parametrize("seed", SEEDS)
def test_random_call_sequence(seed, sequences):
    code, output = sequences[seed].result()
    assert code == 0, f"seed {seed} ended with {code}:\n{output}"
