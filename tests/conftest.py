import glob
import importlib.util
import os
import pathlib
import sys
import tempfile

import pytest


def native_test_module_path(name):
    """Path of a test-only extension module in the build folder (make test names the folder)."""
    build = os.environ.get("TAVRINPY_BUILDDIR")
    if not build:
        pytest.skip("needs the build folder in TAVRINPY_BUILDDIR (make test sets it)")
    paths = glob.glob(os.path.join(build, "tests", "native", name + ".*so"))
    assert paths, f"{name} is not built in {build}"
    return paths[0]


def load_test_module(name):
    spec = importlib.util.spec_from_file_location(name, native_test_module_path(name))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="session")
def runtime_probe():
    return load_test_module("_runtime_probe")


class Library:
    """The installed solver library through ctypes: the same instance the modules use."""

    def __init__(self):
        import ctypes

        import tavrinpy

        self.ctypes = ctypes
        self.dll = ctypes.CDLL(os.path.join(os.path.dirname(tavrinpy.__file__), "libtavrin140.so"))
        self.dll.TVRgeterrormsg.restype = ctypes.c_char_p
        self.dll.TVRgetmerrormsg.restype = ctypes.c_char_p
        capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
        capsule_pointer.restype = ctypes.c_void_p
        capsule_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
        self._capsule_pointer = capsule_pointer

    def handle(self, wrapper):
        """The raw handle in a handle wrapper (an unnamed capsule)."""
        return self._capsule_pointer(wrapper, None)

    def exported(self, module, name, restype, *argtypes):
        """A natively exported function of a module, callable from Python."""
        capsule = module.__pyx_capi__[name]
        signature = self.ctypes.pythonapi.PyCapsule_GetName
        signature.restype = self.ctypes.c_char_p
        signature.argtypes = [self.ctypes.py_object]
        pointer = self._capsule_pointer(capsule, signature(capsule))
        return self.ctypes.PYFUNCTYPE(restype, *argtypes)(pointer)

    def new_model(self, env_wrapper, name=b"m"):
        model = self.ctypes.c_void_p()
        status = self.dll.TVRnewmodel(self.ctypes.c_void_p(self.handle(env_wrapper)), self.ctypes.byref(model),
                                      name, 0, None, None, None, None, None)
        assert status == 0
        return model.value


@pytest.fixture(scope="session")
def lib():
    return Library()


@pytest.fixture
def env():
    from tavrinpy import Env

    e = Env()
    yield e
    e.close()


@pytest.fixture(scope="module")
def module_env():
    """One environment for the tests of a module, where each test only makes models in it."""
    from tavrinpy import Env

    e = Env()
    yield e
    e.close()


@pytest.fixture
def model():
    from tavrinpy import Model

    m = Model("model")
    yield m
    m.dispose()


@pytest.fixture
def quiet_model():
    """A model whose solves write no log."""
    from tavrinpy import Model

    m = Model("quiet")
    m.setParam("OutputFlag", 0)
    yield m
    m.dispose()


def small_milp():
    """max 5a + 4b over integers a, b with 6a + 4b <= 24 and a + 2b <= 6 (optimum 20 at a = 4, b = 0);
    its solves write no log."""
    from tavrinpy import TVR, Model

    m = Model("milp")
    m.setParam("OutputFlag", 0)
    a, b = m.addVar(vtype="I", name="a"), m.addVar(vtype="I", name="b")
    m.addLConstr(6 * a + 4 * b, "<", 24)
    m.addLConstr(a + 2 * b, "<", 6)
    m.setObjective(5 * a + 4 * b, TVR.MAXIMIZE)
    m.update()
    return m


@pytest.fixture
def solved_model():
    """`small_milp()` after its solve."""
    m = small_milp()
    m.optimize()
    yield m
    m.dispose()


@pytest.fixture(scope="session")
def solved_models_folder(tmp_path_factory):
    shared = os.environ.get("TAVRINPY_SOLVED_MODELS")  # one of several processes running the suite
    if shared:
        return pathlib.Path(tempfile.mkdtemp(dir=shared))
    return tmp_path_factory.mktemp("solved-models")


@pytest.fixture(autouse=True)
def record_solved_models(request, monkeypatch, solved_models_folder):
    """Keeps every model a test solves, for the round trip of its model files through the outside
    readers after the suite (tests/model/model/test_outside_readers.py)."""
    model_module = sys.modules.get("tavrinpy._model")  # a test of module loading may not have it yet
    recorded = all(request.node.get_closest_marker(mark) is None for mark in ("own_members", "readers_disagree"))
    if model_module is not None and recorded:
        from tests.model.solved_models import recording_optimize

        optimize = recording_optimize(request.node.nodeid, solved_models_folder)
        monkeypatch.setattr(model_module.Model, "optimize", optimize)
    yield


def loaded_blas():
    """Which BLAS this process runs on, with the files it mapped: the solver library reaches it through
    LAPACK (CLP's dense factorization, Ipopt's linear solver)."""
    import numpy  # noqa: F401  (loads the BLAS as the package's users load it)

    import tavrinpy  # noqa: F401

    with open("/proc/self/maps") as maps:
        files = sorted({line.split()[-1] for line in maps if "/libblas" in line or "/libopenblas" in line
                        or "/liblapack" in line})
    return ("openblas" if any("openblas" in f for f in files) else "reference"), files


def pytest_report_header(config):
    kind, files = loaded_blas()
    return f"BLAS: {kind} ({', '.join(files)})"


def pytest_sessionstart(session):
    """A run that asks for a BLAS (make test runs the suite under both) fails when it got another."""
    wanted = os.environ.get("TAVRINPY_BLAS")
    if wanted and loaded_blas()[0] != wanted:
        raise pytest.UsageError(f"TAVRINPY_BLAS={wanted}, but the process loaded {loaded_blas()[1]}")


def pytest_collection_modifyitems(items):
    """Tests that check what the others left run last."""
    items.sort(key=lambda item: item.get_closest_marker("after_suite") is not None)
