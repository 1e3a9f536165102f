"""Fuzz runs in interpreters of their own (a crash ends only its run), several at a time."""
import json
import os
import pathlib
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager

import pytest

from .oracle import Unsound

ROOT = pathlib.Path(__file__).parents[2]
# The timeouts guard against hangs, not slowness: under the sanitizers an interpreter runs tens of
# times slower (25 lazy-row models: 3 s plain, 23 s sanitized, over 85 s so on a busy machine).
SLOWER = 20 if "libasan" in os.environ.get("LD_PRELOAD", "") else 1


def run_module(module, args, timeout):
    """`python -m module args` from the repository's root: its exit code ("timeout" where it ran out
    of time, `timeout` seconds on the plain build) and its output."""
    try:
        done = subprocess.run([sys.executable, "-m", module, *map(str, args)], capture_output=True, text=True,
                              timeout=timeout * SLOWER, cwd=ROOT)
    except subprocess.TimeoutExpired as e:
        return "timeout", f"{e.stdout or ''}{e.stderr or ''}"
    return done.returncode, done.stdout + done.stderr


@contextmanager
def started(run, keys, jobs):
    """run(key) for every key started at once, `jobs` of them running at a time: the futures by key."""
    pool = ThreadPoolExecutor(jobs)
    try:
        yield {key: pool.submit(run, key) for key in keys}
    finally:
        pool.shutdown(cancel_futures=True)


def batch_numbers():
    """The batches a fuzz test runs: TAVRINPY_FUZZ_SEQUENCES of them (1 in `make test`) from
    TAVRINPY_FUZZ_SEED on."""
    first = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
    return range(first, first + int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "1")))


def fuzz_jobs():
    """How many interpreters run at a time: TAVRINPY_FUZZ_JOBS, 1 in `make test`."""
    return int(os.environ.get("TAVRINPY_FUZZ_JOBS", "1"))


def seeds_checked(first, count, faults_of):
    """A fuzz module's main: faults_of(seed) gives (faults, what was drawn) for each seed from first on;
    each fault printed with its model, and the exit status 3 where there was one."""
    status = 0
    for seed in range(first, first + count):
        faults, drawn = faults_of(seed)
        if faults:
            print(f"model {seed}:", "; ".join(faults), "\n ", drawn, flush=True)
            status = 3
    print(f"{count} models from {first}")
    return status


def checked_draws(draw, check):
    """faults_of for seeds_checked from a family's draw(seed) and check(drawn), where an Unsound that
    check raises is the seed's fault."""
    def faults_of(seed):
        drawn = draw(seed)
        try:
            return check(drawn), drawn
        except Unsound as e:
            return [str(e)], drawn
    return faults_of


def cases_judged(first, count, run_case):
    """A fuzz module's main where each case judges itself: run_case(seed) for each seed from first on,
    its record printed as a JSON line; the first case that raises Unsound is printed with its seed and
    ends the process with exit status 4."""
    for seed in range(first, first + count):
        try:
            print(json.dumps(run_case(seed)), flush=True)
        except Unsound as e:
            print(f"seed {seed}: {e}", flush=True)
            sys.exit(4)


def started_fixture(run, keys, jobs):
    """A module fixture of the futures of `started`: each test waits for its own."""
    @pytest.fixture(scope="module")
    def futures():
        with started(run, keys, jobs) as by_key:
            yield by_key
    return futures
