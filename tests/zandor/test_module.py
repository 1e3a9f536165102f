"""What `tavrinpy._zandor` holds after loading: its namespace in binding order and its classes' outlines."""
import inspect
import sys

import pytest

import tavrinpy._core
import tavrinpy._exception
import tavrinpy._fesker
import tavrinpy._tvr
import tavrinpy._util
import tavrinpy._zandor as zandor

from .helpers import run_python

BINDINGS = [
    ("itertools", None), ("Iterable", "collections.abc"),
    *[(n, "tavrinpy._fesker") for n in
      ("_attrlist", "_getattrinfo", "_gettypedattrlist", "_prefetchattr", "_settypedattrlist")],
    *[(n, "tavrinpy._core") for n in
      ("Constr", "GenConstr", "QConstr", "TempConstr", "Var", "GenExpr", "NLExpr", "NLConstr", "_ExprTree")],
    ("TavrinError", "tavrinpy._exception"), ("TVR", "tavrinpy._tvr"),
    *[(n, "tavrinpy._util") for n in
      ("_all_refs_match", "_axis_to_axeslist", "_broadcast_shapes", "_isscalar", "_isstr", "_matmul_shape",
       "_dense_matmul_kernel", "_sparse_right_matmul_kernel", "_sparse_left_matmul_kernel")],
]
CLASSES = ["MVar", "MLinExpr", "MQuadExpr", "MConstr", "MQConstr", "MGenConstr", "MNLExpr", "MNLConstr"]


def test_namespace_in_binding_order():
    names = list(vars(zandor))
    start = names.index("__builtins__")
    functions = ["_copy_learr", "_copy_learr_qearr", "_apply_array_manipulation_routine", "vstack", "hstack",
                 "concatenate"]
    assert names[start:] == ["__builtins__"] + [n for n, _ in BINDINGS] + CLASSES + functions + ["__test__"]
    assert zandor.__builtins__ is sys.modules["builtins"]


@pytest.mark.parametrize("name, source", BINDINGS)
def test_bound_from_their_modules(name, source):
    expected = sys.modules[source].__dict__[name] if source else sys.modules["itertools"]
    assert getattr(zandor, name) is expected


def test_module_attributes():
    assert zandor.__doc__ is None
    assert zandor.__test__ == {}
    for absent in ("LinExpr", "QuadExpr", "numpy", "__pyx_capi__"):
        assert not hasattr(zandor, absent)


def test_numpy_is_not_imported_at_load():
    code = """
        import sys
        import tavrinpy._zandor
        print("numpy" in sys.modules, "scipy" in sys.modules)
        from tavrinpy._core import Var
        tavrinpy._zandor.MVar.fromlist([Var(None, 0)])
        print("numpy" in sys.modules)
    """
    assert run_python(code)[1].split() == ["False", "False", "True"]


def test_import_again_returns_the_same_module():
    code = """
        import sys
        import tavrinpy._zandor as first
        classes = [first.MVar, first.MLinExpr]
        del sys.modules["tavrinpy._zandor"]
        import tavrinpy._zandor as second
        print(second is first, [second.MVar, second.MLinExpr] == classes)
        import importlib
        print(importlib.reload(second) is first)
    """
    assert run_python(code)[1].split() == ["True", "True", "True"]


def test_second_interpreter_refused():
    code = """
        import _xxsubinterpreters as interpreters
        import tavrinpy._zandor
        interp = interpreters.create()
        try:
            interpreters.run_string(interp, "import tavrinpy._zandor")
        except interpreters.RunFailedError as e:
            print(e)
    """
    out = run_python(code)[1]
    assert out.strip() == ("<class 'ImportError'>: Interpreter change detected - this module can only be loaded into "
                           "one interpreter per process.")


# name: (docstring start or None, class attributes in order)
OUTLINES = {
    "MVar": ("MVar: a matrix variable handle", [("__array_priority__", 100)]),
    "MLinExpr": ("\n    Matrix linear expression handle, acting as an array of LinExpr objects.\n",
                 [("__array_priority__", 100), ("_keep_compact", 1)]),
    "MQuadExpr": ("\n    Matrix quadratic expression handle, acting as an array of QuadExpr objects.\n",
                  [("__array_priority__", 100), ("_keep_compact", 1)]),
    "MConstr": ("Matrix constraint handle, acting as an array of Constr objects.", []),
    "MQConstr": ("Matrix quadratic constraint handle, acting as an array of QConstr objects.", []),
    "MGenConstr": (None, []),
    "MNLExpr": ("\n    Matrix nonlinear expression handle, acting as an array of NLExpr objects.",
                [("__array_priority__", 100)]),
    "MNLConstr": (None, [("_attrtype", 6)]),
}


@pytest.mark.parametrize("name", CLASSES)
def test_class_outline(name):
    cls = getattr(zandor, name)
    doc, attributes = OUTLINES[name]
    assert type(cls) is type
    assert cls.__bases__ == (object,)
    assert cls.__module__ == "tavrinpy._zandor" and cls.__qualname__ == name and cls.__name__ == name
    keys = list(vars(cls))
    assert keys[0] == "__module__"
    if doc is None:
        assert cls.__doc__ is None
    else:
        assert keys[1] == "__doc__" and cls.__doc__.startswith(doc)
    start = keys.index(attributes[0][0]) if attributes else None
    for offset, (attr, value) in enumerate(attributes):
        assert keys[start + offset] == attr
        assert type(vars(cls)[attr]) is int and vars(cls)[attr] == value
    assert "__slots__" not in vars(cls) and "__dict__" in vars(cls)
    for attr in ("__len__", "__iter__", "__bool__"):
        assert attr not in vars(cls)


@pytest.mark.parametrize("name", ["MConstr", "MQConstr", "MGenConstr", "MNLConstr"])
def test_constraint_handles_hash_by_identity(name):
    cls = getattr(zandor, name)
    assert cls.__hash__ is object.__hash__
    for absent in ("_keep_compact", "__array_priority__"):
        assert not hasattr(cls, absent)


def test_class_attributes_not_inherited_elsewhere():
    assert not hasattr(zandor.MNLExpr, "_keep_compact")
    assert not hasattr(zandor.MGenConstr, "_attrtype")


MVAR_OUTLINE = [
    "__init__", "__dir__", "__repr__", "copy", "tolist", "fromlist", "fromvar", "nl", "transpose", "T", "reshape",
    "__getitem__", "item", "_typename", "_typeenum", "__getattr__", "__setattr__", "__mul__", "__pow__", "__rpow__",
    "__matmul__", "__add__", "__radd__", "__sub__", "__rsub__", "__rmul__", "__rmatmul__", "__neg__", "__pos__",
    "__truediv__", "__rtruediv__", "_squeeze", "_toexpr", "_idxarr", "sum", "diagonal", "_indexed_data", "getAttr",
    "setAttr", "prefetchAttr", "shape", "ndim", "size", "__le__", "__ge__", "__eq__", "__ne__",
]

# name: (kind, signature, docstring start)
MVAR_BUILT = {
    "__init__": ("method", "(self, arr)", None),
    "__dir__": ("method", "(self)", None),
    "__repr__": ("method", "(self)", None),
    "copy": ("method", "(self)", "ROUTINE:\n  copy()\n\nPURPOSE:\n  Create a copy of this MVar."),
    "tolist": ("method", "(self)", "ROUTINE:\n  tolist()\n\nPURPOSE:\n  Convert this matrix variable into a list "
               "of individual Var objects."),
    "fromlist": ("static", "(varlist)", "ROUTINE:\n  fromlist(varlist)\n\nPURPOSE:\n"),
    "fromvar": ("static", "(var)", "ROUTINE:\n  fromvar(var)\n\nPURPOSE:\n  Convert a Var object into a "
                "0-dimensional MVar object."),
    "nl": ("property", "(self)", "PROPERTY:\n  nl\n\nPURPOSE:\n  An MNLExpr representing this matrix variable"),
    "transpose": ("method", "(self)", "ROUTINE:\n  transpose()\n\nPURPOSE:\n"),
    "T": ("property", "(self)", "PROPERTY:\n  T\n\nPURPOSE:\n  Same as transpose().\n"),
    "reshape": ("method", "(self, *shape, order='C')", "ROUTINE:\n  reshape(shape, order='C')\n\nPURPOSE:\n"),
    "__getitem__": ("method", "(self, obj)", None),
    "item": ("method", "(self)", "ROUTINE:\n  item()\n\nPURPOSE:\n"),
    "_typename": ("property", "(self)", None),
    "_typeenum": ("property", "(self)", None),
    "__getattr__": ("method", "(self, name)", None),
    "__setattr__": ("method", "(self, name, value)", None),
    **{op: ("method", "(self, other)", None) for op in (
        "__mul__", "__pow__", "__rpow__", "__matmul__", "__add__", "__radd__", "__sub__", "__rsub__", "__rmul__",
        "__rmatmul__")},
    "__neg__": ("method", "(self)", None),
    "__pos__": ("method", "(self)", None),
    "__truediv__": ("method", "(self, other)", None),
    "__rtruediv__": ("method", "(self, other)", None),
    "_squeeze": ("method", "(self, axis=None)", None),
    "_toexpr": ("method", "(self)", None),
    "_idxarr": ("method", "(self)", None),
    "sum": ("method", "(self, axis=None)", "ROUTINE:\n  sum(axis=None)\n\nPURPOSE:\n  Sum the elements of the MVar."),
    "diagonal": ("method", "(self, offset=0, axis1=0, axis2=1)",
                 "ROUTINE:\n  diagonal(offset=0, axis1=0, axis2=1)\n\nPURPOSE:\n"),
    "_indexed_data": ("method", "(self, a, dtype)", None),
    "getAttr": ("method", "(self, attrname)",
                "ROUTINE:\n  getAttr(attrname)\n\nPURPOSE:\n  Request the values of a variable attribute."),
    "setAttr": ("method", "(self, attrname, value)",
                "ROUTINE:\n  setAttr(attrname, value)\n\nPURPOSE:\n  Change the values of a variable attribute."),
    "prefetchAttr": ("method", "(self, attrname)", None),
    "shape": ("property", "(self)", "The shape of the matrix variable, as a tuple of ints"),
    "ndim": ("property", "(self)", "The number of dimensions of this matrix variable"),
    "size": ("property", "(self)", "The number of elements in this matrix variable"),
    **{op: ("method", "(self, rhs)", None) for op in ("__le__", "__ge__", "__eq__", "__ne__")},
}


def test_mvar_members_in_outline_order():
    members = [k for k in vars(zandor.MVar) if k in MVAR_OUTLINE]
    assert members == [k for k in MVAR_OUTLINE if k in MVAR_BUILT]
    assert members == list(MVAR_BUILT)
    for sections in ("ARGUMENTS:", "RETURN VALUE:", "EXAMPLE:"):
        for name in ("copy", "tolist", "fromlist", "fromvar", "transpose", "reshape", "item", "diagonal", "sum",
                     "getAttr", "setAttr"):
            assert sections in getattr(zandor.MVar, name).__doc__


@pytest.mark.parametrize("name", list(MVAR_BUILT))
def test_mvar_member(name):
    kind, signature, doc = MVAR_BUILT[name]
    member = vars(zandor.MVar)[name]
    wrapper = {"method": None, "static": staticmethod, "property": property}[kind]
    if wrapper is None:
        function = member
    else:
        assert type(member) is wrapper
        function = member.fget if wrapper is property else member.__func__
    if wrapper is property:
        assert member.fset is None and member.fdel is None
        assert member.__doc__ == doc if doc is None or len(doc) < 60 and "PROPERTY" not in doc else \
            member.__doc__.startswith(doc)
    assert function.__name__ == name
    assert function.__qualname__ == "MVar." + name
    assert function.__module__ == "tavrinpy._zandor"
    assert function.__globals__ is vars(zandor)
    if "=" not in signature:
        assert function.__defaults__ is None and function.__kwdefaults__ is None
    assert str(inspect.signature(function)) == signature
    if wrapper is not property:
        if doc is None:
            assert function.__doc__ is None
        else:
            assert function.__doc__.startswith(doc)


@pytest.mark.parametrize("call, message", [
    (lambda: zandor.MVar(), "MVar.__init__() missing 1 required positional argument: 'arr'"),
    (lambda: zandor.MVar([], []), "MVar.__init__() takes 2 positional arguments but 3 were given"),
    (lambda: zandor.MVar.fromlist(), "MVar.fromlist() missing 1 required positional argument: 'varlist'"),
    (lambda: zandor.MVar.fromvar(1, 2), "MVar.fromvar() takes 1 positional argument but 2 were given"),
    (lambda: zandor.MVar([]).copy(1), "MVar.copy() takes 1 positional argument but 2 were given"),
    (lambda: zandor.MVar([])._idxarr(x=1), "MVar._idxarr() got an unexpected keyword argument 'x'"),
])
def test_argument_count_enforced(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message
