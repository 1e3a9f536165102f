"""The load of `tavrinpy._zandor` when what it binds is missing or wrong: each in a fresh interpreter, with
the package's modules replaced before the import."""
import pytest

from .helpers import run_python

IMPORT = """
import sys, traceback, types, warnings
import tavrinpy._core, tavrinpy._exception, tavrinpy._fesker, tavrinpy._tvr, tavrinpy._util
{setup}
try:
    import tavrinpy._zandor
except BaseException as e:
    entries = [frame.name for frame in traceback.extract_tb(e.__traceback__)]
    print("failed", "init tavrinpy._zandor" in entries)
    print(type(e).__name__ + ": " + str(e))
    print("tavrinpy._zandor" in sys.modules)
else:
    print("loaded")
"""

# A copy of a module without some of its names.
WITHOUT = """
def without(name, *drop):
    fake = types.ModuleType(name)
    fake.__dict__.update({{k: v for k, v in vars(sys.modules[name]).items() if k not in drop}})
    sys.modules[name] = fake
    return fake
"""

CAPSULE = """
import ctypes
new = ctypes.pythonapi.PyCapsule_New
new.restype = ctypes.py_object
new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
signature = ctypes.create_string_buffer(b"int (void)")
"""


def load(setup):
    code, out, err = run_python(IMPORT.format(setup=WITHOUT.format() + CAPSULE + setup))
    assert code == 0, err
    return out.splitlines(), err


@pytest.mark.parametrize("setup, message", [
    ("tavrinpy._core.LinExpr = 5", "TypeError: tavrinpy._core.LinExpr is not a type object"),
    ("tavrinpy._core.QuadExpr = [1]", "TypeError: tavrinpy._core.QuadExpr is not a type object"),
    ("del tavrinpy._core.QuadExpr", "AttributeError: module 'tavrinpy._core' has no attribute 'QuadExpr'"),
    ("without('tavrinpy._util', '__pyx_capi__')",
     "AttributeError: module 'tavrinpy._util' has no attribute '__pyx_capi__'"),
    ("without('tavrinpy._util', '__pyx_capi__').__pyx_capi__ = {}",
     "ImportError: tavrinpy._util does not export expected C function _ptr"),
    ("without('tavrinpy._util', '__pyx_capi__').__pyx_capi__ = {'_ptr': new(8, signature, None)}",
     "TypeError: C function tavrinpy._util._ptr has wrong signature (expected void *(PyObject *), got int (void))"),
    ("without('tavrinpy._tvr', 'TVR')", "ImportError: cannot import name TVR"),
    ("without('tavrinpy._util', '_sparse_left_matmul_kernel')",
     "ImportError: cannot import name _sparse_left_matmul_kernel"),
    ("without('tavrinpy._fesker', '_attrlist')", "ImportError: cannot import name _attrlist"),
])
def test_failed_load(setup, message):
    lines, _ = load(setup)
    assert lines == ["failed True", message, "False"]


def test_smaller_layout_fails():
    lines, _ = load("class LinExpr: pass\ntavrinpy._core.LinExpr = LinExpr\nprint(LinExpr.__basicsize__)")
    size = lines[0]
    assert lines[1:] == [
        "failed True",
        "ValueError: tavrinpy._core.LinExpr size changed, may indicate binary incompatibility. "
        f"Expected 48 from C header, got {size} from PyObject",
        "False"]


LARGER = "class QuadExpr(BaseException): pass\ntavrinpy._core.QuadExpr = QuadExpr\nprint(QuadExpr.__basicsize__)\n"


def test_larger_layout_warns():
    lines, err = load(LARGER)
    assert int(lines[0]) > 56 and lines[1:] == ["loaded"]
    assert ("RuntimeWarning: tavrinpy._core.QuadExpr size changed, may indicate binary incompatibility. "
            f"Expected 56 from C header, got {lines[0]} from PyObject") in err


def test_larger_layout_fails_when_warnings_are_errors():
    lines, _ = load(LARGER + "warnings.simplefilter('error')")
    assert lines[1] == "failed True"
    assert lines[2].startswith("RuntimeWarning: tavrinpy._core.QuadExpr size changed")


def test_missing_name_found_as_loaded_submodule():
    lines, _ = load("without('tavrinpy._tvr', 'TVR')\nsys.modules['tavrinpy._tvr.TVR'] = types.ModuleType('t')\n"
                    "import atexit\n"
                    "atexit.register(lambda: print(tavrinpy._zandor.TVR is sys.modules['tavrinpy._tvr.TVR']))")
    assert lines == ["loaded", "True"]


def test_load_after_a_failed_one():
    code = """
        import sys, types
        import tavrinpy._core, tavrinpy._fesker, tavrinpy._tvr
        real = sys.modules["tavrinpy._tvr"]
        sys.modules["tavrinpy._tvr"] = types.ModuleType("tavrinpy._tvr")
        try:
            import tavrinpy._zandor
        except ImportError as e:
            print(e)
        sys.modules["tavrinpy._tvr"] = real
        import tavrinpy._zandor
        print(tavrinpy._zandor.TVR is real.TVR, sorted(tavrinpy._zandor.__test__))
    """
    assert run_python(code)[1].splitlines() == ["cannot import name TVR", "True []"]
