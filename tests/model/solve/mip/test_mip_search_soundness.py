"""Small feasible MIPs whose branch and bound once lost the optimum: max and min constraints over
variables without bounds (their equivalent model takes SOS1 sets), and continuous variables with
costs in rows of their own. Each answer is checked against the model and its known optimum."""
import gzip
import os
import subprocess
import sys
import threading
import warnings
from pathlib import Path

import numpy as np
import pytest

from tavrinpy._core import max_, min_, or_
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...outside_readers import model_of, parse_mps
from ...solution_checks import INF, broken, quiet

DATA = Path(__file__).parents[3] / "data"


def family(threads=0, cuts=-1):
    """x4 = max(b2, x1, b2), b5 = or(b2, b2, b2), x6 = min(x4, k3, x1) with rows
    -0.5 b5 + 3 x1 + 3 k3 = 2.5 and -0.5 b5 - 2 x0 + x6 >= 4; feasible at x1 = -2, b2 = 1, k3 = 3,
    x4 = 1, b5 = 1, x6 = -2, x0 = -5.25."""
    m = Model("family")
    m.Params.OutputFlag = 0
    m.Params.Threads = threads
    m.Params.Cuts = cuts
    x0 = m.addVar(lb=-INF, name="x0")
    x1 = m.addVar(lb=-2, name="x1")
    b2 = m.addVar(vtype=TVR.BINARY, name="b2")
    k3 = m.addVar(vtype=TVR.INTEGER, name="k3")
    x4 = m.addVar(lb=-INF, ub=1, name="x4")
    b5 = m.addVar(vtype=TVR.BINARY, name="b5")
    x6 = m.addVar(lb=-INF, ub=-2, name="x6")
    m.addConstr(x4 == max_([b2, x1, b2]))
    m.addConstr(b5 == or_([b2, b2, b2]))
    m.addConstr(x6 == min_([x4, k3, x1]))
    m.addConstr(-0.5 * b5 + 3 * x1 + 3 * k3 == 2.5)
    m.addConstr(-0.5 * b5 - 2 * x0 + x6 >= 4)
    m.setObjective(x6 + 2 * x4 - 2 * b2 - 2 * x1, TVR.MAXIMIZE)
    m.update()
    return m


def with_redundant_rows():
    """Without the or constraint and the last row, objective 0; two rows that never bind add
    continuous columns with costs (strong branching once fathomed the root: INFEASIBLE)."""
    m = Model("redundant")
    m.Params.OutputFlag = 0
    m.Params.Cuts = 0
    x1 = m.addVar(lb=-2)
    b2 = m.addVar(vtype=TVR.BINARY)
    k3 = m.addVar(vtype=TVR.INTEGER)
    x4 = m.addVar(lb=-INF, ub=1)
    b5 = m.addVar(vtype=TVR.BINARY)
    x6 = m.addVar(lb=-INF, ub=-2)
    m.addConstr(x4 == max_([b2, x1, b2]))
    m.addConstr(x6 == min_([x4, k3, x1]))
    m.addConstr(-0.5 * b5 + 3 * x1 + 3 * k3 == 2.5)
    a = m.addVar(obj=1)
    c = m.addVar(obj=1)
    m.addConstr(b2 + a >= 0)
    m.addConstr(b5 + c >= 0)
    return m


def relaxed(names):
    """The family's feasibility relaxation over the bounds of the named variables: 0 is reachable."""
    def build():
        m = family(threads=1, cuts=0)
        vs = [m.getVarByName(n) for n in names]
        m.feasRelax(0, False, vs, [1.0] * len(vs), [1.0] * len(vs), None, None)
        return m
    return build


def solved_twice():
    """The relaxation over all bounds, solved again from the incumbent of the first solve."""
    m = relaxed(["x1", "b2", "k3", "x4", "b5", "x6"])()
    m.optimize()
    m.getVarByName("x0").UB = 0.0
    return m


@pytest.mark.parametrize("build, optimum", [
    (with_redundant_rows, 0.0),
    (family, 2.0),
    (relaxed(["x1", "b2", "k3", "x4", "b5", "x6"]), 0.0),
    (relaxed(["x1", "x4", "x6"]), 0.0),
    (relaxed(["b2", "b5"]), 0.0),
    (relaxed(["k3"]), 0.0),
    (solved_twice, 0.0),
], ids=["redundant rows", "family", "relax all bounds", "relax continuous", "relax binaries", "relax k3",
        "from an incumbent"])
def test_search_keeps_the_optimum(build, optimum):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m = build()
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)


@pytest.mark.parametrize("threads", [0, 1, 2])
def test_minimal_bound_relaxation_of_a_feasible_mip_costs_nothing(threads):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m = family(threads=threads)
    assert m.feasRelaxS(0, True, True, False) == pytest.approx(0.0, abs=1e-6)


def test_a_search_restarted_on_fewer_columns_reports_a_bound_that_holds():
    """cap6000: reduced-cost fixing restarts the search on fewer columns (on one thread: several
    threads do not restart); that search stops on a gap of its own and tells the first one it is
    complete, whose bound then became the incumbent's value, above the optimum."""
    text = gzip.decompress((DATA / "miplib3" / "cap6000.gz").read_bytes()).decode()
    m = model_of(parse_mps(text), "cap6000")
    m.setParam("MIPGap", 5e-5)
    m.setParam("Threads", 1)
    m.optimize()
    optimum = -2451377.0
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjBound <= optimum + 1e-9 * abs(optimum) <= m.ObjVal + 2e-9 * abs(optimum)
    m.dispose()


def test_a_model_that_integer_preprocessing_empties_is_solved_without_a_crash():
    """The least-violation model of a small MIP whose violation is held at its least: preprocessing
    fixes every column, leaving one at an infinite bound, and its way back asserted (the process ended)."""
    m = Model()
    m.Params.OutputFlag = 0
    x, b = m.addVar(lb=-INF, ub=8, vtype="I", name="x"), m.addVar(vtype="B", name="b")
    r0 = m.addConstr(-3.5 * x + 0.5 * b <= -10.0)
    r1 = m.addConstr(2 * x <= 6.0)
    m.addRange(-1.0 * x, -3.0, 0.0)
    m.addGenConstrIndicator(b, 0, 0.5 * x, "<", 2.0)
    m.setObjective(x + b, TVR.MAXIMIZE)
    assert m.feasRelax(0, True, [x, b], [2.0, 2.0], [10.0, 10.0], [r0, r1], [10.0, 0.5]) == 0.0
    m.optimize()
    assert m.Status == TVR.OPTIMAL and (x.X, b.X) == (3.0, 1.0)
    assert not broken(m)


def log_with_a_capped_binary(free_cost=0.0):
    """y = log2(x) over rows that bound x, with a violation column a <= 1e4 b on a row and a binary b
    that a row caps at 5e-7. The relaxation takes b = 5e-7 as integral (a = 5e-3 makes up the row);
    b branched to 0 kept 8e-8 within the primal tolerance, 8e-4 of the row, and the search fathomed
    every node that holds the optimum (x ~ 1.2023): INFEASIBLE. free_cost: of a column that only
    `f >= 0` holds, which makes the model unbounded."""
    m = Model()
    m.Params.OutputFlag = 0
    k = m.addVar(lb=-INF, vtype="I", name="k")
    x, y, f = m.addVar(lb=-INF, name="x"), m.addVar(lb=-INF, name="y"), m.addVar(lb=-INF, name="f")
    a, b = m.addVar(name="a"), m.addVar(vtype="B", name="b")
    m.addConstr(2 * k >= 10)
    m.addConstr(2 * x <= 4.5625)
    m.addConstr(0.5 * k + 3 * x + 2 * y + a >= 6.638485626056909)
    m.addConstr(k >= 2)
    m.addConstr(k <= 5)
    m.addConstr(x >= 0.25)
    m.addConstr(x <= 5)
    m.addConstr(y >= -0.9776321869715454)
    m.addConstr(y <= 11.022367813028454)
    m.addConstr(f >= 0)
    m.addConstr(a <= 1e4 * b)
    m.addConstr(2 * b <= 1e-6)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLogA(x, y, 2)
    m.setObjective(-y - k + free_cost * f, TVR.MAXIMIZE)
    return m


def test_a_binary_that_a_row_caps_below_its_tolerance_keeps_the_optimum():
    m = log_with_a_capped_binary()
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(-5.2657925, abs=1e-5)
    m = log_with_a_capped_binary(free_cost=0.5)
    m.optimize()
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)


def log_and_sine_with_least_violation():
    """y = log2(x) and s = sin(t) with four rows, relaxed to hold the least violation of its rows (none):
    the relaxation of the root was optimal only in CLP's scaled model; CBC took it for a solution,
    found its rows unmet by 1e-7 once it checked it and dropped the root: INFEASIBLE."""
    m = Model()
    m.Params.OutputFlag = 0
    v = [m.addVar(lb=lb, ub=ub, name=f"v{j}") for j, (lb, ub) in enumerate([
        (3.0, 3.0), (-INF, INF), (-1.25, 3.75), (-3.75, INF), (0.25, 5.0), (-INF, 3.0223678130284544),
        (-4.0, 4.0), (-2.909297426825682, 9.090702573174319)])]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrLogA(v[4], v[5], 2)
        m.addGenConstrSin(v[6], v[7])
    m.addConstr(-3 * v[0] - 0.5 * v[1] >= -12.0)
    m.addConstr(-6 * v[4] <= -12.1875)
    m.addConstr(-2 * v[1] - 3 * v[3] - 3 * v[7] >= -0.022107719522955094)
    m.addRange(-2 * v[3] - v[6], 9.5, 10.5)
    m.setObjective(2 * v[6] - v[3] - 0.5 * v[5] + 2 * v[2] - v[7] - 0.5 * v[4], TVR.MAXIMIZE)
    m.update()
    return m


def test_a_relaxation_optimal_only_when_scaled_keeps_its_node():
    m = log_and_sine_with_least_violation()
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    optimum = m.ObjVal
    assert m.feasRelaxS(0, True, False, True) == pytest.approx(0.0, abs=1e-6)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum, abs=1e-5)


def test_rows_that_bound_each_other_give_the_equivalent_model_settled_bounds():
    """r = |t| (a norm of t taken twice), c = max(2), e = 0.5 ** t, and rows that pin r and c through
    each other: the bounds they imply came 1e-7 loose of r = 1.5, the equivalent model's big-M values
    with them, and CBC fixed t at -1.5000001, off the rows: a node with the optimum was called
    infeasible, and the model with it."""
    m = Model()
    m.Params.OutputFlag = 0
    x, t = m.addVar(lb=-INF, name="x"), m.addVar(lb=-2, ub=2, name="t")
    e = m.addVar(lb=0.8284271247461903, ub=12.82842712474619, name="e")
    c, r = m.addVar(lb=1, ub=3, name="c"), m.addVar(lb=0.5, ub=2.5, name="r")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        m.addGenConstrExpA(t, e, 0.5)
    m.addGenConstrMax(c, [], 2)
    m.addGenConstrNorm(r, [t, t], INF)
    m.addConstr(-2.5 * c - r == -6.5)
    m.addConstr(-2 * x - 3 * t >= 4)
    m.addConstr(3 * r - c == 2.5)
    m.addConstr(2 * x - 0.5 * e >= -5.914213562373095)
    m.setObjective(-c + 2 * x + 2 * t, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert (m.ObjVal, t.X) == pytest.approx((-4.5, -1.5), abs=1e-5)


@pytest.mark.parametrize("scale, cap", [(1.0, 1e-8), (1.0, 5e-8), (10.0, 1e-7)])
def test_a_column_capped_by_a_row_within_the_zero_tolerance_maps_back_without_a_crash(scale, cap):
    """s >= 0 capped by a row of its own at a value within presolve's zero tolerance (1e-7) of 0:
    presolve makes the row s's upper bound and fixes s at it; the way back gives s its infinite
    upper bound again but left it nonbasic at that bound, and OsiPresolve asserted (the process
    ended). Feasible only with b = 1 (a = 1 asks for z <= y - 1 while z >= y): max z is -1."""
    m = Model()
    m.Params.OutputFlag = 0
    y, z, s = m.addVar(lb=-3, ub=-1, name="y"), m.addVar(lb=-INF, name="z"), m.addVar(name="s")
    a, b = m.addVar(vtype="B", name="a"), m.addVar(vtype="B", name="b")
    m.addConstr(z - s <= 0)
    m.addConstr(scale * s <= scale * cap)
    m.addConstr(z - y >= 0)
    m.addConstr(z - y + a <= 0)
    m.addConstr(z + b <= 0)
    m.addConstr(a + b == 1)
    m.setObjective(z, TVR.MAXIMIZE)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(-1.0, abs=1e-6) and (a.X, b.X) == (0.0, 1.0)


def binary_beside_one_column():
    """x >= 3 with 0.7 x - b >= 0.7 * 3 and -0.7 x + 2 b >= -0.7 * 3: b = 0 holds x at 3, b = 1
    asks for x >= 3 + 1/0.7. (0.7 * 3) / 0.7 rounds below 3, and preprocessing took the branch
    b = 0 for empty."""
    m = quiet()
    x, b = m.addVar(lb=3, ub=10, name="x"), m.addVar(vtype="B", name="b")
    m.addConstr(0.7 * x - b >= 0.7 * 3)
    m.addConstr(-0.7 * x + 2 * b >= -0.7 * 3)
    m.setObjective(x)
    return m


def min_of_two(rows):
    """x2 = min(4, x1) with x1 = 1.5 x2 - 1.5: x2 = x1 = 3 costs -5 against -3 at x2 = 4, x1 = 4.5.
    Presolved, the rows choosing the branch become two rows over one binary and x1 (the model of
    binary_beside_one_column), whose branch x2 = x1 preprocessing took for empty. rows: the choice
    written as rows over two binaries, else as a min constraint of an integer x0 held at 4."""
    m = quiet()
    x1, x2 = m.addVar(lb=2, ub=5, name="x1"), m.addVar(lb=3, ub=8, name="x2")
    m.addConstr(x1 - 1.5 * x2 == -1.5)
    if rows:
        a, b = m.addVar(vtype="B", name="a"), m.addVar(vtype="B", name="b")
        m.addConstr(x2 <= 4)
        m.addConstr(x2 - a >= 3)
        m.addConstr(x2 - x1 <= 0)
        m.addConstr(x2 - x1 - 2 * b >= -2)
        m.addConstr(a + b == 1)
        m.setObjective(2 * x1 - x2 - 8)
    else:
        x0 = m.addVar(lb=-INF, vtype="I", name="x0")
        m.addRange(-x0, -4.5, -4.0)
        m.addConstr(-3 * x0 >= -16)
        m.addConstr(x2 == min_(x0, x1))
        m.setObjective(-2 * x0 + 2 * x1 - x2)
    return m


@pytest.mark.readers_disagree  # the cbc program's preprocessing takes the same branch for empty
@pytest.mark.parametrize("presolve", [-1, 1, 2])
@pytest.mark.parametrize("build, optimum, held", [
    (binary_beside_one_column, 3.0, "x"),
    (lambda: min_of_two(rows=True), -5.0, "x2"),
    (lambda: min_of_two(rows=False), -5.0, "x2"),
], ids=["binary beside one column", "min as rows", "min constraint"])
def test_preprocessing_keeps_a_branch_that_holds_a_column_at_its_bound(build, optimum, held, presolve):
    m = build()
    m.Params.Presolve = presolve
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)
    assert m.getVarByName(held).X == pytest.approx(3.0, abs=1e-6)


@pytest.mark.readers_disagree  # the cbc program's preprocessing fixes the integer too
@pytest.mark.parametrize("presolve", [-1, 1, 2])
def test_preprocessing_keeps_a_branch_where_two_rows_pin_a_column(presolve):
    """x0 = 0 leaves x1 one value, 1.879..., which r0 bounds from above and r3 (x2 substituted by the
    equality) from below: a quotient rounded past it, preprocessing fixed x0 at 1 and the search
    ended at -0.871 against the optimum 0.879. Found in the binaries that SOS sets once became."""
    m = quiet()
    x0 = m.addVar(lb=-3, ub=1, vtype=TVR.INTEGER, name="x0")
    x1, x2 = m.addVar(lb=-5, name="x1"), m.addVar(lb=-INF, name="x2")
    z = m.addVar(vtype=TVR.BINARY, name="z")
    m.addConstr(x0 - 3 * x1 >= -5.637298214240476, name="r0")
    m.addConstr(-2 * x0 <= 0)
    m.addConstr(0.5 * x0 - x1 + 2 * x2 == -3.8790994047468255)
    m.addConstr(-2 * x1 + 0.5 * x2 <= -4.258198809493651, name="r3")
    m.addConstr(x2 + 1.2857142861105857 * z >= 0)
    m.addConstr(x1 - 2.2124327380801607 * z <= 0)
    m.setObjective(-2 * x0 + x1 + x2, TVR.MAXIMIZE)
    m.Params.Presolve = presolve
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(0.8790994047468255, abs=1e-6) and x0.X == 0.0


@pytest.mark.parametrize("name, optimum, root_only", [
    ("enigma", 0.0, False),  # pure integer: one try of the feasibility pump
    ("dsbmip", -305.19817501, True),  # continuous columns: the pump's later tries find the optimum
])
def test_the_default_search_setup_keeps_the_optimum(name, optimum, root_only):
    text = gzip.decompress((DATA / "miplib3" / f"{name}.gz").read_bytes()).decode()
    m = model_of(parse_mps(text), name)
    m.setParam("Threads", 1)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum, rel=1e-8, abs=1e-9)
    assert m.ObjBound <= m.ObjVal + 1e-6
    if root_only:
        assert m.NodeCount == 0
    m.dispose()


def solved_with_log(name, threads, tmp_path, **params):
    """The MIPLIB 3 model `name` solved on `threads` (and other parameters), and the text its solve
    logged."""
    text = gzip.decompress((DATA / "miplib3" / f"{name}.gz").read_bytes()).decode()
    m = model_of(parse_mps(text), name)
    log = tmp_path / "solver.log"
    m.setParam("OutputFlag", 1)
    m.setParam("LogToConsole", 0)
    m.setParam("LogFile", str(log))
    m.setParam("Threads", threads)
    for param, value in params.items():
        m.setParam(param, value)
    m.optimize()
    m.setParam("LogFile", "")
    return m, log.read_text(encoding="utf-8")


def test_candidates_that_a_heuristics_own_search_turned_down_leave_the_search_as_it_ended(tmp_path):
    """In ten teams a small search that one of CBC's heuristics runs turns candidates down. The
    search itself had proven its optimum; it ran again with integrality held tighter (320 nodes in
    all instead of 105) and ended on the second tree's bound, 920: a gap of 0.43%, called OPTIMAL."""
    m, log = solved_with_log("10teams", 1, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(924) and m.ObjBound == pytest.approx(924)
    assert "searching again" not in log
    m.dispose()


@pytest.mark.parametrize("threads", [1, 0, 4])
def test_a_search_on_every_core_reaches_the_optimum_of_one_thread(tmp_path, threads):
    """The node LPs of cap6000 are large (2,176 rows, 6,000 columns): with Threads 0 its search
    runs on every core, each thread taking nodes as they come and seeing the others' incumbents;
    a thread count the user sets runs CBC's deterministic threads; the optimum is the one
    thread's, within the gap the search stops at."""
    m, log = solved_with_log("cap6000", threads, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    optimum = -2451377  # published
    assert m.ObjBound <= optimum + 1e-6 <= m.ObjVal + 2e-6
    assert m.ObjVal - optimum <= m.Params.MIPGap * abs(m.ObjVal)
    # CBC reports how each of its threads fared
    parallel = threads != 1 and len(os.sched_getaffinity(0)) > 1
    assert ("Cbc0030I" in log) == parallel
    m.dispose()


@pytest.mark.parametrize("node_limit", [None, 4000])
def test_a_long_search_on_one_thread_goes_on_on_every_core(tmp_path, node_limit):
    """stein45's nodes are too small for CBC's threads at the start (about 9 s and 50,637 nodes on
    one thread): after its first second the search goes on on every core from its incumbent, to
    the optimum or within what is left of the node limit."""
    params = {} if node_limit is None else {"NodeLimit": node_limit}
    m, log = solved_with_log("stein45", 0, tmp_path, **params)
    assert broken(m) == []
    if node_limit is None:
        assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(30)  # published
    else:
        assert m.Status == TVR.NODE_LIMIT and m.NodeCount <= node_limit
    parallel = len(os.sched_getaffinity(0)) > 1
    assert ("The search goes on with" in log) == parallel
    # the search on every core starts from the incumbent as its own, its heuristics from it too
    assert ("found by handed incumbent" in log) == parallel
    assert "searching again" not in log
    m.dispose()


@pytest.mark.parametrize("threads", [0, 1])
def test_a_search_on_one_thread_races_others_with_other_random_choices(tmp_path, threads):
    """ten teams' tree swings with the random choices that pick among equal vertices (70 to 4,743
    nodes on one thread): with Threads 0 a search kept to one thread runs as several at once, each
    with its own choices, and the first to finish answers with its own counts. A thread count the
    user sets keeps one search, the same run after run."""
    m, log = solved_with_log("10teams", threads, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(924) and m.ObjBound == pytest.approx(924)  # published
    assert 0 <= m.NodeCount < 5000
    racing = threads == 0 and len(os.sched_getaffinity(0)) > 1
    assert ("Raced " in log) == racing
    if not racing:
        again, _ = solved_with_log("10teams", threads, tmp_path)
        assert (again.NodeCount, again.IterCount) == (m.NodeCount, m.IterCount)
        again.dispose()
    m.dispose()


def test_a_search_handed_over_cuts_off_a_step_below_the_incumbent(tmp_path):
    """vpm2's search on one thread hands over to one on every core once it runs a second: knowing
    the incumbent (13.75) only as a cutoff, that one pruned no node by the objective's step of 0.25
    (2,040 nodes against 552). Its own incumbent, cut off a step below, the tree it runs out proves
    the incumbent optimal."""
    m, log = solved_with_log("vpm2", 0, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(13.75) and m.ObjBound == pytest.approx(13.75)  # published
    m.dispose()


def knapsack(seed, items, rows, threads):
    """A multi-dimensional knapsack: weights 1 to 1,000, capacities half of each row's weight,
    profits correlated with the weights."""
    rng = np.random.default_rng(seed)
    weight = rng.integers(1, 1001, (rows, items))
    m = quiet("knapsack")
    x = m.addMVar(items, vtype=TVR.BINARY)
    m.addConstr(weight @ x <= np.floor(0.5 * weight.sum(1)))
    m.setObjective(np.round(weight.sum(0) / rows + rng.integers(1, 501, items)) @ x, TVR.MAXIMIZE)
    m.Params.Threads = threads
    return m


@pytest.mark.parametrize("seed, items, rows", [(1, 60, 5), (2, 40, 5)])
def test_a_thread_count_the_user_sets_keeps_a_search_of_small_nodes_on_one_thread(seed, items, rows):
    """CBC's deterministic threads lost 2 to 6 times to one thread on knapsacks (their nodes are
    small, solved as whole sub-trees on one thread): Threads 4 searches as Threads 1 does, the same
    tree, and its answer keeps the model."""
    searches = []
    for threads in (1, 4, 0):
        m = knapsack(seed, items, rows, threads)
        m.optimize()
        assert m.Status == TVR.OPTIMAL and broken(m) == []
        searches.append((m.ObjVal, m.NodeCount, m.IterCount))
        m.dispose()
    assert searches[1] == searches[0]
    assert searches[2][0] == pytest.approx(searches[0][0], rel=1e-4)


def test_a_node_limit_keeps_one_search(tmp_path):
    """Racing searches each under the limit: the first to end was the one the limit stopped, or one
    that proved its optimum within it, as the machine's load had it."""
    m, log = solved_with_log("pk1", 0, tmp_path, NodeLimit=300)
    assert "Raced " not in log
    assert m.Status == TVR.NODE_LIMIT and m.NodeCount <= 300 and m.SolCount > 0 and broken(m) == []
    m.dispose()


# Seconds a stopped solve may take to return on the slowest of machines: a search that missed the stop
# runs on for hours.
HANG = 300


@pytest.mark.parametrize("stop", ["TimeLimit", "terminate"])
def test_every_search_of_a_race_ends_at_a_limit_or_a_stop(stop):
    """A knapsack of 250 items and 10 rows searches for hours (CBC's program: a gap of 0.2% after a
    minute), its searches racing once the first has run 0.1 s. A time limit or terminate during the
    race ends each of them, and the solve returns with the first one's status: one that ran on would
    hold it past the guard."""
    m = knapsack(5, 250, 10, 0)
    solver = threading.Thread(target=m.optimize, daemon=True)
    if stop == "TimeLimit":
        m.Params.TimeLimit = 1.0
        solver.start()
        solver.join(HANG)
    else:
        solver.start()
        solver.join(1.0)
        # again until it returns: a terminate before the solve has started reaches nothing
        for _ in range(HANG):
            m.terminate()
            solver.join(1.0)
            if not solver.is_alive():
                break
    assert not solver.is_alive(), "a search of the race ran on past its stop"
    assert m.Status == (TVR.TIME_LIMIT if stop == "TimeLimit" else TVR.INTERRUPTED)
    assert m.SolCount == 0 or broken(m) == []
    m.dispose()


def test_the_threads_of_a_search_judge_their_own_candidates(tmp_path):
    """misc03's threads find candidates before the main search holds one. CBC hands every thread
    one event handler, which read the main model: there each candidate looked turned down, and the
    search ran again with integrality held tighter (2.3 s and 355 nodes instead of 1.4 s and 205)."""
    m, log = solved_with_log("misc03", 2, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(3360)  # published
    assert "searching again" not in log
    m.dispose()


def test_a_restarted_search_that_ran_its_tree_out_is_bounded_by_its_incumbent(tmp_path):
    """CBC restarts bell3a's search on the smaller model that reduced-cost fixing leaves. The bound
    of the restarted search was read before CBC set it to the incumbent's value at the end of its
    tree: OPTIMAL with the root's bound, 873,792 against 878,430 (a gap of 0.53%)."""
    m, log = solved_with_log("bell3a", 1, tmp_path)
    assert "restarting search" in log
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(878430.316)  # published
    assert m.ObjVal - m.ObjBound <= m.Params.MIPGap * abs(m.ObjVal)
    m.dispose()


def test_a_search_that_meets_its_incumbent_again_a_trifle_off_goes_on_as_it_was(tmp_path):
    """rgn's search meets its incumbent again at many nodes, the binaries up to 1e-5 off integral.
    CBC turns the rounded point down as no better than the cutoff, and takes the node along: each
    looked as if it might hold better solutions, and the search ran again with integrality held
    tighter (twice the time). Such a node holds nothing beyond the gap the search may stop at, and
    its value bounds what it dropped."""
    m, log = solved_with_log("rgn", 1, tmp_path)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(82.2)  # published
    assert "searching again" not in log
    assert m.ObjBound <= m.ObjVal and m.MIPGap <= m.Params.MIPGap
    m.dispose()


@pytest.mark.parametrize("presolve", [-1, 1, 2])
@pytest.mark.parametrize("sense, optimum", [(None, 0.0), (TVR.MAXIMIZE, 0.0), (TVR.MINIMIZE, -2.0)])
def test_rows_that_preprocessing_leaves_over_integers_keep_their_solutions(sense, optimum, presolve):
    """Preprocessing substitutes s out of 3 x0 - 3 x1 - x2 - s = 0 (s in [-14.5, -13]), leaving a row
    over integers with a fractional side, whose two-step MIR cuts cut off every solution: INFEASIBLE.
    The solutions: x2 = 2, x1 = x0 + 4, x0 in {-2, -1, 0}. Found by the IIS fuzz family (model 1407)."""
    m = Model("integral row")
    m.Params.OutputFlag = 0
    m.Params.Presolve = presolve
    x0 = m.addVar(lb=-3, vtype=TVR.INTEGER, name="x0")
    x1 = m.addVar(lb=-INF, vtype=TVR.INTEGER, name="x1")
    x2 = m.addVar(ub=3, vtype=TVR.INTEGER, name="x2")
    s = m.addVar(lb=-14.5, ub=-13, name="s")
    m.addConstr(-x0 + 0.5 * x1 >= 2)
    m.addConstr(3 * x0 - 3 * x1 - x2 - s == 0)
    m.addConstr(2 * x0 - x1 + 3 * x2 >= 0)
    if sense is not None:
        m.setObjective(x0 + 0, sense)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(optimum, abs=1e-6)


@pytest.mark.readers_disagree  # the outside readers' view of its terms of 2.7e11 and 1.4e12 differs in the last digits
@pytest.mark.parametrize("cuts", [-1, 1, 2])
@pytest.mark.parametrize("scale", [1.0, 1e-3, 1e-8])
def test_cuts_over_terms_far_from_one_keep_the_optimum(scale, cuts):
    """min 7.25 x0 + 5 x1 - 5 x2 over -2.66e11 x0 - 8.7e-21 x1 + 1.37e12 x2 <= 0 (the row scaled by `scale`),
    x0 in [-3.5, 3.5] and x2 free, both integer: the root's Gomory and two-step MIR cuts, derived over terms
    of 2.7e11 and 1.4e12, lost the slack's part and cut off the optimum -34.25 (at x0 = -3, x2 = -1), the
    search calling -17.5 optimal at x0 = x2 = 0."""
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.Cuts = cuts
    x0 = m.addVar(lb=-3.5, ub=3.5, vtype=TVR.INTEGER, obj=7.25)
    x1 = m.addVar(lb=-3.5, ub=10, obj=5)
    x2 = m.addVar(lb=-INF, vtype=TVR.INTEGER, obj=-5)
    m.addConstr(scale * (-265600396951.76367 * x0 - 8.736266673658117e-21 * x1 + 1373325839772.2842 * x2) <= 0)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(-34.25, abs=1e-9)
    assert m.ObjBound <= -34.25 + 1e-6
    assert [v.X for v in m.getVars()] == pytest.approx([-3.0, -3.5, -1.0])


@pytest.mark.readers_disagree  # the outside readers take points that break the equality row by 0.014 (of 2e10)
@pytest.mark.parametrize("presolve", [-1, 0])
def test_an_integer_column_far_out_leaves_the_others_held_to_whole_values(presolve):
    """min -5 x0 + x1 + x2 - 7.25 x3 + 5 x4 over 7.25 x1 - 1.28e11 x2 - 5 x3 - 3.11e10 x4 >= 0 and
    2 x0 + 1633687.887 x1 - 3321275.647 x2 - 2 x4 == 1e10 (x0 free, x1 and x3 in [-3.5, 3.5], x2 in [-10, 10],
    x4 binary; x3 continuous): the relaxation puts x0 at 5e9, where the doubles' step holds the integrality
    tolerance to 2.2e-6, and a node's x2 = -5e-7 read as integral there; rounded, it broke the equality row
    by 1.7, and the search turned its candidate down, dropped the node and called the model infeasible. x0 =
    5e9 and the rest 0 meet every row exactly."""
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.Presolve = presolve
    x0 = m.addVar(lb=-INF, obj=-5, vtype=TVR.INTEGER)
    x1 = m.addVar(lb=-3.5, ub=3.5, obj=1, vtype=TVR.INTEGER)
    x2 = m.addVar(lb=-10, ub=10, obj=1, vtype=TVR.INTEGER)
    x3 = m.addVar(lb=-3.5, ub=3.5, obj=-7.25)
    x4 = m.addVar(ub=1, obj=5, vtype=TVR.INTEGER)
    m.addConstr(7.25 * x1 - 127952031461.14384 * x2 - 5 * x3 - 31085961403.28178 * x4 >= 0)
    m.addConstr(2 * x0 + 1633687.886962507 * x1 - 3321275.6472935094 * x2 - 2 * x4 == 1e10)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal <= -2.5e10


def test_a_heuristics_full_search_of_its_sub_model_keeps_off_stdout(tmp_path):
    """In vpm2 a heuristic goes for a full search of its sub-model, which took the search's log level
    and CBC's default handler: its root, cuts and solutions were printed under LogToConsole 0."""
    path = tmp_path / "vpm2.mps.gz"
    path.write_bytes((DATA / "miplib3" / "vpm2.gz").read_bytes())
    solve = ("import sys, tavrinpy as tp\n"
             "m = tp.read(sys.argv[1])\n"
             "m.Params.LogToConsole = 0\n"
             "m.Params.Threads = 1\n"
             "m.optimize()\n"
             "sys.stderr.write(f'{m.Status} {m.ObjVal}')\n")
    child = subprocess.run([sys.executable, "-c", solve, str(path)], capture_output=True, text=True, timeout=600)
    assert child.returncode == 0, child.stderr
    assert child.stderr.split() == [str(TVR.OPTIMAL), "13.75"]
    assert child.stdout == ""


@pytest.mark.parametrize("presolve", [-1, 0])
@pytest.mark.parametrize("callback", [False, True])
def test_cuts_beside_integer_columns_open_below_keep_the_optimum(presolve, callback):
    """x3 and x4 free, x0 and x2 open below: two-step MIR cuts took the root bound to the optimum -1 and
    then cut (0, 2, 3, 0, 0) off with every other point, and the search (without preprocessing, as
    under any callback) called the model infeasible."""
    m = Model("open below")
    m.Params.OutputFlag = 0
    m.Params.Presolve = presolve
    bounds = [(-INF, 3), (0, INF), (-INF, 3), (-INF, INF), (-INF, INF)]
    x = [m.addVar(lb=lb, ub=ub, vtype=TVR.INTEGER) for lb, ub in bounds]
    m.addConstr(-2 * x[0] + 0.5 * x[1] - 2 * x[2] + x[3] == -5)
    m.addConstr(x[0] + 3 * x[1] - 2 * x[2] + x[3] + 0.5 * x[4] <= 0)
    m.addConstr(0.5 * x[0] + 0.5 * x[1] + 3 * x[3] - 2 * x[4] == 1)
    m.addConstr(-x[1] + 3 * x[2] - 3 * x[4] == 7)
    m.setObjective(-x[0] + x[1] - x[2] + x[4])
    m.optimize((lambda model, where: None) if callback else None)
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == -1


@pytest.mark.readers_disagree  # the cbc program shows its terms and sides to six digits only
@pytest.mark.parametrize("settings", [{"Threads": 1}, {"Presolve": 0, "Heuristics": 0, "Threads": 1}])
def test_a_tree_over_terms_of_7e11_keeps_its_optimum(settings):
    """Wide-range model 71500325 after integer preprocessing: a node's dual optimum met the row of terms
    of 6.9e11 to 1.2e-4, its rounding, and was taken for a point that breaks the row; the primal simplex
    from the slack basis then called the node (x0 <= 9, x2 >= -1) infeasible, and the tree ended
    "Exiting as integer gap" without the optimum 29426399195 at (0, -5885279839, 0), answering
    38280445278.1 or 29456766305.55 OPTIMAL."""
    m = Model("terms of 7e11")
    m.Params.OutputFlag = 0
    for name, value in settings.items():
        m.setParam(name, value)
    x0 = m.addVar(lb=-10, ub=10, vtype=TVR.INTEGER)
    x1 = m.addVar(lb=-INF, ub=-1702383233, vtype=TVR.INTEGER)
    x2 = m.addVar(lb=-3, ub=1, vtype=TVR.INTEGER)
    m.addConstr(76314230387.04805 * x0 + 691485890585.31824 * x2 <= 0)
    m.addConstr(-1099163999.2106287 * x0 + 5 * x1 - 9922843036.8730145 * x2 <= -29426399191.768646)
    m.setObjective(7.25 * x0 - 5 * x1 - 0.3 * x2)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal == pytest.approx(29426399195, rel=1e-9)
