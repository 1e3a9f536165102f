"""Parameters through Env and ParamClass: names, types and errors are the library's."""
import ctypes

import pytest

from tavrinpy._core import Env, ParamClass, TavrinError
from tavrinpy._tvr import TVR


def library_message(lib, env):
    return lib.dll.TVRgeterrormsg(ctypes.c_void_p(lib.handle(env._cenv))).decode()


@pytest.mark.parametrize("name, value", [
    ("TimeLimit", 1e100), ("timelimit", 1e100), ("UPDATEMODE", 1), ("LogFile", ""), ("Threads", 0),
])
def test_defaults_read_in_any_letter_case(env, name, value):
    got = getattr(ParamClass(env), name)
    assert got == value and type(got) is type(value)


@pytest.mark.parametrize("name, value, stored", [
    ("TimeLimit", 10, 10.0),
    ("timelimit", 2.5, 2.5),
    ("Threads", 2, 2),
    ("Threads", 3.0, 3),
    ("threads", True, 1),
    ("MIPGap", "0.5", 0.5),
    ("LogFile", "", ""),
])
def test_written_values_read_back(env, name, value, stored):
    params = ParamClass(env)
    setattr(params, name, value)
    assert getattr(params, name) == stored and type(getattr(params, name)) is type(stored)
    env.setParam(name, value)
    assert getattr(params, name) == stored


@pytest.mark.parametrize("name, value, errno", [
    ("NoSuchParameter", 1, TVR.Error.UNKNOWN_PARAMETER),
    ("NoSuchParameter", "text", TVR.Error.UNKNOWN_PARAMETER),
    ("NoSuchParameter", [1], TVR.Error.UNKNOWN_PARAMETER),
    ("Threads", -1, TVR.Error.VALUE_OUT_OF_RANGE),
    ("Threads", 2.5, TVR.Error.VALUE_OUT_OF_RANGE),
    ("Threads", 2**40, TVR.Error.VALUE_OUT_OF_RANGE),
    ("TimeLimit", -1, TVR.Error.VALUE_OUT_OF_RANGE),
    ("TimeLimit", float("nan"), TVR.Error.INVALID_ARGUMENT),
])
def test_refused_writes_raise_the_library_error(lib, env, name, value, errno):
    for write in (lambda: env.setParam(name, value), lambda: setattr(ParamClass(env), name, value)):
        with pytest.raises(TavrinError) as err:
            write()
        assert err.value.errno == errno
        assert str(err.value) == library_message(lib, env) and name in str(err.value)


def test_unknown_name_read_raises_the_library_error(lib, env):
    with pytest.raises(TavrinError) as err:
        ParamClass(env).NoSuchParameter
    assert err.value.errno == TVR.Error.UNKNOWN_PARAMETER
    assert str(err.value) == library_message(lib, env) and "NoSuchParameter" in str(err.value)


@pytest.mark.parametrize("call, error, text", [
    (lambda e: e.setParam(5, 1), TypeError, "parameter name must be a string, not int"),
    (lambda e: e.setParam("Time\0Limit", 1), ValueError, "embedded null character"),
    (lambda e: e.setParam(b"Time\xffLimit", 1), UnicodeDecodeError,
     "'utf-8' codec can't decode byte 0xff in position 4: invalid start byte"),
    (lambda e: e.setParam("LogFile", "x.log\0.txt"), ValueError, "embedded null character"),
    (lambda e: e.setParam("BatchServer", b"host\xff"), UnicodeDecodeError,
     "'utf-8' codec can't decode byte 0xff in position 4: invalid start byte"),
    (lambda e: e._getParamInfo("TimeLimit\0x"), ValueError, "embedded null character"),
    (lambda e: getattr(ParamClass(e), "TimeLimit\0x"), ValueError, "embedded null character"),
    (lambda e: e.setParam("LogFile", 5), TypeError, "value of parameter LogFile must be a string, not int"),
    (lambda e: e.setParam("Threads", [1]), TypeError, "value of parameter Threads must be an integer, not list"),
    (lambda e: e.setParam("Threads", "four"), ValueError, "value of parameter Threads must be an integer, not 'four'"),
    (lambda e: e.setParam("threads", None), TypeError, "value of parameter threads must be an integer, not NoneType"),
    (lambda e: setattr(ParamClass(e), "TimeLimit", "soon"), ValueError,
     "value of parameter TimeLimit must be a number, not 'soon'"),
    (lambda e: e.setParam("MIPGap", "1e-4x"), ValueError, "value of parameter MIPGap must be a number, not '1e-4x'"),
    (lambda e: ParamClass(e)._hidden, AttributeError, "'ParamClass' object has no attribute '_hidden'"),
])
def test_bad_arguments(env, call, error, text):
    with pytest.raises(error) as err:
        call(env)
    assert str(err.value) == text


def test_private_names_are_plain_attributes(env):
    params = ParamClass(env)
    params._note = 1
    assert params._note == 1 and params._env is env


def test_reset_restores_every_default(env):
    params = ParamClass(env)
    params.Threads, params.TimeLimit = 4, 1
    env.resetParams()
    assert (params.Threads, params.TimeLimit) == (0, 1e100)


def test_environments_keep_their_own_values(env):
    other = Env()
    ParamClass(env).Threads = 3
    assert ParamClass(other).Threads == 0
    other.close()


@pytest.mark.parametrize("pattern, names", [
    ("timelimit", ["TimeLimit"]),
    ("Time?imit", ["TimeLimit"]),
    ("*LIMIT", ["TimeLimit", "IterationLimit", "NodeLimit", "SolutionLimit", "TuneTimeLimit"]),
    ("[io]*limit", ["IterationLimit"]),
    ("Time", []),
    (5, []),
])
def test_paramlist_matches_wildcards_without_case(env, pattern, names):
    assert env._paramlist(pattern) == names


@pytest.mark.parametrize("name, info", [
    ("UpdateMode", ("UpdateMode", int, 1, 0, 1, 1)),
    ("timelimit", ("timelimit", float, 1e100, 0.0, 1e100, 1e100)),
    ("LogFile", ("LogFile", str, "", None, None, "")),
])
def test_param_info(env, name, info):
    assert env._getParamInfo(name)[:6] == info


def test_param_info_follows_the_value(env):
    env.setParam("Threads", 8)
    assert env._getParamInfo("Threads")[2] == 8


def test_change_list_names_the_changed_parameters(env):
    params = ParamClass(env)
    assert params._getChangeList() == "Parameter changes: none"
    params.Threads, params.TimeLimit = 2, 10
    assert params._getChangeList() == "Parameter changes: TimeLimit=10.0, Threads=2"
