"""Indicator operands read from the elements of a matrix condition (through a stand-in for the
matrix expression: only its form flag, its element array and its constants are read)."""
import numpy as np
import pytest

from tavrinpy._core import LinExpr, Var
from tavrinpy._pellam import _convert_mle_to_predvar_predval
from tavrinpy._zandor import MVar


class Condition:
    """What is read of a matrix linear expression, in full form or standing for a compact one."""

    def __init__(self, elements, compact=False):
        self._learr = None if compact else elements
        self.full = Condition(elements) if compact else None
        self._is_compact = compact

    def _to_full(self):
        return self.full

    def getConstant(self):
        # as the matrix class reads them: numpy refuses an empty array without an output type
        return np.vectorize(lambda e: e.getConstant())(self._learr)


def element(coeffs, variables, constant):
    le = LinExpr(coeffs, variables)
    le.addConstant(constant)
    return le


def array(items, shape):
    a = np.empty(len(items), dtype=object)
    a[:] = items
    return a.reshape(shape)


@pytest.fixture
def z(cmodel):
    return [Var(cmodel, j) for j in range(4)]


@pytest.mark.parametrize("compact", [False, True])
def test_unit_variables_give_variables_and_negated_constants(compact, z):
    elements = array([element([1.0], [v], c) for v, c in zip(z, (-1.0, 3.0, 0.0, -2.5))], (2, 2))
    mvar, values = _convert_mle_to_predvar_predval(Condition(elements, compact))
    assert type(mvar) is MVar and mvar.shape == (2, 2)
    assert [v is w for v, w in zip(np.ravel(mvar.tolist()), z)] == [True] * 4
    assert values.tolist() == [[1.0, -3.0], [-0.0, 2.5]]


@pytest.mark.parametrize("odd", [
    lambda v, w: element([2.0], [v], 0.0),
    lambda v, w: element([1.000002], [v], 0.0),
    lambda v, w: element([1.0, 1.0], [v, w], 0.0),
    lambda v, w: element([], [], 1.0),
])
def test_any_other_element_gives_nothing(odd, z):
    elements = array([element([1.0], [z[0]], 0.0), odd(z[1], z[2])], (2,))
    assert _convert_mle_to_predvar_predval(Condition(elements)) == (None, None)


def test_coefficient_within_tolerance_accepted(z):
    elements = array([element([1.0000005], [z[0]], 0.0)], (1,))
    mvar, values = _convert_mle_to_predvar_predval(Condition(elements))
    assert mvar.tolist() == [z[0]] and values.tolist() == [-0.0]


@pytest.mark.parametrize("shape", [(0,), (3, 0)])
def test_an_empty_condition_gives_empty_operands(shape):
    mvar, values = _convert_mle_to_predvar_predval(Condition(np.empty(shape, dtype=object)))
    assert type(mvar) is MVar and mvar.shape == shape
    assert values.shape == shape and values.dtype == np.float64
