"""Environments of the core module."""
import pytest

from tavrinpy._core import Env, tavrin


def test_owned_environment_closes_once():
    env = Env()
    assert env._cenv is not None and env._async_in_progress is False
    env.close()
    assert env._cenv is None
    env.close()


def test_adopted_environment_is_not_freed(lib):
    owner = Env()
    adopted = Env(cenv=owner._cenv)
    assert adopted._cenv is owner._cenv
    adopted.close()
    assert adopted._cenv is None
    # The owner's handle still works: the library answers for it.
    assert lib.dll.TVRgeterrormsg(lib.ctypes.c_void_p(lib.handle(owner._cenv))) is not None
    owner.close()


def test_context_manager_closes():
    with Env() as env:
        assert env._cenv is not None
    assert env._cenv is None


def test_default_environment_is_made_once():
    assert tavrin._getdefaultenv() is tavrin._getdefaultenv()
    assert isinstance(tavrin._getdefaultenv(), Env)


def test_unusable_log_file_fails():
    with pytest.raises(Exception):
        Env("/nonexistent-dir/x.log")
