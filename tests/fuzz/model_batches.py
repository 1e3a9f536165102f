"""What the families of seeded random models share: a batch of models checked in an interpreter of its
own (a crash takes only that one down), and the command line of a family's module."""
import os
import sys

from .interpreters import run_module

# the size of a run: TAVRINPY_FUZZ_SEQUENCES batches from TAVRINPY_FUZZ_SEED on, a family's share of
# TAVRINPY_FUZZ_STEPS models in each
BATCHES = int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "4"))
STEPS = int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250"))
FIRST_BATCH = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))


def run_models(module, first, count, seconds, *more):
    """Models first, first + 1, ... of `module` (tests.fuzz.NAME, given `more` arguments after those),
    which must exit 0 within `seconds`."""
    code, output = run_module(module, [first, count, *more], seconds)
    assert code == 0, f"models {first}.. ended with {code}:\n{output}"


def main(faults, random_model):
    """The command line of a family: SEED COUNT; exit status 3 at the first model with faults, which are
    printed with the model."""
    first, count = int(sys.argv[1]), int(sys.argv[2])
    for seed in range(first, first + count):
        found = faults(seed)
        if found:
            print(f"model {seed}:", "; ".join(found), "\n", random_model(seed))
            return 3
    return 0
