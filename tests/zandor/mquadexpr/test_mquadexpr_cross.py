"""The operators that make or take matrix quadratic expressions over the cross product of operand
kinds, against the same operators applied by numpy to the operands' values."""
import operator
import warnings

import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import MLinExpr, MQuadExpr, MVar
from tavrinpy._core import LinExpr, QuadExpr, Var

from ..mlinexpr_eval import evaluate as evaluate_linear, value_of, variables
from ..mquadexpr_eval import evaluate, quad_value_of

VALUES = np.random.default_rng(5).normal(size=40)


def kinds():
    x, y = variables((3,)), variables((3,), 3)
    return {
        "MVar": x,
        "MLinExpr compact": np.arange(9.0).reshape(3, 3) @ y + 1.0,
        "MLinExpr full": MLinExpr._from_mvar(y, True) * 2.0 - 1.0,
        "MQuadExpr compact": x[:1] * y[:1] + 0.5,
        "MQuadExpr full": x * y - y,
        "array": np.array([1.5, -2.0, 0.25]),
        "number": 2.5,
        "Var": Var(None, 30),
        "LinExpr": LinExpr(2.0, Var(None, 31)) + 1.0,
        "QuadExpr": Var(None, 32) * Var(None, 33) + 3.0,
        "sparse": sp.csr_matrix(np.array([[1.0, 0.0, -2.0]])),
    }


def value(o):
    if isinstance(o, MQuadExpr):
        return evaluate(o, VALUES)
    if isinstance(o, MLinExpr):
        return evaluate_linear(o, VALUES)
    if isinstance(o, MVar):
        return VALUES[[v._colno for v in o._vararr.flat]].reshape(o.shape)
    if isinstance(o, Var):
        return VALUES[o._colno]
    if isinstance(o, LinExpr):
        return value_of(o, VALUES)
    if isinstance(o, QuadExpr):
        return quad_value_of(o, VALUES)
    if sp.issparse(o):
        return o.toarray()
    return o


QUADRATIC = ("MQuadExpr compact", "MQuadExpr full")
LINEAR = ("MVar", "MLinExpr compact", "MLinExpr full")
OPS = {"+": operator.add, "-": operator.sub, "*": operator.mul, "@": operator.matmul}
PAIRS = [(a, b, op) for a in kinds() for b in kinds() for op in OPS
         if (a in QUADRATIC or b in QUADRATIC) and (a != "sparse")
         and not (op in "*@" and a in QUADRATIC + LINEAR + ("Var", "LinExpr", "QuadExpr")
                  and b in QUADRATIC + LINEAR + ("Var", "LinExpr", "QuadExpr"))]
PAIRS += [(a, b, op) for a in LINEAR + ("Var", "LinExpr") for b in LINEAR for op in "*@"
          if not (op == "@" and a in ("Var", "LinExpr"))]


@pytest.mark.parametrize("left, right, op", PAIRS)
def test_operator_values(left, right, op):
    a, b = kinds()[left], kinds()[right]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        try:
            expected = np.asarray(OPS[op](value(a), value(b)), dtype=float)
        except (ValueError, TypeError):
            # Products with numbers are no matrix products here: the interpreter's TypeError.
            with pytest.raises((ValueError, TypeError)):
                OPS[op](a, b)
            return
    result = OPS[op](a, b)
    assert isinstance(result, MQuadExpr)
    assert result.shape == expected.shape
    assert np.allclose(evaluate(result, VALUES), expected, rtol=0, atol=1e-9)
