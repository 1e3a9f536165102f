"""Evaluation of matrix quadratic expressions independent of the package's own evaluation: each
element's quadratic terms read one by one, its linear part through the linear evaluator."""
import numpy as np

from .mlinexpr_eval import evaluate as evaluate_linear, value_of


def quad_value_of(qe, values):
    quadratic = sum(qe.getCoeff(k) * values[qe.getVar1(k)._colno] * values[qe.getVar2(k)._colno]
                    for k in range(qe.size()))
    return quadratic + value_of(qe.getLinExpr(), values)


def evaluate(expr, values):
    """The float array of the expression's values; the expression keeps its form."""
    full = expr._to_full() if expr._is_compact else expr
    out = evaluate_linear(full._ndle, values)
    for index in np.ndindex(full.shape):
        out[index] += quad_value_of(full._qearr[index], values)
    return out
