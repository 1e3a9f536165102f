import ctypes

import pytest

from tavrinpy import _core


@pytest.fixture
def raw_model(lib, entry, env):
    """A solver model made in `env` through the library, with its own environment handle."""
    model = lib.new_model(env._cenv)
    yield model, entry.library("TVRgetenv", ctypes.c_void_p, ctypes.c_void_p)(model)
    lib.dll.TVRfreemodel(ctypes.c_void_p(model))


class EntryPoints:
    """The module's exported entry points, called as the solver library calls them; `types` are the
    result and argument types."""

    def __init__(self, lib):
        self.lib = lib

    def address(self, name):
        capsule = _core.__pyx_capi__[name]
        getname = ctypes.pythonapi.PyCapsule_GetName
        getname.restype = ctypes.c_char_p
        getname.argtypes = [ctypes.py_object]
        return self.lib._capsule_pointer(capsule, getname(capsule))

    def library(self, name, restype, *argtypes):
        """A function of the solver library with its own prototype (the shared one stays untouched)."""
        return ctypes.CFUNCTYPE(restype, *argtypes)((name, self.lib.dll))

    def held(self, name, types):
        """Called with the interpreter held, as from a library call made by Python code."""
        return self.lib.exported(_core, name, *types)

    def released(self, name, types):
        """Called with the interpreter released, as from a solver thread."""
        return ctypes.CFUNCTYPE(*types)(self.address(name))


@pytest.fixture
def entry(lib):
    return EntryPoints(lib)
