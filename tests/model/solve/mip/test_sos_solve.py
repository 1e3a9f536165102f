"""Models with SOS constraints solved: sets that share members, against the same models with each set
written with binaries, solutions proposed from a callback that decide some sets, and sets whose members
may be negative."""
import itertools
import random

import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...solution_checks import broken


def random_model(seed, with_sets):
    """Six variables, three SOS constraints of two to four members drawn with repeats across the sets,
    one capacity row, a positive objective to maximise. Without SOS constraints (with_sets False) each
    set is written with binaries instead: one per member (SOS1) or per pair of neighbours (SOS2)."""
    rnd = random.Random(seed)
    m = Model("sets")
    m.Params.OutputFlag = 0
    ub = [rnd.choice([1, 5, 10]) for _ in range(6)]
    x = [m.addVar(ub=u, vtype=rnd.choice("CCI"), name=f"x{k}") for k, u in enumerate(ub)]
    for s in range(3):
        kind, members = rnd.choice([1, 2]), rnd.sample(range(6), rnd.randint(2, 4))
        if with_sets:
            m.addSOS(kind, [x[k] for k in members], list(range(1, len(members) + 1)))
            continue
        count = len(members) if kind == 1 else len(members) - 1
        z = [m.addVar(vtype="B", name=f"z{s}_{k}") for k in range(count)]
        m.addConstr(sum(z) <= 1)
        for k, j in enumerate(members):
            if kind == 1:
                m.addConstr(x[j] <= ub[j] * z[k])
            else:  # a member may be nonzero where a pair it belongs to is chosen
                m.addConstr(x[j] <= ub[j] * sum(z[max(k - 1, 0):k + 1]))
    m.addConstr(sum(rnd.randint(1, 3) * v for v in x) <= rnd.randint(5, 20))
    m.setObjective(sum(rnd.randint(1, 5) * v for v in x), TVR.MAXIMIZE)
    return m


@pytest.mark.parametrize("seed", range(64, 104))
def test_sets_sharing_members_solve_as_their_binary_form(seed):
    with_sets, with_binaries = random_model(seed, True), random_model(seed, False)
    with_sets.optimize()
    with_binaries.optimize()
    assert with_sets.Status == with_binaries.Status == TVR.OPTIMAL
    assert broken(with_sets) == []
    assert with_sets.ObjVal == pytest.approx(with_binaries.ObjVal, rel=1e-6)


def test_proposed_member_decides_its_sets():
    """x2 proposed at 3 leaves x1 or x3 beside it in the SOS2 and y at 0 in the SOS1: x1 = 4 fills the
    row best. The relaxation breaks the SOS2 (x1 and x4 are worth most), so the search branches."""
    m = Model("decided")
    m.Params.OutputFlag = 0
    x = [m.addVar(ub=4, name=f"x{k}") for k in range(1, 5)]
    y = m.addVar(ub=4, name="y")
    t = m.addVar(vtype="B", name="t")
    m.addSOS(TVR.SOS_TYPE2, x, [1, 2, 3, 4])
    m.addSOS(TVR.SOS_TYPE1, [x[1], y], [1, 2])
    m.addConstr(sum(x) + y + t <= 7)
    m.setObjective(3 * x[0] + x[1] + 2 * x[2] + 3 * x[3] + y + t, TVR.MAXIMIZE)
    used = []

    def callback(model, where):
        if where == TVR.Callback.MIPNODE and not used:
            model.cbSetSolution(x[1], 3.0)
            used.append(model.cbUseSolution())

    m.optimize(callback)
    assert used == [pytest.approx(3 * 4 + 3)]
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(3 * 4 + 2 * 3)  # x4 = 4, x3 = 3


@pytest.mark.parametrize("rhs, optimum", [(-2.5, None), (3.0, -1.3)])
def test_a_set_over_an_lp_of_two_rows_and_two_columns(rhs, optimum):
    """Strong branching on the set runs CLP's hot start over an LP this small, whose check of its own
    work arrays failed (the process ended)."""
    m = Model("two by two")
    m.Params.OutputFlag = 0
    x = m.addVar(lb=-6.5)
    y = m.addVar(lb=-6.5)
    m.addConstr(-3.5 * y >= 4.55)
    m.addConstr(-10.5 * x - 1.9 * y <= rhs)
    m.addSOS(TVR.SOS_TYPE1, [y, x], [1, 2])
    m.setObjective(y, TVR.MAXIMIZE)
    m.optimize()
    if optimum is None:
        assert m.Status == TVR.INFEASIBLE
    else:
        assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(optimum)
        assert x.X == 0.0 and not broken(m)


@pytest.mark.parametrize("kind, size, optimum", [(TVR.SOS_TYPE1, 3, 1.0), (TVR.SOS_TYPE1, 4, 1.0),
                                                 (TVR.SOS_TYPE2, 4, 2.0), (TVR.SOS_TYPE2, 5, 2.0)])
def test_a_set_whose_members_take_values_of_both_signs(kind, size, optimum):
    """The relaxation sets the members to 1, -1, 1, ...: the members on one side of a branch sum to
    0, which the search's own check took for a branch with nothing on it (the process ended)."""
    m = Model("signs")
    m.Params.OutputFlag = 0
    z = [m.addVar(lb=-1, ub=1) for _ in range(size)]
    m.addSOS(kind, z, list(range(1, size + 1)))
    m.setObjective(sum((-1) ** k * z[k] for k in range(size)), TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(optimum)
    nonzero = [k for k in range(size) if z[k].X != 0.0]
    assert len(nonzero) <= kind and (len(nonzero) < 2 or nonzero[1] == nonzero[0] + 1)
    assert not broken(m)


def test_integer_members_that_may_be_negative_are_searched_to_the_proof():
    """SOS1 over integer members below 0: the search found the optimum 9 at once and then ran without
    end, its branches on the set reopening members that branching on integrality had kept away from
    0. Enumeration of the 864 integer points gives 9 (x3 = -3, the others 0)."""
    lb, ub = [0, -2, -2, -3, 0], [2, 3, 1, 2, 1]
    c, A, b = [2, 3, -2, -3, -5], [[3, 4, -1, 0, 3], [0, 0, 3, 2, 2]], [11, 10]
    best = max(sum(ci * xi for ci, xi in zip(c, x))
               for x in itertools.product(*[range(lo, hi + 1) for lo, hi in zip(lb, ub)])
               if all(sum(a * xi for a, xi in zip(row, x)) <= bi for row, bi in zip(A, b))
               and sum(1 for j in range(4) if x[j] != 0) <= 1)
    assert best == 9
    m = Model("negative members")
    m.Params.OutputFlag = 0
    m.Params.TimeLimit = 60  # a guard against a search without end: this one takes a few nodes
    x = [m.addVar(lb=lb[j], ub=ub[j], vtype=TVR.INTEGER, name=f"x{j}") for j in range(5)]
    for row, bi in zip(A, b):
        m.addConstr(sum(a * xj for a, xj in zip(row, x)) <= bi)
    m.addSOS(TVR.SOS_TYPE1, x[:4], [1, 2, 3, 4])
    m.setObjective(sum(ci * xj for ci, xj in zip(c, x)), TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(best)
    assert broken(m) == []


def test_a_set_over_negative_members_answers_with_the_model_columns_only():
    """x1 = -1 alone in the set is the optimum 1 (x0 open below, held within the members' reach): the
    search over the set called the model infeasible. The set reaches the search over added columns and
    rows, which neither the callback's solutions nor the results show."""
    m = Model("negative set")
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=-TVR.INFINITY, ub=2, vtype=TVR.INTEGER, name="x0")
    x1 = m.addVar(lb=-2, ub=0, vtype=TVR.INTEGER, name="x1")
    m.addConstr(x0 + 3 * x1 <= -3)
    m.addConstr(-3 * x1 >= 2)
    m.addConstr(-0.5 * x0 + 3 * x1 <= -2)
    m.addSOS(TVR.SOS_TYPE1, [x1, x0], [7, 4])
    m.setObjective(2 * x0 - x1)
    seen = []

    def callback(model, where):
        if where == TVR.Callback.MIPSOL:
            seen.append(model.cbGetSolution(model.getVars()))

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(1.0)
    assert (x0.X, x1.X) == (pytest.approx(0.0), pytest.approx(-1.0)) and broken(m) == []
    assert (m.NumVars, m.NumConstrs, len(m.getAttr("X"))) == (2, 3, 2)
    assert seen and all(len(s) == 2 for s in seen)


def ray_through_a_member(**params):
    """max x0 - x1 with 2 x0 - 2 x1 + 2 y = 1 and SOS1 {x1, y}: where x1 may be nonzero (y at 0) the
    relaxation runs along x0 = x1 at no cost and no integer point meets the row; where y may, x1 is
    0 and x0 = 5, y = -4.5 is the optimum."""
    m = Model("ray")
    m.Params.OutputFlag = 0
    for name, value in params.items():
        setattr(m.Params, name, value)
    x0 = m.addVar(lb=-float("inf"), vtype="I", name="x0")
    x1 = m.addVar(lb=-float("inf"), vtype="I", name="x1")
    y = m.addVar(lb=-5, ub=5, name="y")
    m.addSOS(TVR.SOS_TYPE1, [x1, y], [1, 2])
    m.addConstr(2 * x0 - 2 * x1 + 2 * y == 1)
    m.setObjective(x0 - x1, TVR.MAXIMIZE)
    return m


# Each choice of the set's support searched apart, the limits shared: the infeasible choice bounds
# nothing, a limit ends the search at the choice it stops, a start goes to the choice that holds it.
@pytest.mark.parametrize("params, start, status, value", [
    ({}, None, TVR.OPTIMAL, 5.0),
    ({"SolutionLimit": 1}, None, TVR.SOLUTION_LIMIT, None),
    ({"NodeLimit": 0}, None, TVR.NODE_LIMIT, None),
    ({"SolutionLimit": 1}, [3, 0, -2.5], TVR.SOLUTION_LIMIT, 3.0),
    ({}, [3, 0, -2.5], TVR.OPTIMAL, 5.0),
])
def test_a_ray_of_no_cost_through_a_member_ends_over_the_supports(params, start, status, value):
    m = ray_through_a_member(TimeLimit=60, **params)
    if start is not None:
        m.update()
        for v, s in zip(m.getVars(), start):
            v.Start = s
    m.optimize()
    assert m.Status == status
    assert m.SolCount == 0 or broken(m) == []
    if value is not None:
        assert m.SolCount > 0 and m.ObjVal == pytest.approx(value)
    if status == TVR.OPTIMAL:
        assert m.ObjBound == pytest.approx(5.0)


def far_set_model(vtype, maximize, bound, row):
    """SOS1 {x, y} over members without a bound on the side the objective pulls: max x + y with
    x, y >= 0 (min x + y with x, y free), held by the row x + y <= bound (x + y >= -bound) only where
    `row`."""
    m = Model("far")
    m.Params.OutputFlag = 0
    lb = 0.0 if maximize else -float("inf")
    x = m.addVar(lb=lb, vtype=vtype, name="x")
    y = m.addVar(lb=lb, vtype=vtype, name="y")
    m.addSOS(TVR.SOS_TYPE1, [x, y], [1, 2])
    if row:
        m.addConstr(x + y <= bound if maximize else x + y >= -bound)
    m.setObjective(x + y, TVR.MAXIMIZE if maximize else TVR.MINIMIZE)
    return m


# The members are held within a reach (1e7) for the search: an optimum at or beyond it was taken for
# an unbounded model where it moved with the reach. A verdict there needs its proof without the reach.
@pytest.mark.parametrize("vtype, maximize", itertools.product("CI", [True, False]))
@pytest.mark.parametrize("bound", [5e6, 9.8e6, 9.95e6, 1e7, 2e7, 1e9, 1e10])
def test_a_set_whose_optimum_lies_at_or_beyond_the_members_reach(vtype, maximize, bound):
    m = far_set_model(vtype, maximize, bound, row=True)
    m.optimize()
    optimum = bound if maximize else -bound
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(optimum, rel=1e-9)
    assert m.ObjBound == pytest.approx(optimum, rel=1e-6)


@pytest.mark.parametrize("vtype, maximize", itertools.product("CI", [True, False]))
def test_the_unbounded_twin_of_a_far_set_is_proven_by_its_ray(vtype, maximize):
    m = far_set_model(vtype, maximize, None, row=False)
    m.optimize()
    assert m.Status == TVR.UNBOUNDED


# A stop in the search within the reach (whose answer, at the reach, is not the optimum at 1e9)
# ends the solve there: the reach does not grow, and no verdict passes without its proof.
def test_a_stop_within_the_members_reach_ends_interrupted():
    m = far_set_model("C", True, 1e9, row=True)

    def stop(model, where):
        if where == TVR.Callback.MIP:
            model.terminate()

    m.optimize(stop)
    assert m.Status == TVR.INTERRUPTED
    assert m.SolCount == 0 or broken(m) == []


# Found at length: the reach held an integer member free below at 1e10, and CBC's probing beside that
# bound cut off the optimum (the member alone away from 0, at -8.67e9 in an equality row): the search
# called the model infeasible, within the reach and with the bound the user gave alike.
@pytest.mark.readers_disagree  # the cbc program rounds the side of 10 digits to 9
@pytest.mark.parametrize("lower", [-float("inf"), -1e10])
def test_a_member_far_out_beside_a_bound_as_far_is_found(lower):
    m = Model("far member")
    m.Params.OutputFlag = 0
    x = [m.addVar(lb=lb, ub=ub, vtype="I", name=f"x{j}")
         for j, (lb, ub) in enumerate([(0, 1e10), (-1e10, 1), (0, 1e10), (-5, 5), (lower, 2)])]
    m.addConstr(-3 * x[0] + x[4] == -8670994585)
    m.addSOS(TVR.SOS_TYPE1, [x[4], x[0], x[1], x[3], x[2]], [4, 5, 2, 3, 8])
    m.setObjective(-0.5 * x[0] - 3 * x[2] + x[3] - x[4], TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(8670994585, rel=1e-12)


# Found by a probe of tight rows at 1e7..1e10: a member open on one side was held within the reach
# (1e7) on both, its bound of 3e7 on the other side cut to 1e7, and the points between lay neither
# within the reach nor in the pieces beyond it (those of the open side): the optimum at the bound was
# lost, OPTIMAL at the reach or INFEASIBLE where a row pins the member there.
@pytest.mark.parametrize("vtype, side, pinned", itertools.product("CI", [1, -1], [False, True]))
def test_a_member_open_on_one_side_keeps_its_bound_beyond_the_reach_on_the_other(vtype, side, pinned):
    m = Model("member bounded far")
    m.Params.OutputFlag = 0
    far = 3e7
    x = m.addVar(lb=-float("inf") if side > 0 else -far, ub=far if side > 0 else float("inf"), vtype=vtype)
    y = m.addVar(ub=1, vtype=vtype)
    if pinned:
        m.addConstr(2 * x == 2 * side * far)
    m.addSOS(TVR.SOS_TYPE1, [x, y], [1, 2])
    m.setObjective(side * x + y, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert (m.ObjVal, x.X) == pytest.approx((far, side * far), rel=1e-12)


# Found at length: integer members free on a side along a ray of no cost in the relaxation, whose
# optimum (-1) lies a half below the relaxation's (-0.5 (x1 + x2) with x1 + x2 >= 1.5): the parts of
# the model beyond the members' reach were bounded by their relaxations only, and the answer was left
# SUBOPTIMAL without a bound. A short search of such a part proves its bound now.
def test_integer_members_free_on_a_side_are_proven_beyond_the_reach():
    m = Model("open members")
    m.Params.OutputFlag = 0
    x0 = m.addVar(lb=-3, ub=4, vtype="I", name="x0")
    x1 = m.addVar(lb=-float("inf"), vtype="I", name="x1")
    x2 = m.addVar(lb=-float("inf"), vtype="I", name="x2")
    m.addConstr(-2 * x1 - 2 * x2 <= -3)
    m.addConstr(-2 * x0 - 2 * x1 + 2 * x2 >= 8)
    m.addSOS(TVR.SOS_TYPE2, [x0, x1, x2], [1, 9, 7])
    m.setObjective(-0.5 * x1 - 0.5 * x2, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(-1.0) and m.ObjBound == pytest.approx(-1.0)
