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


# Seen as the second level of a multi-objective solve: preprocessing substitutes x1 through the equality
# row and fixes x4 and x7, and the reduced model's objective constant was off by their cost (-13.91 where
# the start's point needs 25.91). The start's value as a cutoff there left nothing below it: the answer was
# OPTIMAL at the start's -25.91.
@pytest.mark.readers_disagree  # the cbc program's view rounds right-hand sides to 9 digits
def test_a_start_cuts_off_in_the_preprocessed_models_own_units():
    m = Model()
    m.Params.OutputFlag = 0
    ub = (2, 25, 1, 2, 2, 6, 3, 3, 4)
    x = [m.addVar(lb=-2 if j == 1 else 0, ub=u, vtype=TVR.CONTINUOUS if j == 1 else TVR.INTEGER)
         for j, u in enumerate(ub)]
    m.addConstr(x[0] - 7 * x[1] + x[3] - 7 * x[4] - 2 * x[8] >= -141.36163618338452)
    m.addConstr(x[0] + 3 * x[7] + 7 * x[8] <= 13)
    m.addConstr(-5 * x[0] - 3 * x[4] + x[8] >= -16)
    m.addConstr(-x[1] + x[2] + 7 * x[4] <= -3.1945194547692175)
    m.addConstr(-x[0] + 7 * x[1] + 7 * x[4] == 139.36163618338452)
    m.addConstr(5 * x[1] + x[2] + 2 * x[3] - 4 * x[4] - 4 * x[7] <= 70.54402584527466)
    m.setObjective(-x[1] + 1.5 * x[2] + 5 * x[3] - x[4] + 2.5 * x[5] + 2.5 * x[6] - 2 * x[7] + 2.5 * x[8])
    for v, s in zip(x, (0, (139.36163618338452 - 14) / 7, 0, 0, 2, 0, 0, 3, 0)):
        v.Start = s
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(-26.051662311912075)
