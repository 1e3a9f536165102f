"""Each LP method alone and the automatic method, which races them on several threads, reach one
outcome; the race's callbacks, stops and counts; a MIP searched on several threads."""
import gzip
import os
import random
import textwrap
import threading
import time
from pathlib import Path

import pytest

from tavrinpy import LinExpr
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...hard_models import market_split, run_script
from ...log_capture import logged  # noqa: F401  (fixture)
from ...outside_readers import model_of, parse_mps
from ...planning_models import multicommodity_flow
from ...solution_checks import broken

CORES = len(os.sched_getaffinity(0))
RUNS = [(-1, 1), (-1, 3), (0, 0), (1, 0), (2, 0)]  # (Method, Threads): automatic on one and three threads, each method
PERIODS = 1500  # the dual needs more than its head start of 1000 iterations: the others join the race
HEAD_START = 0.1  # seconds of its own processor time: the dual runs alone this long at most (or 1000 iterations)
DATA = Path(__file__).parents[3] / "data"


def planning(m, capacity=40.0, equal_costs=False, reward=0.0, periods=PERIODS):
    """Production over PERIODS periods: make_t <= capacity, stock carried on at a holding cost,
    stock_{t-1} + make_t - stock_t = demand_t. Each row holds three columns, so the barrier's normal
    matrix is banded and the barrier takes part in the race. Equal costs make it degenerate; a
    reward for the final stock with unlimited capacity makes it unbounded."""
    rng = random.Random(5)
    make = [m.addVar(ub=capacity, obj=1.0 if equal_costs else rng.randint(5, 15)) for _ in range(periods)]
    stock = [m.addVar(obj=0.0 if equal_costs else 1.0) for _ in range(periods)]
    stock[-1].Obj = -reward
    for t in range(periods):
        terms = [(1.0, make[t]), (-1.0, stock[t])] + ([(1.0, stock[t - 1])] if t else [])
        m.addLConstr(LinExpr(terms), TVR.EQUAL, rng.randint(10, 30))
    m.update()


def ranged_with_free_columns(m):
    """min x - y + 2z  with x, y free:  1 <= x + y <= 4,  -2 <= x - y + z <= 3,  y <= 2 + z; optimum -2."""
    x, y = m.addVar(lb=-TVR.INFINITY), m.addVar(lb=-TVR.INFINITY)
    z = m.addVar(ub=5)
    m.addRange(x + y, 1, 4)
    m.addRange(x - y + z, -2, 3)
    m.addLConstr(y - z, TVR.LESS_EQUAL, 2)
    m.setObjective(x - y + 2 * z)
    m.update()


LPS = {
    "optimal": lambda m: planning(m),
    "degenerate": lambda m: planning(m, equal_costs=True),
    "infeasible": lambda m: planning(m, capacity=15.0),
    "unbounded": lambda m: planning(m, capacity=TVR.INFINITY, reward=100.0),
    "ranged-free": ranged_with_free_columns,
}


def solve(build, method, threads):
    m = Model("lp")
    m.setParam("OutputFlag", 0)
    build(m)
    m.setParam("Method", method)
    m.setParam("Threads", threads)
    m.optimize()
    return m


@pytest.mark.parametrize("name", LPS)
def test_every_method_and_the_race_reach_one_outcome(name):
    outcomes = set()
    for method, threads in RUNS:
        m = solve(LPS[name], method, threads)
        if m.Status == TVR.OPTIMAL:
            assert broken(m) == []
            assert len(m.getAttr("VBasis")) == m.NumVars and len(m.getAttr("CBasis")) == m.NumConstrs
            outcomes.add((m.Status, round(m.ObjVal, 6)))
        else:
            outcomes.add((m.Status, None))
        m.dispose()
    expected = {"infeasible": TVR.INFEASIBLE, "unbounded": TVR.UNBOUNDED}.get(name, TVR.OPTIMAL)
    assert len(outcomes) == 1 and outcomes.pop()[0] == expected


@pytest.mark.parametrize("periods", [60, PERIODS])
def test_the_race_names_its_methods_and_its_winner(logged, periods):
    """An LP that the dual solves within its head start runs no race and logs none."""
    m = logged.model
    planning(m, periods=periods)
    m.setParam("Threads", 3)
    m.optimize()
    text = "\n".join(logged.lines())
    methods = {2: "dual simplex and primal simplex"}.get(CORES, "dual simplex, primal simplex and barrier")
    raced = f"Concurrent LP: {methods} on {min(CORES, 3)} threads" in text
    if periods == PERIODS:
        assert raced == (CORES > 1)
    elif m.Runtime < HEAD_START:  # a machine too busy to give the dual its head start's worth may race it
        assert not raced
    winner = [line for line in text.splitlines() if line.startswith("Solved with ")]
    assert len(winner) == raced and m.Status == TVR.OPTIMAL
    # the counts are the winner's: barrier iterations only where the barrier won
    assert m.IterCount > 0 and (m.BarIterCount > 0) == (winner == ["Solved with barrier"])


def test_an_iteration_limit_keeps_the_dual_alone(logged):
    """The dual needs more iterations than the limit, the barrier far fewer: in a race the barrier
    proved the optimum where it got to run within the dual's iterations, and the limit stopped the
    solve where it did not, as the machine's load had it. The dual alone stops at the limit."""
    limit = 1500
    m = logged.model
    planning(m)
    m.setParam("Threads", 3)
    m.setParam("IterationLimit", limit)
    m.optimize()
    alone = solve(lambda model: (planning(model), model.setParam("IterationLimit", limit)), 1, 1)
    assert not any(line.startswith("Concurrent LP") for line in logged.lines())
    assert (m.Status, m.IterCount) == (alone.Status, alone.IterCount) == (TVR.ITERATION_LIMIT, limit)
    alone.dispose()


@pytest.mark.parametrize("method", [-1, 2])
def test_callbacks_of_every_method_run_on_the_calling_thread(method):
    """Method 2 reports its barrier iterations at BARRIER and the crossover's at SIMPLEX; reading the
    simplex values during the barrier once crashed the process."""
    m = Model("lp")
    m.setParam("OutputFlag", 0)
    planning(m)
    m.setParam("Method", method)
    seen = {TVR.Callback.SIMPLEX: [], TVR.Callback.BARRIER: []}
    threads = set()

    def callback(model, where):
        if where == TVR.Callback.SIMPLEX:
            seen[where].append((model.cbGet(TVR.Callback.SPX_ITRCNT), model.cbGet(TVR.Callback.SPX_OBJVAL)))
        elif where == TVR.Callback.BARRIER:
            seen[where].append(model.cbGet(TVR.Callback.BARRIER_ITRCNT))
        threads.add(threading.get_ident())

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL and threads == {threading.get_ident()}
    if method == 2:
        assert seen[TVR.Callback.BARRIER] == list(range(1, m.BarIterCount + 1))
        assert [count for count, _ in seen[TVR.Callback.SIMPLEX]] == list(range(1, int(m.IterCount) + 1))
    m.dispose()


def threads_of_this_process():
    return set(os.listdir("/proc/self/task"))


def until_ended(threads, seconds=60):
    """Those of `threads` still there after waiting up to `seconds` (a guard for hangs) for them to end."""
    for _ in range(100 * seconds):
        if not threads & threads_of_this_process():
            break
        time.sleep(0.01)
    return threads & threads_of_this_process()


@pytest.mark.parametrize("stop_at", ["head start", "race"])
def test_terminate_from_a_callback_stops_every_method_of_the_race(stop_at):
    """Terminated at the dual's third report, in its head start: no other method joins. Or at the first
    report once the others have joined (the log names them first), whichever method makes it. The dual
    stops there, far short of its optimum (about 2,200 iterations), every method of the race ends and
    nothing reports after the terminate."""
    if stop_at == "race" and CORES < 2:
        pytest.skip("the race needs two threads")
    warm_up = Model()
    warm_up.setParam("OutputFlag", 0)
    warm_up.addVar(obj=1.0)
    warm_up.optimize()  # what the first solve of a process starts, and keeps, is not of the race
    warm_up.dispose()
    m = Model("lp")
    m.setParam("LogToConsole", 0)
    planning(m)
    m.setParam("Threads", 3)
    before = threads_of_this_process()
    entrants, reports, at_stop = [], [], {}

    def callback(model, where):
        if where == TVR.Callback.MESSAGE and model.cbGet(TVR.Callback.MSG_STRING).startswith("Concurrent LP: "):
            entrants.append(model.cbGet(TVR.Callback.MSG_STRING))
        elif where in (TVR.Callback.SIMPLEX, TVR.Callback.BARRIER):
            reports.append(where)
            if not at_stop and (len(reports) == 3 if stop_at == "head start" else bool(entrants)):
                at_stop.update(reports=len(reports), threads=threads_of_this_process() - before)
                model.terminate()

    m.optimize(callback)
    # the dual stops in the iteration it reported last (CLP counts that one)
    assert m.Status == TVR.INTERRUPTED and len(reports) == at_stop["reports"] and m.IterCount <= len(reports) + 1
    if stop_at == "head start":
        assert entrants == []
    else:
        assert len(entrants) == 1 and entrants[0].startswith("Concurrent LP: dual simplex, primal simplex")
    assert at_stop["threads"] and until_ended(at_stop["threads"]) == set()
    m.dispose()


def test_a_time_limit_reaches_the_race():
    m = Model("lp")
    m.setParam("OutputFlag", 0)
    planning(m)
    m.setParam("TimeLimit", 1e-7)  # a deadline that passes during the start of every method
    m.optimize()
    assert m.Status == TVR.TIME_LIMIT
    m.dispose()


def test_mip_on_one_or_several_threads_reaches_one_optimum_with_repeatable_node_counts():
    found = {}
    for threads in (1, 1, 4, 4):
        m = market_split(2, 14, seed=3)  # a thousand nodes or so
        m.setParam("MIPGap", 0)
        m.setParam("Threads", threads)
        m.optimize()
        assert m.Status == TVR.OPTIMAL and m.NodeCount > 100 and broken(m) == []
        found.setdefault(threads, set()).add((round(m.ObjVal, 6), m.NodeCount))
        m.dispose()
    # each thread count searches one tree, run after run
    assert len(found[1]) == 1 and len(found[4]) == 1
    assert {obj for obj, _ in found[1]} == {obj for obj, _ in found[4]}


@pytest.mark.readers_disagree  # the cbc program's view of pilotnov rounds right-hand sides to 9 digits
@pytest.mark.parametrize("method", [0, 1, 2])
def test_an_optimum_of_the_scaled_problem_is_cleaned_up_within_the_models_own_bounds(method):
    """pilotnov: CLP's scaled optimum leaves four columns below their bound of 0 by 1.5e-5."""
    text = gzip.decompress((DATA / "netlib" / "pilotnov.mps.gz").read_bytes()).decode()
    m = model_of(parse_mps(text), "pilotnov")
    m.setParam("Method", method)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(-4497.276188, rel=1e-8)
    assert broken(m) == []
    m.dispose()


def solved_in_a_fresh_interpreter(solves):
    """Status, objective and count of broken rows and bounds of each (flow LP arguments, parameters)
    solve, run one after the other in a fresh interpreter, each model freed after its solve."""
    out = run_script(f"""
        from tavrinpy._model import Model
        from tests.model.planning_models import multicommodity_flow
        from tests.model.solution_checks import broken
        for flow, params in {solves!r}:
            m = Model()
            m.Params.OutputFlag = 0
            for name, value in params.items():
                m.setParam(name, value)
            multicommodity_flow(m, **flow)
            m.optimize()
            print(m.Status, repr(m.ObjVal), len(broken(m)))
            m.dispose()
    """, timeout=300)
    return [(int(status), float(objective), int(breaks))
            for status, objective, breaks in map(str.split, out.splitlines())]


def test_the_automatic_method_gives_the_duals_optimum_first_in_its_process():
    """A flow LP whose barrier factor fills densely (seconds a factorization) where the dual needs
    342 iterations; the first solve of a process, which raced the methods most often."""
    default, dual = solved_in_a_fresh_interpreter([({}, {}), ({}, {"Method": 1})])
    assert default[0] == dual[0] == TVR.OPTIMAL and default[2] == dual[2] == 0
    assert default[1] == pytest.approx(dual[1], rel=1e-9)


def test_methods_left_at_work_hold_up_no_later_solve_nor_the_exit():
    """The dual settles the LP 85 iterations after the others joined at its 1000th (the barrier, whose
    factor fills densely, stays out); what else joined stops on its own. Its model is freed, the next
    race is run alike, and the interpreter exits."""
    flow = {"nodes": 200, "arcs": 1000, "commodities": 40}
    first, second = solved_in_a_fresh_interpreter([(flow, {"Threads": 3})] * 2)
    assert first == second and first[0] == TVR.OPTIMAL and first[2] == 0


def test_the_race_leaves_out_a_barrier_whose_factor_fills_densely(logged):
    """The flow LP's normal matrix is sparse, yet one factorization of it takes seconds."""
    m = logged.model
    multicommodity_flow(m, nodes=200, arcs=1000, commodities=40)
    m.setParam("Threads", 3)
    m.optimize()
    entrants = [line for line in logged.lines() if line.startswith("Concurrent LP: ")]
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert not any("barrier" in line for line in entrants)


BARRIER_SCRIPT = """
    from tavrinpy._model import Model
    from tavrinpy._tvr import TVR
    from tests.model.planning_models import common_activity, multicommodity_flow, transportation
    from tests.model.solution_checks import broken

    def stop_at_factorization(model, where):
        if where == TVR.Callback.MESSAGE and "elements in sparse Cholesky" in model.cbGet(TVR.Callback.MSG_STRING):
            model.terminate()
"""


def barrier_script(body):
    """The lines `body` prints, run after BARRIER_SCRIPT in a fresh interpreter: barriers left at work
    there end with it."""
    out = run_script(textwrap.dedent(BARRIER_SCRIPT) + textwrap.dedent(body), timeout=120)
    return [tuple(map(int, line.split())) for line in out.splitlines()]


def test_a_barrier_stopped_in_its_factorization_returns_and_finishes_it_on_its_own():
    """Method 2 on the flow LP, and the barrier of a QP over the same rows, asked to stop as CLP starts
    the first factorization (seconds, looking at no stop flag): each solve ends INTERRUPTED without a
    solution, and the barrier finishes its factorization on a thread of its own. Meanwhile the LP is
    solved again and the QP freed; a third barrier waits for one of the two left at work, or meets its
    time limit. The interpreter exits while they work."""
    lp, qp, again, small = barrier_script("""
        lp = Model()
        lp.Params.LogToConsole = 0
        lp.Params.Method = 2
        multicommodity_flow(lp)
        qp = Model()
        qp.Params.LogToConsole = 0
        flow = multicommodity_flow(qp)
        qp.setObjective(qp.getObjective() + 1e-3 * (flow * flow).sum())
        small = Model()
        small.Params.OutputFlag = 0
        small.Params.Method = 2
        small.Params.TimeLimit = 1
        transportation(small, side=30)
        for m in (lp, qp):
            m.optimize(stop_at_factorization)
            print(m.Status, m.SolCount)
        qp.dispose()
        lp.Params.Method = 1
        lp.optimize()
        print(lp.Status, len(broken(lp)))
        small.optimize()
        print(small.Status, len(broken(small)) if small.SolCount else 0)
    """)
    assert lp == qp == (TVR.INTERRUPTED, 0)
    assert again == (TVR.OPTIMAL, 0)
    assert small in ((TVR.OPTIMAL, 0), (TVR.TIME_LIMIT, 0))


def test_a_barrier_meets_its_time_limit_also_inside_its_ordering():
    """The LP with a column in every row: CLP orders its dense normal matrix for seconds, looking at no
    stop flag. Within 0.2 s not even one factorization fits: the barrier does not start. Within 1.5 s
    one fits, but not the barrier: it is left to end its step on its own."""
    assert barrier_script("""
        for limit in (0.2, 1.5):
            m = Model()
            m.Params.LogToConsole = 0
            m.Params.Method = 2
            m.Params.TimeLimit = limit
            common_activity(m)
            lines = []
            m.optimize(lambda model, where: where == TVR.Callback.MESSAGE and lines.append(
                model.cbGet(TVR.Callback.MSG_STRING)))
            print(m.Status, m.SolCount, int(any(line.startswith("Barrier not started") for line in lines)))
            m.dispose()
    """) == [(TVR.TIME_LIMIT, 0, 1), (TVR.TIME_LIMIT, 0, 0)]
