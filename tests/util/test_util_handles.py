"""The natively exported handle functions of tavrinpy._util, called through their capsules."""
import ctypes
import importlib

import pytest

import tavrinpy._util as util

_capsule_name = ctypes.PYFUNCTYPE(ctypes.c_char_p, ctypes.py_object)(
    ("PyCapsule_GetName", ctypes.pythonapi))
_capsule_pointer = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object, ctypes.c_char_p)(
    ("PyCapsule_GetPointer", ctypes.pythonapi))


def _exported(name, prototype):
    capsule = util.__pyx_capi__[name]
    return prototype(_capsule_pointer(capsule, _capsule_name(capsule)))


# PYFUNCTYPE raises the exception that a call leaves pending.
wrapptr = _exported("_wrapptr", ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p))
ptr = _exported("_ptr", ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object))


def test_table_holds_exactly_the_two_functions_under_their_signature_texts():
    texts = {name: _capsule_name(c) for name, c in util.__pyx_capi__.items()}
    assert texts == {"_wrapptr": b"PyObject *(void *)", "_ptr": b"void *(PyObject *)"}


def test_null_handle_is_none_both_ways():
    assert wrapptr(None) is None
    assert ptr(None) is None


def test_each_wrap_is_a_new_wrapper_of_the_same_handle():
    first, second = wrapptr(0x5EED), wrapptr(0x5EED)
    assert first is not second and first != second and first == first
    assert ptr(first) == ptr(second) == 0x5EED


@pytest.mark.parametrize("wrapper, text", [
    (7, "invalid PyCapsule"),
    ("handle", "invalid PyCapsule"),
    (util.__pyx_capi__["_ptr"], "incorrect name"),
], ids=["int", "str", "named capsule"])
def test_unwrapping_anything_but_an_unnamed_capsule_raises_value_error(wrapper, text):
    with pytest.raises(ValueError, match=text):
        ptr(wrapper)


def test_loading_again_keeps_the_loaded_module():
    table, function = util.__pyx_capi__, util._isstr
    assert importlib.reload(util) is util
    assert util.__pyx_capi__ is table and util._isstr is function
