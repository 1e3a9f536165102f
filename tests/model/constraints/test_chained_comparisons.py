"""A chained comparison lb <= expr <= ub, which Python runs as (lb <= expr) and (expr <= ub), is
refused rather than added as expr <= ub alone; the range forms the refusal names give the model as
written (min x + y within 1 <= x + y <= 3 has the optimum 1, not 0)."""
import pytest

from tavrinpy import Model, TVR

from ..element_models import free_dropped_models  # noqa: F401 (fixture)


def model():
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVar(ub=10, name="x")
    y = m.addVar(ub=10, name="y")
    m.setObjective(x + y, TVR.MINIMIZE)
    return m, x, y


@pytest.mark.parametrize("add", [
    lambda m, x, y: m.addConstr(1 <= x + y <= 3, name="both"),
    lambda m, x, y: m.addConstr(3 >= x + y >= 1, name="both"),
    lambda m, x, y: m.addLConstr(1 <= x + y <= 3, name="both"),
    lambda m, x, y: m.addQConstr(1 <= x * y <= 3, name="both"),
    lambda m, x, y: m.addConstrs(1 <= x + i * y <= 3 for i in range(2)),
    lambda m, x, y: m.addConstr(0 <= x <= 3),
], ids=["addConstr", "reversed", "addLConstr", "addQConstr", "addConstrs", "Var"])
def test_a_chained_comparison_is_refused(add):
    m, x, y = model()
    with pytest.raises(TypeError, match=r"^A constraint has no truth value: .* write a range as expr == \[lb, ub\] "
                                        r"or as Model\.addRange\(expr, lb, ub\)$"):
        add(m, x, y)
    m.update()
    assert (m.NumConstrs, m.NumQConstrs) == (0, 0)


@pytest.mark.parametrize("add", [
    lambda m, x, y: m.addConstr(x + y == [1, 3], name="both"),
    lambda m, x, y: m.addRange(x + y, 1, 3, name="both"),
    lambda m, x, y: (m.addConstr(x + y >= 1), m.addConstr(x + y <= 3)),
], ids=["== [lb, ub]", "addRange", "two constraints"])
def test_the_range_forms_give_the_model_as_written(add):
    m, x, y = model()
    add(m, x, y)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(1.0)
    assert 1 - 1e-9 <= x.X + y.X <= 3 + 1e-9
