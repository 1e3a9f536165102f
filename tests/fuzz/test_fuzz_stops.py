"""Stopped solves on every engine path (stopped_solves.py), in batches, each batch in its own interpreter:
none may hang, report a solution that breaks the model or end in a status its stop rules out. `make test`
runs a few; `make fuzz` runs TAVRINPY_FUZZ_STOPS of them from TAVRINPY_FUZZ_SEED on, TAVRINPY_FUZZ_JOBS
batches at a time, and prints the worst overrun of each path (seconds past its limit or stop). MIPs
stopped where their search has shown incumbents (stopped_incumbents.py) must keep the best of them: one
such case for every 20 stopped solves, 6 at least."""
import json
import os

import pytest

from .interpreters import run_module, started, started_fixture
from .stopped_incumbents import FAR
from .stopped_solves import GUARD

STOPS = int(os.environ.get("TAVRINPY_FUZZ_STOPS", "6"))
FIRST_SEED = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
JOBS = int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))
BATCH = 50
KEPT = max(6, STOPS // 20)


def batches_of(count):
    return [(first, min(BATCH, FIRST_SEED + count - first)) for first in range(FIRST_SEED, FIRST_SEED + count, BATCH)]


BATCHES = batches_of(STOPS)
KEPT_BATCHES = batches_of(KEPT)


def run_batch(batch):
    first, count = batch
    return run_module("tests.fuzz.stopped_solves", [first, count], count * (GUARD + 10))


def run_kept_batch(batch):
    first, count = batch
    return run_module("tests.fuzz.stopped_incumbents", [first, count], count * (FAR + 60))


@pytest.fixture(scope="module")
def batches():
    """Every batch started at once, JOBS of them running at a time; each test waits for its own."""
    with started(run_batch, BATCHES, JOBS) as futures:
        yield futures


def cases(output):
    return [json.loads(line) for line in output.splitlines() if line.startswith("{")]


@pytest.mark.parametrize("first, count", BATCHES)
def test_stopped_solves(first, count, batches):
    code, output = batches[first, count].result()
    assert code == 0, f"cases {first}..{first + count - 1} ended with {code}:\n{output}"
    assert len(cases(output)) == count


def test_worst_overruns(batches, capsys):
    """The worst overrun of each path, printed when many solves ran (the goal is about a second)."""
    worst = {}  # path: (seconds, seed)
    for batch in BATCHES:
        for case in cases(batches[batch].result()[1]):
            worst[case["path"]] = max(worst.get(case["path"], (-1e9, 0)), (case["over"], case["seed"]))
    assert all(over < GUARD for over, _ in worst.values())
    if STOPS > 100:
        with capsys.disabled():
            print(f"\nworst overrun (seconds) in {STOPS} stopped solves:")
            for path, (over, seed) in sorted(worst.items()):
                print(f"  {path:16} {over:8.3f}  (case {seed})")


kept_batches = started_fixture(run_kept_batch, KEPT_BATCHES, JOBS)


@pytest.mark.parametrize("first, count", KEPT_BATCHES)
def test_stops_keep_the_incumbents_seen(first, count, kept_batches):
    code, output = kept_batches[first, count].result()
    assert code == 0, f"cases {first}..{first + count - 1} ended with {code}:\n{output}"
    assert len(cases(output)) == count


# Cases that once failed. 7: terminate() from another thread, asked at a callback's report at MIP of a
# knapsack's incumbent, ended with no solution: the way back from the preprocessed model heeded the stop.
@pytest.mark.parametrize("seed", [7])
def test_stops_that_once_lost_the_incumbent(seed):
    code, output = run_module("tests.fuzz.stopped_incumbents", [seed, 1], FAR + 60)
    assert code == 0, output
