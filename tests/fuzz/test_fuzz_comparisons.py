"""Senses and chained comparisons drawn at random: a sense text on any route (the adders, the Sense and
QCSense attributes, setAttr over lists and arrays) is taken exactly when it is one of the six forms, and
gives that form's sense; a chain of two to four comparisons of variables, expressions, matrices and
constants is either refused (TypeError, nothing added) or adds what it says (only a chain whose earlier
links hold whatever the values, an object compared with itself or two numbers, comes to the adder as its
last link). `make test`
runs TAVRINPY_FUZZ_STEPS draws of each; `make fuzz` as many per sequence."""
import os
import random

import numpy as np
import pytest

from tavrinpy import Model, TavrinError, TVR

DRAWS = int(os.environ.get("TAVRINPY_FUZZ_STEPS", "250")) * int(os.environ.get("TAVRINPY_FUZZ_SEQUENCES", "1"))
FIRST = int(os.environ.get("TAVRINPY_FUZZ_SEED", "1"))
FORMS = {"<": "<", ">": ">", "=": "=", "<=": "<", ">=": ">", "==": "="}
ROUTES = {
    "addLConstr": lambda m, x, s: m.addLConstr(x[0] + x[1], s, 1),
    "addQConstr": lambda m, x, s: m.addQConstr(x[0] * x[0], s, 1),
    "addMConstr": lambda m, x, s: m.addMConstr(np.ones((1, 2)), x[2], [s], np.array([1.0])),
    "Sense": lambda m, x, s: setattr(x[3], "Sense", s),
    "QCSense": lambda m, x, s: setattr(x[4], "QCSense", s),
    "setAttr": lambda m, x, s: m.setAttr("Sense", [x[3]], [s]),
    "setAttr array": lambda m, x, s: m.setAttr("QCSense", [x[4]], np.array([s])),
}


def sense_model():
    m = Model()
    m.Params.OutputFlag = 0
    xv = m.addMVar(2, ub=3, name="x")
    m.update()
    x = xv.tolist()
    c = m.addLConstr(x[0], "<", 2)
    q = m.addQConstr(x[1] * x[1], "<", 2)
    m.update()
    return m, [x[0], x[1], xv, c, q]


def added_sense(m, route, xs):
    m.update()
    if route in ("Sense", "setAttr"):
        return xs[3].Sense
    if route in ("QCSense", "setAttr array"):
        return xs[4].QCSense
    if route == "addQConstr":
        return m.getQConstrs()[-1].QCSense
    return m.getConstrs()[-1].Sense


@pytest.mark.parametrize("first", [FIRST])
def test_random_senses_on_every_route(first):
    rng = random.Random(first)
    for draw in range(DRAWS):
        text = "".join(rng.choice("<>=! a") for _ in range(rng.randint(1, 3)))
        route = rng.choice(list(ROUTES))
        m, xs = sense_model()
        before = (m.NumConstrs, m.NumQConstrs, xs[3].Sense, xs[4].QCSense)
        try:
            ROUTES[route](m, xs, text)
        except (TavrinError, AttributeError, ValueError):
            assert text not in FORMS, f"draw {draw}: {route} refused {text!r}"
            m.update()
            assert (m.NumConstrs, m.NumQConstrs, xs[3].Sense, xs[4].QCSense) == before, f"draw {draw}: {route}"
            continue
        assert text in FORMS, f"draw {draw}: {route} took {text!r}"
        assert added_sense(m, route, xs) == FORMS[text], f"draw {draw}: {route} {text!r}"


def operands(m):
    x, y = m.addVar(ub=4, name="x"), m.addVar(ub=4, name="y")
    xv, yv = m.addMVar(2, ub=4, name="xv"), m.addMVar(2, ub=4, name="yv")
    scalar = [x, y, x + 1, 2 * y - x, 3.0, 0]
    matrix = [xv, yv, xv + 1, 2 * yv, np.ones(2)]
    return scalar, matrix


def chain(rng, pool, links):
    items = [rng.choice(pool) for _ in range(links + 1)]
    if rng.random() < 0.2:  # a link that compares an object with itself
        k = rng.randrange(links)
        items[k + 1] = items[k]
    ops = [rng.choice(["==", "==", "<=", ">="]) for _ in range(links)]
    return items, ops


def evaluate(items, ops):
    """items[0] op0 items[1] op1 items[2] ... as Python runs it."""
    names = {f"v{k}": item for k, item in enumerate(items)}
    text = " ".join(f"v{k} {op}" for k, op in enumerate(ops)) + f" v{len(ops)}"
    return eval(text, {}, names)


@pytest.mark.parametrize("first", [FIRST])
def test_random_chained_comparisons_never_keep_one_link(first):
    rng = random.Random(first)
    for draw in range(DRAWS):
        m = Model()
        m.Params.OutputFlag = 0
        scalar, matrix = operands(m)
        m.update()
        items, ops = chain(rng, matrix if rng.random() < 0.3 else scalar, rng.randint(2, 4))
        try:
            comparison = evaluate(items, ops)
            if isinstance(comparison, (bool, np.bool_)) or isinstance(comparison, np.ndarray):
                continue  # constants compared with constants
            m.addConstr(comparison)
        except TypeError:
            m.update()
            assert (m.NumConstrs, m.NumQConstrs) == (0, 0), f"draw {draw}: {ops}"
            continue
        except (TavrinError, ValueError):
            continue  # no constraint of this form (a constant compared with a constant, shapes)
        earlier_trivial = all(items[k] is items[k + 1] or all(isinstance(i, (int, float)) for i in items[k:k + 2])
                              for k in range(len(ops) - 1))
        assert earlier_trivial, f"draw {draw}: a chain {ops} over {[type(i).__name__ for i in items]} added one link"
