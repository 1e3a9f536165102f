"""LazyConstraints without a callback that adds any leaves integer preprocessing on: the search's
solutions are then in the preprocessed model's columns, which the lazy rows' bookkeeping must not read
as the user's (it read past CBC's buffer of the feasibility pump's solution; seen under the address
sanitizer)."""
import random

import pytest

from tavrinpy import TVR, Model, quicksum


@pytest.mark.parametrize("seed", range(6))
def test_a_preprocessed_search_answers_as_without_lazy_constraints(seed):
    r = random.Random(seed)
    w = [r.randint(3, 30) for _ in range(25)]
    c = [r.randint(1, 40) for _ in range(25)]
    answers = []
    for lazy in (0, 1):
        m = Model()
        m.Params.OutputFlag = 0
        m.Params.LazyConstraints = lazy
        x = m.addVars(25, vtype=TVR.BINARY)
        y = m.addVar(ub=3)
        m.addConstr(quicksum(w[j] * x[j] for j in range(25)) + y <= sum(w) // 3)
        m.addConstr(x[0] + x[1] <= 1)
        m.addConstr(x[2] == 1)
        m.setObjective(quicksum(c[j] * x[j] for j in range(25)) + 2 * y, TVR.MAXIMIZE)
        m.optimize()
        assert m.Status == TVR.OPTIMAL
        answers.append(m.ObjVal)
    assert answers[1] == pytest.approx(answers[0])
