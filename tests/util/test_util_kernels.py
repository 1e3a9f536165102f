"""Matrix-product kernels of tavrinpy._util: call order, shapes, stored entries and errors."""
import operator

import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy._util import (_dense_matmul_kernel, _sparse_left_matmul_kernel,
                            _sparse_right_matmul_kernel)


class Sum:
    def __init__(self, terms):
        self.terms = terms


class Recorder:
    """f_multiply and f_sum that log their calls in order."""

    def __init__(self):
        self.calls = []
        self.sums = []

    def multiply(self, x, y):
        self.calls.append(("*", x, y))
        return ("*", x, y)

    def sum(self, terms):
        assert type(terms) is list
        self.calls.append(("+", list(terms)))
        self.sums.append(Sum(terms))
        return self.sums[-1]

    def run(self, kernel, left, right):
        return kernel(left, right, f_multiply=self.multiply, f_sum=self.sum)


def labels(prefix, *shape):
    flat = [prefix + "".join(map(str, index)) for index in np.ndindex(*shape)]
    return np.array(flat + [None], dtype=object)[:-1].reshape(shape)


def products(cells):
    """Expected calls for result cells given in order as lists of (x, y) factor pairs."""
    calls = []
    for pairs in cells:
        terms = [("*", x, y) for x, y in pairs]
        calls += terms + [("+", terms)]
    return calls


def as_2d(left, right):
    return (left.reshape(1, -1) if left.ndim == 1 else left,
            right.reshape(-1, 1) if right.ndim == 1 else right)


@pytest.mark.parametrize("left, right", [
    (labels("a", 3, 4), labels("b", 4, 5)),
    (labels("a", 4), labels("b", 4)),
    (labels("a", 4), labels("b", 4, 5)),
    (labels("a", 3, 4), labels("b", 4)),
    (labels("a", 3, 0), labels("b", 0, 2)),
    (labels("a", 0, 4), labels("b", 4, 5)),
    (labels("a", 6, 8)[::2, ::-2], labels("b", 4, 3).T.T),
    (labels("a", 4, 3).T, np.asfortranarray(labels("b", 4, 2))),
], ids=["3x4 by 4x5", "4 by 4", "4 by 4x5", "3x4 by 4", "empty inner", "no rows", "strided",
        "transposed"])
def test_dense_kernel_calls_row_by_row(left, right):
    rec = Recorder()
    out = rec.run(_dense_matmul_kernel, left, right)
    assert out.dtype == object and out.shape == np.matmul(np.ones(left.shape), np.ones(right.shape)).shape
    l2, r2 = as_2d(left, right)
    cells = [[(l2[i, k], r2[k, j]) for k in range(l2.shape[1])]
             for i in range(l2.shape[0]) for j in range(r2.shape[1])]
    assert rec.calls == products(cells)
    assert [e for e in out.flat] == rec.sums  # each element is what f_sum returned, written once


def test_dense_kernel_gives_one_list_per_element():
    rec = Recorder()
    rec.run(_dense_matmul_kernel, labels("a", 3, 4), labels("b", 4, 5))
    assert len(rec.calls) == 60 + 15
    assert len({id(s.terms) for s in rec.sums}) == 15


@pytest.mark.parametrize("left_shape, right_shape", [((2, 3), (3, 4)), ((3,), (3, 2)), ((2, 3), (3,))])
def test_dense_kernel_on_numbers_agrees_with_matmul(left_shape, right_shape):
    rng = np.random.default_rng(7)
    left, right = rng.normal(size=left_shape), rng.integers(-5, 5, size=right_shape)
    out = _dense_matmul_kernel(left, right, operator.mul, sum)
    assert out.dtype == object and np.allclose(out.astype(float), left @ right)


# Column 0 stores rows 2 then 0 (unsorted, an explicit zero); column 1 stores nothing.
STORED = dict(data=np.array([5.0, 0.0]), indices=np.array([2, 0]), indptr=np.array([0, 2, 2]))
CSC = sp.csc_matrix((STORED["data"], STORED["indices"], STORED["indptr"]), shape=(4, 2))
CSR = sp.csr_matrix((STORED["data"], STORED["indices"], STORED["indptr"]), shape=(2, 4))


@pytest.mark.parametrize("left, shape", [(labels("a", 3, 4), (3, 2)), (labels("a", 4), (2,))],
                         ids=["3x4", "4"])
def test_sparse_right_kernel_calls_column_by_column_in_stored_order(left, shape):
    rec = Recorder()
    out = rec.run(_sparse_right_matmul_kernel, left, CSC)
    assert out.dtype == object and out.shape == shape
    l2 = left.reshape(1, -1) if left.ndim == 1 else left
    rows = range(l2.shape[0])
    cells = [[(l2[i, 2], 5.0), (l2[i, 0], 0.0)] for i in rows] + [[] for i in rows]
    assert rec.calls == products(cells)
    assert list(out.reshape(l2.shape[0], 2).flat) == [rec.sums[j * len(rows) + i]
                                                      for i in rows for j in range(2)]


@pytest.mark.parametrize("right, shape", [(labels("b", 4, 3), (2, 3)), (labels("b", 4), (2,))],
                         ids=["4x3", "4"])
def test_sparse_left_kernel_calls_row_by_row_in_stored_order(right, shape):
    rec = Recorder()
    out = rec.run(_sparse_left_matmul_kernel, CSR, right)
    assert out.dtype == object and out.shape == shape
    r2 = right.reshape(-1, 1) if right.ndim == 1 else right
    columns = range(r2.shape[1])
    cells = [[(5.0, r2[2, j]), (0.0, r2[0, j])] for j in columns] + [[] for j in columns]
    assert rec.calls == products(cells)
    assert list(out.flat) == rec.sums


@pytest.mark.parametrize("fmt", ["coo", "csr", "csc", "lil"])
def test_sparse_kernels_on_numbers_agree_with_matmul(fmt):
    rng = np.random.default_rng(11)
    matrix = sp.random(5, 6, density=0.4, format=fmt, random_state=3)
    left, right = rng.normal(size=(4, 5)), rng.normal(size=(6, 3))
    product = _sparse_right_matmul_kernel(left, matrix, operator.mul, sum)
    assert np.allclose(product.astype(float), left @ matrix.toarray())
    product = _sparse_left_matmul_kernel(matrix, right, operator.mul, sum)
    assert np.allclose(product.astype(float), matrix.toarray() @ right)


class Converts:
    """A sparse operand that counts its conversions."""

    def __init__(self, matrix):
        self.matrix, self.conversions = matrix, []
        self.shape = matrix.shape

    def tocsc(self):
        self.conversions.append("tocsc")
        return self.matrix.tocsc()

    def tocsr(self):
        self.conversions.append("tocsr")
        return self.matrix.tocsr()


@pytest.mark.parametrize("kernel, operands, conversion", [
    (_sparse_right_matmul_kernel, lambda s: (labels("a", 3, 4), s), "tocsc"),
    (_sparse_left_matmul_kernel, lambda s: (s, labels("b", 4, 3)), "tocsr"),
], ids=["right", "left"])
def test_sparse_operand_is_converted_once(kernel, operands, conversion):
    matrix = Converts(sp.coo_matrix(np.ones((4, 4))))
    Recorder().run(kernel, *operands(matrix))
    assert matrix.conversions == [conversion]


class Tagged(np.ndarray):
    """An array-like whose elements, read by indexing, come back tagged."""

    def __getitem__(self, index):
        item = super().__getitem__(index)
        return item if isinstance(item, np.ndarray) else ("tagged", item)


@pytest.mark.parametrize("kernel, left, right, first_call", [
    (_dense_matmul_kernel, labels("a", 2).view(Tagged), labels("b", 2, 1), ("*", ("tagged", "a0"), "b00")),
    (_dense_matmul_kernel, labels("a", 1, 2), labels("b", 2).view(Tagged), ("*", "a00", ("tagged", "b0"))),
    (_sparse_right_matmul_kernel, labels("a", 2, 2).view(Tagged), sp.eye(2, format="csc"),
     ("*", ("tagged", "a00"), 1.0)),
    (_sparse_left_matmul_kernel, sp.eye(2, format="csr"), labels("b", 2).view(Tagged),
     ("*", 1.0, ("tagged", "b0"))),
], ids=["dense left", "dense right", "sparse right", "sparse left"])
def test_other_array_likes_are_read_by_their_indexing(kernel, left, right, first_call):
    rec = Recorder()
    rec.run(kernel, left, right)
    assert rec.calls[0] == first_call


def _never(*args):
    raise AssertionError("callback called")


@pytest.mark.parametrize("kernel, left, right, message", [
    (_dense_matmul_kernel, labels("a", 2, 3, 4), labels("b", 4), "Left operand has too many dimensions (3)"),
    (_dense_matmul_kernel, labels("a"), labels("b", 4), "Left operand has not enough dimensions (0)"),
    (_dense_matmul_kernel, labels("a", 3, 4), labels("b"), "Right operand has not enough dimensions (0)"),
    (_dense_matmul_kernel, labels("a", 3, 4), labels("b", 4, 1, 1),
     "Right operand has too many dimensions (3)"),
    (_dense_matmul_kernel, labels("a", 3, 4), labels("b", 5, 6), "Mismatching inner dimensions 4 vs. 5"),
    (_sparse_right_matmul_kernel, labels("a", 3, 4), sp.csc_matrix((5, 2)),
     "Mismatching inner dimensions 4 vs. 5"),
    (_sparse_right_matmul_kernel, labels("a", 1, 3, 4), sp.csc_matrix((4, 2)),
     "Left operand has too many dimensions (3)"),
    (_sparse_left_matmul_kernel, sp.csr_matrix((2, 3)), labels("b", 4), "Mismatching inner dimensions 3 vs. 4"),
])
def test_shape_errors_come_before_any_callback(kernel, left, right, message):
    with pytest.raises(ValueError) as info:
        kernel(left, right, _never, _never)
    assert info.value.args == (message,)


KERNEL_CASES = {
    "dense": (_dense_matmul_kernel, labels("a", 2, 2), labels("b", 2, 2)),
    "sparse right": (_sparse_right_matmul_kernel, labels("a", 2, 2), sp.csc_matrix(np.ones((2, 2)))),
    "sparse left": (_sparse_left_matmul_kernel, sp.csr_matrix(np.ones((2, 2))), labels("b", 2, 2)),
}


@pytest.mark.parametrize("kernel, left, right", KERNEL_CASES.values(), ids=KERNEL_CASES)
@pytest.mark.parametrize("failing", ["f_multiply", "f_sum"])
def test_callback_errors_propagate_unchanged(kernel, left, right, failing):
    error = LookupError("from the callback")
    rec = Recorder()
    callbacks = {"f_multiply": rec.multiply, "f_sum": rec.sum}

    def fails_second_time(*args):
        if len(rec.calls) >= 2:
            raise error
        return callbacks[failing](*args)

    with pytest.raises(LookupError) as info:
        kernel(left, right, **{**callbacks, failing: fails_second_time})
    assert info.value is error


class Inconsistent:
    shape, ndim = (4,), 2


@pytest.mark.parametrize("kernel, left, right, error, text", [
    (_dense_matmul_kernel, [[1]], labels("b", 1, 1), AttributeError, "shape"),
    (_sparse_right_matmul_kernel, labels("a", 2, 2), labels("b", 2, 2), AttributeError, "tocsc"),
    (_sparse_left_matmul_kernel, labels("a", 2, 2), labels("b", 2, 2), AttributeError, "tocsr"),
    (_dense_matmul_kernel, Inconsistent(), labels("b", 4, 5), ValueError, "ndim does not match"),
])
def test_bad_operands(kernel, left, right, error, text):
    with pytest.raises(error, match=text):
        kernel(left, right, _never, _never)


def _corrupt(layout, **arrays):
    matrix = sp.csc_matrix(np.ones((4, 2))) if layout == "csc" else sp.csr_matrix(np.ones((2, 4)))
    for name, value in arrays.items():
        setattr(matrix, name, value)
    return matrix


@pytest.mark.parametrize("kernel, operands", [
    (_sparse_right_matmul_kernel, lambda m: (labels("a", 3, 4), m)),
    (_sparse_left_matmul_kernel, lambda m: (m, labels("b", 4, 3))),
], ids=["right", "left"])
@pytest.mark.parametrize("arrays, error, text", [
    (dict(indices=np.array([0, 1, 2, 99])), IndexError, "out of bounds"),
    (dict(indptr=np.array([0, 2])), IndexError, "index 2 is out of bounds for axis 0 with size 2"),
    (dict(indices=np.array([0.0, 1.0, 2.0, 3.0])), TypeError, "integer"),
    (dict(indptr=np.array([[0, 2, 4]])), TypeError, "integer"),
], ids=["index beyond operand", "short indptr", "float indices", "2-d indptr"])
def test_corrupt_compressed_arrays_raise(kernel, operands, arrays, error, text):
    layout = "csc" if kernel is _sparse_right_matmul_kernel else "csr"
    with pytest.raises(error, match=text):
        Recorder().run(kernel, *operands(_corrupt(layout, **arrays)))


@pytest.mark.parametrize("kernel, operands", [
    (_sparse_right_matmul_kernel, lambda m: (labels("a", 3, 4), m)),
    (_sparse_left_matmul_kernel, lambda m: (m, labels("b", 4, 3))),
], ids=["right", "left"])
def test_indptr_beyond_the_stored_entries_is_cut_like_a_slice(kernel, operands):
    layout = "csc" if kernel is _sparse_right_matmul_kernel else "csr"
    rec = Recorder()
    rec.run(kernel, *operands(_corrupt(layout, indptr=np.array([0, 3, 99], dtype=np.int16))))
    assert [len(s.terms) for s in rec.sums] == [3] * 3 + [5] * 3  # 8 stored entries
