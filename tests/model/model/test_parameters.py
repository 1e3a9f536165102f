"""Model.getParamInfo, setParam, resetParams (on the model's own environment), message,
_splitlongmessage and reset, with what reaches the solver log."""
import pytest

from tavrinpy._core import tavrin
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model

from ..log_capture import logged  # noqa: F401 (fixture)


def test_param_info_of_one_parameter(logged):
    m = logged.model
    assert m.getParamInfo("timelimit") == ("TimeLimit", float, 1e100, 0.0, 1e100, 1e100)
    m.setParam("TimeLimit", 10)
    assert m.getParamInfo("TimeLimit")[2] == 10.0
    m.resetParams()
    assert m.getParamInfo("TimeLimit")[2] == 1e100
    assert logged.lines() == []


def test_param_info_without_or_with_several_matches(logged):
    m = logged.model
    assert m.getParamInfo("NoSuchThing") is None
    assert logged.lines() == ["No parameters matching 'NoSuchThing' found"]
    assert m.getParamInfo("*Limit") is None
    assert logged.lines() == ["Matching parameters:['TimeLimit', 'IterationLimit', 'NodeLimit', 'SolutionLimit',",
                              " 'TuneTimeLimit']"]
    assert m.getParamInfo("*") is None
    lines = logged.lines()
    assert len(lines) > 1 and all(len(line) <= 90 for line in lines)
    assert lines[0].startswith("Matching parameters:['")


def test_param_info_of_a_name_that_is_no_text():
    with pytest.raises(TypeError):
        Model().getParamInfo(5)


def test_parameters_are_the_models_own():
    user_env = tavrin._getdefaultenv()
    before = user_env._getParamInfo("NodeLimit")[2]
    m = Model()
    m.setParam("NodeLimit", 7)
    assert m._env._getParamInfo("NodeLimit")[2] == 7 == m.getParamInfo("NodeLimit")[2]
    assert user_env._getParamInfo("NodeLimit")[2] == before == Model().getParamInfo("NodeLimit")[2]
    m.resetParams()
    assert m.getParamInfo("NodeLimit")[2] == before


@pytest.mark.parametrize("name, value, errno, message", [
    ("NoSuch", 1, 1007, "Unknown parameter 'NoSuch'"),
    ("TimeLimit", -1, 1008, "Unable to set parameter TimeLimit to -1"),
])
def test_library_refuses_a_parameter(name, value, errno, message):
    with pytest.raises(TavrinError) as info:
        Model().setParam(name, value)
    assert info.value.errno == errno and message in str(info.value)


def test_message_reaches_the_log_as_utf8(logged):
    logged.model.message("abc")
    logged.model.message("Zürich – 東京")
    assert logged.lines() == ["abc", "Zürich – 東京"]


@pytest.mark.parametrize("msg", [b"abc", 5])
def test_message_that_is_no_text(msg):
    with pytest.raises(TypeError):
        Model().message(msg)


def test_message_on_a_freed_model_is_refused():
    m = Model()
    m.dispose()
    with pytest.raises(TavrinError, match="Model has already been freed"):
        m.message("lost")


@pytest.mark.parametrize("text, sep, length, lines", [
    ("short text", " ", 90, ["short text"]),
    ("aaa bbb ccc ddd", " ", 8, ["aaa bbb", " ccc ddd"]),
    ("aaa bbb ccc ddd eee", " ", 8, ["aaa bbb", "ccc", " ddd eee"]),
    ("x + y - z + w", "+-", 6, ["x", "+ y", "- z", "+ w"]),
    # No separator in the window: cut hard at the window's end rather than loop.
    ("abcdefghij", " ", 4, ["abcd", "efgh", "ij"]),
])
def test_split_long_message(logged, text, sep, length, lines):
    assert logged.model._splitlongmessage(text, sep, length) is None
    assert logged.lines() == lines


@pytest.mark.parametrize("sep", ["", [], ()])
def test_split_long_message_without_separators(logged, sep):
    # A text that fits is written as it is; one that must be cut has no cut position.
    assert logged.model._splitlongmessage("abcd", sep, 4) is None
    assert logged.lines() == ["abcd"]
    with pytest.raises(ValueError):
        logged.model._splitlongmessage("abcd efgh", sep, 4)
    assert logged.lines() == []


@pytest.mark.parametrize("clearall, line", [
    ((), "Discarded solution information"),
    ((0.0,), "Discarded solution information"),
    ((1,), "Discarded solution information including additional information"),
    ((True,), "Discarded solution information including additional information"),
])
def test_reset_logs_what_it_discards(logged, solver, clearall, line):
    solver.record()
    assert logged.model.reset(*clearall) is None
    assert "TVRreset" in solver.calls()
    assert logged.lines() == [line]


@pytest.mark.parametrize("clearall, error", [("yes", TypeError), (2**40, OverflowError)])
def test_reset_with_a_bad_argument_calls_no_library(logged, solver, clearall, error):
    solver.record()
    with pytest.raises(error):
        logged.model.reset(clearall)
    assert "TVRreset" not in solver.calls()
    assert logged.lines() == ["Discarded solution information including additional information"]
