"""The batch handle's life cycle before and after disposal."""
import pytest

from tavrinpy._batch import Batch
from tavrinpy._core import Env
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from .batch_models import knapsack


def test_open_failure_reports_the_environment_message(tmp_path):
    env = Env()
    env.setParam("BatchDir", str(tmp_path))
    with pytest.raises(TavrinError) as got:
        Batch("some-id", env)
    assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE
    assert got.value.message == (f"TVRgetbatch: No batch request with ID 'some-id' is available in the job directory "
                                 f"'{tmp_path}'; a request sent with another BatchDir or BatchServer opens with an "
                                 "environment that has it (Batch's env argument)")
    env.close()


def test_batch_is_a_name_of_the_package():
    import tavrinpy
    from tavrinpy import Batch as public

    assert public is Batch and "Batch" in dir(tavrinpy)


def test_without_an_env_a_request_of_the_default_job_directory_opens(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path))
    batch_id = knapsack(4, BatchWorkers=0).optimizeBatch()  # BatchDir left at its default
    with Batch(batch_id) as b:
        assert (b.BatchID, b.BatchStatus) == (batch_id, TVR.BATCH_SUBMITTED)
    assert (tmp_path / "tavrin140" / "batch").is_dir()


def test_without_an_env_the_refusal_names_the_directory_and_the_env_argument(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    batch_id = knapsack(5, BatchDir=str(tmp_path / "jobs"), BatchWorkers=0).optimizeBatch()
    with pytest.raises(TavrinError) as got:
        Batch(batch_id)
    assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE
    assert got.value.message == (f"TVRgetbatch: No batch request with ID '{batch_id}' is available in the job "
                                 f"directory '{tmp_path / 'data' / 'tavrin140' / 'batch'}'; a request sent with "
                                 "another BatchDir or BatchServer opens with an environment that has it (Batch's env "
                                 "argument)")
    env = Env()
    env.setParam("BatchDir", str(tmp_path / "jobs"))
    with Batch(batch_id, env) as b:
        assert b.BatchID == batch_id
    env.close()


def test_unopened_batch_is_freed_for_every_use():
    b = Batch.__new__(Batch, "ignored", key="ignored")
    assert b._cbatch is None and repr(b) == "<tavrinpy.Batch, invalid or closed state>"
    for action in (lambda: b.BatchStatus, lambda: setattr(b, "BatchStatus", 1), lambda: b._cenv):
        with pytest.raises(TavrinError) as got:
            action()
        assert (got.value.errno, got.value.message) == (0, "Batch has already been freed")
    b._private = 5
    assert b._private == 5


def test_dispose_is_idempotent_and_clears_handles():
    b = Batch.__new__(Batch)
    assert b.dispose() is None and b.close() is None
    assert (b._cbatch, b._cenv, b._uenv) == (None, None, None)
    assert b.__exit__(None, None, None) is False and b.__enter__() is b


def test_argument_errors_use_the_interpreters_words():
    with pytest.raises(TypeError, match=r"^Batch\.__init__\(\) missing 1 required positional argument: 'batchID'$"):
        Batch()
