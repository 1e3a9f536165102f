"""The guard against updating any model of an environment while one of its models solves in the
background (the marks are set by hand: the library has no background solve)."""
import sys

import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

assertions = pytest.mark.skipif(sys.flags.optimize > 0, reason="assertions are off")


@pytest.fixture
def pair(env):
    a, b = Model(env=env), Model(env=env)
    yield a, b
    a.dispose()
    b.dispose()


def test_a_marked_solve_blocks_every_model_of_its_environment(pair):
    a, b = pair
    a._mark_async_running()
    for model in (a, b):
        with pytest.raises(TavrinError) as info:
            model.update()
        assert (info.value.errno, str(info.value)) == (TVR.Error.OPTIMIZATION_IN_PROGRESS,
                                                       "Invalid operation: optimization is in progress")
    with Model() as other:
        other.update()
    a._mark_async_done()
    assert (a._internal_state._async_in_progress, a._uenv._async_in_progress) == (False, False)
    b.update()


def test_guard_reads_only_the_environment_flag(pair):
    a, _ = pair
    a._internal_state._async_in_progress = True
    assert a._raise_if_async_running() is None
    a._internal_state._async_in_progress = False


def test_model_without_environment_passes_and_marks_only_itself(solver):
    m = Model(cmodel=solver.new_model())
    m._mark_async_running()
    assert m._internal_state._async_in_progress is True
    assert m._raise_if_async_running() is None
    m._mark_async_done()
    m.dispose()


@assertions
@pytest.mark.parametrize("mark", ["_mark_async_done", "_mark_async_running"])
def test_marking_out_of_turn_is_an_assertion(pair, mark):
    a, _ = pair
    if mark == "_mark_async_running":
        a._mark_async_running()
    with pytest.raises(AssertionError) as info:
        getattr(a, mark)()
    assert info.value.args == ()
    expected = mark == "_mark_async_running"
    assert (a._internal_state._async_in_progress, a._uenv._async_in_progress) == (expected, expected)
    if expected:
        a._mark_async_done()
