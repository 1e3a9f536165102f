"""Model.addQConstr and Model.addConstrs."""
import gc

import pytest

from tavrinpy._core import Constr, QConstr, tupledict
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import coeff, free_dropped_models, new_model  # noqa: F401 (fixture)


@pytest.fixture
def xy():
    m = new_model(1)
    x, y = m.addVars(3, name="x"), m.addVars(3, name="y")
    return m, x, y


def test_signatures_and_docs():
    assert Model.addQConstr.__defaults__ == (None, None, "")
    assert Model.addConstrs.__defaults__ == ("",)
    for f in (Model.addQConstr, Model.addConstrs):
        assert f.__doc__.startswith(f"ROUTINE:\n  {f.__name__}(")


@pytest.mark.parametrize("build, cls", [
    (lambda x, y: (x[0] * x[0] + y[0] * y[0] <= 1,), QConstr),
    (lambda x, y: (x[0] * x[0], "<", 1), QConstr),
    (lambda x, y: (x[0] * x[0], TVR.GREATER_EQUAL, y[0] * y[0]), QConstr),
    (lambda x, y: (x[0] + y[0] <= 1,), Constr),
    (lambda x, y: (x[0], "<", y[0]), Constr),
])
def test_add_qconstr_kinds(xy, build, cls):
    m, x, y = xy
    c = m.addQConstr(*build(x, y))
    assert type(c) is cls and (c._qconstrno == -1 if cls is QConstr else c._rowno == 0)


def test_add_qconstr_sense_as_name(xy):
    m, x, y = xy
    q = m.addQConstr(x[0] * x[0] <= 4, "first", name="ignored")
    m.update()
    assert m.getAttr("QCName", [q]) == ["first"] and m.getAttr("QCRHS", [q]) == [4.0]


@pytest.mark.parametrize("value, rhs", [(True, 0.0), (False, -1.0)])
def test_add_qconstr_booleans(lib, xy, value, rhs):
    m, x, y = xy
    c = m.addQConstr(value)
    m.update()
    assert m.getAttr("Sense", [c]) == ["<"] and m.getAttr("RHS", [c]) == [rhs]


@pytest.mark.parametrize("args, exc, text", [
    ((None,), TavrinError, "Invalid None value for lhs when calling Model.addQConstr"),
    (("text", "<", 1), TypeError, None),
    ((1, "<", None), TypeError, None),
])
def test_add_qconstr_errors(xy, args, exc, text):
    m, x, y = xy
    with pytest.raises(exc) as e:
        m.addQConstr(*args)
    if text:
        assert (e.value.errno, str(e.value)) == (TVR.ERROR_INVALID_ARGUMENT, text)
    m.update()
    assert m.NumConstrs == m.NumQConstrs == 0


def test_add_constrs_one_loop_variable(lib, xy):
    m, x, y = xy
    c = m.addConstrs((x[i] + 2 * y[i] <= i for i in range(3)), name="c")
    assert isinstance(c, tupledict) and list(c) == [0, 1, 2]
    m.update()
    assert m.getAttr("ConstrName", list(c.values())) == ["c[0]", "c[1]", "c[2]"]
    assert m.getAttr("RHS", list(c.values())) == [0.0, 1.0, 2.0]
    assert [coeff(lib, m, c[2]._rowno, j) for j in (2, 5)] == [1.0, 2.0]


@pytest.mark.parametrize("name, expected", [
    ("", ["", "", "", ""]),
    ("c", ["c[0,a]", "c[0,b]", "c[1,a]", "c[1,b]"]),
    ({(1, "a"): "only"}, ["", "", "only", ""]),
    ("_", None),  # the key itself: tuple keys are no names
])
def test_add_constrs_two_loop_variables(xy, name, expected):
    m, x, y = xy
    gen = (x[i] <= y[0] for i in range(2) for j in "ab")
    if expected is None:
        with pytest.raises(TypeError, match="^name must be str or bytes, not tuple$"):
            m.addConstrs(gen, name=name)
        return
    c = m.addConstrs(gen, name=name)
    assert list(c) == [(0, "a"), (0, "b"), (1, "a"), (1, "b")]
    m.update()
    assert m.getAttr("ConstrName", list(c.values())) == expected


def test_add_constrs_key_names(xy):
    m, x, y = xy
    c = m.addConstrs((x[0] <= len(s) for s in ["p", "qq"]), name="_")
    m.update()
    assert list(c) == ["p", "qq"] and m.getAttr("ConstrName", list(c.values())) == ["p", "qq"]


def test_add_constrs_ranges_and_quadratics(xy):
    m, x, y = xy
    c = m.addConstrs((x[i] * x[i] <= 1 if i else x[i] + y[i] == [1, 2] for i in range(2)))
    assert type(c[0]) is Constr and type(c[1]) is QConstr


@pytest.mark.parametrize("make, kind", [
    (lambda x: [x[0] <= 1], "list"),
    (lambda x: (x[0] <= 1,), "tuple"),
    (lambda x: x[0] <= 1, "TempConstr"),
    (lambda x: (x[0] <= 1 for _ in []), "generator"),
])
def test_add_constrs_needs_an_unfinished_generator(xy, make, kind):
    m, x, y = xy
    gen = make(x)
    if kind == "generator":
        list(gen)
    with pytest.raises(KeyError) as e:
        m.addConstrs(gen)
    assert e.value.args == ("Missing constraint index",) and isinstance(e.value.__context__, AttributeError)
    assert e.value.__notes__ == [
        "addConstrs() takes a generator expression that has not run yet, such as (x[i] <= 1 for i in I), whose loop "
        f"variables key the constraints; it was given a {kind}. Add the constraints of a list one by one with "
        "addConstr()"]
    m.update()
    assert m.NumConstrs == 0


def test_add_constrs_keeps_rows_added_before_a_failure(xy):
    m, x, y = xy
    with pytest.raises(TavrinError):
        m.addConstrs((x[i] <= 1 if i < 2 else 1 for i in range(3)))
    m.update()
    assert m.NumConstrs == 2


@pytest.mark.parametrize("picks, error", [
    ([0, 1, 2], None),
    ([0, 1, 1], KeyError),  # a repeated key: refused before anything is added
    ([0, 3, 1], TavrinError),  # an item that is no constraint: refused while adding
])
def test_add_constrs_leaves_the_comparisons_to_the_collector(xy, picks, error):
    m, x, y = xy
    items = [x[0] + y[0] <= 1, x[1] <= 2, y[2] >= 0, "no constraint"]
    gen = (items[j] for j in picks)
    if error:
        with pytest.raises(error):
            m.addConstrs(gen)
    else:
        m.addConstrs(gen)
    assert all(gc.is_tracked(c) for c in items[:3])
