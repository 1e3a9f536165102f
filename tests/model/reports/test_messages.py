"""Messages that say what went wrong and what to do: elements awaiting update, solution attributes
without a solution, a callback's own exception, cbGet at the wrong where, general expressions given
a dict; and the closing line of the solve log."""
import re

import pytest

from tavrinpy import TVR, TavrinError, max_, min_

from tests.conftest import small_milp

from ..log_capture import logged  # noqa: F401  (fixture)
from ..solution_checks import quiet

CB = TVR.Callback


def pending_var():
    m = quiet()
    m.addVar(name="x")
    m.update()
    y = m.addVar(name="y")
    return m, lambda: y.X


def pending_constr():
    m = quiet()
    x = m.addVar(name="x")
    c = m.addConstr(x <= 1)
    return m, lambda: c.RHS


def pending_row():
    m = quiet()
    x = m.addVar(name="x")
    m.update()
    c = m.addConstr(2 * x <= 1)
    return m, lambda: m.getRow(c)


def unsolved():
    m = quiet()
    m.addVar(name="x")
    m.update()
    return m, lambda: m.ObjVal


def infeasible_lp():
    """x + y >= 3 with x, y <= 1."""
    m = quiet()
    x, y = m.addVar(ub=1, name="x"), m.addVar(ub=1, name="y")
    m.addConstr(x + y >= 3)
    m.optimize()
    assert m.Status == TVR.INFEASIBLE
    return m, x


def objval_of_infeasible():
    m, _ = infeasible_lp()
    return m, lambda: m.ObjVal


def x_of_infeasible():
    m, x = infeasible_lp()
    return m, lambda: x.X


def pi_of_mip():
    m = quiet()
    x = m.addVar(vtype=TVR.INTEGER, ub=5, name="x")
    c = m.addConstr(2 * x <= 7)
    m.setObjective(x, TVR.MAXIMIZE)
    m.optimize()
    assert (m.Status, x.X) == (TVR.OPTIMAL, 3.0)
    return m, lambda: c.Pi


def raising(error):
    def callback(model, where):
        raise error
    return callback


def callback_raises(error, solve="optimize"):
    m = small_milp()
    if solve == "computeIIS":
        m.addConstr(m.getVars()[0] >= 10)
    return m, lambda: getattr(m, solve)(raising(error))


def cbget_at_a_new_solution(what):
    """cbGet(what) at MIPSOL; the error it raised there is raised again outside."""
    m = small_milp()
    errors = []

    def callback(model, where):
        if where == CB.MIPSOL and not errors:
            try:
                model.cbGet(what)
            except TavrinError as e:
                errors.append(e)

    def run():
        m.optimize(callback)
        raise errors[0]
    return m, run


MIPSOL_OFFERS = ("which offers 1000 RUNTIME, 1400 MIPSOL_SOL, 1401 MIPSOL_OBJ, 1402 MIPSOL_OBJBST, "
                 "1403 MIPSOL_OBJBND, 1404 MIPSOL_NODCNT, 1405 MIPSOL_SOLCNT")
AWAITING = "awaiting model update: call update() or optimize()"
Refused = type("Refused", (Exception,), {"__module__": "plant"})

# (make the model and the failing call, exception class, errno (None: none), whole message)
MESSAGES = {
    "pending variable": (pending_var, AttributeError, None,
                         "TVRgetdblattrelement: Variable 1 is " + AWAITING),
    "pending constraint": (pending_constr, AttributeError, None,
                           "TVRgetdblattrelement: Linear constraint 0 is " + AWAITING),
    "pending row": (pending_row, TavrinError, TVR.Error.INDEX_OUT_OF_RANGE,
                    "TVRXgetconstrs: Range 0..1 of linear constraints reaches elements " + AWAITING),
    "not solved": (unsolved, AttributeError, None,
                   "TVRgetdblattr: Unable to retrieve attribute 'ObjVal': no solution available (Status LOADED): "
                   "call optimize()"),
    "infeasible objective": (objval_of_infeasible, AttributeError, None,
                             "TVRgetdblattr: Unable to retrieve attribute 'ObjVal': no solution available "
                             "(Status INFEASIBLE)"),
    "infeasible values": (x_of_infeasible, AttributeError, None,
                          "TVRgetdblattrelement: Unable to retrieve attribute 'X': no solution available "
                          "(Status INFEASIBLE)"),
    "duals of a MIP": (pi_of_mip, AttributeError, None,
                       "TVRgetdblattrelement: Unable to retrieve attribute 'Pi': not computed by the last solve "
                       "(Status OPTIMAL)"),
    "callback exception": (lambda: callback_raises(ValueError("bad value")), TavrinError, TVR.Error.CALLBACK,
                           "TVRoptimize: The callback raised ValueError: bad value"),
    "callback exception of a module": (lambda: callback_raises(Refused("no stock")), TavrinError,
                                       TVR.Error.CALLBACK, "TVRoptimize: The callback raised plant.Refused: no stock"),
    "callback exception without text": (lambda: callback_raises(RuntimeError()), TavrinError, TVR.Error.CALLBACK,
                                        "TVRoptimize: The callback raised RuntimeError"),
    "IIS callback exception": (lambda: callback_raises(KeyError("a"), "computeIIS"), TavrinError,
                               TVR.Error.CALLBACK, "TVRcomputeIIS: The callback raised KeyError: 'a'"),
    "what code of another where": (lambda: cbget_at_a_new_solution(CB.MIPNODE_STATUS), TavrinError,
                                   TVR.Error.INVALID_ARGUMENT,
                                   "TVRgetcbwhatinfo: What code 1500 MIPNODE_STATUS is not offered at where 4 "
                                   "MIPSOL, " + MIPSOL_OFFERS),
    "max_ of a dict": (lambda: (None, lambda: max_({1: 2.0})), TypeError, None,
                       "max_() takes variables, numbers and iterables of them, not a dict: pass its values()"),
    "min_ of a dict": (lambda: (None, lambda: min_(3, {1: 2.0})), TypeError, None,
                       "min_() takes variables, numbers and iterables of them, not a dict: pass its values()"),
}


@pytest.mark.parametrize("make, error, errno, message", MESSAGES.values(), ids=MESSAGES)
def test_message(make, error, errno, message):
    owner, call = make()  # owner keeps the model alive through the call
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    assert str(info.value) == message
    if errno is not None:
        assert info.value.errno == errno


@pytest.mark.parametrize("error", [ValueError("bad value"), Refused("no stock")])
def test_callback_exception_stays_the_cause(error):
    owner, call = callback_raises(error)
    with pytest.raises(TavrinError) as info:
        call()
    assert info.value.__cause__ is error


WHERE_CODES = {"POLLING", "PRESOLVED", "SIMPLEX", "MIP", "MIPSOL", "MIPNODE", "MESSAGE", "BARRIER", "MULTIOBJ",
               "IIS"}


def test_what_code_names_are_the_constants_names():
    """The library names every what code it knows as TVR.Callback does: those of other wheres when it
    refuses them at MIPSOL, its own in the list it offers."""
    whats = {code: name for name, code in vars(CB).items() if name.isupper() and name not in WHERE_CODES}
    offered = {}
    m = small_milp()

    def callback(model, where):
        if where != CB.MIPSOL or offered:
            return
        for code, name in whats.items():
            try:
                model.cbGet(code)
                offered[code] = None
            except TavrinError as e:
                offered[code] = str(e)

    m.optimize(callback)
    assert sum(" is not offered at " in (text or "") for text in offered.values()) >= 12
    own = dict(re.findall(r"(\d+) (\w+)", MIPSOL_OFFERS))
    assert own == {str(code): name for code, name in whats.items() if name == "RUNTIME" or name.startswith("MIPSOL_")}
    for code, name in whats.items():
        if str(code) not in own:
            assert offered[code] == f"TVRgetcbwhatinfo: Unknown callback what code {code}" or offered[code].startswith(
                f"TVRgetcbwhatinfo: What code {code} {name} is not offered at where 4 MIPSOL, ")


SUMMARY = re.compile(r"^Solve ended with Status (\w+): (.*); (\d+) iterations?(?:, (\d+) nodes?)?, "
                     r"\d+\.\d\d seconds$")


def last_summary(logged):
    lines = logged.lines()
    assert lines and SUMMARY.match(lines[-1]), lines[-3:]
    return SUMMARY.match(lines[-1])


def test_summary_of_a_mip(logged):
    m = logged.model
    a, b = m.addVar(vtype=TVR.INTEGER, name="a"), m.addVar(vtype=TVR.INTEGER, name="b")
    m.addConstr(6 * a + 4 * b <= 24)
    m.addConstr(a + 2 * b <= 6)
    m.setObjective(5 * a + 4 * b, TVR.MAXIMIZE)
    m.optimize()
    assert (a.X, b.X) == (4.0, 0.0)
    found = last_summary(logged)
    assert found.group(1) == TVR.Status.name(m.Status) == "OPTIMAL"
    assert found.group(2) == f"objective {m.ObjVal:.10g}, bound {m.ObjBound:.10g}, gap {100 * m.MIPGap:.10g}%"
    assert (int(found.group(3)), int(found.group(4))) == (m.IterCount, m.NodeCount)


def test_summary_of_an_lp_and_of_an_infeasible_one(logged):
    m = logged.model
    x = m.addVar(ub=3, name="x")
    c = m.addConstr(x >= 1)
    m.setObjective(2 * x)
    m.optimize()
    found = last_summary(logged)
    assert (found.group(1), found.group(2), found.group(4)) == ("OPTIMAL", "objective 2, bound 2", None)
    assert int(found.group(3)) == m.IterCount
    c.RHS = 4
    m.optimize()
    found = last_summary(logged)
    assert (found.group(1), found.group(2)) == ("INFEASIBLE", "no solution")


def test_no_summary_without_output(logged):
    m = logged.model
    m.addVar(ub=3, name="x")
    m.setParam("OutputFlag", 0)
    messages = []
    m.optimize(lambda model, where: messages.append(where) if where == CB.MESSAGE else None)
    assert logged.lines() == [] and messages == []
