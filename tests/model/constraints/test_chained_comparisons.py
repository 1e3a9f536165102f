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


CHAINED = "^A constraint whose truth value was taken cannot be added: Python runs a == b == c as"


@pytest.mark.parametrize("add", [
    lambda m, x, y, z: m.addConstr(x == y == z),
    lambda m, x, y, z: m.addConstr(x + y == 3 == z),
    lambda m, x, y, z: m.addConstr(3 == x + y == z),
    lambda m, x, y, z: m.addConstr(z == x == y == 2),
    lambda m, x, y, z: m.addConstr(x == y <= z),
    lambda m, x, y, z: m.addLConstr(x + 1 == y == z),
    lambda m, x, y, z: m.addQConstr(x * y == 2 == z),
    lambda m, x, y, z: m.addConstrs(x + i == y == z for i in range(2)),
    lambda m, x, y, z: m.addConstr((z == 1) >> (x == y == 1)),
], ids=["vars", "constant inside", "constant first", "four links", "== then <=", "addLConstr", "addQConstr",
        "addConstrs", "indicator"])
def test_a_chained_equality_is_refused_rather_than_cut_to_one_link(add):
    m, x, y = model()
    z = m.addVar(vtype=TVR.BINARY, name="z")
    with pytest.raises(TypeError, match=CHAINED):
        add(m, x, y, z)
    m.update()
    assert (m.NumConstrs, m.NumQConstrs, m.NumGenConstrs) == (0, 0, 0)


def test_a_chained_matrix_equality_is_refused():
    m = Model()
    x, y, z = (m.addMVar(2, name=n) for n in "xyz")
    with pytest.raises(TypeError, match=CHAINED):
        m.addConstr(x + 1 == y == z)
    m.update()
    assert m.NumConstrs == 0


def test_lookups_of_variables_still_compare():
    m, x, y = model()
    m.update()
    assert x in [y, x] and [y, x].index(x) == 1 and y not in [x]
    assert {(x, y): 1, (y, x): 2}[y, x] == 2
    # one link of a chain given alone is a constraint like any other
    m.addConstr(x == y)
    m.update()
    assert m.NumConstrs == 1
