"""The batch handle's life cycle before and after disposal."""
import pytest

from tavrinpy._batch import Batch
from tavrinpy._core import Env
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR


def test_open_failure_reports_the_environment_message(tmp_path):
    env = Env()
    env.setParam("BatchDir", str(tmp_path))
    with pytest.raises(TavrinError) as got:
        Batch("some-id", env)
    assert got.value.errno == TVR.ERROR_DATA_NOT_AVAILABLE
    assert got.value.message == "TVRgetbatch: No batch request with ID 'some-id' is available"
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
