"""Loading the support module: its doc, the names it binds in order, and how its functions look."""
import collections.abc
import dis
import functools
import inspect
import itertools
import operator
import subprocess
import sys
import textwrap

import pytest

import tavrinpy._core as core
import tavrinpy._pellam as pellam
import tavrinpy._util as util
import tavrinpy._zandor as zandor
from tavrinpy._tvr import TVR

FUNCTIONS = [
    ("_simpleexpr", "(arg)"),
    ("_extract_varlike_cindex", "(source, model=None)"),
    ("_extract_constrlike_cindex", "(source, model=None)"),
    ("_extract_qconstrlike_cindex", "(source, model=None)"),
    ("_extract_genconstrlike_cindex", "(source, model=None)"),
    ("_extract_soslike_cindex", "(source, model=None)"),
    ("_convert_mle_to_predvar_predval", "(mle)"),
    ("_indexname", "(name, index)"),
    ("simplify_tuple", "(tup)"),
    ("_instruction_argvals", "(c)"),
    ("_genexpr_key", "(x)"),
    ("_nd_indexed_names", "(prefix, shape)"),
    ("_map_coldata_to_vars", "(coldata, v, dtype=None)"),
    ("_listify", None),
    ("_wheres_bitvector", "(wheres)"),
    ("_coerce_into_nlexpr", "(nle)"),
    ("_unpack_minus", "(nle)"),
    ("_quadexpr_to_qarrays", "(cmodel, quadexpr)"),
]

IMPORTED = [
    ("dis", dis), ("functools", functools), ("itertools", itertools), ("operator", operator),
    ("Iterable", collections.abc.Iterable),
    ("Constr", core.Constr), ("TavrinError", core.TavrinError), ("QConstr", core.QConstr), ("Var", core.Var),
    ("SOS", core.SOS), ("GenConstr", core.GenConstr), ("NLExpr", core.NLExpr), ("_isscalar", core._isscalar),
    ("tupledict", core.tupledict),
    ("TVR", TVR),
    ("MConstr", zandor.MConstr), ("MLinExpr", zandor.MLinExpr), ("MQConstr", zandor.MQConstr),
    ("MQuadExpr", zandor.MQuadExpr), ("MVar", zandor.MVar), ("MGenConstr", zandor.MGenConstr),
    ("MNLExpr", zandor.MNLExpr),
    ("_isstr", util._isstr),
]


def test_docstring():
    assert pellam.__doc__ == ("\nUtility functions that are *only* used by the Model class.\n"
                              "Free to depend on tavrinpy classes.\n")


def test_globals_in_load_order():
    names = [n for n in vars(pellam) if not (n.startswith("__") and n.endswith("__"))]
    assert names == [n for n, _ in IMPORTED] + [n for n, _ in FUNCTIONS]
    for name, value in IMPORTED:
        assert getattr(pellam, name) is value


@pytest.mark.parametrize("name, signature", [f for f in FUNCTIONS if f[1]])
def test_functions(name, signature):
    f = getattr(pellam, name)
    assert (f.__name__, f.__qualname__, f.__module__, f.__doc__) == (name, name, "tavrinpy._pellam", None)
    assert str(inspect.signature(f)) == signature


def test_listify_class():
    cls = pellam._listify
    assert cls.__bases__ == (object,) and cls.__module__ == "tavrinpy._pellam" and cls.__qualname__ == "_listify"
    assert [n for n in vars(cls) if n in ("__init__", "flatten", "listify")] == ["__init__", "flatten", "listify"]
    for name, signature in [("__init__", "(self, *args, **kwargs)"), ("flatten", "(self, x)"),
                            ("listify", "(self, arg, default)")]:
        method = vars(cls)[name]
        assert (method.__qualname__, method.__doc__) == ("_listify." + name, None)
        assert str(inspect.signature(method)) == signature


@pytest.mark.parametrize("call, message", [
    (lambda: pellam._indexname("x"), "_indexname() takes exactly 2 positional arguments (1 given)"),
    (lambda: pellam._extract_varlike_cindex(),
     "_extract_varlike_cindex() takes at least 1 positional argument (0 given)"),
    (lambda: pellam._extract_soslike_cindex(1, 2, 3),
     "_extract_soslike_cindex() takes at most 2 positional arguments (3 given)"),
    (lambda: pellam._simpleexpr(1, arg=2), "_simpleexpr() got multiple values for keyword argument 'arg'"),
    (lambda: pellam._wheres_bitvector(codes=[]), "_wheres_bitvector() got an unexpected keyword argument 'codes'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_keywords_accepted():
    assert pellam._indexname(index=(1, 2), name="x") == "x[1,2]"
    assert pellam._nd_indexed_names(shape=(2,), prefix="y") == ["y[0]", "y[1]"]


def test_globals_read_at_call_time(monkeypatch):
    monkeypatch.setattr(pellam, "_isstr", lambda x: False)
    assert pellam._indexname("x", "ab") == "x[a,b]"


def test_missing_name_fails_the_load():
    # A fresh interpreter whose matrix module lacks one class.
    code = textwrap.dedent("""
        import sys, traceback, types
        fake = types.ModuleType("tavrinpy._zandor")
        for name in ["MConstr", "MLinExpr", "MQConstr", "MQuadExpr", "MVar", "MGenConstr"]:
            setattr(fake, name, type(name, (), {}))
        sys.modules["tavrinpy._zandor"] = fake
        try:
            import tavrinpy._pellam
        except ImportError as e:
            print(type(e).__name__, e)
            print([f.name for f in traceback.extract_tb(e.__traceback__)][-1])
            print("tavrinpy._pellam" in sys.modules)
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.splitlines() == ["ImportError cannot import name MNLExpr", "init tavrinpy._pellam", "False"]
