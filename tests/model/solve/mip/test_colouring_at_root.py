"""Graph colouring as a user writes it (x[v, c]: vertex v takes colour c, y[c]: colour c used, the ends of
an edge not both colour c, colours used in order), whose objective counts colours: the feasibility pump
tries again below its first colouring and finds the chromatic number at the root, where one try left a
colouring two colours off to the tree. A Mycielski graph (no triangle, chromatic number far above the
relaxation's bound) is proven only by a tree of thousands of nodes, cut at its top levels. The answer is
checked against the graph."""
import random

import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR


def random_graph(vertices, density):
    """The edges of a random graph, seeded by its size."""
    rng = random.Random(vertices * 100 + density)
    return [(u, v) for u in range(vertices) for v in range(u + 1, vertices) if rng.random() < density / 100]


def mycielski_graph(steps):
    """The vertices and edges of Mycielski's construction from one edge, `steps` times: chromatic number
    steps + 2, no triangle."""
    vertices, edges = 2, [(0, 1)]
    for _ in range(steps):
        edges = edges + [(u, v + vertices) for u, v in edges] + [(u + vertices, v) for u, v in edges]
        edges += [(vertices + v, 2 * vertices) for v in range(vertices)]
        vertices = 2 * vertices + 1
    return vertices, [(min(e), max(e)) for e in edges]


def colouring(vertices, edges, threads=1):
    """The model over as many colours as a greedy colouring uses (Threads 1: one search, the same every run)."""
    earlier = [{u for u, w in edges if w == v} for v in range(vertices)]  # neighbours coloured before v
    greedy = []
    for v in range(vertices):
        greedy.append(min(set(range(vertices)) - {greedy[u] for u in earlier[v]}))
    colours = max(greedy) + 1
    m = Model("colouring")
    m.Params.OutputFlag = 0
    m.Params.Threads = threads
    x = m.addVars(range(vertices), range(colours), vtype=TVR.BINARY, name="x")
    y = m.addVars(range(colours), vtype=TVR.BINARY, name="y")
    m.addConstrs(x.sum(v, "*") == 1 for v in range(vertices))
    m.addConstrs(x[u, c] + x[v, c] <= y[c] for u, v in edges for c in range(colours))
    m.addConstrs(y[c] >= y[c + 1] for c in range(colours - 1))
    m.setObjective(y.sum(), TVR.MINIMIZE)
    return m, x, colours


@pytest.mark.parametrize("vertices, density, chromatic", [(30, 30, 5), (50, 10, 4)])
def test_the_chromatic_number_is_found_at_the_root(vertices, density, chromatic):
    edges = random_graph(vertices, density)
    m, x, colours = colouring(vertices, edges)
    m.optimize()
    assert m.NodeCount == 0
    assert_colours(m, x, vertices, edges, colours, chromatic)


def test_a_mycielski_graph_is_proven_in_the_tree():
    vertices, edges = mycielski_graph(3)
    m, x, colours = colouring(vertices, edges, threads=0)
    m.optimize()
    assert m.NodeCount > 0
    assert_colours(m, x, vertices, edges, colours, 5)


def assert_colours(m, x, vertices, edges, colours, chromatic):
    """The search proved `chromatic` colours optimal, and its colouring uses as many, one a vertex."""
    assert m.Status == TVR.OPTIMAL
    assert m.ObjVal == pytest.approx(chromatic)
    colour = {v: next(c for c in range(colours) if x[v, c].X > 0.5) for v in range(vertices)}
    assert all(colour[u] != colour[v] for u, v in edges)
    assert len(set(colour.values())) == chromatic


def test_a_tree_whose_root_cuts_move_no_bound_is_handed_over_soon():
    """A random graph of 30 vertices at density 50: the root's cuts leave the bound at 6, where the
    relaxation had it, so the search on one thread hands over a second into its tree rather than after
    twice the root's time, and the search on every core cuts its root once. When it hands over follows
    the machine's speed; the answer is the chromatic number, 7, whenever it does."""
    edges = random_graph(30, 50)
    m, x, colours = colouring(30, edges, threads=0)
    m.optimize()
    assert_colours(m, x, 30, edges, colours, 7)
