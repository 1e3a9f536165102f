"""Evaluation of matrix linear expressions independent of the package's own evaluation: each element's
terms read one by one and evaluated on given values of the variables (indexed by column number)."""
import numpy as np

from tavrinpy import MVar
from tavrinpy._core import Var


def variables(shape, start=0):
    """An MVar of handles without a model, columns numbered from `start` in C order."""
    count = int(np.prod(shape, dtype=int))
    arr = np.array([Var(None, start + j) for j in range(count)] + [None], dtype=object)[:-1]
    return MVar(arr.reshape(shape))


def value_of(le, values):
    return le.getConstant() + sum(le.getCoeff(k) * values[le.getVar(k)._colno] for k in range(le.size()))


def evaluate(expr, values):
    """The float array of the expression's values; the expression keeps its form."""
    full = expr._to_full() if expr._is_compact else expr
    out = np.empty(full.shape)
    for index in np.ndindex(full.shape):
        out[index] = value_of(full._learr[index], values)
    return out
