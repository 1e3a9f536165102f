"""Solver models made through the library, their handle wrappers, and a stand-in for the model."""
import ctypes

import pytest

import tavrinpy._util


class StandInModel:
    """What the support functions use of a model: its wrapper and `_owns`, which records its calls."""

    def __init__(self, cmodel):
        self._cmodel = cmodel
        self.owns_calls = []

    def _owns(self, obj):
        self.owns_calls.append(obj)
        return obj._cmodel == self._cmodel


@pytest.fixture
def new_cmodel(lib, module_env):
    """Makes a solver model and returns its wrapper; every one is freed after the test."""
    wrap = lib.exported(tavrinpy._util, "_wrapptr", ctypes.py_object, ctypes.c_void_p)
    handles = []

    def make():
        handle = ctypes.c_void_p(lib.new_model(module_env._cenv))
        handles.append(handle)
        return wrap(handle)

    yield make
    for handle in handles:
        assert lib.dll.TVRfreemodel(handle) == 0


@pytest.fixture
def cmodel(new_cmodel):
    return new_cmodel()


@pytest.fixture
def stand_in_model(cmodel):
    return StandInModel(cmodel)
