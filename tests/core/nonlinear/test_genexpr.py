"""General expressions: what the functions keep, and the model adder each one calls."""
import pytest

from tavrinpy._core import GenExpr, abs_, and_, max_, min_, norm, or_
from tavrinpy._tvr import TVR


class RecordingModel:
    """Answers every addGenConstr<Kind> call with a record of it."""

    def __getattr__(self, adder):
        return lambda *args, **kwargs: (adder, args, kwargs)


# (make from variables x, y, family, adder, expected adder arguments after the resultant)
FAMILIES = [
    (lambda x, y: max_(x, [y, 2], constant=3), "MAX", "addGenConstrMax", lambda x, y: ([x, y, 2], 3)),
    (lambda x, y: max_((x, y)), "MAX", "addGenConstrMax", lambda x, y: ([x, y], None)),
    (lambda x, y: min_(x, y, 1.5), "MIN", "addGenConstrMin", lambda x, y: ([x, y, 1.5], None)),
    (lambda x, y: abs_(x), "ABS", "addGenConstrAbs", lambda x, y: (x,)),
    (lambda x, y: and_([x], y), "AND", "addGenConstrAnd", lambda x, y: ([x, y],)),
    (lambda x, y: or_(x, y), "OR", "addGenConstrOr", lambda x, y: ([x, y],)),
    (lambda x, y: norm([x, y], 2.0), "NORM", "addGenConstrNorm", lambda x, y: ([x, y], 2.0)),
]


@pytest.mark.parametrize("make, family, adder, args", FAMILIES)
def test_families(xs, make, family, adder, args):
    x, y, z = xs[:3]
    g = make(x, y)
    assert isinstance(g, GenExpr)
    assert g._genconstrtype == getattr(TVR, "GENCONSTR_" + family) and g._args == args(x, y)
    assert g._addAsConstr(RecordingModel(), z, name="g") == (adder, (z, *args(x, y)), {"name": "g"})
    assert g._addAsConstr(RecordingModel(), z) == (adder, (z, *args(x, y)), {"name": ""})


def test_bad_general_expressions():
    with pytest.raises(ValueError, match="no general expression type"):
        GenExpr(TVR.GENCONSTR_NL, ())
    with pytest.raises(TypeError):
        GenExpr(TVR.GENCONSTR_MAX, 5)
    with pytest.raises(TypeError):
        norm([1])


def test_equation_with_a_resultant(xs):
    x, y, z = xs[:3]
    g = max_(x, y)
    tc = z == g
    assert tc._sense == TVR.EQUAL and tc._rhs is g
    assert tc._lhs.size() == 1 and tc._lhs.getVar(0) is z and tc._lhs.getCoeff(0) == 1.0
