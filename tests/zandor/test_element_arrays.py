"""Element arrays that do not hold what a walk reads: an array of anything but objects is refused with
a TypeError naming its data type before any element is read, and a read-only or broadcast array of expressions is
refused where elements are changed, copied or summed, and read where they are only read."""
import re

import numpy as np
import pytest

import tavrinpy as tp
from tavrinpy import MLinExpr, MNLExpr, MQuadExpr, MVar
from tavrinpy._core import LinExpr

from .mlinexpr_eval import variables

OTHER_ARRAYS = {
    "float": (lambda: np.array([1.0, 2.0]), "float64"),
    "int": (lambda: np.array([1, 2]), "int64"),
    "zeros": (lambda: np.zeros(2), "float64"),
    "str": (lambda: np.array(["a", "b"]), "<U1"),
    "datetime": (lambda: np.array(["2024-01-01", "2024-01-02"], dtype="datetime64[D]"), "<M8[D]"),
}


def read_only():
    elements = np.array([LinExpr(1.5), LinExpr(2.5)], dtype=object)
    elements.flags.writeable = False
    return elements


def broadcast():
    return np.broadcast_to(np.array([LinExpr(1.5)], dtype=object), (2,))


LOCKED_ARRAYS = {"read-only": read_only, "broadcast": broadcast}


def assign(e):
    e[0] = 3.0


# Walks that change the elements, copy or sum them: a sum with a number starts from a copy.
CHANGING = {
    "clear": lambda e: e.clear(),
    "copy": lambda e: e.copy(),
    "_flatten": lambda e: e._flatten(),
    "_normalize": lambda e: e._normalize(),
    "sum": lambda e: e.sum(),
    "assign": assign,
    "add": lambda e: e + 1,
}
# Walks that only read the elements: the values they give, from the elements' constants.
READING = {
    "getConstant": (lambda e: e.getConstant(), lambda c: c),
    "getValue": (lambda e: e.getValue(), lambda c: c),
    "neg": (lambda e: (-e).getConstant(), lambda c: -c),
    "mul": (lambda e: (e * 2).getConstant(), lambda c: 2 * c),
    "pow": (lambda e: (e ** 2).getValue(), lambda c: c * c),
}


def message(dtype):
    return re.escape(f"expected an object array, got an array of dtype('{dtype}')")


@pytest.mark.parametrize("name", [*CHANGING, *READING])
@pytest.mark.parametrize("kind", OTHER_ARRAYS)
def test_element_arrays_of_other_types_are_refused(kind, name):
    make, dtype = OTHER_ARRAYS[kind]
    elements = make()
    operation = CHANGING[name] if name in CHANGING else READING[name][0]
    # A power multiplies the element arrays through numpy first, which refuses strings and dates itself.
    numpy_refuses = name == "pow" and kind in ("str", "datetime")
    with pytest.raises(TypeError, match=None if numpy_refuses else message(dtype)):
        operation(MLinExpr(elements))
    assert np.array_equal(elements, make())


@pytest.mark.parametrize("name", [*CHANGING, *READING])
@pytest.mark.parametrize("kind", LOCKED_ARRAYS)
def test_locked_element_arrays_are_read_and_never_changed(kind, name):
    elements = LOCKED_ARRAYS[kind]()
    constants = np.array([le.getConstant() for le in elements])
    e = MLinExpr(elements)
    if name in READING:
        operation, expected = READING[name]
        assert np.allclose(operation(e), expected(constants))
        return
    with pytest.raises(ValueError, match="read-only"):
        CHANGING[name](e)
    assert np.array_equal(e.getConstant(), constants)


def quadratic(elements):
    return MQuadExpr(qearr=elements, ndle=MLinExpr.zeros((2,)))


def vars_replaced(elements):
    x = variables((2,))
    x._vararr = elements
    return x


def assign_variables(elements):
    e = MLinExpr._zeros_full((2,))
    e[:] = vars_replaced(elements)


# Every other holder of an element array, and the model's road for expressions.
HOLDERS = {
    "MQuadExpr.clear": lambda a: quadratic(a).clear(),
    "MQuadExpr.copy": lambda a: quadratic(a).copy(),
    "MQuadExpr.sum": lambda a: quadratic(a).sum(),
    "MQuadExpr + number": lambda a: quadratic(a) + 1.0,
    "MQuadExpr * number": lambda a: quadratic(a) * 2.0,
    "MNLExpr + number": lambda a: MNLExpr(a) + 1.0,
    "MNLExpr.sum": lambda a: MNLExpr(a).sum(),
    "-MNLExpr": lambda a: -MNLExpr(a),
    "MVar as full MLinExpr": lambda a: MLinExpr._from_mvar(vars_replaced(a), True),
    "MVar assigned": assign_variables,
    "hstack": lambda a: tp.hstack([MLinExpr(a), MLinExpr(a)]),
}


@pytest.mark.parametrize("operation", HOLDERS.values(), ids=HOLDERS)
@pytest.mark.parametrize("kind", OTHER_ARRAYS)
def test_every_holder_refuses_element_arrays_of_other_types(kind, operation):
    make, dtype = OTHER_ARRAYS[kind]
    with pytest.raises(TypeError, match=message(dtype)):
        operation(make())


@pytest.mark.parametrize("kind", OTHER_ARRAYS)
def test_model_refuses_element_arrays_of_other_types(model, kind):
    make, dtype = OTHER_ARRAYS[kind]
    model.addMVar(2)
    with pytest.raises(TypeError, match=message(dtype)):
        model.addConstr(MLinExpr(make()) <= 1)
    model.update()
    assert model.NumConstrs == 0


@pytest.mark.parametrize("elements", [np.empty(2, dtype=object), np.array([1.5, "a"], dtype=object)],
                         ids=["None", "other objects"])
def test_objects_that_are_no_expressions_are_refused(elements):
    e = MLinExpr(elements)
    picked = type(elements[0]).__name__
    for operation in (lambda: e[0], lambda: e.clear(), lambda: e + 1, lambda: e * 2):
        with pytest.raises(TypeError, match=f"expected a LinExpr element, got '{picked}'"):
            operation()
    with pytest.raises(TypeError, match=f"expected a QuadExpr element, got '{picked}'"):
        quadratic(elements)[0]
