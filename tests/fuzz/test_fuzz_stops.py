"""Stopped solves on every engine path (stopped_solves.py), in batches, each batch in its own interpreter:
none may hang, report a solution that breaks the model or end in a status its stop rules out. `make test`
runs a few; `make fuzz` runs TAVRINPY_FUZZ_STOPS of them from TAVRINPY_FUZZ_SEED on, TAVRINPY_FUZZ_JOBS
batches at a time, and prints the worst overrun of each path (seconds past its limit or stop)."""
import json
import os
import pathlib
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

from .stopped_solves import GUARD

STOPS = int(os.environ.get("TAVRINPY_FUZZ_STOPS", "6"))
FIRST_SEED = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
JOBS = int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))
BATCH = 50
BATCHES = [(first, min(BATCH, FIRST_SEED + STOPS - first)) for first in range(FIRST_SEED, FIRST_SEED + STOPS, BATCH)]


def run_batch(first, count):
    try:
        done = subprocess.run([sys.executable, "-m", "tests.fuzz.stopped_solves", str(first), str(count)],
                              capture_output=True, text=True, timeout=count * (GUARD + 10),
                              cwd=pathlib.Path(__file__).parents[2])
    except subprocess.TimeoutExpired as e:
        return "timeout", f"{e.stdout or ''}{e.stderr or ''}"
    return done.returncode, done.stdout + done.stderr


@pytest.fixture(scope="module")
def batches():
    """Every batch started at once, JOBS of them running at a time; each test waits for its own."""
    pool = ThreadPoolExecutor(JOBS)
    yield {first: pool.submit(run_batch, first, count) for first, count in BATCHES}
    pool.shutdown(cancel_futures=True)


def cases(output):
    return [json.loads(line) for line in output.splitlines() if line.startswith("{")]


@pytest.mark.parametrize("first, count", BATCHES)
def test_stopped_solves(first, count, batches):
    code, output = batches[first].result()
    assert code == 0, f"cases {first}..{first + count - 1} ended with {code}:\n{output}"
    assert len(cases(output)) == count


def test_worst_overruns(batches, capsys):
    """The worst overrun of each path, printed when many solves ran (the goal is about a second)."""
    worst = {}
    for first, _ in BATCHES:
        for case in cases(batches[first].result()[1]):
            worst[case["path"]] = max(worst.get(case["path"], -1e9), case["over"])
    assert all(over < GUARD for over in worst.values())
    if STOPS > 100:
        with capsys.disabled():
            print(f"\nworst overrun (seconds) in {STOPS} stopped solves:")
            for path, over in sorted(worst.items()):
                print(f"  {path:16} {over:8.3f}")
