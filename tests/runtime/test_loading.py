"""Module start-up, the exported-function table, type import and the integer protocol."""
import importlib
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tavrinpy._exception
import tavrinpy._util
from tests.conftest import native_test_module_path

PTR = "void *(PyObject *)"


def test_binding_an_export(runtime_probe):
    assert runtime_probe.bind("tavrinpy._util", "_ptr", PTR) is True


@pytest.mark.parametrize(
    "module, name, signature, error, message",
    [
        ("tavrinpy._util", "_nope", PTR, ImportError,
         "tavrinpy._util does not export expected C function _nope"),
        ("tavrinpy._util", "_ptr", "int (void)", TypeError,
         "C function tavrinpy._util._ptr has wrong signature (expected int (void), got void *(PyObject *))"),
        ("os", "_ptr", PTR, AttributeError, "module 'os' has no attribute '__pyx_capi__'"),
    ],
)
def test_binding_failures(runtime_probe, module, name, signature, error, message):
    with pytest.raises(error) as got:
        runtime_probe.bind(module, name, signature)
    assert str(got.value) == message


@pytest.mark.parametrize(
    "request_, error, message",
    [
        ("tavrinpy._util:_missing:" + PTR, "ImportError",
         "tavrinpy._util does not export expected C function _missing"),
        ("tavrinpy._exception:_get_env_errormsg_string:int", "TypeError",
         "C function tavrinpy._exception._get_env_errormsg_string has wrong signature "
         "(expected int, got PyObject *(void *))"),
    ],
)
def test_a_failed_binding_fails_the_load(request_, error, message):
    # A fresh interpreter: a module loads once per process.
    script = textwrap.dedent(f"""
        import importlib.util, traceback
        spec = importlib.util.spec_from_file_location("_runtime_probe", {native_test_module_path('_runtime_probe')!r})
        try:
            spec.loader.exec_module(importlib.util.module_from_spec(spec))
        except Exception as e:
            names = [f.name for f in traceback.extract_tb(e.__traceback__)]
            print(type(e).__name__, "|", e, "|", "init _runtime_probe" in names)
    """)
    env = dict(os.environ, RUNTIME_PROBE_BIND=request_)
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
    assert out.stdout.strip() == f"{error} | {message} | True"


def test_exec_on_a_second_module_object_is_refused(runtime_probe):
    with pytest.raises(RuntimeError) as got:
        runtime_probe.exec_on_new_module()
    assert str(got.value) == (
        "Module '_runtime_probe' has already been imported. Re-initialisation is not supported."
    )


def test_second_import_returns_the_loaded_module():
    original = tavrinpy._util
    del sys.modules["tavrinpy._util"]
    try:
        assert importlib.import_module("tavrinpy._util") is original
    finally:
        sys.modules["tavrinpy._util"] = original


@pytest.mark.parametrize(
    "module, tables",
    [(tavrinpy._util, ["_wrapptr", "_ptr"]),
     (tavrinpy._exception, ["_get_env_errormsg_string", "_get_model_errormsg_string"])],
)
def test_export_tables(module, tables):
    assert list(module.__pyx_capi__) == tables
    assert module.__test__ == {}


def test_type_import_size_check(runtime_probe):
    cls = tavrinpy._exception.TavrinError
    size = cls.__basicsize__
    assert runtime_probe.import_type("tavrinpy._exception", "TavrinError", size) is cls
    text = (f"tavrinpy._exception.TavrinError size changed, may indicate binary incompatibility. "
            f"Expected {{}} from C header, got {size} from PyObject")
    with pytest.raises(ValueError) as got:
        runtime_probe.import_type("tavrinpy._exception", "TavrinError", size + 8)
    assert str(got.value) == text.format(size + 8)
    with pytest.warns(RuntimeWarning) as warned:
        runtime_probe.import_type("tavrinpy._exception", "TavrinError", size - 8)
    assert str(warned[0].message) == text.format(size - 8)
    with pytest.raises(TypeError, match=r"^tavrinpy\._util\._isstr is not a type object$"):
        runtime_probe.import_type("tavrinpy._util", "_isstr", 8)


class NoInt:
    pass


@pytest.mark.parametrize(
    "value, expected",
    [(5, 5), (5.9, 5), (-5.9, -5), (True, 1), (np.int64(7), 7), (np.float64(2.5), 2),
     (2**31 - 1, 2**31 - 1), (-(2**31), -(2**31))],
)
def test_integer_protocol(runtime_probe, value, expected):
    assert runtime_probe.to_int32(value) == expected


@pytest.mark.parametrize(
    "value, error, message",
    [("5", TypeError, "an integer is required"),
     (None, TypeError, "an integer is required"),
     (NoInt(), TypeError, "an integer is required"),
     (2**31, OverflowError, "value too large to convert to int"),
     (-(2**31) - 1, OverflowError, "value too large to convert to int"),
     (1e300, OverflowError, "value too large to convert to int"),
     (float("nan"), ValueError, "cannot convert float NaN to integer")],
)
def test_integer_protocol_errors(runtime_probe, value, error, message):
    with pytest.raises(error) as got:
        runtime_probe.to_int32(value)
    assert str(got.value) == message


def test_debug_flag_read_at_load(runtime_probe):
    assert runtime_probe.debug_enabled() is __debug__


def test_calls_by_method_name_keep_reference_counts():
    name = sys.intern("encode")
    tavrinpy._util._stringtobytes("warm up")
    before = sys.getrefcount(name)
    for _ in range(100):
        tavrinpy._util._stringtobytes("x")
    assert sys.getrefcount(name) == before
