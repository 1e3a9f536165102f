"""The installed solver library through ctypes: fault injection, the call journal and handle
safety, as the tests of the modules use them."""

import ctypes

import pytest


@pytest.fixture
def dll(lib):
    dll = lib.dll
    dll.TVRtestcalljournal.restype = ctypes.c_char_p
    dll.TVRgetenv.restype = ctypes.c_void_p
    dll.TVRgetenv.argtypes = [ctypes.c_void_p]
    yield dll
    dll.TVRtestclearfaults()
    dll.TVRtestrecordcalls(0)


@pytest.fixture
def env_handle(dll):
    handle = ctypes.c_void_p()
    assert dll.TVRloadenv(ctypes.byref(handle), None) == 0
    yield handle
    dll.TVRfreeenv(handle)


def new_model(dll, env):
    model = ctypes.c_void_p()
    status = dll.TVRnewmodel(env, ctypes.byref(model), b"m", 0, None, None, None, None, None)
    return status, model


@pytest.mark.parametrize("nth", [1, 3])
def test_injected_fault_fires_on_the_nth_call_only(dll, env_handle, nth):
    assert dll.TVRtestinjectfault(b"TVRnewmodel", nth, 10009, b"bad \xff text") == 0
    statuses = []
    for _ in range(nth + 1):
        status, model = new_model(dll, env_handle)
        statuses.append(status)
        if status == 0:
            assert dll.TVRfreemodel(model) == 0
    assert statuses == [0] * (nth - 1) + [10009, 0]
    assert dll.TVRgeterrormsg(env_handle) == b"bad \xff text"


def test_fault_on_a_model_call_sets_the_model_message(dll, lib, env_handle):
    status, model = new_model(dll, env_handle)
    assert status == 0
    dll.TVRtestinjectfault(b"TVRupdatemodel", 1, 1003, b"no update today")
    assert dll.TVRupdatemodel(model) == 1003
    assert dll.TVRgetmerrormsg(model) == b"no update today"
    assert dll.TVRupdatemodel(model) == 0
    dll.TVRfreemodel(model)


def test_journal_records_the_calls_in_order(dll, env_handle):
    dll.TVRtestrecordcalls(1)
    status, model = new_model(dll, env_handle)
    dll.TVRupdatemodel(model)
    dll.TVRfreemodel(model)
    dll.TVRtestrecordcalls(0)
    dll.TVRupdatemodel(None)  # not recorded any more
    assert dll.TVRtestcalljournal().split() == [b"TVRnewmodel", b"TVRupdatemodel", b"TVRfreemodel"]


@pytest.mark.parametrize("call", [
    lambda dll, h: dll.TVRupdatemodel(h),
    lambda dll, h: dll.TVRfreemodel(h),
    lambda dll, h: dll.TVRreset(h, 0),
    lambda dll, h: dll.TVRwrite(h, b"x.lp"),
    lambda dll, h: dll.TVRsetintattr(h, b"ModelSense", -1),
])
def test_null_and_freed_models_give_a_status_and_text(dll, env_handle, call):
    assert call(dll, None) == 1002
    assert dll.TVRgetmerrormsg(None)
    status, model = new_model(dll, env_handle)
    dll.TVRfreemodel(model)
    assert call(dll, model) == 1002
    assert b"freed model" in dll.TVRgetmerrormsg(model)
    assert dll.TVRgetenv(model) is None
