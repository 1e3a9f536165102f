"""TavrinError and the library's last messages."""
import ctypes

import pytest

import tavrinpy._exception as exception_module
import tavrinpy._util as util_module
from tavrinpy._batch import Batch
from tavrinpy._core import Env
from tavrinpy._exception import TavrinError


class Text(str):
    pass


class WithModel:
    def __init__(self, cmodel):
        self._cmodel = cmodel


def test_code_and_text():
    e = TavrinError(5, "no luck")
    assert (e.errno, e.message, str(e), e.args) == (5, "no luck", "no luck", (5, "no luck"))
    assert repr(e) == "TavrinError(5, 'no luck')"
    again = TavrinError(*e.args)
    assert (again.errno, again.message) == (5, "no luck")


def test_keywords_and_argument_errors():
    e = TavrinError(argument="x", errno=3)
    assert e.args == (3, "x")
    with pytest.raises(TypeError, match=r"^__init__\(\) takes exactly 3 positional arguments \(2 given\)$"):
        TavrinError(1)
    with pytest.raises(TypeError, match=r"^__init__\(\) takes exactly 3 positional arguments \(4 given\)$"):
        TavrinError(1, "a", "b")
    with pytest.raises(TypeError, match=r"^__init__\(\) got an unexpected keyword argument 'code'$"):
        TavrinError(1, "a", code=2)


def test_message_property_changes_str_not_args():
    e = TavrinError(1, "old")
    e.message = "new"
    assert (str(e), e._message, e.args) == ("new", "new", (1, "old"))
    assert e._get_message() == "new" and e._set_message("x") is None and str(e) == "x"


def test_class_layout():
    assert (TavrinError.__module__, TavrinError.__qualname__, TavrinError.__doc__) == (
        "tavrinpy._exception", "TavrinError", "Tavrin exception class")
    assert issubclass(TavrinError, Exception)
    own = [k for k in vars(TavrinError) if not k.startswith("__") or k in ("__init__", "__str__")]
    assert own == ["_get_message", "_set_message", "message", "__init__", "__str__"]
    assert TavrinError.message.fdel is None


@pytest.mark.parametrize("argument", [None, 7, 2.5, object(), b"bytes"])
def test_other_arguments_give_empty_text(argument):
    assert TavrinError(1, argument).message == ""


def test_text_subclass_is_the_message_itself():
    t = Text("sub")
    assert TavrinError(1, t).message is t


def test_environment_message(lib, env):
    lib.dll.TVRtestsetenverrormsg(ctypes.c_void_p(lib.handle(env._cenv)), b"bad parameter \xff value")
    assert TavrinError(10, env).message == "bad parameter \ufffd value"


def test_closed_environment_and_unopened_batch():
    e = Env()
    e.close()
    assert TavrinError(1, e).message == "Failed to create environment"
    b = Batch.__new__(Batch)
    b.dispose()
    assert TavrinError(1, b).message == "Failed to create batch request"
    with pytest.raises(TavrinError, match="^Batch has already been freed$"):
        TavrinError(1, Batch.__new__(Batch))


def test_model_message(lib, env):
    model = lib.new_model(env._cenv)
    wrap = lib.exported(util_module, "_wrapptr", ctypes.py_object, ctypes.c_void_p)
    try:
        lib.dll.TVRtestsetmodelerrormsg(ctypes.c_void_p(model), b"model says no")
        assert TavrinError(2, WithModel(wrap(model))).message == "model says no"
        assert isinstance(TavrinError(2, WithModel(None)).message, str)
    finally:
        lib.dll.TVRfreemodel(ctypes.c_void_p(model))


def test_env_wins_over_cmodel(lib, env):
    class ModelishEnv(Env):
        _cmodel = "not a wrapper"

    e = ModelishEnv(cenv=env._cenv)
    lib.dll.TVRtestsetenverrormsg(ctypes.c_void_p(lib.handle(env._cenv)), b"env text")
    assert TavrinError(1, e).message == "env text"


def test_errors_while_fetching_leave_the_constructor(env):
    class Broken:
        @property
        def _cmodel(self):
            raise KeyError("boom")

    with pytest.raises(KeyError):
        TavrinError(1, Broken())
    with pytest.raises(ValueError):
        TavrinError(1, WithModel(12))
    with pytest.raises(ValueError):
        TavrinError(1, Env(cenv="not a wrapper"))


def test_message_function_is_looked_up_at_each_call(monkeypatch):
    monkeypatch.setattr(exception_module, "_errormsg_from_object", lambda argument: "patched")
    assert TavrinError(1, "x").message == "patched"


def test_exported_message_functions(lib, env):
    get_env = lib.exported(exception_module, "_get_env_errormsg_string", ctypes.py_object, ctypes.c_void_p)
    get_model = lib.exported(exception_module, "_get_model_errormsg_string", ctypes.py_object, ctypes.c_void_p)
    lib.dll.TVRtestsetenverrormsg(ctypes.c_void_p(lib.handle(env._cenv)), b"plain")
    assert get_env(lib.handle(env._cenv)) == "plain"
    assert isinstance(get_env(None), str) and isinstance(get_model(None), str)
