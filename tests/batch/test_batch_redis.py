"""Batch requests on a shared Redis queue served by worker processes: no request is lost when a
worker dies in the middle of a solve, each completes exactly once, abort and retry reach across
processes."""
import json
import shutil
import socket
import subprocess
import time

import pytest

from tavrinpy import TavrinError, TVR
from tavrinpy._batch import Batch

from .batch_models import batch_env, hard_mip, knapsack, market_split, optimum, run_worker

PASSWORD = "batch-test-password"

pytestmark = pytest.mark.skipif(shutil.which("redis-server") is None, reason="needs redis-server")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def redis(tmp_path):
    port = free_port()
    server = subprocess.Popen(["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--save", "",
                               "--appendonly", "no", "--dir", str(tmp_path), "--requirepass", PASSWORD],
                              stdout=subprocess.DEVNULL)
    cli = ["redis-cli", "-p", str(port), "--no-auth-warning", "-a", PASSWORD]
    for _ in range(100):
        if subprocess.run(cli + ["PING"], capture_output=True, text=True).stdout.strip() == "PONG":
            break
        time.sleep(0.05)
    yield f"redis://127.0.0.1:{port}", cli
    server.kill()
    server.wait()


@pytest.fixture
def start_workers():
    """Starts worker processes; every one still running is stopped after the test, pass or fail."""
    started = []

    def start(address, count):
        env = {"TAVRIN140_BATCH_PASSWORD": PASSWORD, "PATH": "/usr/bin:/bin"}
        workers = [run_worker("--server", address, env=env) for _ in range(count)]
        started.extend(workers)
        return workers
    yield start
    for w in started:
        w.terminate()
    for w in started:
        w.wait(timeout=30)


def wait_all(batches, stall):
    """Waits until no request is queued; fails only when none has finished for `stall` seconds, a hang
    rather than a slow machine."""
    pending, deadline = list(batches), time.monotonic() + stall
    while pending:
        for b in pending:
            b.update()
        queued = [b for b in pending if b.BatchStatus == TVR.BATCH_SUBMITTED]
        if len(queued) < len(pending):
            deadline = time.monotonic() + stall
        pending = queued
        assert not pending or time.monotonic() < deadline, "requests still queued"
        time.sleep(0.05)


def test_no_request_is_lost_when_a_worker_is_killed(redis, start_workers):
    address, cli = redis
    params = dict(BatchServer=address, BatchPassword=PASSWORD)
    workers = start_workers(address, 3)
    # Every tenth request takes a while, so that a worker can be caught in the middle of one.
    models = [market_split(seed, **params) if seed % 10 == 0 else knapsack(seed, n=14 + seed % 7, **params)
              for seed in range(200)]
    ids = [m.optimizeBatch() for m in models]
    slow = set(ids[::10])

    def hget(job, field):
        return subprocess.run(cli + ["HGET", f"tavrin140:job:{job}", field],
                              capture_output=True, text=True).stdout.strip()

    def claimed():
        return subprocess.run(cli + ["ZRANGE", "tavrin140:claims", "0", "-1"],
                              capture_output=True, text=True).stdout.split()

    # Kill a worker while it holds one of the slow requests: seen in the claims set after the kill.
    # A fast one is mostly done before the kill lands, and the queue may drain before one is caught.
    killed_in_solve = False
    for attempt in range(20):
        victim = workers[0]
        held, deadline = [], time.monotonic() + 10
        while not held and victim.poll() is None and time.monotonic() < deadline:
            held = [j for j in claimed() if j in slow and f":{victim.pid}:" in hget(j, "worker")]
        victim.kill()
        victim.wait()
        if held and held[0] in claimed() and f":{victim.pid}:" in hget(held[0], "worker"):
            killed_in_solve = True
            break
        workers[0] = start_workers(address, 1)[0]
    assert killed_in_solve

    env = batch_env(**params)
    batches = [Batch(i, env) for i in ids]
    wait_all(batches, stall=600)
    for m, b in zip(models, batches):
        assert b.BatchStatus == TVR.BATCH_COMPLETED
        assert json.loads(b.getJSONSolution())["SolutionInfo"]["ObjVal"] == pytest.approx(optimum(m))
        finished = subprocess.run(cli + ["HGET", f"tavrin140:job:{b.BatchID}", "finished"], capture_output=True,
                                  text=True).stdout.strip()
        assert finished == "1"


def test_abort_and_retry_across_processes(redis, start_workers):
    address, _ = redis
    params = dict(BatchServer=address, BatchPassword=PASSWORD)
    start_workers(address, 1)
    env = batch_env(**params)
    long_running = Batch(hard_mip(**params).optimizeBatch(), env)
    time.sleep(1.0)  # the worker has taken it
    long_running.abort()
    assert long_running.BatchStatus == TVR.BATCH_ABORTED
    # The worker stopped that solve: a quick request completes behind it.
    quick = Batch(knapsack(1, **params).optimizeBatch(), env)
    wait_all([quick], stall=20)
    assert quick.BatchStatus == TVR.BATCH_COMPLETED
    quick.discard()
    long_running.retry()
    assert long_running.BatchStatus == TVR.BATCH_SUBMITTED
    long_running.abort()


def test_a_wrong_password_is_refused_without_showing_it(redis):
    address, _ = redis
    m = knapsack(2, BatchServer=address, BatchPassword="not-the-password")
    with pytest.raises(Exception) as got:
        m.optimizeBatch()
    assert got.value.errno == TVR.ERROR_NETWORK and "not-the-password" not in str(got.value)


def test_damaged_text_on_the_server(redis):
    address, cli = redis
    params = dict(BatchServer=address, BatchPassword=PASSWORD)
    batch_id = knapsack(3, **params).optimizeBatch()  # no worker: the test writes the outcome
    key = "tavrin140:job:" + batch_id
    for field, value in (("solution", b"\xff\xfe\x00garbage"), ("error_message", b"bad \xff\0 text"),
                         ("status", str(TVR.BATCH_COMPLETED).encode())):
        subprocess.run(cli + ["-x", "HSET", key, field], input=value, capture_output=True, check=True)
    b = Batch(batch_id, batch_env(**params))
    assert b.BatchStatus == TVR.BATCH_COMPLETED and b.BatchErrorMessage == "bad \ufffd\ufffd text"
    with pytest.raises(TavrinError) as got:
        b.getJSONSolution()
    assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE and f"request '{batch_id}' is damaged" in str(got.value)
