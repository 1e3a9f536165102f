"""Model.getCoeff, chgCoeff, getCol, getRow, getSOS and getQCRow."""
import inspect

import pytest

from tavrinpy._core import Column, LinExpr, QuadExpr
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import free_dropped_models, new_model  # noqa: F401 (fixture)

VAR_NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
CONSTR_NOT_IN_MODEL = (TVR.ERROR_NOT_IN_MODEL, "Constraint not in model")


def error(e):
    return e.errno, str(e)


@pytest.fixture
def rows():
    """x, y, z and the rows c0: x + 2 y <= 3 and c1: 3 y - z >= 1, all applied."""
    m = new_model(0)
    x, y, z = (m.addVar(name=n) for n in "xyz")
    m.update()
    c0 = m.addConstr(x + 2 * y <= 3, "c0")
    c1 = m.addConstr(3 * y - z >= 1, "c1")
    m.update()
    return m, (x, y, z), (c0, c1)


def terms(expr):
    return [(expr.getCoeff(k), expr.getVar(k)) for k in range(expr.size())]


def column_terms(col):
    return [(col.getCoeff(k), col.getConstr(k)) for k in range(col.size())]


def test_coefficients_and_change(rows):
    m, (x, y, z), (c0, c1) = rows
    assert [m.getCoeff(c0, v) for v in (x, y, z)] == [1.0, 2.0, 0.0]
    assert type(m.getCoeff(c1, z)) is float
    assert m.chgCoeff(c0, z, 5) is None
    assert m.chgCoeff(constr=c1, var=y, newvalue=0.5) is None
    m.update()
    assert m.getCoeff(var=z, constr=c0) == 5.0
    assert m.getCoeff(c1, y) == 0.5


def test_column_and_row_round_trip(rows):
    m, (x, y, z), (c0, c1) = rows
    col = m.getCol(y)
    assert type(col) is Column
    assert column_terms(col) == [(2.0, c0), (3.0, c1)]
    assert all(col.getConstr(k) is c for k, c in enumerate((c0, c1)))
    row = m.getRow(c1)
    assert type(row) is LinExpr
    assert terms(row) == [(3.0, y), (-1.0, z)] and row.getConstant() == 0.0
    assert row.getVar(0) is y


def test_empty_column_and_row(rows):
    m, _, _ = rows
    w = m.addVar()
    c = m.addLConstr(LinExpr(), "<", 1)
    m.update()
    assert m.getCol(w).size() == 0
    assert m.getRow(c).size() == 0


def test_quadratic_row_round_trip(rows):
    m, (x, y, z), _ = rows
    q = m.addConstr(x * x + 2 * x * y + 3 * z <= 4)
    squares = m.addConstr(y * y <= 1)
    m.update()
    row = m.getQCRow(q)
    assert type(row) is QuadExpr
    assert terms(row.getLinExpr()) == [(3.0, z)]
    assert [(row.getCoeff(k), row.getVar1(k), row.getVar2(k)) for k in range(row.size())] == \
        [(1.0, x, x), (2.0, x, y)]
    only_quadratic = m.getQCRow(qc=squares)
    assert only_quadratic.getLinExpr().size() == 0
    assert only_quadratic.getVar1(0) is y and only_quadratic.getVar2(0) is y


def test_sos_round_trip(rows):
    m, (x, y, z), _ = rows
    s = m.addSOS(TVR.SOS_TYPE2, [z, x], [4, 1.5])
    m.update()
    sos_type, members, weights = m.getSOS(s)
    assert type(sos_type) is int and sos_type == 2
    assert members == [z, x] and members[0] is z
    assert weights == [4.0, 1.5]


@pytest.mark.parametrize("query, message", [
    (lambda m, x, c, q, s: m.getCol(c), " is not a variable"),
    (lambda m, x, c, q, s: m.getRow(x), " is not a constraint"),
    (lambda m, x, c, q, s: m.getCoeff(x, c), " is not a variable"),
    (lambda m, x, c, q, s: m.getCoeff(c, c), " is not a variable"),
    (lambda m, x, c, q, s: m.getQCRow(c), " is not a quadratic constraint"),
    (lambda m, x, c, q, s: m.getSOS(x), " is not an SOS constraint"),
])
def test_wrong_kinds(rows, query, message):
    m, (x, y, z), (c0, c1) = rows
    q = m.addConstr(x * x <= 1)
    s = m.addSOS(1, [x, y])
    m.update()
    with pytest.raises(TypeError) as e:
        query(m, x, c0, q, s)
    assert str(e.value).endswith(message)


def test_foreign_handles_report_the_variable_first(rows):
    m, (x, _, _), (c0, _) = rows
    other = new_model(0)
    ox = other.addVar()
    other.update()
    oc = other.addConstr(ox <= 1)
    other.update()
    for call in (lambda: m.getCoeff(oc, ox), lambda: m.chgCoeff(oc, ox, 1.0), lambda: m.getCol(ox)):
        with pytest.raises(TavrinError) as e:
            call()
        assert error(e.value) == VAR_NOT_IN_MODEL
    for call in (lambda: m.getCoeff(oc, x), lambda: m.getRow(oc)):
        with pytest.raises(TavrinError) as e:
            call()
        assert error(e.value) == CONSTR_NOT_IN_MODEL


def test_pending_elements_are_refused_in_update_mode_0(rows):
    m, (x, _, _), (c0, _) = rows
    w = m.addVar()
    c = m.addConstr(x <= 2)
    q = m.addConstr(x * x <= 2)
    s = m.addSOS(1, [x])
    cases = [(lambda: m.getCol(w), VAR_NOT_IN_MODEL), (lambda: m.getCoeff(c0, w), VAR_NOT_IN_MODEL),
             (lambda: m.chgCoeff(c0, w, 1), VAR_NOT_IN_MODEL), (lambda: m.getRow(c), CONSTR_NOT_IN_MODEL),
             (lambda: m.getCoeff(c, x), CONSTR_NOT_IN_MODEL),
             (lambda: m.getQCRow(q), CONSTR_NOT_IN_MODEL),
             (lambda: m.getSOS(s), (TVR.ERROR_NOT_IN_MODEL, "SOS not in model"))]
    for call, expected in cases:
        with pytest.raises(TavrinError) as e:
            call()
        assert error(e.value) == expected


def test_update_mode_1_elements_beyond_the_live_counts(rows):
    m, (x, y, _), (c0, _) = rows
    m.Params.UpdateMode = 1
    w = m.addVar()
    c = m.addConstr(x + y <= 2)
    for call, expected in ((lambda: m.getCoeff(c0, w), VAR_NOT_IN_MODEL), (lambda: m.getCol(w), VAR_NOT_IN_MODEL),
                           (lambda: m.getCoeff(c, x), CONSTR_NOT_IN_MODEL)):
        with pytest.raises(TavrinError) as e:
            call()
        assert error(e.value) == expected
    # The library takes the change of a queued element; it is applied with the element.
    m.chgCoeff(c0, w, 7)
    # A row the library does not hold yet goes to it, and its status is raised.
    with pytest.raises(TavrinError) as e:
        m.getRow(c)
    assert e.value.errno == TVR.ERROR_INDEX_OUT_OF_RANGE
    m.update()
    assert m.getCoeff(c0, w) == 7.0
    assert terms(m.getRow(c)) == [(1.0, x), (1.0, y)]


def test_refused_new_value_reaches_no_library_call(rows, solver):
    m, (x, _, _), (c0, _) = rows
    solver.record()
    with pytest.raises(TypeError):
        m.chgCoeff(c0, x, "one")
    assert "TVRchgcoeffs" not in solver.calls()


@pytest.mark.parametrize("function, nth, call", [
    ("TVRgetcoeff", 1, lambda m, x, c: m.getCoeff(c, x)),
    ("TVRchgcoeffs", 1, lambda m, x, c: m.chgCoeff(c, x, 2.0)),
    ("TVRXgetvars", 1, lambda m, x, c: m.getCol(x)),
    ("TVRXgetvars", 2, lambda m, x, c: m.getCol(x)),
    ("TVRXgetconstrs", 1, lambda m, x, c: m.getRow(c)),
    ("TVRXgetconstrs", 2, lambda m, x, c: m.getRow(c)),
])
def test_library_failures(lib, rows, function, nth, call):
    """Size pass (1) or data pass (2)."""
    m, (x, _, _), (c0, _) = rows
    lib.dll.TVRtestinjectfault(function.encode(), nth, 10005, b"query refused")
    with pytest.raises(TavrinError) as e:
        call(m, x, c0)
    assert error(e.value) == (10005, "query refused")


@pytest.mark.parametrize("function", ["TVRgetsos", "TVRgetqconstr"])
@pytest.mark.parametrize("nth", [1, 2])
def test_library_failures_of_sos_and_quadratic_rows(lib, rows, function, nth):
    m, (x, y, _), _ = rows
    s = m.addSOS(1, [x, y])
    q = m.addConstr(x * y <= 1)
    m.update()
    lib.dll.TVRtestinjectfault(function.encode(), nth, 10005, b"query refused")
    with pytest.raises(TavrinError) as e:
        m.getSOS(s) if function == "TVRgetsos" else m.getQCRow(q)
    assert error(e.value) == (10005, "query refused")


def test_signatures():
    for name, params in (("getCoeff", "(self, constr, var)"), ("chgCoeff", "(self, constr, var, newvalue)"),
                         ("getCol", "(self, var)"), ("getRow", "(self, constr)"), ("getSOS", "(self, sos)"),
                         ("getQCRow", "(self, qc)")):
        method = getattr(Model, name)
        assert str(inspect.signature(method)) == params
        assert method.__doc__.startswith(f"ROUTINE:\n  {name}(")
    with pytest.raises(TypeError, match=r"getCol\(\) takes exactly 2 positional arguments \(1 given\)"):
        Model.getCol(Model())
