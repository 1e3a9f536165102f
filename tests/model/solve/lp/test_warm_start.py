"""Re-solves after changes start from what the last solve left: an LP from its basis (the simplex the
change calls for, no presolve unless asked; from nothing where most of the LP changed and the basis
is far from the optimum), a MIP from its incumbent where that is still feasible. Each answer is
checked against the model and against a cold solve of the same model or scipy's HiGHS."""
import numpy as np
import pytest

from tavrinpy import LinExpr
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401  (fixture)
from ...planning_models import blending_plan, lot_sizing, shipping_plan, transportation
from ...solution_checks import broken, highs_objective


def cold(m):
    """The objective and iteration count of the model as it stands, solved from nothing (one thread:
    the count of the concurrent methods is that of whichever finished first on a busy machine)."""
    other = m.copy()
    other.reset()
    other.setParam("OutputFlag", 0)
    other.setParam("Threads", 1)
    other.optimize()
    assert other.Status == TVR.OPTIMAL
    result = other.ObjVal, other.IterCount
    other.dispose()
    return result


def re_solved(m):
    """Solves m again; checks the answer against the model and a cold solve; the cold count."""
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    objective, iterations = cold(m)
    assert m.ObjVal == pytest.approx(objective, rel=1e-9)
    return iterations


@pytest.fixture
def transport(logged):
    m = logged.model
    x, sources, sinks = transportation(m)
    # on one thread: the race's winner, and with it the basis the tests start from, varies with the load
    m.Params.Threads = 1
    m.optimize()
    m.Params.Threads = 0
    assert m.Status == TVR.OPTIMAL and m.IterCount > 100
    logged.lines()
    return m, x, sources, sinks


def test_an_unchanged_lp_solves_again_without_an_iteration(transport, logged):
    m = transport[0]
    objective = m.ObjVal
    m.optimize()
    assert (m.IterCount, m.ObjVal) == (0, objective)
    assert "Starting from a basis: primal simplex" in logged.lines()


def test_new_right_hand_sides_take_the_dual_simplex_and_a_tenth_of_the_iterations(transport, logged):
    m, _, sources, sinks = transport
    for k in range(5):
        sources[k].RHS += 10
        sinks[k].RHS += 10
    cold_iterations = re_solved(m)
    assert "Starting from a basis: dual simplex" in logged.lines()
    assert m.IterCount <= 0.1 * cold_iterations


def test_new_costs_take_the_primal_simplex(transport, logged):
    m, x = transport[:2]
    shipping = [v for v in x.values() if v.VBasis == 0]
    for v in shipping[:10]:
        v.Obj += 25
    cold_iterations = re_solved(m)
    assert "Starting from a basis: primal simplex" in logged.lines()
    assert 0 < m.IterCount <= 0.2 * cold_iterations


def add_idle_row(m, x, sources, sinks):
    """A row that the optimum meets with room: its slack enters basic."""
    first = [x[0, j] for j in range(10)]
    m.addLConstr(LinExpr([1.0] * 10, first), TVR.LESS_EQUAL, sum(v.X for v in first) + 10)


def add_dear_column(m, x, sources, sinks):
    """A route dearer than any price difference: it enters at its bound and stays there."""
    m.addVar(obj=1000, column=m.getCol(x[0, 0]))


def remove_idle_row(m, x, sources, sinks):
    m.remove(next(c for c in sources if c.CBasis == 0))


def remove_unused_column(m, x, sources, sinks):
    m.remove(next(v for v in x.values() if v.VBasis == -1))


@pytest.mark.parametrize("change", [add_idle_row, add_dear_column, remove_idle_row, remove_unused_column])
def test_rows_and_columns_that_leave_the_optimum_keep_its_basis(transport, change):
    """New rows enter basic, new columns at a bound, and the rest keep their codes: the optimal
    basis stays optimal and is taken as it is."""
    m, x, sources, sinks = transport
    change(m, x, sources, sinks)
    re_solved(m)
    assert m.IterCount == 0


def add_binding_row(m, x, sources, sinks):
    busy = [v for v in x.values() if v.X > 1][:20]
    m.addLConstr(LinExpr([1.0] * len(busy), busy), TVR.LESS_EQUAL, sum(v.X for v in busy) - 30)


def add_paying_column(m, x, sources, sinks):
    m.addVar(obj=-50, column=m.getCol(x[0, 0]))


def remove_binding_rows(m, x, sources, sinks):
    m.remove([c for c in sinks if c.CBasis != 0][:3])


def remove_used_columns(m, x, sources, sinks):
    m.remove([v for v in x.values() if v.VBasis == 0][:5])


@pytest.mark.parametrize("change", [add_binding_row, add_paying_column, remove_binding_rows, remove_used_columns])
def test_rows_and_columns_that_move_the_optimum_re_solve_from_the_basis(transport, change):
    m, x, sources, sinks = transport
    change(m, x, sources, sinks)
    cold_iterations = re_solved(m)
    assert 0 < m.IterCount < 0.5 * cold_iterations


def small_lp(m):
    """max x + 2y, x <= 4, y <= 5, x + y <= 6, x - y >= -20 (optimum x = 1, y = 5)."""
    x, y = m.addVar(ub=4, name="x"), m.addVar(ub=5, name="y")
    m.addLConstr(x + y, TVR.LESS_EQUAL, 6)
    m.addLConstr(x - y, TVR.GREATER_EQUAL, -20)
    m.setObjective(x + 2 * y, TVR.MAXIMIZE)
    m.update()
    return m


def test_a_basis_written_through_vbasis_and_cbasis_starts_the_solve(logged):
    m = logged.model
    x, sources, sinks = transportation(m)
    m.optimize()
    other = m.copy()
    other.reset()  # the copy starts cold unless told
    other.setParam("OutputFlag", 0)
    other.setAttr("VBasis", other.getVars(), m.getAttr("VBasis", m.getVars()))
    other.setAttr("CBasis", other.getConstrs(), m.getAttr("CBasis", m.getConstrs()))
    other.optimize()
    assert (other.Status, other.IterCount) == (TVR.OPTIMAL, 0)
    assert other.ObjVal == pytest.approx(m.ObjVal, rel=1e-12)
    other.dispose()


def test_a_basis_read_back_and_written_again_is_taken(logged):
    m = small_lp(logged.model)
    m.optimize()
    assert m.IterCount > 0
    for v in m.getVars():
        v.VBasis = v.VBasis
    m.optimize()
    assert (m.Status, m.IterCount, m.ObjVal) == (TVR.OPTIMAL, 0, 11)


def test_a_written_basis_need_not_be_optimal(logged):
    """The slack basis written by hand: the solve goes on from it to the optimum."""
    m = small_lp(logged.model)
    m.setAttr("VBasis", m.getVars(), [-1, -1])
    m.setAttr("CBasis", m.getConstrs(), [0, 0])
    m.optimize()
    assert "Starting from a basis: primal simplex" in "\n".join(logged.lines())
    assert (m.Status, m.ObjVal) == (TVR.OPTIMAL, 11)
    assert [v.X for v in m.getVars()] == pytest.approx([1, 5])


@pytest.mark.parametrize("name, value, message", [
    ("VBasis", 1, "VBasis must be 0 (basic), -1 (at the lower bound), -2 (at the upper bound) or -3 (superbasic)"),
    ("VBasis", -4, "VBasis must be 0 (basic), -1 (at the lower bound), -2 (at the upper bound) or -3 (superbasic)"),
    ("CBasis", -3, "CBasis must be 0 (basic), -1 (nonbasic) or -2 (nonbasic at the upper side of a two-sided "
                   "constraint)"),
])
def test_codes_outside_the_basis_codes_are_refused(logged, name, value, message):
    m = small_lp(logged.model)
    elements = m.getVars() if name == "VBasis" else m.getConstrs()
    with pytest.raises(AttributeError) as info:
        m.setAttr(name, elements[:1], [value])
    assert str(info.value) == "TVRsetintattrlist: " + message


def test_lp_warm_start_0_solves_every_time_from_nothing(transport, logged):
    m, x = transport[:2]
    assert m.getParamInfo("LPWarmStart") == ("LPWarmStart", int, 1, 0, 1, 1)
    m.setParam("LPWarmStart", 0)
    # one method: which method wins the race, and so the count, varies with the machine's load
    m.setParam("Method", 1)
    m.optimize()
    first = m.IterCount
    assert first > 100
    m.optimize()
    assert m.IterCount == first
    m.setAttr("VBasis", list(x.values()), m.getAttr("VBasis", list(x.values())))
    m.optimize()
    assert m.IterCount == first
    assert not any(line.startswith("Starting from a basis") for line in logged.lines())


def test_reset_drops_the_basis(transport):
    m = transport[0]
    m.setParam("Method", 1)  # one method, one count: see above
    m.reset()
    m.optimize()
    first = m.IterCount
    assert first > 100
    m.reset()
    m.optimize()
    assert m.IterCount == first


@pytest.mark.parametrize("presolve, presolved", [(-1, False), (0, False), (1, True), (2, True)])
def test_a_warm_start_presolves_only_when_presolve_asks(transport, logged, presolve, presolved):
    m, _, sources, _ = transport
    m.setParam("Presolve", presolve)
    sources[0].RHS += 5
    re_solved(m)
    text = "\n".join(logged.lines())
    assert "Starting from a basis" in text
    assert ("Coin0506I Presolve" in text) == presolved


@pytest.mark.parametrize("method, start", [
    (0, "Starting from a basis: primal simplex"),
    (1, "Starting from a basis: dual simplex"),
    (2, None),  # the barrier starts from no basis
])
def test_method_names_the_simplex_that_starts_from_the_basis(transport, logged, method, start):
    m, _, sources, _ = transport
    m.setParam("Method", method)
    sources[0].RHS += 5
    re_solved(m)
    lines = [line for line in logged.lines() if line.startswith("Starting from a basis")]
    assert lines == ([start] if start else [])


def start_line(lines):
    return [line for line in lines if line.startswith("Starting from the last solve's incumbent")]


@pytest.mark.parametrize("presolve", [-1, 0])
def test_a_mip_re_solve_starts_from_its_incumbent(logged, presolve):
    m = logged.model
    m.setParam("Presolve", presolve)
    lot_sizing(m)
    m.optimize()
    first = m.ObjVal
    idle = [v for v in m.getVars() if v.VType == TVR.CONTINUOUS and v.X == 0][:5]
    for v in idle:
        v.UB = 0
    logged.lines()
    m.optimize()
    assert start_line(logged.lines()) == [f"Starting from the last solve's incumbent: objective {first:.10g}"]
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(cold(m)[0], rel=1e-9)
    assert m.ObjBound <= m.ObjVal + 1e-9 * abs(m.ObjVal)


def test_an_incumbent_that_a_change_cuts_off_is_no_start(logged):
    m = logged.model
    setups = lot_sizing(m)
    m.optimize()
    first = m.ObjVal
    idle = next(y for y in setups if y.X < 0.5)
    idle.LB = 1
    logged.lines()
    m.optimize()
    assert start_line(logged.lines()) == []
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal >= first and m.ObjVal == pytest.approx(cold(m)[0], rel=1e-9)


def test_a_new_column_of_a_mip_is_filled_in_for_the_start(logged):
    m = logged.model
    setups = lot_sizing(m)
    m.optimize()
    first = m.ObjVal
    extra = m.addVar(vtype=TVR.BINARY, obj=5)
    m.addLConstr(extra + setups[0], TVR.LESS_EQUAL, 1)
    logged.lines()
    m.optimize()
    assert start_line(logged.lines()) == [f"Starting from the last solve's incumbent: objective {first:.10g}"]
    assert m.Status == TVR.OPTIMAL and broken(m) == [] and m.ObjVal == pytest.approx(first, rel=1e-9)


FAR = "The start basis is far from the optimum"
HANDED_ON = "Not optimal after 1000 iterations from the start basis: the race goes on from its basis"


def data(m):
    """The right-hand sides and costs of m, for scenarios drawn from them."""
    return np.array(m.getAttr("RHS", m.getConstrs())), np.array(m.getAttr("Obj", m.getVars()))


def redraw(m, base, rng, share=1.0, spread=0.2):
    """A scenario: each right-hand side and cost of base (a share of them, drawn at random) times a
    factor of 1 - spread to 1 + spread, the rest as in base."""
    for elements, attribute, values in [(m.getConstrs(), "RHS", base[0]), (m.getVars(), "Obj", base[1])]:
        factor = np.where(rng.random(len(values)) < share, rng.uniform(1 - spread, 1 + spread, len(values)), 1.0)
        m.setAttr(attribute, elements, (values * factor).tolist())


def solved_right(m):
    """m solved again: optimal, within its rows and bounds, at HiGHS's optimum."""
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(highs_objective(m), rel=1e-9)


@pytest.mark.parametrize("params, start", [
    ({}, FAR + " (100% of the LP changed; 6 primal and 257 dual infeasibilities): starting from nothing"),
    ({"Threads": 1}, FAR + " (100% of the LP changed; 6 primal and 257 dual infeasibilities): starting from nothing"),
    ({"Method": 1}, "Starting from a basis: dual simplex"),  # the method asked for goes on from the basis
    ({"LPWarmStart": 0}, None),
], ids=["automatic", "one thread", "dual simplex", "LPWarmStart 0"])
def test_a_scenario_loop_with_all_data_redrawn_re_solves_to_the_optimum(logged, params, start):
    m = logged.model
    for name, value in params.items():
        m.setParam(name, value)
    shipping_plan(m)
    m.optimize()
    base, rng = data(m), np.random.default_rng(1)
    for step in range(3):
        redraw(m, base, rng)
        logged.lines()
        solved_right(m)
        lines = [line for line in logged.lines() if line.startswith(("Starting from a basis", FAR))]
        if step == 0:
            assert lines == ([start] if start else [])


def test_a_few_nudged_data_re_solve_from_the_basis(logged):
    m = logged.model
    shipping_plan(m)
    m.optimize()
    redraw(m, data(m), np.random.default_rng(2), share=0.02, spread=0.05)
    logged.lines()
    solved_right(m)
    lines = logged.lines()
    assert any(line.startswith("Starting from a basis") for line in lines)
    assert not any(line.startswith(FAR) for line in lines)
    assert m.IterCount <= 0.1 * cold(m)[1]


def remove_columns(m):
    m.remove(m.getVars()[::37])


def add_row(m):
    m.addConstr(LinExpr([1.0] * 40, m.getVars()[:40]) <= 1e6)


@pytest.mark.parametrize("change", [remove_columns, add_row])
def test_the_data_a_basis_was_optimal_for_follows_the_model_s_elements(logged, change):
    """After elements came or went, a re-solve still tells how much of the rest changed."""
    m = logged.model
    shipping_plan(m)
    m.optimize()
    change(m)
    m.optimize()
    base = data(m)
    redraw(m, base, np.random.default_rng(3), share=0.3)
    logged.lines()
    solved_right(m)
    assert not any(line.startswith(FAR) for line in logged.lines())
    redraw(m, base, np.random.default_rng(4))
    solved_right(m)
    assert any(line.startswith(FAR + " (100% of the LP changed; ") for line in logged.lines())


def test_a_start_not_done_within_the_head_start_goes_on_in_the_race(logged):
    """A basis the user gave is no known distance from the optimum: the simplex from it runs alone
    for the dual's head start, then the race takes it on from where it stands."""
    m = logged.model
    blending_plan(m, materials=20, products=6, weeks=8)
    m.setAttr("VBasis", m.getVars(), [-1] * m.NumVars)
    m.setAttr("CBasis", m.getConstrs(), [0] * m.NumConstrs)
    solved_right(m)
    lines = logged.lines()
    assert "Starting from a basis: dual simplex" in lines and HANDED_ON in lines
    assert not any(line.startswith(FAR) for line in lines)
    assert m.IterCount > 1000
