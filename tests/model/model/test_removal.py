"""Model.remove marks handles for the next update; _has_pending_deletions tells whether marks wait."""
import math

import numpy as np
import pytest

from tavrinpy import TVR
from tavrinpy._exception import TavrinError
from tavrinpy._zandor import MVar

from ..element_models import adopted_model, free_dropped_models, new_model  # noqa: F401 (fixture)

KIND = "Item to be removed not a Var, Constr, SOS, QConstr, NLConstr, or GenConstr"


def error(excinfo):
    return excinfo.value.errno, str(excinfo.value)


@pytest.fixture
def six_var_model():
    m = new_model(0)
    for j in range(6):
        m.addVar(name=f"x{j}")
    m.update()
    yield m
    m.dispose()


def test_marks_follow_the_index_convention(six_var_model):
    x = six_var_model.getVars()
    assert six_var_model.remove(x[4]) is None
    assert x[4]._colno == -7 and six_var_model._delvars is True
    six_var_model.remove(x[4])
    assert x[4]._colno == -7


def test_sos_mark_sets_no_flag(lib):
    m = adopted_model(lib, sos=1)
    s = m.getSOSs()[0]
    m.remove(s)
    assert s._sosno == -3
    assert m._delvars is False and m._delconstrs is False
    assert m._has_pending_deletions() is True


def test_nested_containers_all_or_nothing(six_var_model):
    x = six_var_model.getVars()
    with pytest.raises(TavrinError) as e:
        six_var_model.remove([x[0], (x[1], {"k": x[2]}), 5, x[3]])
    assert error(e) == (-1, KIND)
    assert [v._colno for v in x[:4]] == [0, 1, 2, 3]
    six_var_model.remove([x[0], (x[1], {"k": x[2]}), x[3]])
    assert [v._colno for v in x[:4]] == [-3, -4, -5, -6]


@pytest.mark.parametrize("items", [[], {}, ()])
def test_empty_containers(six_var_model, items):
    assert six_var_model.remove(items) is None
    assert six_var_model._has_pending_deletions() is False


def test_dict_values_not_keys(six_var_model):
    x = six_var_model.getVars()
    six_var_model.remove({x[0]: x[1]})
    assert (x[0]._colno, x[1]._colno) == (0, -4)


def test_mvar_in_row_major_order(six_var_model):
    x = six_var_model.getVars()
    pending = six_var_model.addVar()
    mv = MVar.fromlist([[x[0], x[1], x[2]], [x[3], pending, x[5]]])
    with pytest.raises(TavrinError) as e:
        six_var_model.remove(mv)
    assert error(e) == (-1, "Tried to remove a variable that does not exist")
    assert [v._colno for v in x] == [0, 1, 2, 3, 4, 5]
    six_var_model.remove(MVar.fromlist([[x[0], x[1], x[2]], [x[3], x[4], x[5]]]))
    assert [v._colno for v in x] == [-3, -4, -5, -6, -7, -8]


@pytest.mark.parametrize("item", [5, "x0", None, lambda vs: set(vs[:1]), lambda vs: np.array(vs[:2], dtype=object),
                                  lambda vs: (v for v in vs)])
def test_objects_that_are_no_handles(six_var_model, item):
    if callable(item):
        item = item(six_var_model.getVars())
    with pytest.raises(TavrinError) as e:
        six_var_model.remove(item)
    assert error(e) == (-1, KIND)
    # the text is the system's own; a note says what was given
    given = "None" if item is None else f"an object of type {type(item).__name__}"
    assert len(e.value.__notes__) == 1 and e.value.__notes__[0].replace("numpy.", "") == f"remove() was given {given}"


def test_other_model_and_detached_handles(six_var_model):
    other = new_model(0)
    y = other.addVar()
    other.update()
    with pytest.raises(TavrinError) as e:
        six_var_model.remove(y)
    assert error(e) == (-1, "Item to be removed is not in model")
    x = six_var_model.getVars()[0]
    six_var_model.remove(x)
    six_var_model.update()
    with pytest.raises(TavrinError) as e:
        six_var_model.remove(x)
    assert error(e) == (-1, "Item to be removed is not in model")


@pytest.mark.parametrize("add, message", [
    (lambda m, x: m.addVar(), "Tried to remove a variable that does not exist"),
    (lambda m, x: m.addLConstr(x, "<", 1), "Tried to remove a constraint that does not exist"),
    (lambda m, x: m._addConstr(x * x, "<", -1e100, 1.0, ""),
     "Tried to remove a quadratic constraint that does not exist"),
])
def test_pending_additions_cannot_be_removed(six_var_model, add, message):
    handle = add(six_var_model, six_var_model.getVars()[0])
    with pytest.raises(TavrinError) as e:
        six_var_model.remove(handle)
    assert error(e) == (-1, message)


@pytest.mark.parametrize("kind, attr, message", [
    ("_sos", "_sosno", "Tried to remove an SOS that does not exist"),
    ("_genconstrs", "_genconstrno", "Tried to remove a general constraint that does not exist"),
    ("_nlconstrs", "_nlconstrno", "Tried to remove a nonlinear constraint that does not exist"),
])
def test_pending_constraints_of_other_kinds(lib, kind, attr, message):
    m = adopted_model(lib, sos=1, genconstrs=1, nlconstrs=1)
    m._setup()
    handle = getattr(m, kind)[0]
    setattr(handle, attr, -1)
    with pytest.raises(TavrinError) as e:
        m.remove(handle)
    assert error(e) == (-1, message)


def test_pending_variable_is_marked_in_update_mode_1():
    m = new_model(1)
    m.addVar()
    x = m.addVar()
    m.remove(x)
    assert x._colno == -4 and m._delvars is True
    m.update()
    assert m.NumVars == 1 and x._colno == -2


@pytest.mark.parametrize("kind", ["_sos", "_qconstrs", "_genconstrs", "_nlconstrs"])
def test_pending_deletions_of_every_kind(lib, kind):
    # Nonlinear constraints count as well: a pending removal is pending whatever its kind.
    m = adopted_model(lib, sos=1, qconstrs=1, genconstrs=1, nlconstrs=1)
    m._setup()
    assert m._has_pending_deletions() is False
    m.remove(getattr(m, kind))
    assert m._has_pending_deletions() is True
    m.update()
    assert m._has_pending_deletions() is False
    assert getattr(m, kind) == []


def test_pending_deletions_of_variables_and_constraints(six_var_model):
    c = six_var_model.addLConstr(six_var_model.getVars()[0], "<", 1)
    six_var_model.update()
    for item in (six_var_model.getVars()[1], c):
        six_var_model.remove(item)
        assert six_var_model._has_pending_deletions() is True
        six_var_model.update()
        assert six_var_model._has_pending_deletions() is False


def test_adopted_model_without_lists_has_nothing_pending(lib):
    m = adopted_model(lib)
    assert m._internal_vars is None
    assert m._has_pending_deletions() is False


def test_disposed_model_refuses_removal(six_var_model):
    x = six_var_model.getVars()
    six_var_model.remove(x[0])
    six_var_model.update()
    six_var_model.dispose()
    # Also the handle that an earlier update removed: nothing would ever be removed.
    for handle in (x[0], x[1]):
        with pytest.raises(TavrinError) as e:
            six_var_model.remove(handle)
        assert error(e) == (0, "Model has already been freed")


def test_arguments_by_keyword(six_var_model):
    x = six_var_model.getVars()[0]
    six_var_model.remove(items=[x])
    six_var_model._removeone(item=x)
    assert x._colno == -3
    with pytest.raises(TypeError, match=r"remove\(\) takes exactly 2 positional arguments \(1 given\)"):
        six_var_model.remove()


@pytest.mark.parametrize("attr, preset, value", [("Obj", 0.0, 1.5), ("LB", 0.0, -0.0), ("UB", math.inf, 4.0),
                                                 ("Start", TVR.UNDEFINED, 2.5)])
def test_variable_values_follow_their_variables(six_var_model, attr, preset, value):
    x = six_var_model.getVars()
    x[3].setAttr(attr, value)
    six_var_model.remove(x[0])
    six_var_model.addVar(name="y")
    six_var_model.update()
    got = six_var_model.getAttr(attr, six_var_model.getVars())
    assert got == [preset, preset, value, preset, preset, preset]
    assert math.copysign(1.0, got[2]) == math.copysign(1.0, value)


def test_reset_forgets_start_values(six_var_model):
    six_var_model.getVars()[3].Start = 2.5
    six_var_model.update()
    six_var_model.reset(1)
    assert six_var_model.getAttr("Start", six_var_model.getVars()) == [TVR.UNDEFINED] * 6
