"""The callback methods of Model: where rules, values read during a MIP search, proposed solutions,
cuts and lazy constraints, and their errors inside and outside a callback."""
import itertools
import math
import random

import numpy as np
import pytest

import tavrinpy as tp
from tavrinpy import TVR, TavrinError, tupledict

from ...solution_checks import broken

CB = TVR.Callback
POLLING_REFUSAL = "Parameters can not be set from a POLLING callback"
SOLUTION_REFUSAL = "where != TVR.Callback.MIP, TVR.Callback.MIPNODE, or TVR.Callback.MIPSOL"


PROFIT = [5, 4, 3, 7, 6]
WEIGHTS = [([4, 3, 2, 6, 5], 17.5), ([3, 5, 4, 1, 2], 13.5)]


def best_packing(admits=lambda point: True):
    """The optimum of `knapsack()` by enumeration, over the points that `admits` too."""
    return max(sum(c * v for c, v in zip(PROFIT, point))
               for point in itertools.product(range(4), repeat=5)
               if all(sum(a * v for a, v in zip(row, point)) <= b for row, b in WEIGHTS) and admits(point))


def knapsack():
    """max profit of integers in [0, 3] within two weight rows: a search with tree nodes."""
    m = tp.Model()
    m.Params.OutputFlag = 0
    x = m.addVars(5, vtype=TVR.INTEGER, ub=3, name="x")
    for row, b in WEIGHTS:
        m.addConstr(tp.quicksum(a * x[i] for i, a in enumerate(row)) <= b)
    m.setObjective(tp.quicksum(c * x[i] for i, c in enumerate(PROFIT)), TVR.MAXIMIZE)
    return m, x


def outcome(call):
    try:
        return "ok", call()
    except TavrinError as e:
        return e.errno, str(e)
    except Exception as e:  # the interpreter's errors, compared by type and text
        return type(e).__name__, str(e)


def record_at_each_where(model, calls):
    """Solves model with a callback that makes each call at every where it sees; the first outcome
    per (where, call name)."""
    seen = {}

    def callback(m, where):
        for name, call in calls.items():
            seen.setdefault((where, name), outcome(lambda: call(m)))

    model.optimize(callback)
    return seen


WHERE_RULES = {
    "cbGetNodeRel": (lambda m: m.cbGetNodeRel(m.getVars()), {CB.MIPNODE}, "where != TVR.Callback.MIPNODE"),
    "cbGetSolution": (lambda m: m.cbGetSolution(m.getVars()), {CB.MIPSOL}, "where != TVR.Callback.MIPSOL"),
    "cbSetSolution": (lambda m: m.cbSetSolution(m.getVars()[0], 0.0), {CB.MIP, CB.MIPNODE, CB.MIPSOL},
                      SOLUTION_REFUSAL),
    "cbUseSolution": (lambda m: m.cbUseSolution(), {CB.MIP, CB.MIPNODE, CB.MIPSOL}, SOLUTION_REFUSAL),
    "cbCut": (lambda m: m.cbCut(m.getVars()[0] <= 3), {CB.MIPNODE}, "where != TVR.Callback.MIPNODE"),
    "cbLazy": (lambda m: m.cbLazy(m.getVars()[0], TVR.LESS_EQUAL, 3), {CB.MIPNODE, CB.MIPSOL},
               "where != TVR.Callback.MIPNODE or TVR.Callback.MIPSOL"),
    "cbSetParam": (lambda m: m.cbSetParam("MIPGap", 1e-4), {CB.MIP, CB.MIPNODE, CB.MIPSOL}, POLLING_REFUSAL),
}


@pytest.fixture(scope="module")
def where_outcomes():
    m, _ = knapsack()
    m.Params.LazyConstraints = 1
    return record_at_each_where(m, {name: rule[0] for name, rule in WHERE_RULES.items()})


@pytest.mark.parametrize("name", sorted(WHERE_RULES))
def test_where_rule(where_outcomes, name):
    _, accepted, refusal = WHERE_RULES[name]
    wheres = {where for where, n in where_outcomes if n == name}
    assert {CB.POLLING, CB.MIP, CB.MIPNODE, CB.MIPSOL} <= wheres
    for where in wheres:
        result = where_outcomes[where, name]
        if where in accepted:
            assert result[0] == "ok", (where, result)
        else:
            assert result == (TVR.ERROR_CALLBACK, refusal), where


ALL_METHODS = {
    "cbGet": lambda m: m.cbGet(CB.RUNTIME),
    "cbProceed": lambda m: m.cbProceed(),
    "cbStopOneMultiObj": lambda m: m.cbStopOneMultiObj(0),
    **{name: rule[0] for name, rule in WHERE_RULES.items()},
}


@pytest.mark.parametrize("before", [
    lambda m: m.update(),
    lambda m: m.optimize(lambda model, where: None),
], ids=["no callback", "after the callback"])
@pytest.mark.parametrize("name", sorted(ALL_METHODS))
def test_outside_a_callback_the_method_says_where_it_belongs(name, before):
    m, _ = knapsack()
    before(m)
    assert outcome(lambda: ALL_METHODS[name](m)) == (
        TVR.ERROR_CALLBACK, f"{name}() can only be called from within a callback, while a solve runs it")


def test_cbget_values_at_a_new_solution():
    m, x = knapsack()
    seen = []

    def callback(model, where):
        if where == CB.MIPSOL:
            values = model.cbGetSolution(list(x.values()))
            seen.append((model.cbGet(CB.MIPSOL_OBJ), sum(c * v for c, v in zip(PROFIT, values)),
                         model.cbGet(CB.MIPSOL_SOLCNT), model.cbGet(CB.RUNTIME)))

    m.optimize(callback)
    assert seen and seen[-1][0] == pytest.approx(best_packing())
    for objective, recomputed, count, runtime in seen:
        assert objective == pytest.approx(recomputed)
        assert isinstance(count, int) and count >= 1
        assert isinstance(runtime, float) and runtime >= 0.0


MIPSOL_OFFERS = ("which offers 1000 RUNTIME, 1400 MIPSOL_SOL, 1401 MIPSOL_OBJ, 1402 MIPSOL_OBJBST, "
                 "1403 MIPSOL_OBJBND, 1404 MIPSOL_NODCNT, 1405 MIPSOL_SOLCNT")


@pytest.mark.parametrize("what, expected", [
    (CB.MIPSOL_SOL, (0, "Array data requested from cbGet()")),
    (CB.MIPNODE_REL, (TVR.Error.INVALID_ARGUMENT, "TVRgetcbwhatinfo: What code 1501 MIPNODE_REL is not offered at "
                                                  "where 4 MIPSOL, " + MIPSOL_OFFERS)),
    (CB.MIPNODE_STATUS, (TVR.Error.INVALID_ARGUMENT, "TVRgetcbwhatinfo: What code 1500 MIPNODE_STATUS is not "
                                                     "offered at where 4 MIPSOL, " + MIPSOL_OFFERS)),
    (9999, (TVR.Error.INVALID_ARGUMENT, "TVRgetcbwhatinfo: Unknown callback what code 9999")),
])
def test_cbget_refusals_at_a_new_solution(what, expected):
    m, _ = knapsack()
    seen = record_at_each_where(m, {"get": lambda model: model.cbGet(what)})
    assert seen[CB.MIPSOL, "get"] == expected


def test_cbget_what_code_is_a_32_bit_integer():
    m, _ = knapsack()
    seen = record_at_each_where(m, {"get": lambda model: model.cbGet(2**31)})
    assert seen[CB.MIPSOL, "get"] == ("OverflowError", "value too large to convert to int")


def test_node_relaxation_is_optimal_and_within_bounds():
    m, x = knapsack()
    seen = []

    def callback(model, where):
        if where == CB.MIPNODE and model.cbGet(CB.MIPNODE_STATUS) == TVR.OPTIMAL:
            seen.append(model.cbGetNodeRel(x))

    m.optimize(callback)
    assert seen and all(isinstance(rel, tupledict) for rel in seen)
    assert all(0.0 <= v <= 3.0 for rel in seen for v in rel.values())
    assert any(v != round(v) for rel in seen for v in rel.values())  # a fractional node was seen


def test_solution_shapes_and_one_library_read(solver):
    m, x = knapsack()
    seen = {}

    def callback(model, where):
        if where == CB.MIPSOL and not seen:
            solver.record()
            seen["var"] = model.cbGetSolution(x[1])
            seen["list"] = model.cbGetSolution([x[2], x[0]])
            seen["dict"] = model.cbGetSolution({"a": x[0], ("b", 1): x[2]})
            seen["empty list"] = model.cbGetSolution([])
            seen["empty dict"] = model.cbGetSolution({})
            seen["calls"] = solver.calls()

    m.optimize(callback)
    assert seen["calls"].count("TVRcbget") == 1
    assert isinstance(seen["var"], float)
    assert isinstance(seen["list"], list) and len(seen["list"]) == 2
    assert isinstance(seen["dict"], tupledict) and list(seen["dict"]) == ["a", ("b", 1)]
    assert seen["dict"]["a"] == seen["list"][1]
    assert seen["empty list"] == [] and isinstance(seen["empty dict"], tupledict) and not seen["empty dict"]


def test_failed_read_leaves_the_cache_empty(solver):
    m, x = knapsack()
    seen = []

    def callback(model, where):
        if where == CB.MIPSOL and not seen:
            solver.lib.dll.TVRtestinjectfault(b"TVRcbget", 1, 10009, b"read broke")
            seen.append(outcome(lambda: model.cbGetSolution(x[0])))
            seen.append(model._callback._sol)
            seen.append(model.cbGetSolution(x[0]))

    m.optimize(callback)
    assert seen[0] == (10009, "Failed to retrieve solution in callback")
    assert seen[1] is None and isinstance(seen[2], float)


@pytest.mark.parametrize("name, value, expected", [
    ("NoSuchParameter", 1, TVR.Error.UNKNOWN_PARAMETER),
    ("Threads", 2, TVR.Error.INVALID_ARGUMENT),
    ("MIPGap", -1.0, TVR.Error.VALUE_OUT_OF_RANGE),
    ("TimeLimit", 100, "ok"),
    ("SolutionLimit", 10.7, "ok"),
    ("NodeLimit\0x", 0, "ValueError"),  # the library would set NodeLimit
    (b"Node\xffLimit", 0, "UnicodeDecodeError"),
])
def test_cbsetparam_in_a_search(name, value, expected):
    m, _ = knapsack()
    seen = record_at_each_where(m, {"set": lambda model: model.cbSetParam(name, value)})
    assert seen[CB.MIPNODE, "set"][0] == expected
    assert seen[CB.POLLING, "set"] == (TVR.ERROR_CALLBACK, POLLING_REFUSAL)


def test_cbsetparam_changes_the_running_search():
    m, _ = knapsack()

    def callback(model, where):
        if where == CB.MIPNODE:
            model.cbSetParam("NodeLimit", 0)

    m.optimize(callback)
    assert m.Status == TVR.NODE_LIMIT
    assert m.Params.NodeLimit == TVR.INFINITY  # the model's own setting stays


def test_cbproceed_and_cbstoponemultiobj():
    m, _ = knapsack()
    seen = record_at_each_where(m, {
        "proceed": lambda model: model.cbProceed(),
        "stop": lambda model: model.cbStopOneMultiObj(0),
        "stop out of range": lambda model: model.cbStopOneMultiObj(1),
    })
    assert seen[CB.MIPNODE, "proceed"] == ("ok", None) and seen[CB.POLLING, "proceed"] == ("ok", None)
    assert seen[CB.MIPNODE, "stop"] == (TVR.Error.INVALID_ARGUMENT,
                                        "TVRcbstoponemultiobj: No multi-objective optimization is in progress")
    assert seen[CB.MIPNODE, "stop out of range"] == (TVR.Error.INDEX_OUT_OF_RANGE,
                                                     "TVRcbstoponemultiobj: Objective number 1 out of range")


def test_proposed_solution_is_used_at_a_node():
    m, x = knapsack()
    m.optimize()
    optimum = {i: x[i].X for i in range(5)}
    m.reset()
    used = []

    def callback(model, where):
        if where == CB.MIPNODE and not used:
            model.cbSetSolution(x[1], optimum[1])
            model.cbSetSolution({0: x[0], 2: x[2]}, {0: optimum[0], 2: optimum[2]})
            model.cbSetSolution([x[3], x[4]], [optimum[3], optimum[4]])
            used.append(model.cbUseSolution())
            used.append(model.cbUseSolution())  # nothing proposed any more

    m.optimize(callback)
    assert used == [pytest.approx(best_packing()), TVR.INFINITY]


def test_proposed_solution_entries():
    m, x = knapsack()
    mv = m.addMVar((2, 3), vtype=TVR.BINARY)
    seen = []

    def callback(model, where):
        if where == CB.MIPSOL and not seen:
            seen.append(outcome(lambda: model.cbSetSolution(mv, [1])))
            seen.append(outcome(lambda: model.cbSetSolution(mv, np.ones((3, 2)))))
            model.cbSetSolution(mv, np.arange(6.0).reshape(2, 3))
            seen.append(outcome(lambda: model.cbSetSolution([x[0], x[1], x[2]], [1, 2])))
            seen.append(list(model._callback._setsol))
            model._callback._setsol = None  # nothing to submit

    m.optimize(callback)
    assert seen[0] == ("ValueError", "'vars' is an MVar; 'solution' must be an ndarray")
    assert seen[1] == ("ValueError", "Mismatch between solution shape (3, 2) and MVar shape (2, 3)")
    assert seen[2] == ("IndexError", "list index out of range")
    undefined = [TVR.UNDEFINED] * 3
    assert seen[3] == [1, 2] + undefined + [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]


def test_cut_at_nodes_keeps_the_optimum(solver):
    m, x = knapsack()
    sent = []

    def callback(model, where):
        if where == CB.MIPNODE and not sent:
            solver.record()
            model.cbCut(x[0] + x[3] <= 3, TVR.GREATER_EQUAL, 100)  # sense and rhs ignored
            model.cbCut(x[4] + 0.5, TVR.LESS_EQUAL, 3.5)
            sent.append(solver.calls())

    m.optimize(callback)
    assert sent[0].count("TVRcbcut") == 2
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(best_packing())


def binary_knapsack(seed, n=30):
    """Item weights, the capacity (a third of their sum) and profits."""
    r = random.Random(seed)
    weight = [r.randint(10, 60) for _ in range(n)]
    return weight, sum(weight) // 3, [r.randint(10, 60) for _ in range(n)]


def best_load(weight, capacity, profit):
    """The binary knapsack's optimum by dynamic programming over the capacity used."""
    best = [0] * (capacity + 1)
    for w, p in zip(weight, profit):
        for c in range(capacity, w - 1, -1):
            best[c] = max(best[c], best[c - w] + p)
    return best[capacity]


def broken_cover(weight, capacity, v):
    """Items whose weights pass the capacity and whose cover cut (at most all but one of them) the
    relaxation v breaks, taken by least (1 - v) per weight; None where the cut would hold."""
    cover, load = [], 0
    for i in sorted(range(len(v)), key=lambda i: (1 - v[i]) / weight[i]):
        cover.append(i)
        load += weight[i]
        if load > capacity:
            return cover if sum(v[i] for i in cover) > len(cover) - 1 + 1e-4 else None
    return None


@pytest.mark.parametrize("seed", [9, 12, 18])
def test_cuts_at_nodes_hold_at_every_later_node(seed):
    """Each node relaxation shown at MIPNODE meets every cover cut added before it. CBC had kept a
    cut only in the branch of the node it came at, dropped one that the node's relaxation met, and
    took slack ones off: later relaxations broke a cut 10 times in 97 callbacks (seed 18)."""
    weight, capacity, profit = binary_knapsack(seed)
    m = tp.Model()
    m.Params.OutputFlag = 0
    m.Params.Cuts = 0  # the search's own covers would close it in a node or two: the tree is what is checked
    x = m.addVars(len(weight), vtype=TVR.BINARY)
    m.addConstr(tp.quicksum(w * x[i] for i, w in enumerate(weight)) <= capacity)
    m.setObjective(tp.quicksum(p * x[i] for i, p in enumerate(profit)), TVR.MAXIMIZE)
    covers, broken_at = [], []

    def callback(model, where):
        if where != CB.MIPNODE or model.cbGet(CB.MIPNODE_STATUS) != TVR.OPTIMAL:
            return
        v = model.cbGetNodeRel([x[i] for i in range(len(weight))])
        broken_at.extend((len(covers), c) for c in covers if sum(v[i] for i in c) > len(c) - 1 + 1e-6 * len(c))
        cover = broken_cover(weight, capacity, v)
        if cover:
            covers.append(cover)
            model.cbCut(tp.quicksum(x[i] for i in cover) <= len(cover) - 1)

    m.optimize(callback)
    assert len(covers) > 10 and broken_at == []
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(best_load(weight, capacity, profit), abs=1e-6)


@pytest.mark.parametrize("method", ["cbCut", "cbLazy"])
def test_cut_and_lazy_term_errors(method):
    m, x = knapsack()
    m.Params.LazyConstraints = 1
    other = tp.Model()
    y = other.addVar()
    other.update()
    removed = m.addVar()
    m.update()
    m.remove(removed)
    seen = record_at_each_where(m, {
        "other model": lambda model: getattr(model, method)(x[0] + y <= 1),
        "removed": lambda model: getattr(model, method)(x[0] + removed, TVR.LESS_EQUAL, 1),
        "numbers": lambda model: getattr(model, method)(1, TVR.LESS_EQUAL, 2),
        "bytes sense": lambda model: getattr(model, method)(x[0], b"<", 2),
    })
    assert seen[CB.MIPNODE, "other model"] == (0, "Variable not in model")
    assert seen[CB.MIPNODE, "removed"] == (0, "Variable not in model")
    assert seen[CB.MIPNODE, "numbers"] == ("TypeError", "Cannot convert int to tavrinpy._core.LinExpr")
    assert seen[CB.MIPNODE, "bytes sense"] == ("TypeError", "ord() expected string of length 1, but int found")


LONE = "{}() takes a constraint such as x + y <= 1, or lhs, sense and rhs: a {} lhs was given without {}"


@pytest.mark.parametrize("method", ["cbCut", "cbLazy"])
@pytest.mark.parametrize("args, message", [
    (lambda x: ("x[0] >= 1",), "{}() takes a constraint such as x + y <= 1, not the text 'x[0] >= 1'"),
    (lambda x: (x[0], TVR.LESS_EQUAL, "1"), "{}() takes a constraint such as x + y <= 1, not the text '1'"),
    (lambda x: (x[0] + x[1],), LONE.format("{}", "LinExpr", "sense and rhs")),
    (lambda x: (x[0], TVR.LESS_EQUAL), LONE.format("{}", "Var", "rhs")),
    (lambda x: (True,), LONE.format("{}", "bool", "sense and rhs")),
])
def test_cut_and_lazy_refuse_what_is_no_constraint_by_name(method, args, message):
    m, x = knapsack()
    m.Params.LazyConstraints = 1
    seen = record_at_each_where(m, {"call": lambda model: getattr(model, method)(*args(x))})
    assert seen[CB.MIPNODE, "call"] == ("TypeError", message.format(method))


def three_of_six():
    """max sum (i + 1) x_i over binaries with at most three chosen: the root's relaxation is integral."""
    m = tp.Model()
    m.Params.OutputFlag = 0
    x = m.addVars(6, vtype=TVR.BINARY, name="x")
    m.addConstr(x.sum() <= 3)
    m.setObjective(tp.quicksum((i + 1) * x[i] for i in range(6)), TVR.MAXIMIZE)
    return m, x


@pytest.mark.parametrize("build", [three_of_six, knapsack])
@pytest.mark.parametrize("lazy", [0, 1])
def test_terminate_at_a_solution_keeps_the_solution_the_callback_saw(build, lazy):
    """"Stop at the first plan my checks accept": the solution shown at MIPSOL and not cut off is the
    answer, with or without lazy constraints."""
    m, x = build()
    m.Params.LazyConstraints = lazy
    seen = []

    def callback(model, where):
        if where == CB.MIPSOL:
            seen.append((model.cbGet(CB.MIPSOL_OBJ), model.cbGetSolution(list(x.values()))))
            model.terminate()

    m.optimize(callback)
    assert len(seen) == 1 and m.Status == TVR.INTERRUPTED
    objective, values = seen[0]
    assert m.SolCount == 1 and m.ObjVal == pytest.approx(objective)
    assert m.getAttr("X", list(x.values())) == pytest.approx(values)
    assert broken(m) == []


def test_lazy_needs_the_parameter():
    m, x = knapsack()
    seen = record_at_each_where(m, {"lazy": lambda model: model.cbLazy(x[0] <= 1)})
    assert seen[CB.MIPSOL, "lazy"] == (
        TVR.Error.INVALID_ARGUMENT, "TVRcblazy: Lazy constraints need the parameter LazyConstraints set to 1")


def test_lazy_constraint_rejects_candidates():
    m, x = knapsack()
    m.Params.LazyConstraints = 1
    candidates = []

    def callback(model, where):
        if where == CB.MIPSOL:
            candidates.append(sum(model.cbGetSolution(x).values()))
            if candidates[-1] > 3.5:
                model.cbLazy(x.sum() <= 3)

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL and x.sum().getValue() <= 3 + 1e-6
    assert m.ObjVal == pytest.approx(best_packing(lambda point: sum(point) <= 3)) and best_packing() > m.ObjVal
    rejected = next(i for i, total in enumerate(candidates) if total > 3.5)
    assert all(total <= 3 + 1e-6 for total in candidates[rejected + 1:])


@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
def test_failing_callback_ends_the_solve_without_an_unchecked_solution():
    m, x = knapsack()
    m.Params.LazyConstraints = 1

    def callback(model, where):
        if where == CB.MIPSOL:
            raise ZeroDivisionError("candidate")

    with pytest.raises(TavrinError) as e:
        m.optimize(callback)
    assert e.value.errno == TVR.ERROR_CALLBACK
    assert m.Status == TVR.INTERRUPTED and m.SolCount == 0


# Rows given only lazily: a MIPSOL callback adds each one the candidate breaks.

def holds(row, values):
    """row: (coefficients, sense, rhs) over the model's variables in order."""
    activity = sum(c * v for c, v in zip(row[0], values))
    return {"<": activity <= row[2] + 1e-6, ">": activity >= row[2] - 1e-6, "=": abs(activity - row[2]) <= 1e-6}[row[1]]


def solved_with_lazy_rows(build, lazy_rows, **params):
    """The model of `build` solved with `lazy_rows` held back, each added by the callback where a
    candidate breaks it; the model and its columns."""
    m = tp.Model()
    m.Params.OutputFlag = 0
    m.Params.LazyConstraints = 1
    for name, value in params.items():
        m.setParam(name, value)
    x, obj, sense = build(m)
    m.setObjective(tp.quicksum(c * v for c, v in zip(obj, x)), sense)

    def add_broken_rows(model, where):
        if where == CB.MIPSOL:
            values = model.cbGetSolution(x)
            for coeffs, sense_char, rhs in lazy_rows:
                if not holds((coeffs, sense_char, rhs), values):
                    model.cbLazy(tp.quicksum(c * v for c, v in zip(coeffs, x)), sense_char, rhs)

    m.optimize(add_broken_rows)
    return m, x


def two_integers(m):
    return [m.addVar(vtype=TVR.INTEGER, ub=3), m.addVar(vtype=TVR.INTEGER, ub=3)], [1, 2], TVR.MAXIMIZE


def two_integers_in_a_row(m):
    x = two_integers(m)[0]
    m.addConstr(2 * x[0] + 2 * x[1] <= 9)
    return x, [1, 2], TVR.MAXIMIZE


def two_bounded_and_a_free_binary(m):
    """The root relaxation is integral (the binary in no row) and only the lazy row cuts it off."""
    x = [m.addVar(lb=-5, ub=5), m.addVar(lb=-5, ub=5), m.addVar(vtype=TVR.BINARY)]
    return x, [1, 1, 0], TVR.MAXIMIZE


def knapsack_items(m):
    return [m.addVar(vtype=TVR.INTEGER, ub=3) for _ in PROFIT], PROFIT, TVR.MAXIMIZE


def integer_in_no_row(m):
    """Without the lazy row k improves without limit (found by the random call sequences)."""
    return [m.addVar(lb=-3, vtype=TVR.INTEGER)], [-0.5], TVR.MINIMIZE


def integer_without_lower_bound_beside_a_row(m):
    x = [m.addVar(lb=-TVR.INFINITY, ub=5.5), m.addVar(lb=-TVR.INFINITY, ub=6, vtype=TVR.INTEGER)]
    m.addConstr(x[0] == 4.5)
    return x, [-1, 1], TVR.MINIMIZE


@pytest.mark.parametrize("build, lazy_rows, optimum", [
    (two_integers, [([1, 1], "<", 1)], 2),
    (two_integers_in_a_row, [([1, -1], "=", 1)], 4),
    (two_bounded_and_a_free_binary, [([1, 0, 0], "<", 1)], 6),
    (two_bounded_and_a_free_binary, [([1, 1, 0], "<", 1)], 1),
    (knapsack_items, [(row, "<", b) for row, b in WEIGHTS], best_packing()),
    (integer_in_no_row, [([1], "=", -2)], 1),
    (integer_without_lower_bound_beside_a_row, [([-1, 0.5], "=", -2.5)], -0.5),
], ids=["integers", "integers-in-a-row", "integral-root-bound", "integral-root-sum", "knapsack-rows",
        "integer-in-no-row", "integer-without-lower-bound"])
def test_lazy_rows_give_the_optimum_of_the_model_with_them(build, lazy_rows, optimum):
    m, x = solved_with_lazy_rows(build, lazy_rows)
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(optimum)
    assert all(holds(row, [v.X for v in x]) for row in lazy_rows)


def integers_and_a_continuous_in_an_equality(m):
    """CBC takes the root's integral relaxation as its candidate before it cuts (found by the lazy
    fuzz family, model 100109)."""
    x = [m.addVar(vtype=TVR.BINARY), m.addVar(lb=-3, ub=2, vtype=TVR.INTEGER), m.addVar(lb=-4, ub=-2),
         m.addVar(lb=1, ub=3, vtype=TVR.INTEGER)]
    m.addConstr(-2 * x[0] + 2 * x[1] - 3 * x[2] == 5)
    return x, [-3, 0, 0, 2.5], TVR.MAXIMIZE


# A lazy row that no point within the bounds meets. The root's candidate rejected as CBC takes it, the
# search is done again with the lazy rows as rows, and finds its relaxation without a point before any
# tree: it kept the first search's word that a tree was given up, and was searched again until its
# time limit.
@pytest.mark.parametrize("build, lazy_rows", [
    (integers_and_a_continuous_in_an_equality, [([0, 0, 0, 2], "<", 1)]),
    (two_integers, [([2, 0], "<", -1)]),
    (two_integers_in_a_row, [([1, 1], ">", 7)]),
    (two_bounded_and_a_free_binary, [([1, 0, 0], "<", -6)]),
], ids=["candidate-taken-at-the-root", "integers", "integers-in-a-row", "integral-root"])
def test_lazy_rows_that_no_point_meets_prove_the_model_infeasible(build, lazy_rows):
    m, _ = solved_with_lazy_rows(build, lazy_rows, TimeLimit=30)
    assert m.Status == TVR.INFEASIBLE and m.SolCount == 0


@pytest.mark.filterwarnings("ignore:Model.addGenConstrCos:DeprecationWarning")
def test_lazy_row_holds_after_general_constraints_are_polished():
    """The search's solution (x = 0 by the lazy row) has its continuous columns solved again once
    the general constraints are met; that solve must hold the lazy row too."""
    m = tp.Model()
    m.Params.OutputFlag = 0
    m.Params.LazyConstraints = 1
    x = m.addVar(ub=3)
    y = m.addVar(lb=-1, ub=1)
    b = m.addVars(3, vtype=TVR.BINARY)
    m.addGenConstrCos(x, y)
    m.addGenConstrAnd(b[0], [b[1], b[2]])
    m.addGenConstrAnd(b[1], [b[0], b[2]])
    m.setObjective(x - 2 * y + b.sum(), TVR.MAXIMIZE)
    candidates = []

    def cap_x_at_the_first_candidate(model, where):
        if where == CB.MIPSOL:
            candidates.append(model.cbGetSolution(x))
            if len(candidates) == 1:
                model.cbLazy(x <= 0)

    m.optimize(cap_x_at_the_first_candidate)
    assert candidates[0] > 0.5  # cut off by the lazy row
    assert m.Status == TVR.OPTIMAL and x.X <= 1e-6
    assert m.ObjVal == pytest.approx(1.0)


@pytest.mark.parametrize("objective, lazy, status, optimum", [("x2", True, TVR.OPTIMAL, 4.0),
                                                              ("x2", False, TVR.OPTIMAL, 4.0),
                                                              ("x0", True, TVR.UNBOUNDED, None)])
def test_a_free_variable_under_a_max_with_a_callback_is_unbounded_only_where_the_objective_follows_it(
        objective, lazy, status, optimum):
    """x0 has no lower bound and costs nothing under the max: the search leaves it as far out as the
    engine lets it. With a callback the model is judged as without one, lazy rows included."""
    m = tp.Model()
    m.Params.OutputFlag = 0
    m.Params.LazyConstraints = 1
    x0 = m.addVar(lb=-TVR.INFINITY, ub=0.75)
    x1, x2 = m.addVar(lb=4, ub=5), m.addVar(lb=4, ub=5)
    x3 = m.addVar(lb=-TVR.INFINITY)
    m.addVar(vtype=TVR.BINARY)
    m.addConstr(-3 * x1 + 3 * x2 == 0)
    m.addConstr(x0 - 3 * x2 <= -13.25)
    m.addGenConstrMax(x1, [x0], 4)
    m.addGenConstrAbs(x3, x2)
    m.setObjective({"x2": x2, "x0": x0}[objective] + 0)
    added = []

    def cap_x3_at_the_first_candidate(model, where):
        if where == CB.MIPSOL and lazy and not added:
            model.cbLazy(-3 * x2 - 2 * x3 <= -19)
            added.append(True)

    m.optimize(cap_x3_at_the_first_candidate)
    assert m.Status == status
    if optimum is not None:
        assert m.ObjVal == pytest.approx(optimum)
        assert -3 * x2.X - 2 * x3.X <= -19 + 1e-6


def test_lazy_rows_of_an_unbounded_model_end_without_a_crash():
    """Found by the random call sequences: CBC reported a solution of a search it runs inside the
    search before holding any, and the engine copied it from nowhere (the process ended)."""
    m = tp.Model()
    m.Params.OutputFlag = 0
    m.Params.LazyConstraints = 1
    b = m.addVar(vtype=TVR.BINARY)
    y, z = m.addVar(lb=5, ub=6.5), m.addVar(lb=-3.75, ub=1.75)
    n = m.addVar(lb=-TVR.INFINITY, vtype=TVR.INTEGER)
    w, r = m.addVar(lb=-3), m.addVar()
    m.addGenConstrMin(w, [], -2)
    m.setObjective(-2 * y + 3 * r, TVR.MAXIMIZE)
    rows = [({n: -0.5, y: 1}, "=", 3.0), ({y: -2, n: 2, z: -2}, "<", 5.5), ({b: 3, w: 3}, "<", -6.0),
            ({w: 3, b: 3, y: 1}, "=", -0.5)]
    added = []

    def add_all_at_the_first_candidate(model, where):
        if where == CB.MIPSOL and not added:
            for coeffs, sense_char, rhs in rows:
                model.cbLazy(tp.quicksum(c * v for v, c in coeffs.items()), sense_char, rhs)
            added.append(True)

    m.optimize(add_all_at_the_first_candidate)
    assert m.Status in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)


def test_incumbent_cut_off_by_a_later_lazy_row_is_not_the_answer():
    """The knapsack's optimum proposed at the root, then a lazy row that cuts it off: the search had
    pruned by it, so it runs again with the row; the answer holds the row and is its optimum."""
    m, x = knapsack()
    m.Params.LazyConstraints = 1
    best = max((point for point in itertools.product(range(4), repeat=5)
                if all(sum(a * v for a, v in zip(row, point)) <= b for row, b in WEIGHTS)),
               key=lambda point: sum(c * v for c, v in zip(PROFIT, point)))
    cap = sum(best) - 1
    proposed, capped = [], []

    def propose_then_cut_off(model, where):
        if where == CB.MIPNODE and not proposed:
            model.cbSetSolution(list(x.values()), list(best))
            proposed.append(model.cbUseSolution())
        elif where == CB.MIPNODE and not capped:
            capped.append(True)
            model.cbLazy(x.sum() <= cap)
        elif where == CB.MIPSOL and capped and sum(model.cbGetSolution(x).values()) > cap + 1e-6:
            model.cbLazy(x.sum() <= cap)

    m.optimize(propose_then_cut_off)
    assert proposed == [pytest.approx(best_packing())] and capped and m.Status == TVR.OPTIMAL
    assert x.sum().getValue() <= cap + 1e-6
    assert m.ObjVal == pytest.approx(best_packing(lambda point: sum(point) <= cap))
    assert m.ObjVal < best_packing() - 0.5


# A coefficient at the level of rounding beside ordinary ones (9e-14 next to 1) once made the search
# with lazy constraints call feasible node LPs infeasible, and feasible models INFEASIBLE. Each
# builder returns the rows that the callback adds lazily at the first candidate, as (lhs, rhs) of
# lhs <= rhs.

def max_at_its_bound(m):
    """x4 = max(b2, x1, 0) at x4 = 4.5 = x1, x1 through a row in thirds: x1's bounds, implied by the
    rows, miss 4.5 by rounding, and the miss is the big-M of x1's term in the max's equivalent."""
    x1 = m.addVar(lb=-TVR.INFINITY, ub=9.5)
    b2, b3 = m.addVar(vtype=TVR.BINARY), m.addVar(vtype=TVR.BINARY)
    x4 = m.addVar(lb=4.5, ub=4.5)
    m.addGenConstrMax(x4, [b2, x1], 0)
    m.addConstr(x1 + 2 * b3 == 6.5)
    m.addConstr(0.5 * x4 + 3 * x1 == 15.75)
    return []


def rounding_level_big_m(m):
    """That equivalent written out; the row of the rounding-level big-M is returned."""
    x1 = m.addVar(lb=-TVR.INFINITY, ub=9.5)
    b2, b3 = m.addVar(vtype=TVR.BINARY), m.addVar(vtype=TVR.BINARY)
    x4 = m.addVar(lb=4.5, ub=4.5)
    z = m.addVars(3, vtype=TVR.BINARY)  # which term is the max: b2, x1, 0
    m.addConstr(x1 + 2 * b3 == 6.5)
    m.addConstr(0.5 * x4 + 3 * x1 == 15.75)
    m.addConstr(x4 - b2 >= 0)
    m.addConstr(x4 - b2 + 4.5 * z[0] <= 4.5)
    m.addConstr(x4 - x1 >= 0)
    m.addConstr(x4 >= 0)
    m.addConstr(x4 + 4.5 * z[2] <= 4.5)
    m.addConstr(z.sum() == 1)
    big_m = 9.0594198809412774e-14
    return [(x4 - x1 + big_m * z[1], big_m)]


def rounding_level_big_m_as_row(m):
    for lhs, rhs in rounding_level_big_m(m):
        m.addConstr(lhs <= rhs)
    return []


def min_and_max_beside_a_lazy_row(m):
    """x4 = min(x2, -3) = -3 and x5 = max(x0, x4, 0); the lazy row holds x2 to 1 and above."""
    x0 = m.addVar(lb=-TVR.INFINITY, ub=6)
    x2 = m.addVar(lb=-4, ub=4)
    x3 = m.addVar(lb=-3, ub=9)
    x4 = m.addVar(lb=-TVR.INFINITY, ub=2)
    x5 = m.addVar(lb=3, ub=9)
    m.addGenConstrMin(x4, [x2], -3)
    m.addGenConstrMax(x5, [x0, x4], 0)
    m.addConstr(2 * x5 + 2 * x4 - 3 * x3 >= 0.97)
    m.addConstr(2 * x4 == -6)
    return [(-0.5 * x2 + x4, -3.5)]


@pytest.mark.parametrize("build", [max_at_its_bound, rounding_level_big_m, rounding_level_big_m_as_row,
                                   min_and_max_beside_a_lazy_row])
def test_rounding_level_coefficient_leaves_a_feasible_model_feasible(build):
    m = tp.Model()
    m.Params.OutputFlag = 0
    m.Params.LazyConstraints = 1
    lazy = build(m)
    added = []

    def add_at_the_first_candidate(model, where):
        if where == CB.MIPSOL and not added:
            added.append(where)
            for lhs, rhs in lazy:
                model.cbLazy(lhs <= rhs)

    m.optimize(add_at_the_first_candidate)
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert added and all(lhs.getValue() <= rhs + 1e-6 for lhs, rhs in lazy)


# Travelling salesman: subtour elimination only through cbLazy against an exact model.

def cities(n, seed):
    r = random.Random(seed)
    return [(r.random() * 100, r.random() * 100) for _ in range(n)]


def shortest_cycle(edges, n):
    """The cities of the shortest cycle of the chosen edges (each city has two)."""
    neighbours = {i: [] for i in range(n)}
    for i, j in edges:
        neighbours[i].append(j)
        neighbours[j].append(i)
    unvisited, best = set(range(n)), list(range(n))
    while unvisited:
        cycle, stack = [], [unvisited.pop()]
        while stack:
            city = stack.pop()
            cycle.append(city)
            for other in neighbours[city]:
                if other in unvisited:
                    unvisited.remove(other)
                    stack.append(other)
        if len(cycle) < len(best):
            best = cycle
    return best


def tour_model(points):
    n = len(points)
    m = tp.Model()
    m.Params.OutputFlag = 0
    dist = {(i, j): math.dist(points[i], points[j]) for i in range(n) for j in range(i)}
    x = m.addVars(dist.keys(), obj=dist, vtype=TVR.BINARY)
    for i in range(n):
        m.addConstr(tp.quicksum(x[max(i, j), min(i, j)] for j in range(n) if j != i) == 2)
    return m, x


def no_subtour(x, cycle):
    return tp.quicksum(x[i, j] for i, j in itertools.combinations(sorted(cycle, reverse=True), 2)) <= len(cycle) - 1


def lazy_tour(points):
    n = len(points)
    m, x = tour_model(points)
    m.Params.LazyConstraints = 1
    added = []

    def callback(model, where):
        if where == CB.MIPSOL:
            values = model.cbGetSolution(x)
            cycle = shortest_cycle([e for e, v in values.items() if v > 0.5], n)
            if len(cycle) < n:
                added.append(cycle)
                model.cbLazy(no_subtour(x, cycle))

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL
    assert len(shortest_cycle([e for e, v in x.items() if v.X > 0.5], n)) == n
    return m.ObjVal, len(added)


@pytest.mark.parametrize("seed", [2, 8])
def test_tour_with_lazy_subtours_equals_all_subtours_listed(seed):
    points = cities(12, seed)
    m, x = tour_model(points)
    for size in range(3, len(points) // 2 + 1):
        for cycle in itertools.combinations(range(len(points)), size):
            m.addConstr(no_subtour(x, cycle))
    m.optimize()
    length, added = lazy_tour(points)
    assert added > 0 and length == pytest.approx(m.ObjVal, rel=1e-6)


@pytest.mark.parametrize("seed", [1, 3, 9])
def test_tour_of_30_cities_with_lazy_subtours_equals_row_generation(seed):
    points = cities(30, seed)
    m, x = tour_model(points)
    while True:  # subtours added between whole solves until the optimum is a tour
        m.optimize()
        cycle = shortest_cycle([e for e, v in x.items() if v.X > 0.5], len(points))
        if len(cycle) == len(points):
            break
        m.addConstr(no_subtour(x, cycle))
    length, added = lazy_tour(points)
    assert added > 0 and length == pytest.approx(m.ObjVal, rel=1e-6)


def two_step_knapsack():
    """The knapsack's profit first, then as little of x0 as that allows."""
    m, x = knapsack()
    m.setObjectiveN(tp.quicksum(c * x[i] for i, c in enumerate(PROFIT)), 0, priority=2)
    m.setObjectiveN(-x[0], 1, priority=1)
    m.ModelSense = TVR.MAXIMIZE
    return m, x


def test_multiobjective_steps_are_reported():
    m, x = two_step_knapsack()
    steps, stops = [], []

    def callback(model, where):
        if where == CB.MULTIOBJ:
            steps.append((model.cbGet(CB.MULTIOBJ_OBJCNT), model.cbGet(CB.MULTIOBJ_SOLCNT), model.cbGetSolution(x)))
        elif where == CB.MIPNODE and not steps:
            stops.append(outcome(lambda: model.cbStopOneMultiObj(1)))

    m.optimize(callback)
    assert m.Status == TVR.OPTIMAL and [step[0] for step in steps] == [1, 2]
    assert all(count >= 1 for _, count, _ in steps)
    assert stops[0] == (TVR.Error.INVALID_ARGUMENT, "TVRcbstoponemultiobj: Step 1 has not started")
    assert {i: v.X for i, v in x.items()} == pytest.approx(dict(steps[-1][2]))
    assert sum(c * x[i].X for i, c in enumerate(PROFIT)) == pytest.approx(best_packing())


def test_a_stopped_step_keeps_the_solution_of_the_step_before():
    m, x = two_step_knapsack()
    steps = []

    def callback(model, where):
        if where == CB.MULTIOBJ:
            steps.append(model.cbGetSolution(x))
        elif where == CB.MIPNODE and steps:
            model.cbStopOneMultiObj(1)
            model.cbStopOneMultiObj(0)  # done already: nothing to stop

    m.optimize(callback)
    assert m.Status == TVR.INTERRUPTED and len(steps) == 2 and steps[1] == steps[0]
    assert {i: v.X for i, v in x.items()} == pytest.approx(dict(steps[0]))
