"""Model.relax, fixed, presolve, dualize, feasibility, linearize, singleScenarioModel, convertToFixed,
and the feasibility relaxation (feasRelax, feasRelaxS): derived models solve to the values theory
gives."""
import warnings

import pytest

from tavrinpy import nlfunc
from tavrinpy._core import LinExpr, abs_, min_
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..solution_checks import broken


def quiet(m):
    m.setParam("OutputFlag", 0)
    return m


def solved(m):
    quiet(m).optimize()
    assert m.Status == TVR.OPTIMAL
    return m.ObjVal


def knapsack_milp():
    """max 5a + 4b + 3c, 2a + 3b + c <= 5.5, 4a + b + 2c <= 11, 3a + 4b + 2c <= 8.2, a, b, c integer."""
    m = quiet(Model("milp"))
    a, b, c = (m.addVar(vtype=TVR.INTEGER, name=n) for n in "abc")
    m.addConstr(2 * a + 3 * b + c <= 5.5, name="r1")
    m.addConstr(4 * a + b + 2 * c <= 11, name="r2")
    m.addConstr(3 * a + 4 * b + 2 * c <= 8.2, name="r3")
    m.setObjective(5 * a + 4 * b + 3 * c, TVR.MAXIMIZE)
    m.update()
    return m


def mixed_lp(sense):
    """Rows of every sense (one two-sided), a free variable, negative and upper bounds."""
    m = quiet(Model("lp"))
    x = m.addVar(lb=-2, ub=6, name="x")
    y = m.addVar(lb=-TVR.INFINITY, name="y")
    z = m.addVar(ub=5, name="z")
    w = m.addVar(lb=-TVR.INFINITY, ub=0, name="w")
    m.addConstr(x + y + z - w >= 2, name="ge")
    m.addConstr(x - y + 2 * z <= 7, name="le")
    m.addConstr(y + z == 3, name="eq")
    m.addRange(x + 2 * y - w, -4, 9, name="range")
    m.setObjective(2 * x + y + 3 * z - w + 1.5, sense)
    m.update()
    return m


DERIVED = ["relax", "fixed", "presolve", "dualize", "feasibility", "linearize"]


@pytest.mark.parametrize("method", DERIVED)
def test_each_derived_model_is_a_new_independent_model(method):
    m = knapsack_milp() if method != "dualize" else mixed_lp(TVR.MINIMIZE)
    m.optimize()
    d = getattr(m, method)()
    assert type(d) is Model and d is not m and d._cmodel is not m._cmodel
    assert d._uenv is m._uenv
    m.dispose()
    assert d.NumVars >= 1
    solved(d)


def test_relaxation_bound_is_above_the_maximised_milp_optimum():
    m = knapsack_milp()
    best = solved(m)
    r = m.relax()
    assert r.NumIntVars == 0 and r.NumVars == 3
    assert solved(r) >= best - 1e-9
    assert solved(r) > best  # the relaxation is strictly better here


def test_relax_drops_sos():
    m = knapsack_milp()
    a, b, c = m.getVars()
    m.addSOS(TVR.SOS_TYPE1, [a, b])
    m.update()
    r = m.relax()
    assert m.NumSOS == 1 and r.NumSOS == 0


def test_relax_keeps_a_removed_element_until_update_and_presolve_updates_first():
    m = knapsack_milp()
    m.remove(m.getConstrs()[0])
    assert m.relax().NumConstrs == 3
    assert m.presolve().NumConstrs <= 2


def test_fixed_model_keeps_the_milp_optimum_and_has_duals():
    m = knapsack_milp()
    best = solved(m)
    values = [v.X for v in m.getVars()]
    f = m.fixed()
    assert f.NumIntVars == 0
    assert [v.LB for v in f.getVars()] == values == [v.UB for v in f.getVars()]
    assert solved(f) == pytest.approx(best)
    assert len(f.getAttr("Pi", f.getConstrs())) == 3


def test_fixed_model_of_a_mip_with_continuous_part_gives_its_duals():
    m = quiet(Model())
    n = m.addVar(vtype=TVR.INTEGER, ub=3, name="n")
    x = m.addVar(name="x")
    cap = m.addConstr(x <= 2.5 * n, name="cap")
    dem = m.addConstr(x >= 4, name="dem")
    m.setObjective(10 * n + x)
    assert solved(m) == pytest.approx(24)
    f = m.fixed()
    assert solved(f) == pytest.approx(24)
    fcap, fdem = f.getConstrs()
    assert (fcap.ConstrName, fdem.ConstrName) == (cap.ConstrName, dem.ConstrName)
    assert fdem.Pi == pytest.approx(1) and fcap.Pi == pytest.approx(0)


def test_fixed_needs_a_solution():
    m = knapsack_milp()
    with pytest.raises(TavrinError) as info:
        m.fixed()
    assert info.value.errno == TVR.Error.DATA_NOT_AVAILABLE


@pytest.mark.parametrize("sense", [TVR.MINIMIZE, TVR.MAXIMIZE])
def test_dual_optimum_equals_the_primal_optimum(sense):
    m = mixed_lp(sense)
    primal = solved(m)
    d = m.dualize()
    assert d.ModelSense == -sense
    assert solved(d) == pytest.approx(primal)
    assert d.NumConstrs == m.NumVars


def test_dual_of_the_relaxation_bounds_the_milp():
    m = knapsack_milp()
    best = solved(m)
    assert solved(m.relax().dualize()) >= best


def test_dual_of_a_mip_is_refused():
    with pytest.raises(TavrinError) as info:
        knapsack_milp().dualize()
    assert info.value.errno == TVR.Error.NOT_FOR_MIP


def fixing_lp(sense):
    """Presolve removes everything: x is fixed by its bounds, z by a row; y follows."""
    m = quiet(Model())
    x, y, z = m.addVar(lb=3, ub=3, name="x"), m.addVar(ub=10, name="y"), m.addVar(ub=4, name="z")
    m.addConstr(x + y + z >= 5, name="a")
    m.addConstr(y - z <= 2, name="b")
    m.addConstr(z == 1.5, name="fix")
    m.setObjective(2 * x + y + 3 * z + 0.5, sense)
    m.update()
    return m


@pytest.mark.parametrize("build", [knapsack_milp, lambda: mixed_lp(TVR.MAXIMIZE), lambda: mixed_lp(TVR.MINIMIZE),
                                   lambda: fixing_lp(TVR.MINIMIZE), lambda: fixing_lp(TVR.MAXIMIZE)])
def test_presolved_model_has_the_same_optimum_and_maps_back_by_name(build):
    m = build()
    best = solved(m)
    p = m.presolve()
    assert p.NumVars <= m.NumVars and p.NumConstrs <= m.NumConstrs
    names = {v.VarName for v in m.getVars()}
    assert {v.VarName for v in p.getVars()} <= names
    assert solved(p) == pytest.approx(best)


def test_presolve_of_an_infeasible_model_is_refused():
    m = quiet(Model())
    x = m.addVar(ub=1)
    m.addConstr(x >= 2)
    with pytest.raises(TavrinError):
        m.presolve()


def test_feasibility_model_has_no_objective():
    m = knapsack_milp()
    f = m.feasibility()
    assert solved(f) == 0 and f.getObjective().size() == 0
    assert f.ModelSense == m.ModelSense


def test_single_scenario_model_is_refused():
    with pytest.raises(TavrinError) as info:
        knapsack_milp().singleScenarioModel()
    assert info.value.errno == TVR.Error.NOT_SUPPORTED


@pytest.mark.parametrize("method, function", [("relax", "TVRrelaxmodel"), ("fixed", "TVRfixmodel"),
                                              ("presolve", "TVRpresolvemodel"), ("dualize", "TVRdualmodel"),
                                              ("feasibility", "TVRfeasibility"), ("linearize", "TVRlinearizemodel"),
                                              ("singleScenarioModel", "TVRsinglescenariomodel")])
def test_library_failure_raises_its_status_and_message(lib, method, function):
    m = knapsack_milp()
    lib.dll.TVRtestinjectfault(function.encode(), 1, 10003, b"cannot derive")
    try:
        with pytest.raises(TavrinError) as info:
            getattr(m, method)()
    finally:
        lib.dll.TVRtestclearfaults()
    assert info.value.errno == 10003 and str(info.value) == "cannot derive"


@pytest.mark.parametrize("method", DERIVED + ["singleScenarioModel", "convertToFixed"])
def test_derived_model_of_a_freed_model(method):
    m = knapsack_milp()
    m.dispose()
    with pytest.raises(TavrinError) as info:
        getattr(m, method)()
    assert info.value.errno == 0 and str(info.value) == "Model has already been freed"


def test_convert_to_fixed_in_place():
    m = knapsack_milp()
    a, b, c = m.getVars()
    sos = m.addSOS(TVR.SOS_TYPE1, [a, b])
    best = solved(m)
    constrs = m._constrs
    m.convertToFixed()
    assert m._constrs is constrs and len(constrs) == 3
    assert sos.__cindex__() == -2 and m.getSOSs() == []
    assert m.NumIntVars == 0 and m.NumSOS == 0
    assert solved(m) == pytest.approx(best)


def test_convert_to_fixed_with_a_pending_removal_changes_nothing():
    m = knapsack_milp()
    solved(m)
    m.remove(m.getConstrs()[0])
    with pytest.raises(TavrinError) as info:
        m.convertToFixed()
    assert info.value.errno == TVR.ERROR_NOT_SUPPORTED
    assert str(info.value) == "Error: model has pending changes, not supported for TVRconverttofixed()"
    assert m.NumIntVars == 3
    m.update()
    m.optimize()
    m.convertToFixed()
    assert m.NumIntVars == 0


def test_convert_to_fixed_with_a_pending_addition_is_refused():
    m = knapsack_milp()
    solved(m)
    m.addVar(name="late")
    with pytest.raises(TavrinError) as info:
        m.convertToFixed()
    assert info.value.errno == TVR.ERROR_NOT_SUPPORTED
    assert m.NumIntVars == 3


def infeasible_model():
    """x + y >= 10 with x, y <= 3 and x - y == 1: violations of 4 are needed (x = 3, y = 2 gives 5)."""
    m = quiet(Model("infeasible"))
    x, y = m.addVar(ub=3, name="x"), m.addVar(ub=3, name="y")
    need = m.addConstr(x + y >= 10, name="need")
    diff = m.addConstr(x - y == 1, name="diff")
    m.setObjective(x + 2 * y)
    m.update()
    return m, (x, y), (need, diff)


def test_feas_relax_of_constraints_finds_the_minimal_violation():
    m, _, (need, diff) = infeasible_model()
    assert m.feasRelax(0, True, None, None, None, [need], [1.0]) == pytest.approx(5)
    assert m.NumVars == 3 and m.getVars()[2].VarName == "ArtP_need"
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert m.ObjVal == pytest.approx(3 + 2 * 2, rel=1e-5)  # the original objective among the minimal relaxations


def test_feas_relax_of_bounds_finds_the_minimal_violation():
    m, (x, y), _ = infeasible_model()
    result = m.feasRelax(0, True, [x, y], None, [1.0, 1.0], None, None)
    assert result == pytest.approx(4)  # x = 5.5, y = 4.5
    names = [v.VarName for v in m.getVars()]
    assert names[2:] == ["ArtU_x", "ArtU_y"]


def test_feas_relax_with_quadratic_penalties():
    m, (x, y), _ = infeasible_model()
    assert m.feasRelax(1, True, [x, y], None, [1.0, 1.0], None, None) == pytest.approx(2.5**2 + 1.5**2)


def test_feas_relax_counting_violations():
    m, (x, y), (need, diff) = infeasible_model()
    assert m.feasRelaxS(2, True, False, True) == pytest.approx(1)


def test_feas_relax_without_minrelax_replaces_the_objective():
    m, (x, y), (need, diff) = infeasible_model()
    assert m.feasRelaxS(0, False, True, True) == 0.0
    m.optimize()
    assert m.ObjVal == pytest.approx(4)  # unit penalties on everything


@pytest.mark.parametrize("relaxobjtype", [-1, 3])
def test_feas_relax_objective_type_is_checked(relaxobjtype):
    m, (x, y), _ = infeasible_model()
    for call in (lambda: m.feasRelax(relaxobjtype, False, [x], [1], [1], None, None),
                 lambda: m.feasRelaxS(relaxobjtype, False, True, True)):
        with pytest.raises(TavrinError) as info:
            call()
        assert info.value.errno == 0 and str(info.value) == "Invalid argument of relaxobjtype"


@pytest.mark.parametrize("args, message", [
    ((None, [1.0], None, None, None), "Length of penalty list differs from length of variable list"),
    (("vars", None, [1.0], None, None), "Length of penalty list differs from length of variable list"),
    ((None, None, None, "constrs", [1.0]), "Length of penalty list differs from length of constraint list"),
])
def test_feas_relax_penalty_lengths(args, message):
    m, (x, y), (need, diff) = infeasible_model()
    args = [[x, y] if a == "vars" else [need, diff] if a == "constrs" else a for a in args]
    with pytest.raises(TavrinError) as info:
        m.feasRelax(0, False, *args)
    assert info.value.errno == 0 and str(info.value) == message


@pytest.mark.parametrize("add", [
    lambda m, x, y: m.addGenConstrExp(x, y),
    lambda m, x, y: m.addGenConstrIndicator(m.addVar(vtype="B"), True, x + y <= 2),
    lambda m, x, y: m.addGenConstrMax(y, [x], 1.0),
    lambda m, x, y: m.addGenConstrNL(y, nlfunc.sin(x)),
    lambda m, x, y: m.addConstr(m.addMVar(2) <= 1.0),
    lambda m, x, y: m.addConstr(nlfunc.exp(m.addMVar(2)) <= 2.0),
], ids=["function", "indicator", "max", "nonlinear", "matrix", "nonlinear matrix"])
def test_a_refused_feas_relax_leaves_a_model_that_takes_constraints(add):
    """The refusal leaves the handle lists to be made again; the adders that make them ended the
    interpreter (their default argument was a null pointer)."""
    m, (x, y), _ = infeasible_model()
    with pytest.raises(TavrinError, match="Penalties must be non-negative numbers"):
        m.feasRelax(0, False, [x], [-1.0], [1.0], None, None)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        add(m, x, y)
    m.update()
    assert m.NumGenConstrs + m.NumConstrs + m.NumNLConstrs > 2


def test_nothing_to_relax_returns_zero_without_the_library(solver):
    m, _, _ = infeasible_model()
    solver.record()
    assert m.feasRelax(0, False, None, None, None, None, []) == 0
    assert m.feasRelaxS(0, False, False, 0) == 0
    assert "TVRfeasrelax" not in solver.calls()
    assert m.NumVars == 2


def test_feas_relax_refuses_an_element_of_another_model():
    m, _, _ = infeasible_model()
    other, (ox, oy), (oneed, _) = infeasible_model()
    other.addVar()
    other.addVar()
    other.update()
    stranger = other.getVars()[3]
    with pytest.raises(TavrinError) as info:
        m.feasRelax(0, False, [stranger], [1.0], None, None, None)
    assert (info.value.errno, str(info.value)) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
    with pytest.raises(TavrinError) as info:
        m.feasRelax(0, False, None, None, None, [oneed], [1.0])
    assert (info.value.errno, str(info.value)) == (TVR.ERROR_NOT_IN_MODEL, "Constraint not in model")
    assert m.NumVars == 2


def test_feas_relax_library_failure_leaves_caches_dropped(lib):
    m, (x, y), _ = infeasible_model()
    m.getVars()
    lib.dll.TVRtestinjectfault(b"TVRfeasrelax", 1, 10003, b"no relaxation")
    try:
        with pytest.raises(TavrinError) as info:
            m.feasRelaxS(0, False, True, False)
    finally:
        lib.dll.TVRtestclearfaults()
    assert info.value.errno == 10003
    assert m._internal_vars is None and m._env._logcbdata.cmodel is None
    assert len(m.getVars()) == 2


@pytest.mark.parametrize("bounded, free", [(2, 8), (1, 16), (8, 8), (16, 16)])
@pytest.mark.parametrize("value, sense", [(False, TVR.EQUAL), (True, TVR.EQUAL), (False, TVR.LESS_EQUAL)])
def test_feas_relax_of_bounds_beside_an_indicator(bounded, free, value, sense):
    """Relaxed bounds leave the indicator's variable without any: the indicator then takes SOS
    constraints, which the minimal relaxation's search and its polish of the solution must hold."""
    m = quiet(Model("indicator"))
    x = [m.addVar(lb=-5, ub=10, name=f"x{k}") for k in range(bounded)]
    b = m.addVar(vtype=TVR.BINARY, name="b")
    for k in range(free):
        m.addVar(lb=-5, name=f"y{k}")
    m.addGenConstrIndicator(b, value, x[0], sense, 1.0)
    m.update()
    assert m.feasRelaxS(0, True, True, False) == 0.0
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    # the minimal violation (none) is held within 1e-6: the original bounds hold that closely
    assert all(-5 - 2e-6 <= v.X <= 10 + 2e-6 for v in x)


def test_feas_relax_counting_violations_with_pwl_constraints():
    """Two piecewise-linear constraints, one with a jump, beside rows that their bounds break."""
    m = quiet(Model("pwl"))
    x = [m.addVar(ub=1, obj=1, name=f"x{k}") for k in range(6)]
    y1 = m.addVar(lb=-100, ub=100, name="y1")
    m.addVar(vtype=TVR.BINARY, name="b")
    for k in range(3):
        m.addVar(lb=-5, ub=3, name=f"u{k}")
    y2 = m.addVar(lb=-100, ub=100, name="y2")
    for k in range(4):
        m.addVar(lb=-1, ub=0, name=f"w{k}")
    m.addLConstr(LinExpr([-2, 2, -3, -2, -3, 1], x), ">", 10, "far")
    m.addLConstr(x[5], ">", 3, "above")
    for k in range(2, 6):
        m.addLConstr(2 * x[k], "=", 3, f"half{k}")
    m.addGenConstrPWL(x[0], y1, [-8.17, -8.17, 7.3], [-4.46, -3.88, 2.55])
    m.addGenConstrPWL(x[4], y2, [1.81, 7.42], [4.27, 0.12])
    m.update()
    relaxed = m.copy()
    relaxed.feasRelaxS(2, False, True, True)
    relaxed.optimize()
    assert relaxed.Status == TVR.OPTIMAL and broken(relaxed) == []
    art = [v for v in relaxed.getVars() if v.VarName.startswith(("ArtL_", "ArtU_", "ArtP_", "ArtN_"))]
    assert relaxed.ObjVal == pytest.approx(sum(v.X > 1e-6 for v in art))


def test_feas_relax_counting_violations_of_a_feasible_model_with_a_logistic():
    """The relaxed bounds let x reach far, and the logistic is approximated over all of that range."""
    m = quiet(Model("logistic"))
    u, x = m.addVar(lb=-TVR.INFINITY, name="u"), m.addVar(lb=-4, ub=4, name="x")
    y, z = m.addVar(lb=-TVR.INFINITY, name="y"), m.addVar(lb=-TVR.INFINITY, ub=-1, name="z")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLogistic(x, y)
    m.addConstr(z == min_([u, u]))
    m.addConstr(-2.5 * y + 3 * x >= -5.25)
    m.addConstr(-2 * z + u - 2 * x == 2)
    m.update()
    assert m.feasRelaxS(2, True, True, True) == 0
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []


def test_feas_relax_with_quadratic_penalties_holds_a_minimum_met_within_the_tolerance():
    """v3 = |v0| with v3 <= -0.5: only relaxed bounds undo it. The squared violations' minimum is found
    by an interior point that meets the rows only within the tolerance; held at exactly those
    violations, the reformulated absolute value's search called the relaxed model infeasible."""
    m = quiet(Model("abs conflict"))
    v0, v1 = m.addVar(lb=-4.5, name="v0"), m.addVar(lb=-6.75, ub=-3.75, name="v1")
    v2, v3 = m.addVar(lb=-8.75, name="v2"), m.addVar(lb=-TVR.INFINITY, ub=-0.5, name="v3")
    m.addConstr(v3 == abs_(v0))
    m.addRange(-v1 - 3 * v0, 18.75, 22.25)
    m.addRange(-2 * v0 - 0.5 * v2, 11.875, 14.875)
    m.setObjective(-2 * v1 - 2 * v2, TVR.MAXIMIZE)
    m.update()
    least = m.feasRelaxS(1, True, True, True)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    violations = [v.X for v in m.getVars() if v.VarName.startswith(("ArtL_", "ArtU_", "ArtP_", "ArtN_"))]
    assert sum(x * x for x in violations) == pytest.approx(least, rel=1e-5)


@pytest.mark.parametrize("relax_x", [False, True])
def test_feas_relax_counting_violations_of_a_feasible_model_with_a_power(relax_x):
    """A relaxed bound lets x reach 1e4 past it, where no stand-in of x^3 within FuncPieceError
    fits the pieces: the solve refuses rather than answer with a coarse one (count 2, y = x^3
    broken by thousands). With x's bounds kept the relaxation finds that nothing is violated."""
    m = quiet(Model("power"))
    x, y = m.addVar(lb=-2, ub=3, name="x"), m.addVar(lb=-1.875, ub=10.125, name="y")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrPow(x, y, 3, name="cube")
    m.addConstr(2 * x <= 1, name="half")
    m.update()
    vs = [x, y] if relax_x else [y]
    assert m.feasRelax(2, False, vs, [1.0] * len(vs), [1.0] * len(vs), m.getConstrs(), [1.0]) == 0
    if relax_x:
        with pytest.raises(TavrinError) as info:
            m.optimize()
        assert info.value.errno == TVR.ERROR_NOT_SUPPORTED and "'cube' (Pow) cannot be approximated" in str(info.value)
        return
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == [] and m.ObjVal == 0
    assert -1.875 - 1e-6 <= y.X <= 10.125 + 1e-6 and 2 * x.X <= 1 + 1e-6


def integer_beside_a_constant_min():
    """k in [-3.5, -3] integral, 2.5 k <= -3.5 and y = min(-2): feasible, the row and y's fixing row
    are over fixed columns once the search fixes k (the nonlinear engine then solved for a feasible
    point alone and kept a violation of 0.01)."""
    m = quiet(Model("constant min"))
    k, y = m.addVar(lb=-3.5, ub=-3, vtype=TVR.INTEGER, name="k"), m.addVar(lb=-2, ub=-2, name="y")
    m.addConstr(2.5 * k <= -3.5, name="row")
    m.addGenConstrMin(y, [], -2)
    m.setObjective(y - 0.5 * k, TVR.MAXIMIZE)
    m.update()
    return m, 0.0


def rows_apart_beside_a_binary():
    """x = b / 4 - 4.75 by the equation, against the range and two rows 0.5 apart: the least sum of
    squared violations is at b = 1 (0.18421 at b = 0), found by branching over the nonlinear engine's
    inexact points (held exactly, the model that keeps it was infeasible)."""
    m = quiet(Model("rows apart"))
    b, x, z = m.addVar(vtype=TVR.BINARY, name="b"), m.addVar(lb=-5.75, name="x"), m.addVar(lb=6, ub=6, name="z")
    m.addConstr(z <= 6, name="cap")
    m.addRange(1.5 * b - x, 4.75, 5.75, name="range")
    m.addConstr(2 * x - 0.5 * b == -9.5, name="equation")
    m.addConstr(0.5 * x + z <= 3.625, name="below")
    m.addConstr(0.5 * x + z >= 4.125, name="above")
    m.update()
    return m, 0.16447363


@pytest.mark.parametrize("build", [integer_beside_a_constant_min, rows_apart_beside_a_binary])
def test_minimal_squared_relaxation_of_a_mip_is_held_and_met(build):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m, least = build()
    assert m.feasRelaxS(1, True, True, True) == pytest.approx(least, abs=1e-6)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    art = [v for v in m.getVars() if v.VarName.startswith(("ArtL_", "ArtU_", "ArtP_", "ArtN_"))]
    assert sum(v.X ** 2 for v in art) == pytest.approx(least, abs=1e-5)


def binary_quadratic_model():
    """Products of binaries and of a binary with a bounded variable, in the objective and in a
    quadratic constraint; the optimum -3 was found by enumeration."""
    m = quiet(Model("miqp"))
    x = [m.addVar(vtype=TVR.BINARY, name=f"x{i}") for i in range(4)]
    y = m.addVar(lb=-2, ub=3, name="y")
    m.addConstr(x[0] + x[1] + x[2] + x[3] >= 2)
    m.addQConstr(x[0] * y + x[1] * x[2] <= 1, name="q")
    m.setObjective(3 * x[0] * x[1] - 2 * x[2] * x[3] + x[0] * x[0] + x[3] * y - y)
    m.update()
    return m, x, y


def test_linearized_model_solves_to_the_quadratic_optimum():
    m, x, y = binary_quadratic_model()
    lin = m.linearize()
    assert lin.NumQConstrs == 0 and lin.NumQNZs == 0
    assert lin.getConstrByName("q") is not None
    assert "x0*x1" in {v.VarName for v in lin.getVars()}
    assert solved(lin) == pytest.approx(-3)


@pytest.mark.parametrize("factor", [dict(lb=-TVR.INFINITY, ub=3), dict(lb=0, ub=TVR.INFINITY)])
def test_product_with_an_unbounded_factor_is_refused(factor):
    m = quiet(Model())
    b, y = m.addVar(vtype=TVR.BINARY), m.addVar(**factor)
    m.setObjective(b * y)
    m.update()
    with pytest.raises(TavrinError) as info:
        m.linearize()
    assert info.value.errno == TVR.Error.NOT_SUPPORTED


def test_product_without_a_binary_factor_is_refused():
    m = quiet(Model())
    u, v = m.addVar(ub=2), m.addVar(vtype=TVR.INTEGER, ub=5)
    m.setObjective(u * v)
    m.update()
    with pytest.raises(TavrinError) as info:
        m.linearize()
    assert info.value.errno == TVR.Error.NOT_SUPPORTED


def test_relax_of_semi_continuous_variables_keeps_zero_in_range():
    m = quiet(Model())
    m.addVar(lb=2, ub=5, vtype=TVR.SEMICONT, name="s")
    m.addVar(lb=1, ub=4, vtype=TVR.SEMIINT, name="n")
    m.update()
    r = m.relax()
    assert [(v.LB, v.UB, v.VType) for v in r.getVars()] == [(0, 5, TVR.CONTINUOUS), (0, 4, TVR.CONTINUOUS)]


def test_presolve_refuses_a_quadratic_objective():
    m = quiet(Model())
    x = m.addVar()
    m.setObjective(x * x)
    with pytest.raises(TavrinError) as info:
        m.presolve()
    assert info.value.errno == TVR.Error.NOT_SUPPORTED


def general_model(add):
    """Bounded variables, two rows and one general constraint: the shape of the random call sequences
    whose presolve read past the variable types (the reformulation's columns have none of their own)."""
    m = quiet(Model())
    v = [m.addVar(lb=-5, ub=10, name=f"v{i}") for i in range(3)]
    z = m.addVar(lb=-20, ub=20, name="z")
    b = [m.addVar(vtype=TVR.BINARY, name=f"b{i}") for i in range(3)]
    add(m, v, z, b)
    m.addConstr(v[0] + v[1] + v[2] <= 8)
    m.addConstr(v[0] - v[2] >= b[2] - 3)
    m.update()
    return m, v + [z] + b


EXACT_GENERAL = {
    "max": lambda m, v, z, b: m.addGenConstrMax(z, v[:2], constant=1.0),
    "min": lambda m, v, z, b: m.addGenConstrMin(z, v[:2], constant=1.0),
    "abs": lambda m, v, z, b: m.addGenConstrAbs(z, v[0]),
    "and": lambda m, v, z, b: m.addGenConstrAnd(b[0], b[1:]),
    "or": lambda m, v, z, b: m.addGenConstrOr(b[0], b[1:]),
    "indicator": lambda m, v, z, b: m.addGenConstrIndicator(b[0], True, v[0] + v[1] <= 2),
    "norm1": lambda m, v, z, b: m.addGenConstrNorm(z, v[:2], 1.0),
    "norminf": lambda m, v, z, b: m.addGenConstrNorm(z, v[:2], TVR.INFINITY),
    "pwl": lambda m, v, z, b: m.addGenConstrPWL(v[0], z, [-5, 10], [3, -12]),
}


@pytest.mark.parametrize("add", EXACT_GENERAL.values(), ids=EXACT_GENERAL.keys())
@pytest.mark.parametrize("sense", [TVR.MINIMIZE, TVR.MAXIMIZE])
def test_presolved_model_of_general_constraints_has_the_same_optimum(add, sense):
    m, variables = general_model(add)
    for weights in ([1, -2, 0.5, 1.5, -1, 2, 0.25], [-3, 1, 2, -0.5, 1, -1, 3]):
        m.setObjective(sum(w * x for w, x in zip(weights, variables)), sense)
        best = solved(m)
        p = m.presolve()
        assert p.NumGenConstrs == 0 and p.NumSOS == 0
        assert solved(p) == pytest.approx(best, abs=1e-6)


def test_presolved_model_keeps_the_reformulations_binaries():
    m, _ = general_model(EXACT_GENERAL["max"])
    p = m.presolve()
    own = {v.VarName for v in m.getVars()}
    added = [v for v in p.getVars() if v.VarName not in own]
    assert len(added) >= 2 and all(v.VType != TVR.CONTINUOUS for v in added)
    assert all(v.LB >= 0 and v.UB <= 1 for v in p.getVars() if v.VType != TVR.CONTINUOUS)


def one_piece_square(m, x, y):
    with pytest.warns(DeprecationWarning):
        m.addGenConstrPoly(x, y, [1, 0, 0], options="FuncPieces=1")


def continuous_with(add):
    m = mixed_lp(TVR.MINIMIZE)
    add(m, *m.getVars()[:2])
    m.update()
    return m


@pytest.mark.parametrize("build", [
    lambda: general_model(lambda m, v, z, b: m.addGenConstrPWL(v[0], z, [-5, 0, 10], [3, 1, -4]))[0],  # SOS2
    lambda: general_model(lambda m, v, z, b: m.addGenConstrMax(z, [m.addVar(lb=-TVR.INFINITY)]))[0],  # SOS1
    lambda: general_model(lambda m, v, z, b: one_piece_square(m, v[0], z))[0],  # approximated
    lambda: continuous_with(lambda m, x, y: m.addQConstr(x * x <= 4)),  # never handed to presolve
    lambda: continuous_with(lambda m, x, y: m.addConstr(nlfunc.exp(x) <= 4)),
    lambda: continuous_with(lambda m, x, y: m.addGenConstrNorm(y, [x], 2.0)),
    lambda: continuous_with(lambda m, x, y: m.setObjective(nlfunc.exp(x))),
], ids=["pwl-sos2", "max-unbounded", "poly-approximated", "quadratic-row", "nonlinear-row", "norm2",
        "nonlinear-objective"])
def test_presolve_and_dual_refuse_what_they_would_change(build):
    m = build()
    for derive, ending in ((m.presolve, "presolved"), (m.dualize, "dualized")):
        with pytest.raises(TavrinError) as info:
            derive()
        assert info.value.errno == TVR.Error.NOT_SUPPORTED and str(info.value).endswith(ending)
