"""Expressions of plain numbers and variables are left to reference counting; anything that may
close a reference cycle keeps them tracked, so cycles are still collected."""
import gc
import weakref

import pytest

from tavrinpy._core import LinExpr, Var


class DictVar(Var):
    """A Var with a __dict__: tracked, so it can close a cycle."""


def tracked_parts(e):
    return [gc.is_tracked(e)] + [gc.is_tracked(r) for r in gc.get_referents(e) if isinstance(r, list)]


@pytest.mark.parametrize("build", [
    lambda x, y: x + 2 * y - 3,
    lambda x, y: -x,
    lambda x, y: (x + y) / 2,
    lambda x, y: LinExpr([1.0, 2.0], [x, y]),
    lambda x, y: LinExpr(),
    lambda x, y: (x + y).copy(),
], ids=["sum", "negation", "division", "lists", "empty", "copy"])
def test_atomic_expressions_are_untracked(xs, build):
    assert tracked_parts(build(xs[0], xs[1])) == [False, False, False]


def test_expressions_that_may_close_a_cycle_stay_tracked(xs):
    class Sub(LinExpr):
        pass

    assert gc.is_tracked(Sub([1.0], [xs[0]]))
    assert all(tracked_parts(LinExpr([1.0], [DictVar(None, 0)])))
    assert all(tracked_parts(xs[0] + DictVar(None, 1)))


@pytest.mark.parametrize("change", [
    lambda e, v: e.__iadd__(v),
    lambda e, v: e.add(v, 2.0),
    lambda e, v: e.addTerms(1.0, v),
    lambda e, v: e.__init__([1.0], [v]),
], ids=["iadd", "add", "addTerms", "init"])
def test_a_cycle_through_a_changed_expression_is_collected(xs, change):
    e = xs[0] + 1
    assert not gc.is_tracked(e)
    v = DictVar(None, 3)
    change(e, v)
    assert all(tracked_parts(e))
    vars(v)["expr"] = e  # v -> its dict -> e -> e's list -> v
    gone = weakref.ref(v)
    del e, v
    gc.collect()
    assert gone() is None
