"""The load of `tavrinpy._helpers`: its namespace, the functions' outlines and documentation, the
public names, and failed loads in a fresh interpreter."""
import inspect
import subprocess
import sys
import textwrap

import pytest

import tavrinpy
import tavrinpy._helpers as helpers

BINDINGS = [("warnings", None)] + [
    (n, "tavrinpy._core") for n in ("Var", "LinExpr", "QuadExpr", "NLExpr", "_ExprTree", "tupledict", "tuplelist")
] + [(n, "tavrinpy._zandor") for n in ("MVar", "MLinExpr", "MQuadExpr", "MNLExpr")]
PUBLIC_FUNCTIONS = ["quicksum", "multidict"]
NL_BUILDERS = ["sqrt", "sin", "cos", "tan", "exp", "log", "log2", "log10", "logistic", "tanh", "square", "signpow"]
FUNCTIONS = PUBLIC_FUNCTIONS + ["_apply_nlfunc"] + NL_BUILDERS

QUICKSUM_DOC = """
  ROUTINE:
    quicksum(list)

  PURPOSE:
    A quicker version of the Python built-in 'sum' function for building
    Tavrin expressions.

  ARGUMENTS:
    list: A list of terms.

  RETURN VALUE:
    An expression that represents the sum of the input arguments.

  EXAMPLE:
    expr = quicksum([x, y, z])
    expr = quicksum([1.0, 2*y, 3*z*z])
  """

MULTIDICT_DOC = """
  ROUTINE:
    multidict(data)
  PURPOSE:
    Split a single dictionary into multiple dictionaries.
  ARGUMENTS:
    data: A dictionary that maps each key to a list of 'n' values.
  RETURN VALUE:
    A list of the shared keys, followed by individual tupledicts.
  EXAMPLE:
    (keys, dict1, dict2) = multidict( {
    'key1': [1, 2],
    'key2': [1, 3],
    'key3': [1, 4] } )
  """


def test_namespace_in_binding_order():
    names = list(vars(helpers))
    start = names.index("__builtins__")
    assert names[start:] == ["__builtins__"] + [n for n, _ in BINDINGS] + FUNCTIONS + ["__test__"]


@pytest.mark.parametrize("name, source", BINDINGS)
def test_bound_from_their_modules(name, source):
    expected = getattr(sys.modules[source], name) if source else sys.modules[name]
    assert getattr(helpers, name) is expected


@pytest.mark.parametrize("function, parameter, doc", [
    (helpers.quicksum, "list", QUICKSUM_DOC),
    (helpers.multidict, "data", MULTIDICT_DOC),
])
def test_function_outline(function, parameter, doc):
    assert function.__doc__ == doc
    assert (function.__module__, function.__qualname__) == ("tavrinpy._helpers", function.__name__)
    (p,) = inspect.signature(function).parameters.values()
    assert (p.name, p.kind, p.default) == (parameter, p.POSITIONAL_OR_KEYWORD, p.empty)


@pytest.mark.parametrize("name", PUBLIC_FUNCTIONS)
def test_public_names(name):
    assert name in tavrinpy.__all__ and name in dir(tavrinpy)
    assert getattr(tavrinpy, name) is getattr(helpers, name)


def run_python(code):
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def test_numpy_not_imported_at_load():
    # _core and _zandor load first; only what _helpers itself would add is looked at.
    assert run_python("""
        import sys
        import tavrinpy._core, tavrinpy._zandor
        before = "numpy" in sys.modules
        import tavrinpy._helpers
        print(before, "numpy" in sys.modules)
    """) == ["False False"]


@pytest.mark.parametrize("module, name", [("tavrinpy._core", "tuplelist"), ("tavrinpy._zandor", "MNLExpr")])
def test_missing_name_fails_the_load_and_a_later_import_starts_over(module, name):
    assert run_python(f"""
        import sys, traceback
        import {module}
        saved = {module}.{name}
        del {module}.{name}
        try:
            import tavrinpy._helpers
        except ImportError as e:
            entries = [frame.name for frame in traceback.extract_tb(e.__traceback__)]
            print(e, "init tavrinpy._helpers" in entries, "tavrinpy._helpers" in sys.modules)
        {module}.{name} = saved
        import tavrinpy._helpers
        print(tavrinpy._helpers.{name} is saved)
    """) == [f"cannot import name {name} True False", "True"]


def test_loaded_submodule_stands_in_for_a_missing_name():
    assert run_python("""
        import sys, types
        import tavrinpy._core
        del tavrinpy._core.NLExpr
        sys.modules["tavrinpy._core.NLExpr"] = stand_in = types.ModuleType("tavrinpy._core.NLExpr")
        import tavrinpy._helpers
        print(tavrinpy._helpers.NLExpr is stand_in)
    """) == ["True"]
