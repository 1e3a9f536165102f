"""Knapsacks of one row (integer counts of items within their bounds, integral widths, one roll
width) solved one after another, as a column generation prices its patterns: each answer checked
against the model and its optimum against one found by dynamic programming over the roll's width,
within the gap the search stops at."""
import numpy as np
import pytest

from tavrinpy import quicksum
from tavrinpy._tvr import TVR

from ...solution_checks import quiet, solved


def best_by_widths(values, widths, most, width):
    """The most valuable filling of every width up to `width`, each item taken up to its bound."""
    best = np.zeros(width + 1)
    for value, w, count in zip(values, widths, most):
        for _ in range(int(count)):  # one more of the item each time: the right side is read first
            best[w:] = np.maximum(best[w:], best[:-w] + value)
    return best[width]


@pytest.mark.parametrize("threads", [0, 1])
@pytest.mark.parametrize("items, width", [(6, 30), (15, 100), (25, 100)])
def test_one_row_knapsacks_reach_their_optimum(items, width, threads):
    rng = np.random.default_rng(items)
    widths = rng.integers(3, width // 2, items)
    most = width // widths
    for _ in range(12):
        values = np.round(rng.uniform(0.01, 0.2, items) * widths, 4)
        m = quiet("pricing")
        m.Params.Threads = threads
        a = m.addVars(items, vtype=TVR.INTEGER, ub=[float(c) for c in most])
        m.addConstr(quicksum(float(widths[i]) * a[i] for i in range(items)) <= width)
        m.setObjective(quicksum(float(values[i]) * a[i] for i in range(items)), TVR.MAXIMIZE)
        solved(m)
        optimum = best_by_widths(values, widths, most, width)
        assert m.ObjVal == pytest.approx(optimum, rel=1e-4)
        assert m.ObjBound >= optimum - 1e-4 * optimum
