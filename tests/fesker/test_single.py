"""One attribute value of a model or of one element: reads, writes, their checks and errors."""
import math

import numpy as np
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._fesker import _getattr, _setattr
from tavrinpy._tvr import TVR


# ---- reads ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("index, typename, typeenum, name, value", [
    (0, "Var", 1, "LB", 0.0),
    (1, "Var", 1, "lb", -1.0),
    (1, "Var", 1, "UB", math.inf),
    (2, "Var", 1, "Obj", 3.0),
    (1, "Var", 1, "VType", "I"),
    (2, "Var", 1, "VarName", "z"),
    (0, "Constr", 2, "Sense", "<"),
    (0, "Constr", 2, "RHS", 4.0),
    (0, "Constr", 2, "ConstrName", "c0"),
    (0, "GenConstr", 5, "GenConstrType", 2),
])
def test_read_element(element, index, typename, typeenum, name, value):
    got = _getattr(element(index, typename, typeenum), name)
    assert got == value and type(got) is type(value)


@pytest.mark.parametrize("name, value", [("NumVars", 3), ("NumConstrs", 1), ("ModelName", "m"), ("ObjCon", 0.0)])
def test_read_model(stand_in_model, name, value):
    got = _getattr(stand_in_model, name, True)
    assert got == value and type(got) is type(value)
    assert _getattr(obj=stand_in_model, attrname=name, is_model=1) == value


@pytest.mark.parametrize("stored, read", [
    (TVR.UNDEFINED, TVR.UNDEFINED),
    (TVR.INFINITY, math.inf),
    (2e100, math.inf),
    (-TVR.INFINITY, -math.inf),
    (-TVR.UNDEFINED, -math.inf),
    (9.9e99, 9.9e99),
])
def test_read_maps_infinities(solver, element, stored, read):
    solver.set_dbl("UB", 0, stored)
    solver.update()
    assert _getattr(element(0), "UB") == read


def test_empty_text_round_trip(solver, element):
    assert _setattr(element(0), "VarName", "") is None
    solver.update()
    assert _getattr(element(0), "VarName") == ""


# ---- writes --------------------------------------------------------------------------------------

@pytest.mark.parametrize("index, name, value, stored", [
    (0, "LB", 2.5, 2.5),
    (0, "LB", 3, 3.0),
    (0, "UB", math.inf, TVR.INFINITY),
    (1, "LB", -math.inf, -TVR.INFINITY),
    (0, "Obj", np.float64("inf"), TVR.INFINITY),
    (0, "Obj", 1e300, 1e300),
    (0, "Obj", np.float32(0.5), 0.5),
])
def test_write_double(solver, element, index, name, value, stored):
    assert _setattr(element(index), name, value) is None
    solver.update()
    assert solver.dbl(name, index) == stored


@pytest.mark.parametrize("name, value, read", [
    ("VType", "B", "B"),
    ("VType", "IX", "I"),
    ("VarName", "név", "név"),
])
def test_write_char_and_text(solver, element, name, value, read):
    _setattr(element(0), name, value)
    solver.update()
    assert _getattr(element(0), name) == read


@pytest.mark.parametrize("name, value, read", [
    ("ModelName", "other", "other"),
    ("ModelSense", -1, -1),
    ("ModelSense", True, 1),
    ("ObjCon", -math.inf, -math.inf),
])
def test_write_model(solver, stand_in_model, name, value, read):
    assert _setattr(stand_in_model, name, value, True) is None
    solver.update()
    assert _getattr(stand_in_model, name, True) == read


def test_model_write_maps_infinity(solver, stand_in_model):
    _setattr(stand_in_model, "ObjCon", math.inf, is_model=True)
    solver.update()
    assert solver.model_dbl("ObjCon") == TVR.INFINITY


# ---- refusals before the library is asked --------------------------------------------------------

@pytest.mark.parametrize("index, cmodel_gone, name, message", [
    (-2, False, "LB", "Var was removed from the model"),
    (-7, True, "LB", "Var was removed from the model"),
    (0, True, "LB", "Model has already been freed"),
    (-1, False, "LB", "Var has not yet been added to the model"),
])
@pytest.mark.parametrize("access", ["get", "set"])
def test_element_not_in_a_live_model(element, index, cmodel_gone, name, message, access):
    handle = element(index)
    if cmodel_gone:
        handle._cmodel = None
    with pytest.raises(TavrinError) as caught:
        if access == "get":
            _getattr(handle, name)
        else:
            _setattr(handle, name, 1.0)
    assert (caught.value.errno, caught.value.message) == (0, message)


@pytest.mark.parametrize("index, typename, typeenum, name", [
    (0, "Var", 1, "Bogus"),
    (0, "Var", 1, "RHS"),
    (0, "Constr", 2, "LB"),
    (0, "Var", 1, "NumVars"),
    # An element waiting for the update has no such attribute either, so that hasattr answers.
    (-1, "GenConstr", 5, "Bogus"),
    (-1, "GenConstr", 5, "shape"),
    (-1, "QConstr", 4, "RHS"),
])
def test_attribute_of_another_kind(element, index, typename, typeenum, name):
    handle = element(index, typename, typeenum)
    message = rf"^'tavrinpy\.{typename}' object has no attribute '{name}'$"
    with pytest.raises(AttributeError, match=message):
        _getattr(handle, name)
    with pytest.raises(AttributeError, match=message):
        _setattr(handle, name, 1.0)


@pytest.mark.parametrize("is_model, name, value, error, message", [
    (False, "X", 1.0, AttributeError, "Attribute 'X' cannot be set"),
    (False, "LB", "abc", AttributeError, "Attribute 'LB' takes double value"),
    (False, "LB", None, AttributeError, "Attribute 'LB' takes double value"),
    (False, "VarName", 5, AttributeError, "Attribute 'VarName' takes string value"),
    (False, "VarName", b"x", AttributeError, "Attribute 'VarName' takes string value"),
    (False, "VType", 5, AttributeError, "Attribute 'VType' takes character value"),
    (True, "ModelSense", 1.0, AttributeError, "Attribute 'ModelSense' takes integer value"),
    (True, "ModelSense", np.int32(1), AttributeError, "Attribute 'ModelSense' takes integer value"),
    (True, "ModelName", 5, AttributeError, "Attribute 'ModelName' takes string value"),
    (False, "LB", "1.5", TypeError, None),
    (True, "ModelSense", 2**31, OverflowError, None),
    (False, "VType", "", IndexError, "string index out of range"),
    # Above one byte: refused rather than cut to its low 8 bits (U+0143 would write "C").
    (False, "VType", "\u0143", ValueError, "character U+0143 does not fit in one byte"),
    (False, "VType", "\U0001F600", ValueError, "character U+1F600 does not fit in one byte"),
    # Texts the library would cut at a zero byte, or could not hand back as text.
    (False, "VarName", "a\0b", ValueError, "embedded null character"),
    (False, "VTag", "a\0", ValueError, "embedded null character"),
    (True, "ModelName", "a\0b", ValueError, "embedded null character"),
    (False, "LB\0x", 1.0, ValueError, "embedded null character"),
    (True, "ObjCon\0x", 1.0, ValueError, "embedded null character"),
    (False, b"LB\xff", 1.0, UnicodeDecodeError, None),
])
def test_write_refused_and_nothing_written(solver, stand_in_model, element, is_model, name, value, error, message):
    solver.record()
    with pytest.raises(error) as caught:
        _setattr(stand_in_model if is_model else element(1), name, value, is_model)
    if message:
        assert str(caught.value) == message
    assert not [c for c in solver.calls() if c.startswith("TVRset")]


@pytest.mark.parametrize("is_model, name, error", [
    (False, "LB\0x", ValueError),
    (True, "NumVars\0x", ValueError),
    (False, b"LB\0", ValueError),
    (False, b"\xffLB", UnicodeDecodeError),
])
def test_read_of_a_name_the_library_would_misread_calls_nothing(solver, stand_in_model, element, is_model, name,
                                                                error):
    solver.record()
    with pytest.raises(error):
        _getattr(stand_in_model if is_model else element(1), name, is_model)
    assert solver.calls() == []


def test_char_attribute_through_the_model_is_refused(stand_in_model):
    # The library has no model-level char calls: neither a silent None nor a silent no-op.
    with pytest.raises(AttributeError, match=r"^Attribute 'VType' of data type 0 cannot be queried through the model$"):
        _getattr(stand_in_model, "VType", True)
    with pytest.raises(AttributeError, match=r"^Attribute 'VType' of data type 0 cannot be set through the model$"):
        _setattr(stand_in_model, "VType", "B", True)


# ---- the library's status ------------------------------------------------------------------------

@pytest.mark.parametrize("is_model, name, function", [
    (False, "LB", "TVRgetdblattrelement"),
    (False, "VType", "TVRgetcharattrelement"),
    (False, "VarName", "TVRgetstrattrelement"),
    (True, "NumVars", "TVRgetintattr"),
    (True, "ModelName", "TVRgetstrattr"),
])
def test_read_status(solver, stand_in_model, element, is_model, name, function):
    obj = stand_in_model if is_model else element(0)
    solver.fail(function, message=b"read failed")
    with pytest.raises(AttributeError, match="^read failed$"):
        _getattr(obj, name, is_model)
    solver.fail(function, status=TVR.Error.OPTIMIZATION_IN_PROGRESS)
    with pytest.raises(AttributeError,
                       match=rf"^Attribute '{name}' cannot be queried while optimization is in progress$"):
        _getattr(obj, name, is_model)


@pytest.mark.parametrize("access, name", [(_getattr, "LB"), (_setattr, "NumVars")])
def test_model_path_leaves_kind_and_settable_to_the_library(solver, stand_in_model, access, name):
    args = (stand_in_model, name, True) if access is _getattr else (stand_in_model, name, 4, True)
    with pytest.raises(AttributeError) as caught:
        access(*args)
    assert str(caught.value) == solver.last_message() and name in str(caught.value)


@pytest.mark.parametrize("is_model, name, value, function", [
    (False, "LB", 1.0, "TVRsetdblattrelement"),
    (False, "VType", "B", "TVRsetcharattrelement"),
    (False, "VarName", "w", "TVRsetstrattrelement"),
    (True, "ModelSense", -1, "TVRsetintattr"),
    (True, "ObjCon", 2.0, "TVRsetdblattr"),
    (True, "ModelName", "w", "TVRsetstrattr"),
])
def test_write_status(solver, stand_in_model, element, is_model, name, value, function):
    solver.fail(function, message=b"write failed")
    with pytest.raises(AttributeError, match="^write failed$"):
        _setattr(stand_in_model if is_model else element(0), name, value, is_model)


def test_library_refuses_value(solver, element):
    with pytest.raises(AttributeError) as caught:
        _setattr(element(0), "VType", "Q")
    assert str(caught.value) == solver.last_message() and "'Q'" in str(caught.value)


def test_argument_errors(stand_in_model):
    with pytest.raises(TypeError, match=r"^_getattr\(\) takes at least 2 positional arguments \(1 given\)$"):
        _getattr(stand_in_model)
    with pytest.raises(TypeError, match=r"^_setattr\(\) got an unexpected keyword argument 'value'$"):
        _setattr(stand_in_model, "ObjCon", value=1.0)
