"""General expressions: what the functions keep, and the model adder each one calls."""
import numpy as np
import pytest

from tavrinpy._core import GenExpr, abs_, and_, max_, min_, norm, or_
from tavrinpy._model import Model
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


@pytest.mark.parametrize("spell", [
    lambda x, y: ({1: x, 2: y}.values(),),
    lambda x, y: ((v for v in (x, y)),),
    lambda x, y: (iter([x]), (y,)),
    lambda x, y: (np.array([x, y], dtype=object),),
], ids=["dict values", "generator", "iterator and tuple", "array"])
@pytest.mark.parametrize("function", [max_, min_, and_, or_])
def test_iterables_spread_out(xs, function, spell):
    x, y = xs[:2]
    assert function(*spell(x, y))._args[0] == [x, y]


def test_text_and_matrix_variables_stay_whole():
    x = Model().addMVar(2)  # iterates through indexing only: a one-element one would yield nothing
    first = x[0]
    assert max_("2.5", first, x)._args[0] == ["2.5", first, x]


@pytest.mark.parametrize("function", [max_, min_, and_, or_])
def test_a_dict_is_refused_at_the_call(xs, function):
    with pytest.raises(TypeError, match=rf"^{function.__name__}\(\) takes variables, numbers and iterables "
                                        r"of them, not a dict: pass its values\(\)$"):
        function(xs[0], {0: xs[1]})


@pytest.mark.parametrize("function", [max_, min_, and_, or_])
@pytest.mark.parametrize("argument, kind", [
    (lambda xs: xs[0] + xs[1], "LinExpr"),
    (lambda xs: 2 * xs[0], "LinExpr"),
    (lambda xs: xs[0] * xs[1], "QuadExpr"),
    (lambda xs: max_(xs[0], xs[1]), "GenExpr"),
    (lambda xs: xs[0] <= 1, "TempConstr"),
], ids=["sum", "scaled", "product", "general", "comparison"])
@pytest.mark.parametrize("spell", [lambda a, z: (a, z), lambda a, z: ([z, a],)], ids=["argument", "in a list"])
def test_an_expression_is_refused_at_the_call(xs, function, argument, kind, spell):
    a = argument(xs)
    with pytest.raises(TypeError) as e:
        function(*spell(a, xs[2]))
    assert str(e.value) == (f"{function.__name__}() takes variables and numbers, not the {kind} {a}: add a variable "
                            "v with the constraint v == expression and pass v")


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
