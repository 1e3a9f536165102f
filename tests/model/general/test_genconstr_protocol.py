"""The library calls of the general-constraint members: getters read variable-size data in two
calls and fixed data in one, and a refusal of the library leaves the model's lists unchanged."""
import warnings

import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model

from ..element_models import free_dropped_models  # noqa: F401 (fixture)


@pytest.fixture
def m():
    model = Model("protocol")
    for n in "xyz":
        model.addVar(ub=3, name=n)
    model.update()
    return model


def quietly(call):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return call()


KINDS = [
    ("Max", lambda m, x, y, z: m.addGenConstrMax(z, [x, y]), 2),
    ("Min", lambda m, x, y, z: m.addGenConstrMin(z, [x, y], 1), 2),
    ("Abs", lambda m, x, y, z: m.addGenConstrAbs(z, x), 1),
    ("And", lambda m, x, y, z: m.addGenConstrAnd(z, [x, y]), 2),
    ("Or", lambda m, x, y, z: m.addGenConstrOr(z, [x]), 2),
    ("Norm", lambda m, x, y, z: m.addGenConstrNorm(z, [x, y], 1), 2),
    ("Indicator", lambda m, x, y, z: m.addGenConstrIndicator(z, 1, x + y <= 1), 2),
    ("PWL", lambda m, x, y, z: m.addGenConstrPWL(x, y, [0, 1], [1, 2]), 2),
    ("Poly", lambda m, x, y, z: m.addGenConstrPoly(x, y, [1, 2]), 2),
    ("Exp", lambda m, x, y, z: m.addGenConstrExp(x, y), 1),
    ("Pow", lambda m, x, y, z: m.addGenConstrPow(x, y, 3), 1),
]


@pytest.mark.parametrize("kind, add, calls", KINDS)
def test_getter_calls(m, solver, kind, add, calls):
    g = quietly(lambda: add(m, *m.getVars()))
    m.update()
    solver.record()
    quietly(lambda: getattr(m, f"getGenConstr{kind}")(g))
    assert [c for c in solver.calls() if c.startswith("TVRgetgenconstr")] == [f"TVRgetgenconstr{kind}"] * calls


@pytest.mark.parametrize("kind, add, calls", KINDS)
def test_library_refusal_adds_nothing(m, lib, kind, add, calls):
    lib.dll.TVRtestinjectfault(f"TVRaddgenconstr{kind}".encode(), 1, 10003, b"refused")
    with pytest.raises(TavrinError) as e:
        quietly(lambda: add(m, *m.getVars()))
    assert (e.value.errno, str(e.value)) == (10003, "refused")
    assert m._genconstrs == []
    m.update()
    assert m.NumGenConstrs == 0


def test_second_getter_call_refused(m, lib):
    x, y, z = m.getVars()
    g = m.addGenConstrMax(z, [x, y])
    m.update()
    lib.dll.TVRtestinjectfault(b"TVRgetgenconstrMax", 2, 10005, b"no list")
    with pytest.raises(TavrinError) as e:
        m.getGenConstrMax(g)
    assert (e.value.errno, str(e.value)) == (10005, "no list")
