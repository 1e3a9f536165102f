"""getAttr and setAttr over many handles: indices read from the handle records of the handle
classes, calls for any other class; values from numpy arrays and other buffers as from lists."""
import array

import numpy as np
import pytest

from tavrinpy._core import Constr, Var, tupledict
from tavrinpy._exception import TavrinError

from ..element_models import free_dropped_models, new_model  # noqa: F401 (fixture)


@pytest.fixture
def six_vars_two_rows():
    m = new_model(0)
    m.addVars(6, lb=[float(j) for j in range(6)], name="x")
    m.update()
    x = m.getVars()
    m.addLConstr(x[0] + x[1], "<", 4, "c0")
    m.addLConstr(x[2], ">", 1, "c1")
    m.update()
    yield m
    m.dispose()


class ShiftedVar(Var):
    """Answers for the variable after its own: the model asks it, not its record."""

    def __cindex__(self):
        return super().__cindex__() + 1


def test_reads_follow_the_order_of_the_handles(six_vars_two_rows):
    x = six_vars_two_rows.getVars()
    order = [4, 0, 5, 1, 1]
    assert six_vars_two_rows.getAttr("LB", [x[j] for j in order]) == [float(j) for j in order]
    assert six_vars_two_rows.getAttr("LB", tuple(x[j] for j in order)) == [float(j) for j in order]
    assert six_vars_two_rows.getAttr("RHS", six_vars_two_rows.getConstrs()[::-1]) == [1.0, 4.0]
    assert six_vars_two_rows.getAttr("VarName", x[:2]) == ["x[0]", "x[1]"]


def test_handles_of_other_classes_are_asked_for_their_index(six_vars_two_rows):
    x = six_vars_two_rows.getVars()
    shifted = ShiftedVar(six_vars_two_rows._cmodel, 2)
    assert six_vars_two_rows.getAttr("LB", [x[0], shifted, x[5]]) == [0.0, 3.0, 5.0]
    six_vars_two_rows.setAttr("UB", [shifted, x[0]], [30.0, 10.0])
    six_vars_two_rows.update()
    assert six_vars_two_rows.getAttr("UB", [x[3], x[0]]) == [30.0, 10.0]


def test_tupledicts_of_handles_read_into_tupledicts(six_vars_two_rows):
    x, c = six_vars_two_rows.getVars(), six_vars_two_rows.getConstrs()
    result = six_vars_two_rows.getAttr("RHS", tupledict({("b", 1): c[1], ("a", 0): c[0]}))
    assert type(result) is tupledict and list(result.items()) == [(("b", 1), 1.0), (("a", 0), 4.0)]
    six_vars_two_rows.setAttr("LB", tupledict({k: x[k] for k in (5, 2)}), {5: 50.0, 2: 20.0})
    six_vars_two_rows.update()
    assert six_vars_two_rows.getAttr("LB", [x[2], x[5]]) == [20.0, 50.0]


class ReversedDict(dict):
    """Lists its entries backwards: the model reads it through keys() and values()."""

    def keys(self):
        return list(reversed(list(super().keys())))

    def values(self):
        return list(reversed(list(super().values())))


@pytest.mark.parametrize("kind", [dict, tupledict, ReversedDict])
def test_dicts_of_handles_read_in_the_order_of_their_keys(six_vars_two_rows, kind):
    x = six_vars_two_rows.getVars()
    objs = kind({(3, "a"): x[3], 0: x[0], "five": x[5], "shifted": ShiftedVar(six_vars_two_rows._cmodel, 1)})
    result = six_vars_two_rows.getAttr("LB", objs)
    assert type(result) is tupledict
    assert list(result.items()) == [(k, float(objs[k].__cindex__())) for k in objs.keys()]


class GrowingKey:
    """Keys of one hash: once armed, the first comparison of two of them adds an entry to `into`."""

    armed = False

    def __init__(self, into):
        self.into = into

    def __hash__(self):
        return 1

    def __eq__(self, other):
        if GrowingKey.armed and self is not other:
            GrowingKey.armed = False
            self.into[object()] = self.into[self]
        return self is other


@pytest.mark.parametrize("read", ["getAttr", "setAttr"])
def test_a_dict_that_grows_while_read_is_refused(six_vars_two_rows, read):
    x = six_vars_two_rows.getVars()
    objs = tupledict()
    keys = [GrowingKey(objs), GrowingKey(objs)]
    for k, v in zip(keys, x):
        objs[k] = v
    values = dict(zip(keys, [1.0, 2.0]))
    GrowingKey.armed = True
    with pytest.raises(RuntimeError, match="changed size"):
        if read == "getAttr":
            six_vars_two_rows.getAttr("LB", objs)
        else:
            six_vars_two_rows.setAttr("LB", objs, values)


def test_dict_values_are_looked_up_by_the_keys_of_the_objects(six_vars_two_rows):
    x = six_vars_two_rows.getVars()
    six_vars_two_rows.setAttr("LB", tupledict({(1, "b"): x[1], 4: x[4]}), tupledict({4: 40.0, (1, "b"): 10.0}))
    six_vars_two_rows.update()
    assert six_vars_two_rows.getAttr("LB", [x[1], x[4]]) == [10.0, 40.0]
    with pytest.raises(KeyError) as e:
        six_vars_two_rows.setAttr("LB", {(1, "b"): x[1], 4: x[4]}, {4: 41.0})
    assert e.value.args == ((1, "b"),)


@pytest.mark.parametrize("values", [
    [7.0, -np.inf, np.inf],
    np.array([7.0, -np.inf, np.inf]),
    np.array([7.0, -np.inf, np.inf], dtype=np.float32),
    np.array([7.0, -np.inf, np.inf])[::-1][::-1],
    np.array([[7.0, 0.0], [-np.inf, 0.0], [np.inf, 0.0]])[:, 0],
    np.ma.masked_array([7.0, -np.inf, np.inf]),
    array.array("d", [7.0, -np.inf, np.inf]),
    memoryview(array.array("d", [7.0, -np.inf, np.inf])),
])
def test_values_of_any_buffer_write_as_a_list_does(six_vars_two_rows, values):
    x = six_vars_two_rows.getVars()
    six_vars_two_rows.setAttr("LB", [x[3], x[0], x[1]], values)
    six_vars_two_rows.update()
    assert six_vars_two_rows.getAttr("LB", [x[3], x[0], x[1]]) == [7.0, -np.inf, np.inf]


@pytest.mark.parametrize("values", [np.arange(6, dtype=np.int64) * 2, np.arange(6, dtype=np.int32) * 2])
def test_integer_arrays_write_every_element(six_vars_two_rows, values):
    six_vars_two_rows.setAttr("UB", values)
    six_vars_two_rows.setAttr("UB", six_vars_two_rows.getVars(), values + 1)
    six_vars_two_rows.update()
    assert six_vars_two_rows.getAttr("UB") == [2.0 * j + 1 for j in range(6)]


def test_arrays_of_another_length_are_refused_before_any_change(six_vars_two_rows):
    x = six_vars_two_rows.getVars()
    with pytest.raises(AttributeError, match=r"^Attribute 'LB' inconsistent lengths of both arguments$"):
        six_vars_two_rows.setAttr("LB", x[:2], np.ones(3))
    with pytest.raises(ValueError, match=r"^Input argument has incorrect length$"):
        six_vars_two_rows.setAttr("LB", np.ones(5))
    six_vars_two_rows.update()
    assert six_vars_two_rows.getAttr("LB") == [float(j) for j in range(6)]


@pytest.mark.parametrize("faulty, error", [
    (lambda m: Constr(m._cmodel, 0), (AttributeError, "'tavrinpy.Constr' object has no attribute 'LB'")),
    (lambda m: Var(None, 0), (TavrinError, "Var not in model")),
    (lambda m: Var(new_model(0)._cmodel, 0), (TavrinError, "Var not in model")),
])
def test_a_faulty_handle_after_many_good_ones_is_named(six_vars_two_rows, faulty, error):
    x = six_vars_two_rows.getVars()
    handles = x * 3 + [faulty(six_vars_two_rows)] + x
    for call in (lambda: six_vars_two_rows.getAttr("LB", handles),
                 lambda: six_vars_two_rows.setAttr("LB", handles, 9.0)):
        with pytest.raises(error[0]) as e:
            call()
        assert str(e.value) == error[1]
    six_vars_two_rows.update()
    assert six_vars_two_rows.getAttr("LB") == [float(j) for j in range(6)]


def test_handles_of_the_whole_model(six_vars_two_rows):
    assert six_vars_two_rows.getAttr("LB") == [float(j) for j in range(6)]
    assert six_vars_two_rows._attribute_index_list(1) == list(range(6))
    assert six_vars_two_rows._attribute_index_list(2) == [0, 1]


def test_attributes_of_every_element_through_a_subclass_ask_its_index_list(six_vars_two_rows):
    class Reversed(type(six_vars_two_rows)):
        def _attribute_index_list(self, attrsize):
            return super()._attribute_index_list(attrsize)[::-1]

    six_vars_two_rows.__class__ = Reversed
    try:
        assert six_vars_two_rows.getAttr("LB") == [5.0, 4.0, 3.0, 2.0, 1.0, 0.0]
        six_vars_two_rows.setAttr("UB", [10.0, 11.0, 12.0, 13.0, 14.0, 15.0])
    finally:
        six_vars_two_rows.__class__ = Reversed.__bases__[0]
    six_vars_two_rows.update()
    assert (six_vars_two_rows.UB == [15.0, 14.0, 13.0, 12.0, 11.0, 10.0]
            and six_vars_two_rows.LB == [float(j) for j in range(6)])
