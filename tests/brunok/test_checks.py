"""Argument checks of the raw-array loaders: each failure names the argument, in a fixed order."""
import array

import numpy as np
import pytest

from tavrinpy import _brunok
from tavrinpy._tvr import TVR


def good_args(**changes):
    # Two variables, one constraint: x0 + 2 x1 <= 4.
    args = dict(numvars=2, numconstrs=1, sense=b"<", rhs=np.array([4.0]),
                vbeg=np.array([0, 1], dtype=np.uint64), vlen=np.array([1, 1], dtype=np.int32),
                vind=np.array([0, 0], dtype=np.int32), vval=np.array([1.0, 2.0]),
                modelname=None, objsense=1, objcon=0.0, obj=None, lb=None, ub=None, vtype=None)
    args.update(changes)
    return args


def test_good_arguments_pass_in_every_buffer_kind():
    assert _brunok._load_model_check_args(**good_args()) is None
    assert _brunok._load_model_check_args(**good_args(
        rhs=array.array("d", [4.0]), vbeg=array.array("Q", [0, 1]), vlen=array.array("i", [1, 1]),
        vind=memoryview(array.array("i", [0, 0])), vval=array.array("d", [1, 2]), sense=bytearray(b"<"),
        obj=np.zeros(2), lb=np.zeros(2), ub=np.ones(2), vtype=b"CI")) is None


@pytest.mark.parametrize("changes, error, text", [
    (dict(numvars=TVR.MAXINT + 1), ValueError, f"'numvars' cannot be greater than {TVR.MAXINT}"),
    (dict(numconstrs=TVR.MAXINT + 1), ValueError, f"'numconstrs' cannot be greater than {TVR.MAXINT}"),
    (dict(rhs=[4.0]), TypeError, "'rhs' (type <class 'list'>) cannot be cast to a view"),
    (dict(rhs=np.array([4.0], dtype=np.float32)), ValueError, "'rhs' array must be float64 data type"),
    (dict(vbeg=np.array([0, 1], dtype=np.int64)), ValueError, "'vbeg' array must be uint64 data type"),
    (dict(vbeg=np.array([0, 1], dtype=np.uint32)), ValueError, "'vbeg' array must be uint64 data type"),
    (dict(vlen=np.array([1, 1], dtype=np.int64)), ValueError, "'vlen' array must be int32 data type"),
    (dict(rhs=np.array([[4.0]])), ValueError, "'rhs' array must be 1 dimensional"),
    (dict(vval=np.array([1.0, 0, 2.0, 0])[::2]), ValueError, "'vval' array must be C-contiguous"),
    (dict(rhs=np.array([4.0, 5.0])), ValueError, "'rhs' array must have length 1"),
    (dict(sense="<"), TypeError, "'sense' (type <class 'str'>) must have type 'bytes'"),
    (dict(sense=None), TypeError, "'sense' (type <class 'NoneType'>) must have type 'bytes'"),
    (dict(sense=b"<<"), ValueError, "'sense' must have length 1"),
    (dict(vtype=b"C"), ValueError, "'vtype' must have length 2"),
    (dict(vval=np.array([1.0])), ValueError, "'vind' and 'vval' must be the same length"),
    (dict(vbeg=np.array([0, 2], dtype=np.uint64)), ValueError, "Out of bounds access on 'vind' and/or 'vval'"),
    (dict(vbeg=np.array([0, 2**63], dtype=np.uint64)), ValueError, "Out of bounds access on 'vind' and/or 'vval'"),
    # A column whose end passes the 64-bit range would otherwise look harmless.
    (dict(vbeg=np.array([0, 2**63 - 1], dtype=np.uint64), vlen=np.array([1, 5], dtype=np.int32)),
     ValueError, "Out of bounds access on 'vind' and/or 'vval'"),
    # An optional argument is examined before the required ones.
    (dict(lb=np.zeros(3), rhs=[1]), ValueError, "'lb' array must have length 2"),
])
def test_each_failure_names_its_argument(changes, error, text):
    with pytest.raises(error) as got:
        _brunok._load_model_check_args(**good_args(**changes))
    assert str(got.value) == text


def test_a_buffer_refusal_keeps_the_interpreters_error_as_cause():
    with pytest.raises(TypeError) as got:
        _brunok._load_model_check_args(**good_args(rhs=[4.0]))
    assert isinstance(got.value.__cause__, TypeError)


@pytest.mark.parametrize("vbeg, vlen, ok", [
    ([], [], True),                 # no columns: the range stays empty
    ([2, 0], [0, 2], True),          # an empty column may start at the end
    ([3, 0], [0, 2], False),         # one beyond: its end reaches the length
    ([0, 1], [1, -5], True),         # a negative length is the library's to refuse
])
def test_access_range_edges(vbeg, vlen, ok):
    args = good_args(numvars=len(vbeg), vbeg=np.array(vbeg, dtype=np.uint64), vlen=np.array(vlen, dtype=np.int32))
    if ok:
        _brunok._load_model_check_args(**args)
    else:
        with pytest.raises(ValueError, match="Out of bounds access"):
            _brunok._load_model_check_args(**args)


def test_quadratic_checks_order_and_texts():
    i = np.zeros(2, dtype=np.int32)
    assert _brunok._add_qp_terms_check_args(2, i, i, np.ones(2)) is None
    with pytest.raises(ValueError, match="^'qcol' array must be int32 data type$"):
        _brunok._add_qp_terms_check_args(2, np.zeros(2), np.zeros(2), np.ones(2))
    with pytest.raises(ValueError, match="^'qval' array must have length 2$"):
        _brunok._add_qp_terms_check_args(numqnz=2, qrow=i, qcol=i, qval=np.ones(3))
    with pytest.raises(ValueError, match=f"^'numqnz' cannot be greater than {TVR.MAXINT}$"):
        _brunok._add_qp_terms_check_args(TVR.MAXINT + 1, i, i, np.ones(2))


def test_argument_passing_texts():
    with pytest.raises(TypeError,
                       match=r"^_load_model_check_args\(\) takes exactly 0 positional arguments \(1 given\)$"):
        _brunok._load_model_check_args(1)
    with pytest.raises(TypeError, match=r"^_load_model_check_args\(\) needs keyword-only argument numconstrs$"):
        _brunok._load_model_check_args(numvars=1)
    with pytest.raises(TypeError,
                       match=r"^_add_qp_terms_check_args\(\) takes exactly 4 positional arguments \(3 given\)$"):
        _brunok._add_qp_terms_check_args(1, 2, 3)
    with pytest.raises(TypeError, match=r"got an unexpected keyword argument 'bogus'"):
        _brunok._load_model_check_args(**good_args(), bogus=1)
    assert _brunok._check_platform() is None
