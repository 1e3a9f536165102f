"""The Python-level functions of tavrinpy._util: their signatures and argument errors."""
import inspect

import pytest

import tavrinpy._util as util

SIGNATURES = {
    "_stringtobytes": "(string_in)",
    "_bytestostring": "(bytes_in)",
    "_isstr": "(x)",
    "_isscalar": "(value)",
    "_axis_to_axeslist": "(axis, ndim)",
    "_matmul_shape": "(shape_left, shape_right, do_raise=False)",
    "_broadcast_shapes": "(*shapes)",
    "_all_refs_match": "(left, right)",
    "_dense_matmul_kernel": "(left_arr, right_arr, f_multiply, f_sum)",
    "_sparse_right_matmul_kernel": "(left_arr, right_sparse, f_multiply, f_sum)",
    "_sparse_left_matmul_kernel": "(left_sparse, right_arr, f_multiply, f_sum)",
}


def test_module_defines_exactly_these_functions_in_load_order():
    assert [name for name in vars(util) if not name.startswith("__")] == list(SIGNATURES)


@pytest.mark.parametrize("name, signature", SIGNATURES.items(), ids=SIGNATURES)
def test_signature(name, signature):
    function = getattr(util, name)
    assert str(inspect.signature(function)) == signature
    assert function.__name__ == function.__qualname__ == name
    assert function.__module__ == "tavrinpy._util"


def test_matmul_shape_default_is_a_visible_default_tuple():
    assert util._matmul_shape.__defaults__ == (False,)


@pytest.mark.parametrize("name, args, kwargs, message", [
    ("_axis_to_axeslist", (1,), {}, "missing 1 required positional argument: 'ndim'"),
    ("_axis_to_axeslist", (1, 2, 3), {}, "takes 2 positional arguments but 3 were given"),
    ("_axis_to_axeslist", (1,), {"axis": 2}, "got multiple values for argument 'axis'"),
    ("_matmul_shape", ((1,), (1,), True, 4), {}, "takes from 2 to 3 positional arguments but 4 were given"),
    ("_matmul_shape", ((1,),), {"shape": (1,)}, "got an unexpected keyword argument 'shape'"),
    ("_broadcast_shapes", ((1,),), {"shape": (2,)}, "got an unexpected keyword argument 'shape'"),
    ("_all_refs_match", (), {}, "missing 2 required positional arguments: 'left' and 'right'"),
    ("_dense_matmul_kernel", (1, 2), {"f_multiply": 3},
     "missing 1 required positional argument: 'f_sum'"),
    ("_sparse_right_matmul_kernel", (1, 2, 3, 4, 5), {}, "takes 4 positional arguments but 5 were given"),
    ("_sparse_left_matmul_kernel", (), {},
     "missing 4 required positional arguments: 'left_sparse', 'right_arr', 'f_multiply', and 'f_sum'"),
])
def test_argument_errors_in_the_interpreters_wording(name, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        getattr(util, name)(*args, **kwargs)
    assert str(info.value) == f"{name}() {message}"
