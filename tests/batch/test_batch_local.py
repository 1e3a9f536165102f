"""Batch requests on the local job queue: submission, the request's life cycle, solutions fetched
by id from another process, and the worker program."""
import json
import os
import pathlib
import sqlite3
import subprocess
import sys
import time

import pytest

from tavrinpy import TavrinError, TVR
from tavrinpy._batch import Batch

from .batch_models import WORKER, batch_env, hard_mip, knapsack, optimum, run_worker


def wait_for(batch, statuses, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        batch.update()
        if batch.BatchStatus in statuses:
            return batch.BatchStatus
        time.sleep(0.05)
    raise AssertionError(f"status still {batch.BatchStatus}")


def test_a_request_completes_with_the_tagged_values(jobdir):
    m = knapsack(1, BatchDir=jobdir)
    batch_id = m.optimizeBatch()
    env = batch_env(BatchDir=jobdir)
    with Batch(batch_id, env) as b:
        assert b.BatchID == b.batchid == batch_id and repr(b) == f"<tavrinpy.Batch, ID {batch_id}>"
        assert wait_for(b, {TVR.BATCH_COMPLETED}) == TVR.BATCH_COMPLETED
        assert (b.BatchErrorCode, b.BatchErrorMessage) == (0, "")
        solution = json.loads(b.getJSONSolution())
    m.optimize()
    assert solution["SolutionInfo"]["ObjVal"] == pytest.approx(m.ObjVal)
    assert {v["VTag"]: v["X"] for v in solution["Vars"]} == pytest.approx({v.VTag: v.X for v in m.getVars()})
    assert [c["CTag"] for c in solution["Constrs"]] == ["capacity"]
    env.close()


def test_solutions_fetched_by_id_from_another_process_equal_direct_solves(jobdir):
    models = [knapsack(seed, BatchDir=jobdir, BatchWorkers=2) for seed in range(50)]
    ids = [m.optimizeBatch() for m in models]
    expected = [optimum(m) for m in models]
    fetch = f"""
import json, sys, time
from tavrinpy import Env, TVR
from tavrinpy._batch import Batch
env = Env()
env.setParam("BatchDir", {jobdir!r})
values = []
for batch_id in sys.argv[1:]:
    b = Batch(batch_id, env)
    while b.BatchStatus == TVR.BATCH_SUBMITTED:
        time.sleep(0.05)
        b.update()
    values.append(json.loads(b.getJSONSolution())["SolutionInfo"]["ObjVal"])
print(json.dumps(values))
"""
    out = subprocess.run([sys.executable, "-c", fetch, *ids], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout) == pytest.approx(expected)


def test_life_cycle_abort_retry_discard_with_the_worker_program(jobdir):
    m = knapsack(3, BatchDir=jobdir, BatchWorkers=0)  # nothing in this process solves it
    env = batch_env(BatchDir=jobdir)
    b = Batch(m.optimizeBatch(), env)
    assert b.BatchStatus == TVR.BATCH_SUBMITTED
    with pytest.raises(TavrinError) as got:
        b.getJSONSolution()
    assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE
    b.abort()
    assert (b.BatchStatus, b.BatchErrorMessage) == (TVR.BATCH_ABORTED, "Aborted")
    with pytest.raises(TavrinError, match="can be retried"):
        Batch(m.optimizeBatch(), env).retry()
    b.retry()
    assert b.BatchStatus == TVR.BATCH_SUBMITTED
    done = subprocess.run([WORKER, "--dir", jobdir, "--once"], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0 and "2 requests taken" in done.stderr
    b.update()
    assert b.BatchStatus == TVR.BATCH_COMPLETED
    with pytest.raises(TavrinError, match="cannot be aborted"):
        b.abort()
    b.discard()
    for action in (b.update, b.getJSONSolution, lambda: Batch(b.BatchID, env)):
        with pytest.raises(TavrinError) as got:
            action()
        assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE
    env.close()


def test_abort_stops_a_running_solve(jobdir):
    m = hard_mip(BatchDir=jobdir)
    env = batch_env(BatchDir=jobdir)
    b = Batch(m.optimizeBatch(), env)
    time.sleep(0.5)  # the worker thread has taken it
    b.abort()
    # The worker is free again: a quick request behind it completes.
    after = Batch(knapsack(4, BatchDir=jobdir).optimizeBatch(), env)
    assert wait_for(after, {TVR.BATCH_COMPLETED}) == TVR.BATCH_COMPLETED  # the hard MIP runs for far longer
    b.update()
    assert b.BatchStatus == TVR.BATCH_ABORTED
    env.close()


def test_a_request_the_engine_refuses_fails_with_its_message(jobdir):
    m = knapsack(5, BatchDir=jobdir)
    m.addVar(lb=1, vtype=TVR.SEMICONT, name="open")  # a semi-continuous variable needs a finite upper bound
    m.update()
    b = Batch(m.optimizeBatch(), batch_env(BatchDir=jobdir))
    assert wait_for(b, {TVR.BATCH_FAILED, TVR.BATCH_COMPLETED}) == TVR.BATCH_FAILED
    # as an asynchronous solve of the model in this process is refused, the entry point leading the message
    assert (b.BatchErrorCode, b.BatchErrorMessage) == (
        TVR.ERROR_NOT_SUPPORTED, "TVRoptimizeasync: The semi-continuous variable 12 'open' needs a finite upper bound")


def test_a_damaged_request_fails_and_the_worker_goes_on(jobdir):
    m = knapsack(6, BatchDir=jobdir, BatchWorkers=0)
    env = batch_env(BatchDir=jobdir)
    damaged = Batch(m.optimizeBatch(), env)
    model_file = pathlib.Path(jobdir, "jobs", damaged.BatchID + ".model")
    model_file.write_bytes(model_file.read_bytes()[:-9])
    fine = Batch(m.optimizeBatch(), env)
    subprocess.run([WORKER, "--dir", jobdir, "--once"], capture_output=True, timeout=60, check=True)
    damaged.update()
    fine.update()
    assert (damaged.BatchStatus, damaged.BatchErrorMessage) == (TVR.BATCH_FAILED,
                                                                "The batch request's model is damaged")
    assert fine.BatchStatus == TVR.BATCH_COMPLETED


@pytest.mark.parametrize("in_process", [True, False], ids=["worker thread", "worker program"])
def test_an_emptied_job_database_leaves_no_lock_behind(jobdir, in_process):
    m = knapsack(13, BatchDir=jobdir, BatchWorkers=1 if in_process else 0)
    env = batch_env(BatchDir=jobdir)
    b = Batch(m.optimizeBatch(), env)
    worker = None if in_process else run_worker("--dir", jobdir)
    wait_for(b, {TVR.BATCH_COMPLETED})
    pathlib.Path(jobdir, "jobs.sqlite").write_bytes(b"")
    # The idle worker still runs; the database answers (restored from its log) or has lost the request.
    for action in (b.update, b.getJSONSolution, lambda: Batch(b.BatchID, env)):
        try:
            action()
        except TavrinError as e:
            assert e.errno == TVR.ERROR_DATA_NOT_AVAILABLE, e
    if worker:
        worker.terminate()
        worker.wait(timeout=30)
    env.close()


def test_submission_needs_a_tag_and_an_id_names_no_file(jobdir):
    m = knapsack(7, BatchDir=jobdir)
    for v in m.getVars():
        v.VTag = ""
    m.getConstrs()[0].CTag = ""
    with pytest.raises(TavrinError, match="no tagged element") as got:
        m.optimizeBatch()
    assert got.value.errno == TVR.ERROR_INVALID_ARGUMENT
    env = batch_env(BatchDir=jobdir)
    for bad in ("../jobs.sqlite", "0" * 31 + "/", "*"):
        with pytest.raises(TavrinError) as got:
            Batch(bad, env)
        assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE


def test_handle_methods_attributes_and_json_files(jobdir, tmp_path):
    m = knapsack(8, BatchDir=jobdir)
    env = batch_env(BatchDir=jobdir)
    b, same = Batch(m.optimizeBatch(), env), None
    same = Batch(b.BatchID, env)
    assert b == same and b != b.BatchID
    with pytest.raises(TypeError):
        {b}
    assert b.BATCHSTATUS == b.batchstatus
    names = dir(b)
    assert {"BatchErrorCode", "BatchErrorMessage", "BatchID", "BatchStatus", "_cbatch", "abort"} <= set(names)
    assert names == sorted(set(names))
    with pytest.raises(AttributeError, match="^Attribute 'BatchStatus' cannot be set$"):
        b.BatchStatus = 1
    with pytest.raises(AttributeError, match="Unknown batch attribute 'nosuch'"):
        b.NoSuch
    wait_for(b, {TVR.BATCH_COMPLETED})
    target = tmp_path / "solution.json"
    b.writeJSONSolution(target)
    assert json.loads(target.read_text()) == json.loads(b.getJSONSolution())
    with pytest.raises(ValueError, match="embedded null byte"):
        b.writeJSONSolution(str(tmp_path / "x.json\0.txt"))
    with pytest.raises(TypeError):
        b.writeJSONSolution(3)
    with pytest.raises(TavrinError) as got:
        b.writeJSONSolution(str(tmp_path / "missing" / "x.json"))
    assert got.value.errno == TVR.ERROR_FILE_WRITE
    # Opening again on an open handle frees the first one.
    b.__init__(b.BatchID, env)
    b.dispose()
    assert repr(b) == "<tavrinpy.Batch, invalid or closed state>"


def test_passwords_never_reach_files(jobdir, tmp_path):
    m = knapsack(9, BatchDir=jobdir, BatchPassword="hunter2-secret", BatchWorkers=0)
    m.write(str(tmp_path / "settings.prm"))
    assert "hunter2" not in (tmp_path / "settings.prm").read_text()
    m.optimizeBatch()
    for path in pathlib.Path(jobdir).rglob("*"):
        if path.is_file():
            assert b"hunter2" not in path.read_bytes()


def stored_request(jobdir, seed, **state):
    """A request that no worker takes, its stored state then set as given (a damaged store)."""
    m = knapsack(seed, BatchDir=jobdir, BatchWorkers=0)
    batch_id = m.optimizeBatch()
    with sqlite3.connect(os.path.join(jobdir, "jobs.sqlite")) as db:
        for column, value in state.items():
            db.execute(f"UPDATE jobs SET {column} = ? WHERE id = ?", (value, batch_id))
    return batch_id


@pytest.mark.parametrize("damage", [b"\xff\xfe\x00garbage", b'{"Vars": []}\0{}', b'{"VTag": "\xed\xa0\x80"}',
                                    b"\xc0\xaf"], ids=["not utf-8", "zero byte", "surrogate", "overlong"])
def test_a_damaged_solution_is_refused_by_name(jobdir, tmp_path, damage):
    batch_id = stored_request(jobdir, 10, status=TVR.BATCH_COMPLETED)
    pathlib.Path(jobdir, "jobs", batch_id + ".json").write_bytes(damage)
    b = Batch(batch_id, batch_env(BatchDir=jobdir))
    for fetch in (b.getJSONSolution, lambda: b.writeJSONSolution(tmp_path / "out.json")):
        with pytest.raises(TavrinError) as got:
            fetch()
        assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE
        assert f"The solution of the batch request '{batch_id}' is damaged" in str(got.value)
    assert not (tmp_path / "out.json").exists()


def test_a_damaged_error_message_reads_with_replacement_characters(jobdir):
    batch_id = stored_request(jobdir, 11, status=TVR.BATCH_FAILED, error_code=10003,
                              error_message=b"bad \xff value\0 here")
    b = Batch(batch_id, batch_env(BatchDir=jobdir))
    assert (b.BatchStatus, b.BatchErrorCode) == (TVR.BATCH_FAILED, 10003)
    assert b.BatchErrorMessage == "bad \ufffd value\ufffd here"


def test_an_id_or_attribute_name_the_library_would_cut_is_refused(jobdir):
    batch_id = stored_request(jobdir, 12)
    env = batch_env(BatchDir=jobdir)
    for bad in (batch_id + "\0xyz", batch_id + "\0"):
        with pytest.raises(ValueError, match="^embedded null character$"):
            Batch(bad, env)
    b = Batch(batch_id, env)
    for name in ("BatchStatus\0x", "BatchID\0"):
        with pytest.raises(ValueError, match="^embedded null character$"):
            getattr(b, name)
        with pytest.raises(ValueError, match="^embedded null character$"):
            setattr(b, name, 1)
