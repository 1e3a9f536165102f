"""Matrix quadratic expressions in a model: a portfolio written with `x @ Sigma @ x` solves to the
optimum of the same model written term by term."""
import numpy as np
import pytest

from tavrinpy import Model, QuadExpr, quicksum


def portfolio(objective_of):
    rng = np.random.default_rng(11)
    n = 8
    F = rng.normal(size=(n, n))
    sigma = F @ F.T / n + 0.05 * np.eye(n)
    mu = rng.uniform(0.02, 0.15, n)
    m = Model("portfolio")
    try:
        m.Params.OutputFlag = 0
        x = m.addMVar(n, lb=0.0, ub=1.0)
        xs = x.tolist()
        m.addConstr(quicksum(xs) == 1.0)
        m.addConstr(quicksum(mu[i] * xs[i] for i in range(n)) >= 0.08)
        objective = objective_of(x, xs, sigma, mu)
        m.setObjective(objective)
        m.optimize()
        return m.ObjVal, x.X, objective
    finally:
        m.dispose()


def matrix_form(x, xs, sigma, mu):
    return x @ sigma @ x - 0.1 * (mu @ x)


def term_by_term(x, xs, sigma, mu):
    q = QuadExpr()
    for i in range(len(xs)):
        for j in range(len(xs)):
            q.addTerms(sigma[i, j], xs[i], xs[j])
    return q - 0.1 * quicksum(mu[i] * xs[i] for i in range(len(xs)))


def test_portfolio_matches_term_by_term():
    value, weights, objective = portfolio(matrix_form)
    expected, expected_weights, _ = portfolio(term_by_term)
    assert objective._is_compact
    assert value == pytest.approx(expected, abs=1e-7)
    assert weights == pytest.approx(expected_weights, abs=1e-5)
    assert weights.sum() == pytest.approx(1.0, abs=1e-7)


def test_objective_value_through_the_expression(model):
    x = model.addMVar(3, lb=-5.0, ub=5.0)
    target = np.array([1.0, -2.0, 0.5])
    residual = x - target
    model.setObjective(residual @ residual)
    model.optimize()
    assert x.X == pytest.approx(target, abs=1e-6)
    assert (residual @ residual).getValue() == pytest.approx(0.0, abs=1e-9)
