"""Graph colouring as a user writes it (x[v, c]: vertex v takes colour c, y[c]: colour c used, the ends of
an edge not both colour c, colours used in order), whose objective counts colours: the feasibility pump
tries again below its first colouring and finds the chromatic number at the root, where one try left a
colouring two colours off to the tree. The answer is checked against the graph."""
import random

import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR


def colouring(vertices, density):
    """A random graph (seeded by its size) and the model over as many colours as a greedy colouring uses."""
    rng = random.Random(vertices * 100 + density)
    edges = [(u, v) for u in range(vertices) for v in range(u + 1, vertices) if rng.random() < density / 100]
    earlier = [{u for u, w in edges if w == v} for v in range(vertices)]  # neighbours coloured before v
    greedy = []
    for v in range(vertices):
        greedy.append(min(set(range(vertices)) - {greedy[u] for u in earlier[v]}))
    colours = max(greedy) + 1
    m = Model("colouring")
    m.Params.OutputFlag = 0
    m.Params.Threads = 1  # one search, the same every run
    x = m.addVars(range(vertices), range(colours), vtype=TVR.BINARY, name="x")
    y = m.addVars(range(colours), vtype=TVR.BINARY, name="y")
    m.addConstrs(x.sum(v, "*") == 1 for v in range(vertices))
    m.addConstrs(x[u, c] + x[v, c] <= y[c] for u, v in edges for c in range(colours))
    m.addConstrs(y[c] >= y[c + 1] for c in range(colours - 1))
    m.setObjective(y.sum(), TVR.MINIMIZE)
    return m, x, edges, colours


@pytest.mark.parametrize("vertices, density, chromatic", [(30, 30, 5), (50, 10, 4)])
def test_the_chromatic_number_is_found_at_the_root(vertices, density, chromatic):
    m, x, edges, colours = colouring(vertices, density)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert m.ObjVal == pytest.approx(chromatic)
    assert m.NodeCount == 0
    colour = {v: next(c for c in range(colours) if x[v, c].X > 0.5) for v in range(vertices)}
    assert all(colour[u] != colour[v] for u, v in edges)
    assert len(set(colour.values())) == chromatic
