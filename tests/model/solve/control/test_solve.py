"""Model.optimize, optimizeAsync/sync, computeIIS, terminate: small models with known optima, and what a solve
leaves behind when it fails."""
import gc
import pathlib
import runpy
import weakref

import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from tests.conftest import small_milp

from ...solution_checks import broken, quiet


def covering_lp(sense):
    """min x + y  s.t.  x + 2y >= 4,  3x + y >= 6,  x <= 10 (as a row); optimum x = 1.6, y = 1.2."""
    m = quiet()
    x, y = m.addVar(name="x"), m.addVar(name="y")
    rows = [m.addLConstr(x + 2 * y, ">", 4, "a"), m.addLConstr(3 * x + y, ">", 6, "b"),
            m.addLConstr(x, "<", 10, "cap")]
    sign = 1 if sense == TVR.MINIMIZE else -1
    m.setObjective(sign * (x + y), sense)
    return m, (x, y), rows


@pytest.mark.parametrize("sense, sign", [(TVR.MINIMIZE, 1), (TVR.MAXIMIZE, -1)])
def test_lp_solution_duals_and_slacks(sense, sign):
    m, (x, y), rows = covering_lp(sense)
    assert m.optimize() is None
    assert m.Status == TVR.OPTIMAL
    assert m.ObjVal == pytest.approx(sign * 2.8)
    assert (x.X, y.X) == pytest.approx((1.6, 1.2))
    # Derivatives of the objective, in the model's own sense, by the right-hand sides.
    assert [r.Pi for r in rows] == pytest.approx([sign * 0.4, sign * 0.2, 0.0], abs=1e-9)
    assert [r.Slack for r in rows] == pytest.approx([0.0, 0.0, 8.4], abs=1e-9)
    assert (x.RC, y.RC) == pytest.approx((0.0, 0.0), abs=1e-9)


def test_lp_with_a_variable_at_its_bound():
    m = quiet()
    x, y = m.addVar(ub=4, name="x"), m.addVar(ub=3, name="y")
    c = m.addLConstr(x + y, "<", 5, "c")
    m.setObjective(x + 2 * y, TVR.MAXIMIZE)
    m.optimize()
    assert (m.ObjVal, x.X, y.X, c.Pi, c.Slack) == pytest.approx((8.0, 2.0, 3.0, 1.0, 0.0))
    assert (x.RC, y.RC) == pytest.approx((0.0, 1.0), abs=1e-9)


def test_milp(solved_model):
    m = solved_model
    a, b = m.getVars()
    assert m.Status == TVR.OPTIMAL
    assert (m.ObjVal, a.X, b.X) == pytest.approx((20.0, 4.0, 0.0))


def test_convex_qp():
    """min x^2 + y^2 - 2x - 4y  s.t.  x + y <= 1: the projection of (1, 2), (0, 1), value -3."""
    m = quiet()
    x = m.addVar(lb=-TVR.INFINITY, name="x")
    y = m.addVar(lb=-TVR.INFINITY, name="y")
    c = m.addLConstr(x + y, "<", 1)
    m.setObjective(x * x + y * y - 2 * x - 4 * y)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert (m.ObjVal, x.X, y.X) == pytest.approx((-3.0, 0.0, 1.0), abs=1e-6)
    assert c.Pi == pytest.approx(-2.0, abs=1e-6)


def test_nonconvex_qp_is_solved_locally_with_nonconvex_1():
    m = quiet()
    m.Params.NonConvex = 1
    x = m.addVar(ub=1, name="x")
    x.Start = 0.75
    m.setObjective(-x * x)
    m.optimize()
    assert m.Status == TVR.SUBOPTIMAL
    assert (m.ObjVal, x.X) == pytest.approx((-1.0, 1.0), abs=1e-6)


@pytest.mark.parametrize("build, statuses", [
    (lambda m, x: m.addLConstr(x, ">", 2), (TVR.INFEASIBLE, TVR.INF_OR_UNBD)),
    (lambda m, x: m.setObjective(x, TVR.MAXIMIZE), (TVR.UNBOUNDED, TVR.INF_OR_UNBD)),
])
def test_infeasible_and_unbounded(build, statuses):
    m = quiet()
    x = m.addVar(ub=1 if statuses[0] == TVR.INFEASIBLE else TVR.INFINITY, name="x")
    build(m, x)
    m.optimize()
    assert m.Status in statuses


def grows_along_a_range(m):
    """x grows with z = (7.5 - 6x - 0.5y) / 2 along the range; capped at 100: y = -2, z = -296."""
    x, y = m.addVar(lb=-2, vtype="I", name="x"), m.addVar(lb=-3, ub=1, vtype="I", name="y")
    z = m.addVar(lb=-TVR.INFINITY, vtype="I", name="z")
    m.addRange(6 * x + 0.5 * y + 2 * z, 7, 8)
    m.addLConstr(6 * y, "<", 3)
    m.addLConstr(4 * x + 1.5 * y + 1.5 * z, "<", 6)
    m.setObjective(4 * x - y, TVR.MAXIMIZE)
    return x, 402


def grows_with_two_free_columns(m):
    """u grows, v follows it down; capped at 100: v = -157."""
    f = m.addVar(lb=-5, ub=-5, vtype="I", name="f")
    u, v = (m.addVar(lb=-TVR.INFINITY, vtype="I", name=name) for name in "uv")
    m.addLConstr(-3 * f + 3 * u + 2 * v, ">", 1)
    m.addLConstr(0.5 * u + f, ">", -4)
    m.setObjective(v - u)
    return u, -257


@pytest.mark.parametrize("presolve", [-1, 0])
@pytest.mark.parametrize("build", [grows_along_a_range, grows_with_two_free_columns])
def test_an_unbounded_mip_whose_relaxation_clp_called_optimal(build, presolve):
    """CLP called the relaxation optimal for its scaled problem only; the search, or preprocessing,
    then called the model infeasible (or took a huge value for an optimum)."""
    m = quiet()
    m.Params.Presolve = presolve
    grows, optimum = build(m)
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD) and m.SolCount == 0
    grows.UB = 100
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum)


@pytest.mark.parametrize("presolve", [-1, 0])
def test_an_integer_without_lower_bound_that_no_solution_moves(presolve):
    """n only in a row that its bound already meets: CBC's local search fixed n at its lower bound,
    minus infinity, and CLP aborted the process in the LP of that search."""
    m = quiet()
    m.Params.Presolve = presolve
    n = m.addVar(lb=-TVR.INFINITY, ub=-2, vtype="I", name="n")
    b, k = m.addVar(vtype="B", name="b"), m.addVar(lb=-1, ub=0, vtype="I", name="k")
    j = m.addVar(lb=-1, ub=3, vtype="I", name="j")
    m.addLConstr(2 * n, "<", -1)
    m.addLConstr(j - 6 * b + 4 * k, "=", -5)
    m.setObjective(b + k + 3 * j, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(4)  # b = 1, k = 0, j = 1


@pytest.mark.parametrize("vtype", ["C", "I"])
@pytest.mark.parametrize("lb, ub, sense", [(0, TVR.INFINITY, TVR.MAXIMIZE), (-TVR.INFINITY, 0, TVR.MINIMIZE)])
def test_a_variable_in_no_row_that_improves_without_limit(vtype, lb, ub, sense):
    """x in no row beside c == 1 and a redundant 4a <= 5: CLP called this small model infeasible."""
    m = quiet()
    x = m.addVar(lb=lb, ub=ub, vtype=vtype, name="x")
    a, c = m.addVar(ub=1, name="a"), m.addVar(ub=1, name="c")
    m.addLConstr(c, "=", 1)
    m.addLConstr(4 * a, "<", 5)
    m.setObjective(x, sense)
    m.optimize()
    assert m.Status == TVR.UNBOUNDED and m.SolCount == 0
    x.LB, x.UB = max(lb, -100), min(ub, 100)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert abs(x.X) == pytest.approx(100)
    x.LB, x.UB = lb, ub
    m.addLConstr(a + c, ">", 3)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE


@pytest.mark.parametrize("square", [6.395, 0.0])
def test_a_convex_qp_that_falls_without_end_along_a_variable_in_no_square(square):
    """CLP's primal walked y out to 5e70 and called that point optimal with ObjVal 0."""
    m = quiet()
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.addLConstr(6.448 * x, "<", 10)
    m.setObjective(square * x * x - 5.02 * y)
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD) and m.SolCount == 0
    y.UB = 100
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(m.getObjective().getValue()) == pytest.approx(-502.0)


def test_time_limit_zero():
    m, _, _ = covering_lp(TVR.MINIMIZE)
    m.setParam("TimeLimit", 0)
    m.optimize()
    assert m.Status == TVR.TIME_LIMIT


def test_callback_not_callable_after_update():
    m = quiet()
    m.addVar()
    with pytest.raises(TavrinError) as info:
        m.optimize(5)
    assert (info.value.errno, str(info.value)) == (-1, "Callback argument must be a callable")
    assert m.NumVars == 1 and m._callback is None


@pytest.mark.parametrize("wheres, error", [([40], OverflowError), ([-1], ValueError), (5, TypeError)])
def test_bad_where_codes_register_nothing(solver, wheres, error):
    m, _, _ = covering_lp(TVR.MINIMIZE)
    m.update()
    solver.record()
    with pytest.raises(error):
        m.optimize(lambda model, where: None, wheres)
    assert m._callback is not None and "TVRoptimize" not in solver.calls()


def callback_calls(calls):
    return [c for c in calls if c.startswith("TVRsetcallbackfunc") or c in ("TVRoptimize", "TVRcomputeIIS")]


@pytest.mark.parametrize("wheres, registration, codes", [
    (None, "TVRsetcallbackfunc", {0, 4, 5}),
    ([4], "TVRsetcallbackfuncadv", {4}),
    ([], "TVRsetcallbackfuncadv", set()),
])
def test_callback_during_a_solve(solver, wheres, registration, codes):
    m = small_milp()
    seen = []
    solver.record()
    m.optimize(lambda model, where: seen.append((model, where)), wheres)
    assert callback_calls(solver.calls()) == [registration, "TVRoptimize", "TVRsetcallbackfunc"]
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(20.0)
    # MIP (3) comes from tree nodes, which a search may or may not need for so small a model
    assert {w for _, w in seen} - {TVR.Callback.MIP} == codes and all(model is m for model, _ in seen)
    assert m._callback is not None


def test_terminate_from_a_callback():
    m = small_milp()
    m.optimize(lambda model, where: model.terminate())
    assert m.Status == TVR.INTERRUPTED


def test_failed_solve_with_a_callback_reports_the_message_read_before_removal(solver):
    m = small_milp()
    solver.lib.dll.TVRtestinjectfault(b"TVRoptimize", 1, 10005, b"engine broke")
    solver.record()
    with pytest.raises(TavrinError) as info:
        m.optimize(lambda model, where: None)
    assert info.value.errno == 10005 and "engine broke" in str(info.value)
    assert callback_calls(solver.calls())[-1] == "TVRsetcallbackfunc"
    assert m._env._logcbdata.cmodel is None


def test_async_solve_with_a_callback_is_unregistered_by_sync(solver):
    m = small_milp()
    seen = []
    solver.record()
    m.optimizeAsync(lambda model, where: seen.append(where), [4])
    m.sync()
    assert callback_calls(solver.calls()) == ["TVRsetcallbackfuncadv", "TVRsetcallbackfunc"]
    assert m.Status == TVR.OPTIMAL and set(seen) == {4}


def test_irreducible_infeasible_subsystem(solver):
    m = quiet()
    x, y = m.addVar(ub=1, name="x"), m.addVar(name="y")
    rows = [m.addLConstr(x + y, ">", 5, "need"), m.addLConstr(y, "<", 2, "cap"), m.addLConstr(x + 2 * y, "<", 100)]
    solver.record()
    assert m.computeIIS(lambda model, where: None, [0]) is None
    assert callback_calls(solver.calls()) == ["TVRsetcallbackfuncadv", "TVRcomputeIIS", "TVRsetcallbackfunc"]
    assert [r.IISConstr for r in rows] == [1, 1, 0]
    assert (x.IISUB, x.IISLB, y.IISLB, y.IISUB, m.IISMinimal) == (1, 0, 0, 0, 1)


@pytest.mark.parametrize("stop_after, calls, minimal", [(None, 3, 1), (2, 2, 0)])
def test_irreducible_infeasible_subsystem_reports_each_test(stop_after, calls, minimal):
    """The proof that the LP is infeasible rests on need, cap and x's upper bound: the filter tests each."""
    m = quiet()
    x, y = m.addVar(ub=1, name="x"), m.addVar(name="y")
    m.addLConstr(x + y, ">", 5, "need")
    m.addLConstr(y, "<", 2, "cap")
    m.addLConstr(x + 2 * y, "<", 100)
    seen = []

    def callback(model, where):
        seen.append(where)
        if len(seen) == stop_after:
            model.terminate()

    m.computeIIS(callback, [TVR.Callback.IIS, TVR.Callback.SIMPLEX])
    assert seen == [TVR.Callback.IIS] * calls and m.IISMinimal == minimal


def test_irreducible_infeasible_subsystem_of_a_feasible_model():
    m, _, _ = covering_lp(TVR.MINIMIZE)
    with pytest.raises(TavrinError) as info:
        m.computeIIS()
    assert info.value.errno == TVR.ERROR_IIS_NOT_INFEASIBLE and "feasible model" in str(info.value)


def test_wheres_without_callback_is_ignored():
    m, _, _ = covering_lp(TVR.MINIMIZE)
    m.optimize(None, 17)
    assert m.Status == TVR.OPTIMAL and m._callback is None


def test_failed_solve_leaves_nothing_behind(solver):
    m, _, _ = covering_lp(TVR.MINIMIZE)
    m.update()
    solver.lib.dll.TVRtestinjectfault(b"TVRoptimize", 1, 10005, b"engine broke")
    with pytest.raises(TavrinError) as info:
        m.optimize()
    assert info.value.errno == 10005 and "engine broke" in str(info.value)
    assert m._env._logcbdata.cmodel is None
    m.optimize()
    assert m.Status == TVR.OPTIMAL


def test_solve_of_a_freed_model():
    m = quiet()
    m.dispose()
    for solve in (m.optimize, m.optimizeAsync):
        with pytest.raises(TavrinError, match="Model has already been freed"):
            solve()


def test_async_solve_and_sync():
    m, (x, y), _ = covering_lp(TVR.MINIMIZE)
    other = Model()
    assert m.optimizeAsync() is None
    assert m._internal_state._async_in_progress
    for blocked in (m.optimize, other.update):
        with pytest.raises(TavrinError, match="optimization is in progress"):
            blocked()
    assert m.sync() is None
    assert not m._internal_state._async_in_progress
    assert m.Status == TVR.OPTIMAL and (x.X, y.X) == pytest.approx((1.6, 1.2))
    other.update()


def test_sync_without_async_solve_calls_nothing(solver):
    m = quiet()
    solver.record()
    assert m.sync() is None
    assert solver.calls() == []


def test_async_solve_with_a_callback_keeps_the_model_alive_until_sync():
    m, _, _ = covering_lp(TVR.MINIMIZE)
    m.optimizeAsync(lambda model, where: None)
    ref = weakref.ref(m)
    del m
    gc.collect()
    m = ref()
    assert m is not None
    m.sync()
    del m
    gc.collect()
    assert ref() is None


def test_disposal_stops_an_async_solve():
    m, _, _ = covering_lp(TVR.MINIMIZE)
    m.optimizeAsync()
    ref = weakref.ref(m)
    m.dispose()
    del m
    gc.collect()
    assert ref() is None
    Model().update()  # the environment is free again


@pytest.mark.parametrize("callback", [None, lambda model, where: None])
def test_failed_async_start(solver, callback):
    m, _, _ = covering_lp(TVR.MINIMIZE)
    m.update()
    solver.lib.dll.TVRtestinjectfault(b"TVRoptimizeasync", 1, 10005, b"no worker")
    solver.record()
    with pytest.raises(TavrinError, match="no worker"):
        m.optimizeAsync(callback)
    # A callback registered for the solve that never started is removed again.
    assert callback_calls(solver.calls()) == ([] if callback is None else ["TVRsetcallbackfunc"] * 2)
    assert not m._internal_state._async_in_progress
    ref = weakref.ref(m)
    del m
    gc.collect()
    assert ref() is None


def test_terminate_without_a_solve():
    m = quiet()
    assert m.terminate() is None
    m.dispose()
    assert m.terminate() is None


def example(name):
    path = pathlib.Path(__file__).resolve().parents[4] / "examples" / f"{name}.py"
    return runpy.run_path(str(path))


def test_diet_example_meets_its_dual_bound():
    ns = example("diet")
    m, buy = ns["build"]()
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    for c in m.getConstrs():
        assert sum(ns["CONTENT"][f][c.ConstrName] * v.X for f, v in buy.items()) >= c.RHS - 1e-6
    # Strong duality: the objective equals the dual value of the rows and of the bounds in use.
    dual = sum(c.Pi * c.RHS for c in m.getConstrs()) + sum(v.RC * v.UB for v in buy.values() if v.RC < 0)
    assert m.ObjVal == pytest.approx(dual) == pytest.approx(4.797029702970297)


def test_facility_example():
    m, is_open, _ = example("facility")["build"]()
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(1125.0)
    assert sorted(w for w, v in is_open.items() if v.X > 0.5) == ["south", "west"]


def test_portfolio_example():
    ns = example("portfolio")
    m, weight = ns["build"]()
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    w = {a: v.X for a, v in weight.items()}
    assert sum(w.values()) == pytest.approx(1.0)
    assert sum(ns["EXPECTED"][a] * w[a] for a in w) >= ns["TARGET"] - 1e-7
    variance = sum(ns["covariance"](a, b) * w[a] * w[b] for a in w for b in w)
    assert m.ObjVal == pytest.approx(variance, rel=1e-6)
