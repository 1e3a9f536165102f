"""Integer variables with the same column (rows, coefficients, bounds): where a row keeps two of
them from both rising above their lower bound, the search goes on the cheapest alone and the
others stay at that bound; where both may rise, every copy stays in the search. Each answer
checked against the model and its optimum."""
import re

import pytest

from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401  (fixture)
from ...solution_checks import broken, quiet, solved

# subsets of six elements and their costs, then copies at other costs: a cheaper copy of D, a
# dearer one of E, one of A at the same cost
SUBSETS = [((0, 1), 4), ((2, 3), 4), ((4, 5), 4), ((0, 2, 4), 5), ((1, 3, 5), 5), ((0, 1, 2, 3), 7)]
COPIES = [(3, 3), (4, 6), (0, 4)]


def partitioning(m, sense):
    """Each element covered once: the copy of D at 3 and E at 5 (8) beat D and E (10), F and C
    (11), A, B and C (12). sense: that of the objective, whose costs it turns."""
    columns = SUBSETS + [(SUBSETS[k][0], cost) for k, cost in COPIES]
    x = [m.addVar(vtype=TVR.BINARY, obj=sense * cost) for _, cost in columns]
    for e in range(6):
        m.addConstr(sum(x[j] for j, (subset, _) in enumerate(columns) if e in subset) == 1)
    m.ModelSense = sense
    return sense * 8.0


def packing_below(m, sense):
    """-b_j - b_k >= -1.5 for the twins (negative coefficients, a greater-than row): one of them;
    with a dearer copy first, the cheaper second."""
    b = [m.addVar(vtype=TVR.BINARY, obj=-sense * value) for value in (2, 3, 3)]
    m.addConstr(-b[0] - b[1] >= -1.5)
    m.addConstr(-b[1] - b[2] >= -1.5)
    m.addConstr(-b[0] - b[2] >= -1.5)
    m.ModelSense = sense
    return -sense * 3.0


def integers_above_one(m, sense):
    """Twins in [1, 3] whose row leaves room for one step above 1 only: 2 k0 + 3 k1 at k0 = 1, k1 = 2."""
    k = [m.addVar(lb=1, ub=3, vtype=TVR.INTEGER, obj=-sense * value) for value in (2, 3)]
    m.addConstr(k[0] + k[1] <= 3)
    m.ModelSense = sense
    return -sense * 8.0


@pytest.mark.parametrize("presolve", [-1, 1, 2])
@pytest.mark.parametrize("sense", [TVR.MINIMIZE, TVR.MAXIMIZE])
@pytest.mark.parametrize("build", [partitioning, packing_below, integers_above_one])
def test_a_cheapest_twin_stands_for_the_others(build, sense, presolve):
    m = quiet()
    optimum = build(m, sense)
    m.Params.Presolve = presolve
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-9)


def test_preprocessing_keeps_one_column_of_each_set_of_twins(logged):
    m = logged.model
    partitioning(m, TVR.MINIMIZE)
    m.optimize()
    text = "\n".join(logged.lines())
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(8.0) and broken(m) == []
    columns = re.search(r"processed model has \d+ rows, (\d+) columns", text)
    assert columns and int(columns.group(1)) <= len(SUBSETS)
    assert f"lower bound for a cheaper twin: {len(COPIES)}" in text


def both_up_within_the_row(m):
    """x0 + x1 + y <= 2: both twins at 1 (5), not one of them with y (4)."""
    x0, x1, y = m.addVar(vtype=TVR.BINARY, obj=3), m.addVar(vtype=TVR.BINARY, obj=2), m.addVar(vtype=TVR.BINARY, obj=1)
    m.addConstr(x0 + x1 + y <= 2)
    return 5.0


def both_up_with_a_slack_column(m):
    """x0 + x1 - s <= 1 with s >= 0 at cost 0.5: both twins at 1, s = 1 (4.5)."""
    x0, x1, s = m.addVar(vtype=TVR.BINARY, obj=3), m.addVar(vtype=TVR.BINARY, obj=2), m.addVar(obj=-0.5)
    m.addConstr(x0 + x1 - s <= 1)
    return 4.5


def integers_sharing_a_row(m):
    """k0 + k1 <= 4 over [0, 3]: 3 k0 + 2 k1 at k0 = 3, k1 = 1 (11)."""
    k0, k1 = (m.addVar(ub=3, vtype=TVR.INTEGER, obj=c) for c in (3, 2))
    m.addConstr(k0 + k1 <= 4)
    return 11.0


@pytest.mark.parametrize("presolve", [-1, 1, 2])
@pytest.mark.parametrize("build", [both_up_within_the_row, both_up_with_a_slack_column,
                                   integers_sharing_a_row])
def test_twins_that_may_both_rise_stay(build, presolve):
    m = quiet()
    optimum = build(m)
    m.ModelSense = TVR.MAXIMIZE
    m.Params.Presolve = presolve
    solved(m)
    assert m.ObjVal == pytest.approx(optimum, abs=1e-9)
