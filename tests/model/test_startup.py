"""Loading `tavrinpy._model` and the assembly of `Model`."""
import glob
import inspect
import subprocess
import sys
import textwrap

import pytest

import tavrinpy._model as model_module
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model

from .member_table import MEMBERS

# the members as the module made them: no solved-model recording on optimize
pytestmark = pytest.mark.own_members


def run(code):
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_import_loads_modules_in_order():
    # sys.modules keeps modules in the order their loading finished.
    out = run("""
        import sys
        before = set(sys.modules)
        import tavrinpy._model
        print(" ".join(m for m in sys.modules if m not in before))
    """)
    loaded = out.split()
    order = ["tavrinpy._core", "fnmatch", "gc", "glob", "itertools", "numbers", "os", "types", "warnings", "weakref",
             "collections.abc", "tavrinpy._fesker", "tavrinpy._tvr", "tavrinpy._zandor", "tavrinpy._pellam",
             "tavrinpy._model"]
    # What `_core` itself imports finishes before it; everything after it keeps the start-up order.
    after_core = [m for m in loaded[loaded.index("tavrinpy._core"):] if m in order]
    assert after_core == sorted(after_core, key=order.index)
    assert [m for m in after_core if m.startswith("tavrinpy.")] == [
        "tavrinpy._core", "tavrinpy._fesker", "tavrinpy._zandor", "tavrinpy._pellam", "tavrinpy._model"]
    package_modules = [m for m in loaded if m.startswith("tavrinpy.")]
    assert package_modules[-1] == "tavrinpy._model"
    assert package_modules.index("tavrinpy._util") < package_modules.index("tavrinpy._core")


def test_importing_again_returns_the_loaded_module():
    import importlib

    assert importlib.import_module("tavrinpy._model") is model_module


@pytest.mark.parametrize("name, source", [
    ("glob", glob),
    ("Iterable", __import__("collections.abc").abc.Iterable),
    ("TavrinError", TavrinError),
])
def test_imported_names_are_module_attributes(name, source):
    assert getattr(model_module, name) is source


def test_module_level_definitions():
    assert model_module.__test__ == {}
    assert model_module._ModelState.__doc__ is None
    assert model_module._ModelState()._async_in_progress is False
    assert Model.__module__ == "tavrinpy._model" and Model.__qualname__ == "Model"
    assert Model.__bases__ == (object,)
    assert "help(Model.optimize)" in Model.__doc__
    assert isinstance(vars(Model)["__new__"], staticmethod)
    assert "Free all resources associated with this Model object." in Model.dispose.__doc__
    assert "After this method is called, this Model object must no longer be used." in Model.dispose.__doc__
    assert "Synonymous to Model.dispose()." in Model.close.__doc__


def parameter_names(function):
    prefix = {inspect.Parameter.VAR_POSITIONAL: "*", inspect.Parameter.VAR_KEYWORD: "**"}
    return ", ".join(prefix.get(p.kind, "") + p.name for p in inspect.signature(function).parameters.values())


def test_members_follow_the_table_with_their_parameters_and_defaults():
    table = {name: (params, defaults) for name, params, defaults in MEMBERS}
    present = [name for name in vars(Model) if name in table]
    assert present == [name for name, _, _ in MEMBERS if name in present]
    assert set(vars(Model)) - set(table) <= {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__"}
    for name in present:
        params, defaults = table[name]
        member = inspect.getattr_static(Model, name)
        if params is None:
            assert isinstance(member, property) and member.fset is None
            continue
        function = member.__func__ if isinstance(member, staticmethod) else member
        assert parameter_names(function) == params, name
        assert function.__defaults__ == defaults, name
        assert function.__qualname__ == f"Model.{name}"


def test_public_members_carry_docstrings_and_private_ones_none():
    undocumented = {"basisHead", "display", "getNLObjAdv", "prefetchAttr", "setNLObjAdv", "singularVectors",
                    "writeTuneResult"}
    for name, params, _ in MEMBERS:
        member = vars(Model).get(name)
        if member is None or params is None:
            continue
        doc = (member.__func__ if isinstance(member, staticmethod) else member).__doc__
        if name.startswith("_") or name in undocumented:
            assert doc is None, name
        else:
            sections = ("ROUTINE", "PURPOSE", "ARGUMENTS", "RETURN VALUE", "EXAMPLE")
            assert all(section in doc for section in sections), name


@pytest.mark.parametrize("call, message", [
    (lambda: Model.dispose(), "dispose() takes exactly 1 positional argument (0 given)"),
    (lambda: Model.getVarByName(None, "a", "b"), "getVarByName() takes exactly 2 positional arguments (3 given)"),
    (lambda: Model.__init__(None, "", None, None, 1), "__init__() takes at most 4 positional arguments (5 given)"),
    (lambda: Model._setup(None, nope=1), "_setup() got an unexpected keyword argument 'nope'"),
])
def test_argument_errors_use_the_fixed_texts(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_typename_and_typeenum_are_read_only():
    with Model() as m:
        assert (m._typename, m._typeenum) == ("Model", 0)
        for name in ("_typename", "_typeenum"):
            with pytest.raises(AttributeError):
                setattr(m, name, 1)


def test_package_names_load_lazily():
    out = run("""
        import sys
        import tavrinpy
        print("tavrinpy._model" in sys.modules, "tavrinpy._core" in sys.modules)
        from tavrinpy import Env
        print("tavrinpy._model" in sys.modules, "tavrinpy._core" in sys.modules)
        from tavrinpy import Model, TVR, TavrinError, MVar
        print(Model.__module__, TVR.__name__, TavrinError.__module__, MVar.__module__)
    """)
    assert out.splitlines() == ["False False", "False True",
                                "tavrinpy._model TVR tavrinpy._exception tavrinpy._zandor"]


def test_every_public_name_resolves():
    import tavrinpy

    assert [getattr(tavrinpy, name).__name__ for name in tavrinpy.__all__] == tavrinpy.__all__
    with pytest.raises(AttributeError):
        tavrinpy.NoSuchName
