"""UNBOUNDED of a model with a quadratic objective, quadratic constraints or nonlinear terms stands on
a solution and a ray along which the objective falls without end, that keeps every constraint and
moves no variable of a nonlinear expression; where none is found the answer says so (a local
optimum, suboptimal)."""
import pytest

from tavrinpy import nlfunc
from tavrinpy._tvr import TVR

from ...solution_checks import broken, quiet

INF = TVR.INFINITY


def integer(m, lb=-INF, ub=INF):
    return m.addVar(lb=lb, ub=ub, vtype=TVR.INTEGER)


def square_rising_without_end(m):
    """max k^2 + y over a free integer k, k + y <= 7: the minimised -k^2 curves down along k."""
    k, y = integer(m), integer(m, 0, 4)
    m.addConstr(k + y <= 7)
    m.Params.NonConvex = 1
    m.setObjective(k * k + y, TVR.MAXIMIZE)


def product_along_a_line(m):
    """x y with x + y == 0: -x^2 along (1, -1)."""
    x, y = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(x + y == 0)
    m.Params.NonConvex = 1
    m.setObjective(x * y)


def flat_square_beside_a_falling_integer(m):
    """k^2 + y over k in [0, 10] and a free integer y: the square is still along y."""
    k, y = integer(m, 0, 10), integer(m)
    m.setObjective(k * k + y)


def valley_of_a_square(m):
    """2 x + k + (k - x)^2, k <= -3 an integer: unbounded along (-1, -1), where the square is still
    (Bonmin's search called it optimal some 1e16 out)."""
    x, k = m.addVar(lb=-INF), integer(m, ub=-3)
    m.setObjective(2 * x + k + (k - x) * (k - x))


def quadratic_row_beside_the_ray(m):
    """-k - y with k^2 <= 7.5 and y free: the row is still along y."""
    k, y = integer(m, -5, 5), m.addVar(lb=-INF)
    m.addQConstr(k * k <= 7.5)
    m.setObjective(-k - y)


def tree_beside_the_ray(m):
    """z + y, z = exp(x) over x in [0, 2] and y free: the tree is still along y."""
    x, y, z = m.addVar(lb=0, ub=2), m.addVar(lb=-INF), m.addVar()
    m.addConstr(z == nlfunc.exp(x))
    m.setObjective(z + y)


UNBOUNDED_MODELS = [square_rising_without_end, product_along_a_line, flat_square_beside_a_falling_integer,
                    valley_of_a_square, quadratic_row_beside_the_ray, tree_beside_the_ray]


@pytest.mark.parametrize("build", UNBOUNDED_MODELS, ids=lambda f: f.__name__)
def test_a_model_falling_along_a_ray_is_unbounded(build):
    m = quiet()
    build(m)
    m.optimize()
    assert m.Status == TVR.UNBOUNDED and m.SolCount == 0


def test_a_ray_through_a_tree_proves_nothing():
    """-z with z = sqrt(x), x >= 0: unbounded, but nothing is known of the tree along x."""
    m = quiet()
    x, z = m.addVar(), m.addVar(lb=-INF)
    m.addConstr(z == nlfunc.sqrt(x))
    m.setObjective(-z)
    m.optimize()
    assert m.Status == TVR.SUBOPTIMAL and broken(m) == []


def test_a_quadratic_row_across_the_ray_bounds_the_model():
    """-k - y with k^2 + y^2 <= 7.5: bounded, at k = 2, y = sqrt(3.5)."""
    m = quiet()
    k, y = integer(m, -5, 5), m.addVar(lb=-INF)
    m.addQConstr(k * k + y * y <= 7.5)
    m.setObjective(-k - y)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and broken(m) == []
    assert m.ObjVal == pytest.approx(-2 - 3.5 ** 0.5, abs=1e-5)
