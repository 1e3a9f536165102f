"""Pooling models (the p-formulation: a pool's quality times its outflow) to their global optimum:
the literature's standard instances at their published optima, random instances against the local
solve, and the bound on the right side of the optimum whenever the search stops early. The larger
instances are in bench/pooling_global.py."""
import pytest

from tavrinpy._tvr import TVR

from ...pooling_models import STANDARD, pooling_model, random_pooling
from ...solution_checks import broken

REL = 1e-6
GAP = 1e-4  # the default MIPGap


def within(value, reference):
    return abs(value - reference) <= REL * max(1.0, abs(reference))


def not_past(bound, optimum):
    """A bound of the minimised objective may not exceed the optimum."""
    return bound <= optimum + REL * max(1.0, abs(optimum))


@pytest.mark.parametrize("name", ["haverly1", "haverly2", "haverly3", "foulds2", "bental4", "bental5", "adhya4"])
def test_standard_instances_reach_their_published_optima(name):
    data, optimum = STANDARD[name]
    m, *_ = pooling_model(data)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert within(m.ObjVal, optimum)
    assert not_past(m.ObjBound, optimum) and m.ObjBound <= m.ObjVal


@pytest.mark.parametrize("seed", [2, 3, 4, 6, 8, 10])
def test_random_instances_close_at_or_below_the_local_optimum(seed):
    data = random_pooling(seed)
    local, *_ = pooling_model(data, wide_qualities=True, NonConvex=1)
    local.optimize()
    assert local.SolCount == 1
    m, *_ = pooling_model(data, wide_qualities=True)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    assert broken(m) == []
    assert m.ObjVal <= local.ObjVal + GAP * abs(local.ObjVal)
    assert not_past(m.ObjBound, local.ObjVal)
    assert m.ObjBound <= m.ObjVal and m.MIPGap <= GAP * (1 + 1e-6)


@pytest.mark.parametrize("name, nodes", [("adhya1", 1), ("adhya1", 4), ("adhya1", 40), ("adhya3", 2), ("adhya3", 8),
                                         ("bental5", 1)])
def test_a_search_stopped_early_keeps_its_bound_below_the_optimum(name, nodes):
    # the bound tightening at the root and near it, and the boxes solved to choose a split, all
    # narrow or bound boxes before the node limit stops the search
    data, optimum = STANDARD[name]
    m, *_ = pooling_model(data, NodeLimit=nodes)
    m.optimize()
    assert m.Status in (TVR.OPTIMAL, TVR.NODE_LIMIT)
    assert not_past(m.ObjBound, optimum)
    if m.SolCount:
        assert broken(m) == [] and m.ObjVal >= optimum - REL * abs(optimum)


@pytest.mark.parametrize("seed", [1, 7, 27])
def test_the_root_finds_the_local_solves_incumbent(seed):
    # the local searches' points are kept within the bounds: projected onto them from bounds the
    # nonlinear engine had relaxed, they broke the rows and were all refused
    data = random_pooling(seed)
    local, *_ = pooling_model(data, wide_qualities=True, NonConvex=1)
    local.optimize()
    m, *_ = pooling_model(data, wide_qualities=True, NodeLimit=1)
    m.optimize()
    assert m.SolCount == 1 and broken(m) == []
    assert m.ObjVal <= local.ObjVal + GAP * abs(local.ObjVal)
    assert m.ObjBound <= m.ObjVal
