"""A MIP start that satisfies the model is a cutoff for the search of the preprocessed model: the search
must still find what lies below it."""
import pytest

from tavrinpy import TVR, Model


# Seen as the second level of a multi-objective solve, started from the first level's solution: the
# feasibility pump found -14 and rejected it as "no better than previous of -15.9999" (the start's -12
# less 4), the preprocessed model being empty, and the answer was OPTIMAL -12 with ObjBound -14.
def test_a_start_above_the_optimum_does_not_hide_it():
    m = Model()
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=-2, ub=25)
    x1, x2, x3, x4, x5 = [m.addVar(ub=u, vtype=TVR.INTEGER) for u in (1, 2, 6, 2, 1)]
    m.addConstr(x0 - 2 * x2 + 7 * x3 - 2 * x4 - x5 == 41.75)
    m.addConstr(x0 + 5 * x2 - 3 * x3 + 5 * x4 <= -16.2)
    m.setObjective(-2 * x1 + x2 - 2 * x3 + 7 * x4 + 4 * x5)
    for v, s in zip((x0, x1, x2, x3, x4, x5), (-0.25, 0, 0, 6, 0, 0)):
        v.Start = s
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(-14)
