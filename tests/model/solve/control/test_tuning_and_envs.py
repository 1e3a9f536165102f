"""Model.getConcurrentEnv/getMultiobjEnv and their discard methods; tune, getTuneResult and
writeTuneResult."""
import pytest

from tavrinpy._core import Env
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from tests.conftest import small_milp

ENV_METHODS = [("getConcurrentEnv", "discardConcurrentEnvs", "_concurrent_envs"),
               ("getMultiobjEnv", "discardMultiobjEnvs", "_multiobj_envs")]


@pytest.mark.parametrize("get, discard, listname", ENV_METHODS)
def test_negative_environment_number_is_refused(get, discard, listname):
    m = Model()
    with pytest.raises(TavrinError) as info:
        getattr(m, get)(-1)
    assert info.value.errno == -1 and str(info.value) == "Environment number must be non-negative"
    assert getattr(m, listname) == []


@pytest.mark.parametrize("get, discard, listname", ENV_METHODS)
def test_environments_handed_out_and_discarded(get, discard, listname):
    m = Model()
    first, second = getattr(m, get)(0), getattr(m, get)(0)
    assert isinstance(first, Env) and first is not second
    assert getattr(m, listname) == [first, second]
    first.setParam("TimeLimit", 5)
    assert second._getParamInfo("TimeLimit")[2] == 5  # one environment behind both
    closed = []
    for env in (first, second):
        env.close = (lambda e: lambda: closed.append(e))(env)
    assert getattr(m, discard)() is None
    assert closed == [second, first] and getattr(m, listname) == []


@pytest.mark.parametrize("get, discard, listname", ENV_METHODS)
def test_number_without_an_environment_gives_none(get, discard, listname):
    m = Model()
    assert getattr(m, get)(64) is None
    assert getattr(m, listname) == []


@pytest.mark.parametrize("get, discard, listname", ENV_METHODS)
def test_discard_without_environments_still_asks_the_library(solver, get, discard, listname):
    m = Model()
    solver.record()
    assert getattr(m, discard)() is None
    assert "TVR" + discard.lower() in solver.calls()


def test_tuning_ranks_results_that_load_and_write(tmp_path):
    m = small_milp()
    m.tune()
    count = m.TuneResultCount
    assert count >= 6  # the model's own settings, three LP methods, two presolve levels, ...
    m.getTuneResult(0)
    m.optimize()
    assert m.ObjVal == pytest.approx(20)
    path = tmp_path / "best.prm"
    m.writeTuneResult(count - 1, str(path))
    lines = path.read_text().splitlines()
    assert lines[0] == "# Parameter settings" and "OutputFlag 0" in lines
    other = Model()
    other.read(str(path))
    assert other.getParamInfo("OutputFlag")[2] == 0


def test_tuning_results_differ_by_one_setting():
    m = small_milp()
    m.tune()
    changed = set()
    for i in range(m.TuneResultCount):
        m.getTuneResult(i)
        changed.add((m.getParamInfo("Method")[2], m.getParamInfo("Presolve")[2]))
    assert {(-1, -1), (0, -1), (1, -1), (2, -1), (-1, 0), (-1, 2)} <= changed


def test_tuning_time_limit_zero_gives_no_results():
    m = small_milp()
    m.setParam("TuneTimeLimit", 0)
    with pytest.raises(TavrinError) as info:
        m.getTuneResult(0)
    assert info.value.errno == TVR.Error.DATA_NOT_AVAILABLE  # never tuned
    m.tune()
    assert m.TuneResultCount == 0


def test_tuning_callback_is_called_after_each_run_and_removed(solver):
    m = small_milp()
    calls = []
    solver.record()
    m.tune(lambda: calls.append(1))
    journal = solver.calls()
    assert len(calls) == m.TuneResultCount
    assert journal.count("TVRsetcallbackfunc") == 2
    assert m._callback is None


@pytest.mark.parametrize("callback", [0, [], None])
def test_false_callback_registers_nothing(solver, callback):
    m = small_milp()
    solver.record()
    m.tune(callback)
    assert "TVRsetcallbackfunc" not in solver.calls()


def test_callback_that_is_not_callable():
    m = small_milp()
    with pytest.raises(TavrinError) as info:
        m.tune(5)
    assert info.value.errno == -1 and str(info.value) == "Callback argument must be a callable"


@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
def test_failing_callback_stops_the_tuning(solver):
    m = small_milp()

    def fail():
        raise ValueError("stop")

    solver.record()
    with pytest.raises(TavrinError) as info:
        m.tune(fail)
    assert info.value.errno == TVR.Error.CALLBACK
    assert solver.calls().count("TVRsetcallbackfunc") == 2  # removed after the failure too


def test_failed_tuning_raises_after_the_clean_up(solver):
    m = small_milp()
    solver.lib.dll.TVRtestinjectfault(b"TVRtunemodel", 1, 10010, b"no tuning")
    solver.record()
    with pytest.raises(TavrinError) as info:
        m.tune(lambda: None)
    assert info.value.errno == 10010 and "no tuning" in str(info.value)
    assert solver.calls()[-1] == "TVRsetcallbackfunc"


@pytest.mark.parametrize("i, error", [(5, OverflowError), ("a", TypeError)])
def test_tune_result_number_conversion(i, error):
    m = small_milp()
    m.tune()
    with pytest.raises(error):
        m.getTuneResult(2**40 if i == 5 else i)


def test_tune_result_out_of_range():
    m = small_milp()
    m.tune()
    with pytest.raises(TavrinError) as info:
        m.getTuneResult(m.TuneResultCount)
    assert info.value.errno == TVR.Error.INDEX_OUT_OF_RANGE


def test_write_tune_result_converts_the_file_name_first():
    m = small_milp()
    with pytest.raises(TypeError):
        m.writeTuneResult("not a number", None)
