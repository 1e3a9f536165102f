"""LPs over rows that mix 1e8 with 1 and 1000, found by small random LPs with far one-sided bounds
(outcomes from glpsol --exact). Each method must reach the outcome. Models that once failed, CLP's
tolerances passing what the model, read exactly, does not have (now settled exactly):
- far along rows: -1100 at C0 = 100, C2 = -1000, C1 5e10 out. The primal simplex ended at -99.999,
  its prices within the dual tolerance only in the scaled model.
- equality of 1e9: 99989.999875348. The dual simplex and the barrier ended 2.5e-6 above it.
- ray through 1e8: unbounded along C2 -> -inf, C0 = -1e8 C2, C3 = 1e6 C2 (the rows of 1e6 and 1e8 take
  the two), which every method answered OPTIMAL.
- rows met to their last bits: one point meets both rows, the first to within 2.2e-16 of its terms of
  6; read exactly the LP has no point, and its exact solve called it infeasible (by every method)
  where it is unbounded, or optimal, within the tolerances."""
import pytest

from tavrinpy._tvr import TVR

from ...solution_checks import broken, solved_by

INF = TVR.INFINITY


def far_along_rows(m):
    c0, c1, c2 = m.addVar(lb=-INF, ub=100, obj=-1), m.addVar(lb=-100), m.addVar(lb=-1000, ub=1000, obj=1)
    m.addConstr(-1e3 * c0 + 2 * c1 + 1e8 * c2 >= 0)
    m.addConstr(5e5 * c0 - 1e8 * c1 - 1e6 * c2 <= -1e6)


def equality_of_1e9(m):
    c0, c1 = m.addVar(lb=-INF, obj=0.25), m.addVar(lb=-INF, ub=10, obj=0.25)
    c2, c3 = m.addVar(lb=-INF, ub=-100, obj=-1000), m.addVar(lb=-INF, ub=1e8)
    c4, c5 = m.addVar(obj=1), m.addVar(obj=1)
    m.addConstr(1e6 * c0 - c1 + 500 * c2 - 1e6 * c3 - 1e8 * c4 + 5e7 * c5 <= 0)
    m.addConstr(1e3 * c0 + 1e8 * c1 - 1e8 * c2 + 500 * c5 == 1e9)
    m.addConstr(1e8 * c0 + c1 + 5e7 * c2 - c3 - 1e3 * c4 + 5e7 * c5 >= -0.75)
    m.addConstr(500 * c0 + c1 - c2 - 1e8 * c4 + 2e3 * c5 >= -0.75)


def ray_through_1e8(m):
    c0, c1, c2 = m.addVar(lb=-INF), m.addVar(lb=-1e4, ub=1e4, obj=0.25), m.addVar(lb=-INF, obj=0.25)
    c3, c4 = m.addVar(lb=-INF, ub=1e9), m.addVar(obj=1)
    m.addConstr(-c0 + 500 * c1 + 500 * c4 <= 750)
    m.addConstr(2 * c0 + 1e8 * c1 + 2e8 * c2 == 1e6)
    m.addConstr(1e6 * c0 + c1 + 0.5 * c2 + 1e8 * c3 == 0.75)
    m.addConstr(500 * c1 + 0.5 * c3 - c4 <= 1e9)


def rows_met_to_their_last_bits(upper):
    def build(m):
        v0, v1 = m.addVar(lb=-3), m.addVar(ub=1)
        v2, v3 = m.addVar(lb=-5.545454545454545, ub=-0.5454545454545454), m.addVar(lb=6 / 11, ub=6 / 11)
        m.addVar(obj=-0.5, ub=upper)
        m.addConstr(-2 * v0 - 3.5 * v1 + 0.5 * v2 >= 2.2272727272727275)
        m.addConstr(v1 == 1)
        m.addConstr(2 * v2 - v3 >= -1.6363636363636362)
    return build


LPS = {
    "far along rows": (far_along_rows, -1100.0),
    "equality of 1e9": (equality_of_1e9, 99989.999875348),
    "ray through 1e8": (ray_through_1e8, None),
    "rows met to their last bits": (rows_met_to_their_last_bits(4), -2.0),
    "ray beside rows met to their last bits": (rows_met_to_their_last_bits(INF), None),
}


@pytest.mark.readers_disagree  # models the methods misread: glpsol's simplex answers them otherwise
@pytest.mark.parametrize("presolve", [-1, 0])
@pytest.mark.parametrize("method", [-1, 0, 1, 2])
@pytest.mark.parametrize("name", LPS)
def test_each_method_reaches_the_optimum(name, method, presolve):
    build, optimum = LPS[name]
    m = solved_by(build, method, 1, presolve)
    if optimum is None:
        assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)
    else:
        assert m.Status == TVR.OPTIMAL
        assert broken(m) == []
        assert m.ObjVal == pytest.approx(optimum, rel=1e-9)
    m.dispose()
