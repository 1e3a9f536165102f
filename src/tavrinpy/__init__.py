"""tavrinpy: build optimization models term by term or array by array, solve them, read results."""

from importlib import import_module as _import_module

# Each public name and the module that defines it. A module loads on first use of one of its
# names, so importing one submodule loads no other.
_PUBLIC = {
    "TVR": "tavrinpy._tvr",
    "TavrinError": "tavrinpy._exception",
    "Env": "tavrinpy._core",
    "Var": "tavrinpy._core",
    "Constr": "tavrinpy._core",
    "QConstr": "tavrinpy._core",
    "SOS": "tavrinpy._core",
    "GenConstr": "tavrinpy._core",
    "NLConstr": "tavrinpy._core",
    "LinExpr": "tavrinpy._core",
    "QuadExpr": "tavrinpy._core",
    "TempConstr": "tavrinpy._core",
    "NLExpr": "tavrinpy._core",
    "GenExpr": "tavrinpy._core",
    "Column": "tavrinpy._core",
    "tupledict": "tavrinpy._core",
    "tuplelist": "tavrinpy._core",
    "max_": "tavrinpy._core",
    "min_": "tavrinpy._core",
    "abs_": "tavrinpy._core",
    "and_": "tavrinpy._core",
    "or_": "tavrinpy._core",
    "norm": "tavrinpy._core",
    "Model": "tavrinpy._model",
    "MVar": "tavrinpy._zandor",
    "MLinExpr": "tavrinpy._zandor",
    "MQuadExpr": "tavrinpy._zandor",
    "MNLExpr": "tavrinpy._zandor",
    "MConstr": "tavrinpy._zandor",
    "MQConstr": "tavrinpy._zandor",
    "MGenConstr": "tavrinpy._zandor",
    "MNLConstr": "tavrinpy._zandor",
    "vstack": "tavrinpy._zandor",
    "hstack": "tavrinpy._zandor",
    "concatenate": "tavrinpy._zandor",
    "quicksum": "tavrinpy._helpers",
    "multidict": "tavrinpy._helpers",
    "read": "tavrinpy._core",
    "Batch": "tavrinpy._batch",
}
# Public submodules, loaded on first use like the names above.
_SUBMODULES = {"nlfunc"}

__all__ = list(_PUBLIC)


def __getattr__(name):
    if name in _SUBMODULES:
        return _import_module(f"tavrinpy.{name}")  # the import binds it in this namespace
    module = _PUBLIC.get(name)
    if module is None:
        raise AttributeError(f"module 'tavrinpy' has no attribute '{name}'")
    value = getattr(_import_module(module), name)
    globals()[name] = value
    return value


def __dir__():
    return sorted(set(globals()) | set(_PUBLIC) | _SUBMODULES)
