"""Solutions proposed from a solve callback: `_setsol`, `_solnow()` and the submission after the
callback returns."""
import ctypes

import numpy
import pytest

import tavrinpy
from tavrinpy._exception import TavrinError
from tavrinpy._tvr import TVR

from .test_entry_points import CBDATA, SOLVE, ModelStandIn

U = TVR.UNDEFINED
OPTIMUM = [1, 1, 1, 0, 0, 0]


def knapsack():
    """max 10a + 13b + 18c + 31d + 7e + 15f, 11a + 15b + 20c + 35d + 10e + 33f <= 47, binary:
    optimum OPTIMUM = 41; the root relaxation is fractional, so the search has nodes."""
    m = tavrinpy.Model()
    m.setParam("OutputFlag", 0)
    x = m.addVars(6, vtype=TVR.BINARY)
    m.addLConstr(tavrinpy.quicksum(w * x[j] for j, w in enumerate([11, 15, 20, 35, 10, 33])), TVR.LESS_EQUAL, 47)
    m.setObjective(tavrinpy.quicksum(v * x[j] for j, v in enumerate([10, 13, 18, 31, 7, 15])), TVR.MAXIMIZE)
    return m


def incumbent(lib, context):
    """The best objective as the library reports it at MIP or MIPNODE."""
    what = {TVR.Callback.MIP: TVR.Callback.MIP_OBJBST, TVR.Callback.MIPNODE: TVR.Callback.MIPNODE_OBJBST}
    value = ctypes.c_double()
    status = lib.dll.TVRcbget(ctypes.c_void_p(lib.handle(context._cbdata)), context._where,
                              what[context._where], ctypes.byref(value))
    assert status == 0
    return value.value


def first_node(action):
    """A callback that runs action(context) at the first MIPNODE and records its result."""
    results = []

    def callback(model, where):
        if where == TVR.Callback.MIPNODE and not results:
            results.append(action(model._callback))
    return callback, results


def propose(values):
    def action(context):
        context._setsol = list(values)
        objval = context._solnow()
        return objval, context._setsol
    return action


def test_a_completed_proposal_becomes_the_incumbent():
    m = knapsack()
    # entries as cbSetSolution leaves them: Python numbers, numpy scalars, TVR.UNDEFINED
    callback, results = first_node(propose([1, numpy.float64(1.0), U, U, U, numpy.int32(0)]))
    m.optimize(callback)
    assert results == [(41.0, None)]
    assert type(results[0][0]) is float
    assert m.ObjVal == pytest.approx(41)
    assert [round(v.X) for v in m.getVars()] == OPTIMUM


@pytest.mark.parametrize("values", [
    [1, 1, 1, 1, 0, 0],  # too heavy
    [0.5, U, U, U, U, U],  # not integral
    [1, U, U, U, U, 2],  # beyond a bound
], ids=["infeasible", "fractional", "out-of-bounds"])
def test_a_proposal_without_a_feasible_completion_gives_infinity(values):
    m = knapsack()
    callback, results = first_node(propose(values))
    m.optimize(callback)
    assert results == [(TVR.INFINITY, None)]
    assert m.ObjVal == pytest.approx(41)


def test_a_proposal_no_better_than_the_incumbent_gives_infinity():
    m = knapsack()
    callback, results = first_node(lambda context: [propose(OPTIMUM)(context), propose([1, 0, 0, 0, 0, 0])(context)])
    m.optimize(callback)
    assert results == [[(41.0, None), (TVR.INFINITY, None)]]


@pytest.mark.parametrize("where", [TVR.Callback.MIPNODE, TVR.Callback.MIP])
def test_nothing_proposed_gives_infinity(where):
    m = knapsack()
    results = []

    def callback(model, w):
        if w == where and not results:
            results.append(model._callback._solnow())
    m.optimize(callback)
    assert results == [TVR.INFINITY]


def test_a_proposal_left_at_return_is_submitted_then_cleared(lib):
    m = knapsack()
    seen = []

    def callback(model, where):
        if where not in (TVR.Callback.MIP, TVR.Callback.MIPNODE):
            return
        context = model._callback
        seen.append((where, context._setsol, incumbent(lib, context)))
        if len(seen) == 1:
            context._setsol = list(OPTIMUM)
    m.optimize(callback, [TVR.Callback.MIP, TVR.Callback.MIPNODE])
    assert seen[:2] == [(TVR.Callback.MIPNODE, None, -TVR.INFINITY), (TVR.Callback.MIP, None, pytest.approx(41))]
    assert m._callback._setsol is None


@pytest.mark.parametrize("where, values, error, errno", [
    (TVR.Callback.POLLING, OPTIMUM, TavrinError, TVR.Error.INVALID_ARGUMENT),
    (TVR.Callback.MIPNODE, [1, 1], ValueError, None),
    (TVR.Callback.MIPNODE, ["1", "x", 0, 0, 0, 0], ValueError, None),
], ids=["where", "length", "value"])
def test_a_failed_submission_at_return_fails_the_callback(monkeypatch, where, values, error, errno):
    m = knapsack()
    reports = []
    monkeypatch.setattr("sys.unraisablehook", lambda report: reports.append(report.exc_value))

    def callback(model, w):
        if w == where:
            model._callback._setsol = list(values)
    with pytest.raises(TavrinError) as failure:
        m.optimize(callback)
    assert failure.value.errno == TVR.Error.CALLBACK
    cause = failure.value.__cause__
    assert reports == [] and type(cause) is error
    assert getattr(cause, "errno", None) == errno
    assert m.Status == TVR.INTERRUPTED
    assert m._callback._setsol is None


def test_library_refusal_carries_the_model_message():
    m = knapsack()
    results = []

    def at_polling(model, where):
        if where == TVR.Callback.POLLING and not results:
            model._callback._setsol = list(OPTIMUM)
            with pytest.raises(TavrinError) as refused:
                model._callback._solnow()
            results.append((refused.value.errno, str(refused.value), model._callback._setsol))
            model._callback._setsol = None  # else submitted again at the return
    m.optimize(at_polling)
    assert results == [(TVR.Error.INVALID_ARGUMENT,
                        "TVRcbsolution: A solution can be submitted only at where MIP, MIPNODE or MIPSOL, not at 0",
                        OPTIMUM)]


def test_solnow_outside_an_invocation_is_refused():
    m = knapsack()
    m.optimize(lambda model, where: None)
    context = m._callback
    context._setsol = list(OPTIMUM)
    with pytest.raises(TavrinError) as refused:
        context._solnow()
    assert (refused.value.errno, str(refused.value)) == (
        TVR.Error.INVALID_ARGUMENT, "Callback data is valid only during its own callback")


def test_solnow_of_another_context_is_refused():
    other = tavrinpy._core.CallbackClass(ModelStandIn(None), print)
    results = []

    def callback(model, where):
        if where == TVR.Callback.MIPNODE and not results:
            with pytest.raises(TavrinError) as refused:
                other._solnow()
            results.append(refused.value.errno)
    knapsack().optimize(callback)
    assert results == [TVR.Error.INVALID_ARGUMENT]


def test_a_proposal_with_stale_callback_data_fails_the_entry(entry, monkeypatch):
    """Submission goes through the library, which refuses callback data not its own."""
    reports = []

    def callback(model, where):
        model._callback._setsol = [0.0] * model._callback._n
    model = ModelStandIn(callback)
    stub = entry.held("callbackstub", SOLVE)
    monkeypatch.setattr("sys.unraisablehook", lambda report: reports.append(report.exc_value))
    assert stub(None, CBDATA, TVR.Callback.MIPNODE, model) == TVR.Error.CALLBACK
    kept = model._callback._exception
    assert reports == [] and (type(kept), kept.errno) == (TavrinError, TVR.Error.INVALID_ARGUMENT)
    assert model._callback._setsol is None
