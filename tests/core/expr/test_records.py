"""The instance records that other modules read and write directly."""
import ctypes

import pytest

from tavrinpy._core import LinExpr, QuadExpr


class Header(ctypes.Structure):
    _fields_ = [("refcnt", ctypes.c_ssize_t), ("type", ctypes.c_void_p)]


class LinRecord(ctypes.Structure):
    _fields_ = Header._fields_ + [
        ("constant", ctypes.c_double),
        ("coeffs", ctypes.py_object),
        ("vars", ctypes.py_object),
        ("deferred", ctypes.py_object),
    ]


class QuadRecord(ctypes.Structure):
    _fields_ = Header._fields_ + [
        ("linexpr", ctypes.py_object),
        ("coeffs", ctypes.py_object),
        ("vars1", ctypes.py_object),
        ("vars2", ctypes.py_object),
        ("deferred", ctypes.py_object),
    ]


def record(e):
    """The record of `e`, which must stay referenced while the record is read."""
    kind = LinRecord if isinstance(e, LinExpr) else QuadRecord
    return kind.from_address(id(e))


def test_sizes_are_the_declared_records():
    assert (LinExpr.__basicsize__, QuadExpr.__basicsize__) == (48, 56)
    assert (ctypes.sizeof(LinRecord), ctypes.sizeof(QuadRecord)) == (48, 56)


def test_linexpr_fields_keep_duplicates_and_zeros(xs):
    x, y = xs[:2]
    e = LinExpr([1.0, 0.0, 2.0], [x, y, x])
    e.addConstant(4.0)
    r = record(e)
    assert r.constant == 4.0
    assert type(r.coeffs) is list and r.coeffs == [1.0, 0.0, 2.0]
    assert type(r.vars) is list and r.vars[0] is x and r.vars[1] is y and r.vars[2] is x
    assert r.deferred is None


@pytest.mark.parametrize("build", [
    lambda xs: LinExpr(),
    lambda xs: 2 * xs[0],
    lambda xs: xs[0] + xs[1] - 1,
    lambda xs: LinExpr([1, 2], xs[:2]).copy(),
], ids=["empty", "product", "sum", "copy"])
def test_every_linexpr_holds_lists(xs, build):
    e = build(xs)
    r = record(e)
    assert type(r.coeffs) is list and type(r.vars) is list
    assert all(type(c) is float for c in r.coeffs)


def test_long_sums_defer_and_flatten_folds_in(xs):
    e = sum(float(i) * xs[i % 6] for i in range(100))
    r = record(e)
    assert r.deferred is not None
    assert r.coeffs == []
    e._flatten()
    assert r.deferred is None
    assert r.coeffs == [float(i) for i in range(100)]
    assert all(v is xs[i % 6] for i, v in enumerate(r.vars))


def test_lists_extended_in_place_are_read(xs):
    e = sum(xs) + 1.0
    e._flatten()
    r = record(e)
    r.coeffs.append(5.0)
    r.vars.append(xs[0])
    assert e.size() == 7 and e.getCoeff(6) == 5.0 and e.getVar(6) is xs[0]


def test_lists_of_different_lengths_are_refused(xs):
    e = LinExpr([1.0], [xs[0]])
    record(e).coeffs.append(2.0)
    with pytest.raises(ValueError, match="differ in length"):
        e.size()


def test_quadexpr_fields(xs):
    x, y = xs[:2]
    q = 3 * x * y + x * x + 2 * y + 1
    r = record(q)
    assert r.linexpr is q.getLinExpr()
    assert type(r.coeffs) is list and r.coeffs == [3.0, 1.0]
    assert all(a is b for a, b in zip([r.vars1[0], r.vars2[0], r.vars1[1], r.vars2[1]], [x, y, x, x]))
    assert r.deferred is None
    assert record(r.linexpr).coeffs == [2.0] and record(r.linexpr).constant == 1.0


def test_size_flattens_quadratic_terms(xs):
    q = sum(xs[i % 6] * xs[(i + 1) % 6] for i in range(50))
    r = record(q)
    assert r.deferred is not None
    assert q.size() == 50
    assert r.deferred is None and len(r.coeffs) == len(r.vars1) == len(r.vars2) == 50
