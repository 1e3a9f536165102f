"""How the engines go about a solve: the parameters Method, Presolve, Cuts, Heuristics and Threads,
what they change in the log and the counts, and that a MIP solved on its preprocessed form gives
the same optimum and a solution of the user's own model."""
import ctypes
import random

import pytest

from tavrinpy import LinExpr
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from ...log_capture import logged  # noqa: F401  (fixture)

SIDE = 30


def transport(m, seed=1):
    """A transportation LP: SIDE supplies of 100, SIDE demands of 90, random unit costs."""
    rng = random.Random(seed)
    x = m.addVars(SIDE * SIDE, obj=[rng.randint(1, 100) for _ in range(SIDE * SIDE)])
    v = [x[k] for k in range(SIDE * SIDE)]
    for i in range(SIDE):
        m.addLConstr(LinExpr([1.0] * SIDE, v[i * SIDE:(i + 1) * SIDE]), TVR.LESS_EQUAL, 100)
    for j in range(SIDE):
        m.addLConstr(LinExpr([1.0] * SIDE, v[j::SIDE]), TVR.GREATER_EQUAL, 90)
    m.update()


def facility(m, seed=2):
    """Capacitated facility location with general integers: open y_f (binary), trucks t_f
    (integer), shipments s_fc (continuous). Returns the rows as (coeffs, columns, sense, rhs) and
    the integer columns, to check a solution against the model itself."""
    rng = random.Random(seed)
    nf, nc = 6, 10
    demand = [rng.randint(5, 20) for _ in range(nc)]
    y = [m.addVar(vtype=TVR.BINARY, obj=rng.randint(40, 90)) for _ in range(nf)]
    t = [m.addVar(vtype=TVR.INTEGER, ub=9, obj=rng.randint(5, 12)) for _ in range(nf)]
    s = [[m.addVar(obj=rng.randint(1, 9)) for _ in range(nc)] for _ in range(nf)]
    rows = []

    def row(coeffs, cols, sense, rhs):
        m.addLConstr(LinExpr(coeffs, cols), sense, rhs)
        rows.append((coeffs, cols, sense, rhs))

    for c in range(nc):
        row([1.0] * nf, [s[f][c] for f in range(nf)], TVR.EQUAL, demand[c])
    for f in range(nf):
        row([1.0] * nc + [-7.0], s[f] + [t[f]], TVR.LESS_EQUAL, 0)  # a truck carries 7
        row([1.0, -9.0], [t[f], y[f]], TVR.LESS_EQUAL, 0)             # trucks only where open
    row([1.0] * nf, y, TVR.LESS_EQUAL, 4)
    m.update()
    return rows, y + t


def satisfied(m, rows, integers, tol=1e-6):
    for coeffs, cols, sense, rhs in rows:
        act = sum(a * c.X for a, c in zip(coeffs, cols))
        if sense == TVR.EQUAL and abs(act - rhs) > tol or sense == TVR.LESS_EQUAL and act > rhs + tol:
            return False
    return all(abs(v.X - round(v.X)) <= tol for v in integers) and all(
        v.LB - tol <= v.X <= v.UB + tol for v in m.getVars())


@pytest.mark.parametrize("name, default, low, high", [
    ("Method", -1, -1, 2),
    ("Presolve", -1, -1, 2),
    ("Cuts", -1, -1, 2),
    ("Heuristics", -1, -1, 0),
    ("PreCrush", 0, 0, 1),
])
def test_settings_have_documented_values_and_refuse_others(logged, name, default, low, high):
    m = logged.model
    assert m.getParamInfo(name) == (name, int, default, low, high, default)
    for value in range(low, high + 1):
        m.setParam(name, value)
    for value in (low - 1, high + 1):
        with pytest.raises(TavrinError) as info:
            m.setParam(name, value)
        assert info.value.errno == TVR.Error.VALUE_OUT_OF_RANGE
        assert info.value.message == (f"TVRsetintparam: Unable to set parameter {name} to {value} "
                                      f"(minimum is {low}, maximum is {high})")


@pytest.mark.parametrize("settings, marks, absent", [
    ({}, ["Coin0506I Presolve", "Clp0014I Perturbing"], ["Clp0035I"]),
    ({"Presolve": 0}, ["Clp0014I Perturbing"], ["Coin0506I Presolve"]),
    ({"Method": 2}, ["Clp0035I", "elements in sparse Cholesky"], []),
], ids=["automatic", "presolve-off", "barrier"])
def test_lp_method_and_presolve_show_in_the_log(logged, settings, marks, absent):
    m = logged.model
    for name, value in settings.items():
        m.setParam(name, value)
    transport(m)
    m.optimize()
    text = "\n".join(logged.lines())
    assert m.Status == TVR.OPTIMAL
    for mark in marks:
        assert mark in text
    for mark in absent:
        assert mark not in text


def test_lp_methods_reach_one_optimum_with_their_own_iteration_counts(logged):
    m = logged.model
    transport(m)
    results = {}
    for method in (-1, 0, 1, 2):
        m.reset()
        m.setParam("Method", method)
        m.optimize()
        results[method] = (m.ObjVal, m.IterCount, m.BarIterCount, logged.lines())
    assert len({round(obj, 6) for obj, _, _, _ in results.values()}) == 1
    assert all(count > 0 for _, count, _, _ in results.values())
    # primal and dual simplex walk different paths from the slack basis
    assert results[0][1] != results[1][1]
    assert results[0][2] == results[1][2] == 0
    # the barrier's iterations (one log line each) count apart from the crossover's simplex iterations
    barrier = [line for line in results[2][3] if line.startswith("Clp0035I")]
    assert results[2][2] == len(barrier) > 0
    crossover = [int(line.split()[1]) for line in results[2][3] if line.startswith("Clp0006I")]
    assert crossover and results[2][1] >= max(crossover)


def test_mip_with_and_without_preprocessing_gives_one_optimum_of_the_users_model(logged):
    found = {}
    for presolve in (-1, 0, 1, 2):
        m = logged.model
        m.reset()
        m.setParam("Presolve", presolve)
        if not m.NumVars:
            rows, integers = facility(m)
        m.optimize()
        text = "\n".join(logged.lines())
        assert m.Status == TVR.OPTIMAL
        assert ("Cgl0004I processed model" in text) == (presolve != 0)
        assert satisfied(m, rows, integers)
        assert m.ObjBound == pytest.approx(m.ObjVal, rel=1e-4)
        found[presolve] = m.ObjVal
    assert len({round(v, 6) for v in found.values()}) == 1


@pytest.mark.readers_disagree  # the cbc program calls it infeasible
def test_preprocessing_whose_optimum_maps_back_to_another_objective_gives_way(logged):
    """CglPreProcess reduces this model to none at all, with an optimum of -1 (x beyond its upper
    bound) that would map back to -0.5; a model reduced to nothing is searched without preprocessing
    (its way back asserts on some), which gives the optimum, -0.5."""
    m = logged.model
    k = m.addVar(lb=-2, ub=0, vtype=TVR.INTEGER)
    x, y, t = m.addVar(lb=-TVR.INFINITY, ub=0.5), m.addVar(ub=3), m.addVar(lb=-3)
    rows = [([-3, 1], [x, y], TVR.EQUAL, -0.5), ([1, -1], [t, x], TVR.LESS_EQUAL, 0),
            ([1, -1], [t, k], TVR.LESS_EQUAL, 0)]
    for coeffs, cols, sense, rhs in rows:
        m.addLConstr(LinExpr(coeffs, cols), sense, rhs)
    m.setObjective(LinExpr([-1, -1], [k, x]))
    m.optimize()
    assert "processed model has 0 rows, 0 columns" in "\n".join(logged.lines())
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(-0.5)
    assert satisfied(m, rows, [k]) and (k.X, x.X) == pytest.approx((0, 0.5))


FREE = (-TVR.INFINITY, TVR.INFINITY)
# Small MIPs whose optimum was once lost: columns (type, lb, ub), rows (coefficients, columns,
# lower, upper), the objective, its sense and the optimum. The first four to rows that probing
# strengthened, in preprocessing or (the fourth, where no heuristic finds it first) among the
# search's cuts; the next two to Gomory and two-step MIR cuts over the bounds of about 1.2e10 that
# preprocessing or the search's probing made up for the free columns; the last one to a reduction
# whose optimum of 109 mapped back to 53.5.
LOST_OPTIMA = {
    "one-range-of-three-columns": ([("I", -1, 2), ("B", 0, 1), ("I", -5, 0)], [([-6, 4, 4], [0, 1, 2], 5, 7)],
                                   [-1, 1, 4], TVR.MINIMIZE, -2),
    "one-range-beside-a-fixed-column": ([("I", -1, 0), ("I", -5, -5), ("B", 0, 1), ("I", -3, 0)],
                                        [([1.5, -3, 3, 3], [0, 1, 2, 3], 12.5, 15.5)], [-4, 5, 1, 4], TVR.MINIMIZE,
                                        -28),
    "range-beside-a-free-column": ([("I", -2, 1), ("I", 1, 5), ("B", 0, 1), ("I", -TVR.INFINITY, TVR.INFINITY)],
                                   [([-3, -6], [1, 2], -13, -8), ([3, 5], [0, 3], -24, TVR.INFINITY)],
                                   [-3, -1, -5, -1], TVR.MAXIMIZE, 6),
    "range-of-two-columns": ([("I", -1, 3), ("I", 1, 3)], [([4, -3], [0, 1], 3, 5)], [5, -1], TVR.MINIMIZE, 9),
    "free-columns-in-two-equations": ([("B", 0, 1), ("I", *FREE), ("I", -3, 1), ("I", *FREE), ("I", 0, 4)],
                                      [([-1, -1, 5, 0.5], [1, 3, 2, 0], -13, -13),
                                       ([6, 0.5, 4, -6, 1], [1, 4, 2, 3, 0], -2, -2)], [-1, 4, -5, -3, -5],
                                      TVR.MINIMIZE, -11),
    "one-free-column-priced": ([("B", 0, 1), ("I", *FREE), ("I", -3, 1), ("I", *FREE), ("I", 0, 4)],
                               [([-1, -1, 5, 0.5], [1, 3, 2, 0], -13, -13),
                                ([6, 0.5, 4, -6, 1], [1, 4, 2, 3, 0], -2, -2)], [0, 0, 0, -3, 0], TVR.MINIMIZE, -12),
    "maps-back-to-another-objective": ([("C", 1, 6), ("B", 0, 1), ("C", 1, 3), ("I", 0, 2), ("I", 2, 7), ("I", -1, 1),
                                        ("I", -3, -1)],
                                       [([-2, 1, -2, 0.5], [0, 6, 5, 2], -TVR.INFINITY, -4.5),
                                        ([-3, -1, -1], [2, 3, 1], -TVR.INFINITY, -6)], [2, 4, 2.5, 4, 2, -1, -3],
                                       TVR.MAXIMIZE, 55.5),
}


@pytest.mark.readers_disagree  # the cbc program answers the same worse optima
@pytest.mark.parametrize("heuristics", [-1, 0])
@pytest.mark.parametrize("presolve", [-1, 0, 1, 2])
@pytest.mark.parametrize("model", LOST_OPTIMA)
def test_small_mips_keep_their_optimum(logged, model, presolve, heuristics):
    columns, rows, objective, sense, optimum = LOST_OPTIMA[model]
    m = logged.model
    m.setParam("Presolve", presolve)
    m.setParam("Heuristics", heuristics)
    x = [m.addVar(vtype=vtype, lb=lb, ub=ub) for vtype, lb, ub in columns]
    for coeffs, cols, lower, upper in rows:
        lhs = LinExpr(coeffs, [x[j] for j in cols])
        if upper >= TVR.INFINITY:
            m.addLConstr(lhs, TVR.GREATER_EQUAL, lower)
        elif lower == upper:
            m.addLConstr(lhs, TVR.EQUAL, lower)
        else:
            m.addRange(lhs, lower, upper)
    m.setObjective(LinExpr(objective, x), sense)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(optimum)
    for coeffs, cols, lower, upper in rows:
        assert lower - 1e-6 <= sum(a * x[j].X for a, j in zip(coeffs, cols)) <= upper + 1e-6
    assert all(v.X == round(v.X) and v.LB <= v.X <= v.UB for v in x)
    assert LinExpr(objective, x).getValue() == pytest.approx(optimum)


@pytest.mark.parametrize("presolve", [-1, 0])
def test_mip_of_two_columns_and_two_rows(logged, presolve):
    """An LP this small makes CLP's crunch (node LPs with fixed columns taken out) abort the process
    on a failed assertion: the search runs it whole."""
    m = logged.model
    m.setParam("Presolve", presolve)
    x = m.addVar(lb=-3, ub=3)
    n = m.addVar(lb=-3, ub=-1, vtype=TVR.INTEGER)
    m.addLConstr(LinExpr([-3], [n]), TVR.LESS_EQUAL, 8.5)
    m.addLConstr(LinExpr([0.5, 0.5], [x, n]), TVR.GREATER_EQUAL, -2)
    m.setObjective(LinExpr([1, -5], [x, n]))
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(2.0)
    assert (x.X, n.X) == pytest.approx((-3, -1))


@pytest.mark.parametrize("presolve", [-1, 0])
@pytest.mark.parametrize("tiny", [1e-16, -1e-15])
def test_row_of_integers_with_a_coefficient_next_to_zero(logged, presolve, tiny):
    """The zero-half cut generator counts a coefficient within 1e-15 of 0 in its row but keeps no
    entry for it, and a failed assertion on the difference aborted the process."""
    m = logged.model
    m.setParam("Presolve", presolve)
    x = [m.addVar(ub=5, vtype=TVR.INTEGER) for _ in range(3)]
    rows = [([-1, tiny], x[:2], TVR.LESS_EQUAL, -1), ([1, 1, 1], x, TVR.LESS_EQUAL, 3)]
    for coeffs, cols, sense, rhs in rows:
        m.addLConstr(LinExpr(coeffs, cols), sense, rhs)
    m.setObjective(LinExpr([1, 1, -1], x))
    m.optimize()
    assert m.Status == TVR.OPTIMAL and satisfied(m, rows, x)
    assert m.ObjVal == pytest.approx(-1)  # x = (1, 0, 2)


@pytest.mark.parametrize("presolve", [-1, 0])
def test_min_whose_big_m_the_rows_put_at_a_rounding_error(logged, presolve):
    """The bounds that the rows imply for c and n put a big-M value of r = min(c, n, 1) at about
    1e-16, a coefficient next to zero in a row of integers (see the test above)."""
    m = logged.model
    m.setParam("Presolve", presolve)
    c, r, n = m.addVar(lb=-1, ub=1), m.addVar(vtype=TVR.BINARY), m.addVar(lb=-3, ub=4, vtype=TVR.INTEGER)
    m.addLConstr(LinExpr([2, -1], [c, n]), TVR.EQUAL, 1)
    m.addLConstr(LinExpr([-2], [n]), TVR.LESS_EQUAL, -1)
    m.addGenConstrMin(r, [c, n], constant=1.0)
    m.setObjective(LinExpr([-5, -5], [c, n]))
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(-10)
    assert (c.X, r.X, n.X) == pytest.approx((1, 1, 1))


@pytest.mark.parametrize("cuts", [-1, 2])
def test_clique_row_with_a_column_below_zero(logged, cuts):
    """b0 + b1 + b2 + b3 + v <= 1 holds b0 = b1 = 1 where v = -1; the clique cut generator read the
    row as a clique of the binaries, as though v could not go below 0, and cut off the optimum."""
    m = logged.model
    m.setParam("Presolve", 0)
    m.setParam("Heuristics", 0)
    m.setParam("Cuts", cuts)
    b = [m.addVar(vtype=TVR.BINARY) for _ in range(4)]
    v = m.addVar(lb=-1, ub=0)
    m.addLConstr(LinExpr([1, 1, 1, 1, 1], b + [v]), TVR.LESS_EQUAL, 1)
    m.addLConstr(LinExpr([2, 2, 1], [b[3], b[2], b[1]]), TVR.LESS_EQUAL, 2.5)
    m.addLConstr(LinExpr([1, 3, 3], [b[2], b[1], b[3]]), TVR.LESS_EQUAL, 3.5)
    m.setObjective(LinExpr([2, 3, 3, 1, 1], b + [v]), TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(4)
    assert [x.X for x in b + [v]] == pytest.approx([1, 1, 0, 0, -1])


# The local search's small search preprocessed its copy of this model down to two rows and two
# columns, where CLP's crunch failed an assertion: columns (type, lb, ub), rows (coefficients,
# columns, sense, rhs), the objective (maximised) and its optimum.
SHRINKS_TO_TWO_BY_TWO = (
    [("I", 2, 4), ("I", -1, 4), ("B", 0, 1), ("B", 0, 1), ("C", -1, 4), ("I", -1, 6), ("C", 1, 6), ("B", 0, 1),
     ("B", 0, 1), ("C", 2, 8), ("I", 1, 4), ("I", -3, -2), ("I", 1, 3), ("I", -4, -4), ("B", 0, 1), ("I", 2, 4)],
    [([1, -2, 0.5, 1.5, -1, -1], [0, 1, 10, 11, 6, 13], ">", -11), ([0.5, 1.5, 3], [13, 6, 4], "=", 4.75),
     ([3, 1], [10, 7], "<", 5.5), ([0.5, 0.5, 3], [15, 5, 11], "<", -5.5),
     ([-1, 0.5, -1, -1, -2, 3], [4, 5, 11, 10, 12, 1], ">", 11.5), ([1, 2, -1, 2], [6, 15, 7, 0], "<", 14),
     ([1, 1.5, -3, 0.5, 0.5, 1.5, 3], [7, 6, 12, 2, 3, 9, 11], "=", -4), ([2], [4], "<", 15.5),
     ([-3, -2, -2, 3, 0.5], [15, 8, 5, 13, 7], ">", -27.75)],
    [1, 0, -5, 2, -1, 2.5, 4, 4, 2, -1, 1, 2.5, 1, -1, 0, 0], 36.25)


@pytest.mark.parametrize("presolve", [-1, 0])
def test_heuristic_search_of_two_rows_and_two_columns(logged, presolve):
    columns, rows, objective, optimum = SHRINKS_TO_TWO_BY_TWO
    m = logged.model
    m.setParam("Presolve", presolve)
    x = [m.addVar(vtype=vtype, lb=lb, ub=ub) for vtype, lb, ub in columns]
    for coeffs, cols, sense, rhs in rows:
        m.addLConstr(LinExpr(coeffs, [x[j] for j in cols]), sense, rhs)
    m.setObjective(LinExpr(objective, x), TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(optimum)
    for coeffs, cols, sense, rhs in rows:
        activity = sum(a * x[j].X for a, j in zip(coeffs, cols))
        assert {"<": activity <= rhs + 1e-6, ">": activity >= rhs - 1e-6, "=": abs(activity - rhs) <= 1e-6}[sense]
    assert all(v.LB - 1e-6 <= v.X <= v.UB + 1e-6 and (v.VType == "C" or v.X == round(v.X)) for v in x)


@pytest.mark.parametrize("settings, marks, absent", [
    ({}, ["Cut generator 0 (Probing)", "Cut generator 7 (ZeroHalf)", "feasibility pump"], []),
    ({"Cuts": 0}, ["feasibility pump"], ["Cut generator"]),
    ({"Cuts": 1, "Heuristics": 0}, ["Cut generator 0 (Probing)"],
     ["feasibility pump", "RINS", "DiveCoefficient", "combine solutions"]),
], ids=["default", "no-cuts", "root-cuts-no-heuristics"])
def test_cuts_and_heuristics_show_in_the_log(logged, settings, marks, absent):
    m = logged.model
    for name, value in settings.items():
        m.setParam(name, value)
    rows, integers = facility(m)
    m.optimize()
    text = "\n".join(logged.lines())
    assert m.Status == TVR.OPTIMAL and satisfied(m, rows, integers)
    for mark in marks:
        assert mark in text
    for mark in absent:
        assert mark not in text


def test_threads_search_in_parallel_to_the_same_optimum(logged):
    m = logged.model
    rows, integers = facility(m)
    m.optimize()
    single = m.ObjVal
    m.reset()
    m.setParam("Threads", 4)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and satisfied(m, rows, integers)
    assert m.ObjVal == pytest.approx(single, rel=1e-9)


def test_a_callback_sees_the_users_columns_in_a_search_without_preprocessing(logged, lib):
    m = logged.model
    rows, integers = facility(m)
    solutions = []

    def callback(model, where):
        if where != TVR.Callback.MIPSOL:
            return
        x = (ctypes.c_double * model.NumVars)()
        status = lib.dll.TVRcbget(ctypes.c_void_p(lib.handle(model._callback._cbdata)), where,
                                  TVR.Callback.MIPSOL_SOL, x)
        assert status == 0
        solutions.append(list(x))
    m.optimize(callback)
    text = "\n".join(logged.lines())
    assert m.Status == TVR.OPTIMAL and satisfied(m, rows, integers)
    assert "Cgl0004I processed model" not in text
    assert solutions and solutions[-1] == pytest.approx([v.X for v in m.getVars()], abs=1e-6)
