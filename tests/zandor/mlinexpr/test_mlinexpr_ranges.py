"""Ranges over matrix expressions: a chained comparison is refused as over scalar expressions, a
list on the right of a matrix comparison is refused by a message that says what to write, and the
two constraints that the messages name give the model as meant."""
import numpy as np
import pytest

from tavrinpy import Model, TVR

MATRIX_RANGE = "add a range of a matrix expression as two constraints, expr >= lb and expr <= ub"
ROW = np.array([[1.0, 1.0]])


def model():
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addMVar(2, ub=10, name="x")
    return m, x


EXPRESSIONS = {
    "MVar": lambda x: x,
    "MLinExpr": lambda x: ROW @ x,
    "MLinExpr full": lambda x: 2.0 * x + 1.0,
    "MQuadExpr": lambda x: x * x,
}


@pytest.mark.parametrize("make", EXPRESSIONS.values(), ids=EXPRESSIONS.keys())
@pytest.mark.parametrize("use", [
    lambda m, e: m.addConstr(1 <= e <= 3),
    lambda m, e: m.addConstr(3 >= e >= 1),
    lambda m, e: m.addConstr(np.ones(e.shape) <= e <= 3),
    lambda m, e: [m.addConstr(c) for c in [e <= 3] if c],
], ids=["lb <= e <= ub", "ub >= e >= lb", "array <= e <= ub", "if"])
def test_a_chained_comparison_is_refused(make, use):
    m, x = model()
    with pytest.raises(TypeError) as e:
        use(m, make(x))
    assert str(e.value).startswith("A constraint has no truth value: Python runs lb <= expr <= ub as ")
    assert str(e.value).endswith(MATRIX_RANGE)
    m.update()
    assert (m.NumConstrs, m.NumQConstrs) == (0, 0)


@pytest.mark.parametrize("make, kind", [
    (EXPRESSIONS["MVar"], "MVar"),
    (EXPRESSIONS["MLinExpr"], "MLinExpr"),
    (EXPRESSIONS["MLinExpr full"], "MLinExpr"),
    (EXPRESSIONS["MQuadExpr"], "MQuadExpr"),
], ids=["MVar", "compact", "full", "quadratic"])
@pytest.mark.parametrize("compare", [
    lambda e, r: e == r, lambda e, r: e <= r, lambda e, r: r >= e,
], ids=["==", "<=", "reflected"])
@pytest.mark.parametrize("rhs", [[1, 3], (1, 3), [1, 2, 3]], ids=["list", "tuple", "three"])
def test_a_list_on_the_right_of_a_matrix_comparison_is_refused_by_what_to_write(make, kind, compare, rhs):
    m, x = model()
    with pytest.raises(TypeError) as e:
        m.addConstr(compare(make(x), rhs))
    assert str(e.value) == (f"{kind} compared with a {type(rhs).__name__}: the matrix classes take numpy arrays, so "
                            "pass the right-hand side as numpy.array([...]). A range lb <= expr <= ub of a matrix "
                            "expression is two constraints, expr >= lb and expr <= ub")
    assert isinstance(e.value.__cause__, TypeError)
    m.update()
    assert (m.NumConstrs, m.NumQConstrs) == (0, 0)


def test_the_range_as_two_constraints_and_the_right_hand_side_as_an_array():
    """min x0 + x1 + x0 within 1 <= x0 + x1 <= 3 and x0 + x1 >= [1]: the optimum is 1, at x0 = 0."""
    m, x = model()
    e = ROW @ x
    m.addConstr(e >= 1)
    m.addConstr(e <= 3)
    m.addConstr(e >= np.array([1.0]))
    m.setObjective(e.sum() + x[0].sum(), TVR.MINIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(1.0) and x.X.tolist() == pytest.approx([0.0, 1.0])
