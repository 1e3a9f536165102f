"""MQuadExpr against numpy: random quadratic expressions in both forms, evaluated through the package
and with numpy on random values of the variables."""
import numpy as np
import pytest
import scipy.sparse as sp

from tavrinpy import MLinExpr, MQuadExpr

from ..mlinexpr_eval import variables
from ..mquadexpr_eval import evaluate

N = 4
RNG = np.random.default_rng(7)
VALUES = RNG.normal(size=4 * N + 8)
Q = RNG.normal(size=(N, N))
S = sp.random(N, N, density=0.5, random_state=3, format="csr")
A = RNG.normal(size=(3, N))
B = RNG.normal(size=(3, N))
b = RNG.normal(size=3)
c = RNG.normal(size=N)
M = RNG.normal(size=(N, 2))
W = RNG.normal(size=(2, 3))


def operands():
    """x, y of shape (N,), z of shape (2, 3), and their values."""
    x, y = variables((N,)), variables((N,), N)
    z = variables((2, 3), 2 * N)
    return (x, y, z), (VALUES[:N], VALUES[N:2 * N], VALUES[2 * N:2 * N + 6].reshape(2, 3))


CASES = {
    "x*y": (lambda x, y, z: x * y, lambda x, y, z: x * y),
    "x**2": (lambda x, y, z: x ** 2, lambda x, y, z: x ** 2),
    "x@Q@x": (lambda x, y, z: x @ Q @ x, lambda x, y, z: x @ Q @ x),
    "x@S@y": (lambda x, y, z: x @ S @ y, lambda x, y, z: x @ S.toarray() @ y),
    "least squares": (lambda x, y, z: (A @ x - b) @ (A @ x - b), lambda x, y, z: (A @ x - b) @ (A @ x - b)),
    "row times column": (lambda x, y, z: (A @ x + b) @ (B @ y), lambda x, y, z: (A @ x + b) @ (B @ y)),
    "row matrix times column matrix": (lambda x, y, z: (x.reshape(1, N) @ Q + 1.0) @ (Q @ y.reshape(N, 1) + 2.0),
                                       lambda x, y, z: (x.reshape(1, N) @ Q + 1.0) @ (Q @ y.reshape(N, 1) + 2.0)),
    "vector times column matrix": (lambda x, y, z: (x @ Q + 1.0) @ (Q @ y.reshape(N, 1)),
                                   lambda x, y, z: (x @ Q + 1.0) @ (Q @ y.reshape(N, 1))),
    "squared residuals": (lambda x, y, z: (A @ x - b) ** 2, lambda x, y, z: (A @ x - b) ** 2),
    "products of rows": (lambda x, y, z: (A @ x + b) * (B @ y), lambda x, y, z: (A @ x + b) * (B @ y)),
    "affine": (lambda x, y, z: 2 * x * y + 3 * x - 1, lambda x, y, z: 2 * x * y + 3 * x - 1),
    "sum": (lambda x, y, z: (x * y).sum(), lambda x, y, z: (x * y).sum()),
    "sum axis": (lambda x, y, z: (z * z).sum(axis=0), lambda x, y, z: (z * z).sum(axis=0)),
    "sum other axis": (lambda x, y, z: (z * z + z).sum(1), lambda x, y, z: (z * z + z).sum(1)),
    "scaled by array": (lambda x, y, z: (x * y) * c, lambda x, y, z: x * y * c),
    "scaled compact": (lambda x, y, z: (x @ Q @ x) * np.array([2.5]), lambda x, y, z: np.array([2.5 * (x @ Q @ x)])),
    "divided": (lambda x, y, z: (x @ Q @ y + x @ c) / 4, lambda x, y, z: (x @ Q @ y + x @ c) / 4),
    "negated difference": (lambda x, y, z: -(x * x) - (y * y - x), lambda x, y, z: -(x * x) - (y * y - x)),
    "compact sums": (lambda x, y, z: x @ Q @ x + x @ S @ y + c @ y + 2.0,
                     lambda x, y, z: x @ Q @ x + x @ S.toarray() @ y + c @ y + 2.0),
    "compact plus full": (lambda x, y, z: x @ Q @ y + y * y, lambda x, y, z: x @ Q @ y + y * y),
    "full times matrix": (lambda x, y, z: (x * y) @ M, lambda x, y, z: (x * y) @ M),
    "matrix times full": (lambda x, y, z: W.T @ (z * z), lambda x, y, z: W.T @ (z * z)),
    "matrix product of grids": (lambda x, y, z: (W.T @ z) @ z.T, lambda x, y, z: (W.T @ z) @ z.T),
    "expression times variables": (lambda x, y, z: MLinExpr._from_mvar(z, True) @ z.T,
                                   lambda x, y, z: z @ z.T),
    "variables times expression": (lambda x, y, z: z.T @ (2.0 * z + 1.0), lambda x, y, z: z.T @ (2.0 * z + 1.0)),
    "compact expression times variables": (lambda x, y, z: (A @ x + b) @ z.T, lambda x, y, z: (A @ x + b) @ z.T),
    "one element times row": (lambda x, y, z: (x[:1] * y[:1]) @ np.array([[2.0, 3.0]]),
                              lambda x, y, z: (x[:1] * y[:1]) @ np.array([[2.0, 3.0]])),
    "vector times one element": (lambda x, y, z: np.array([2.0]) @ (x[:1] * y[:1] + 1),
                                 lambda x, y, z: np.array([2.0]) @ (x[:1] * y[:1] + 1)),
    "sparse times full": (lambda x, y, z: sp.csr_matrix(W.T) @ (z * x[:3]), lambda x, y, z: W.T @ (z * x[:3])),
    "view in place": (lambda x, y, z: inplace_view(x, y),
                      lambda x, y, z: np.concatenate([[x[0] * y[0]], x[1:] * y[1:] + x[1:] ** 2])),
    "selection": (lambda x, y, z: (z * z + 1)[1, [0, 2]], lambda x, y, z: (z * z + 1)[1, [0, 2]]),
    "assignment": (lambda x, y, z: assigned(x, y), lambda x, y, z: np.concatenate([x[:2] * y[:2], [x[2] ** 2, 5.0]])),
}


def inplace_view(x, y):
    q = x * y
    tail = q[1:]
    tail += x[1:] * x[1:]
    return q


def assigned(x, y):
    q = x * y
    q[2] = (x * x)[2]
    q[3] = 5.0
    return q


@pytest.mark.parametrize("name", sorted(CASES))
def test_random_expressions_match_numpy(name):
    build, reference = CASES[name]
    (x, y, z), (vx, vy, vz) = operands()
    expr = build(x, y, z)
    assert isinstance(expr, MQuadExpr)
    expected = np.asarray(reference(vx, vy, vz), dtype=float)
    assert expr.shape == expected.shape
    assert np.allclose(evaluate(expr, VALUES), expected, rtol=0, atol=1e-9)


@pytest.mark.parametrize("keep", [1, 0])
def test_forms_give_the_same_values(keep, monkeypatch):
    monkeypatch.setattr(MQuadExpr, "_keep_compact", keep)
    (x, y, z), (vx, vy, vz) = operands()
    e = x @ Q @ y + 2.0 * (c @ x) + 1.0
    e += x @ S @ x
    e *= 3.0
    assert e._is_compact == (keep == 1)
    expected = 3.0 * (vx @ Q @ vy + 2.0 * c @ vx + 1.0 + vx @ S.toarray() @ vx)
    assert np.allclose(evaluate(e, VALUES), expected, rtol=0, atol=1e-9)
