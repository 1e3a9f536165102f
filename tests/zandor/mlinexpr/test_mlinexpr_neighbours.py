"""What the support functions of the model and quicksum do with matrix linear expressions."""
import numpy as np
import pytest

from tavrinpy import MLinExpr, quicksum
from tavrinpy._core import LinExpr
from tavrinpy._pellam import _convert_mle_to_predvar_predval, _simpleexpr

from ..mlinexpr_eval import evaluate, variables

VALUES = np.arange(1.0, 7.0)


@pytest.mark.parametrize("full", [False, True])
def test_simpleexpr_takes_a_one_element_expression(full):
    e = MLinExpr._from_matmul_right(np.array([[2.0, 3.0]]), variables((2,))) + 1.0
    if full:
        e._convert_to_full()
    le = _simpleexpr(e)
    assert type(le) is LinExpr and le.getConstant() == 1.0 and le.size() == 2
    with pytest.raises(ValueError):
        _simpleexpr(MLinExpr.zeros(2))


@pytest.mark.parametrize("make, unit", [
    (lambda x: MLinExpr._from_mvar(x) - 2.0, True),
    (lambda x: MLinExpr._from_mvar(x, True) * 3.0, False),
])
def test_indicator_operands_of_a_matrix_condition(make, unit):
    x = variables((3,))
    predvar, predval = _convert_mle_to_predvar_predval(make(x))
    if not unit:
        assert (predvar, predval) == (None, None)
        return
    assert [v._colno for v in predvar._vararr] == [0, 1, 2] and predval.tolist() == [2.0, 2.0, 2.0]


@pytest.mark.parametrize("shape, compact", [((3,), True), ((2, 3), False)])
def test_quicksum_sums_the_first_axis(shape, compact):
    e = MLinExpr._from_mvar(variables(shape), not compact) + 1.0
    total = quicksum(e)
    expected = evaluate(e, VALUES).sum(axis=0)
    assert total.shape == expected.shape and np.allclose(evaluate(total, VALUES), expected)
