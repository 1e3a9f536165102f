"""Model.addQPTerms, getQPTerms and delQPTerms: the quadratic part of the objective."""
import inspect

import numpy as np
import pytest

from tavrinpy._core import QuadExpr
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import free_dropped_models, new_model  # noqa: F401 (fixture)


@pytest.fixture
def xy():
    m = new_model(0)
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.update()
    return m, x, y


def quad_terms(expr):
    return [(expr.getCoeff(k), expr.getVar1(k), expr.getVar2(k)) for k in range(expr.size())]


def test_round_trip(xy):
    m, x, y = xy
    assert m.addQPTerms(x * x + 3 * x * y) is None
    m.addQPTerms(expr=2 * y * y)
    m.update()
    assert m.NumQNZs == 3
    terms = m.getQPTerms()
    assert type(terms) is QuadExpr and terms.getLinExpr().size() == 0 and terms.getConstant() == 0.0
    assert quad_terms(terms) == [(1.0, x, x), (3.0, x, y), (2.0, y, y)]
    assert terms.getVar1(1) is x and terms.getVar2(1) is y
    assert m.delQPTerms() is None
    m.update()
    assert m.getQPTerms().size() == 0


def test_linear_objective_stays(xy):
    m, x, y = xy
    m.setAttr("Obj", [x, y], [4.0, 5.0])
    m.addQPTerms(x * y)
    m.delQPTerms()
    m.update()
    assert m.getAttr("Obj", [x, y]) == [4.0, 5.0]


def test_nothing_to_add_or_read_calls_nothing(xy, solver):
    m, _, _ = xy
    solver.record()
    assert m.addQPTerms(QuadExpr()) is None
    assert m.getQPTerms().size() == 0
    calls = solver.calls()
    assert "TVRaddqpterms" not in calls and "TVRgetq" not in calls


@pytest.mark.parametrize("make, message", [
    (lambda x, y: x * x + 1, "Expression cannot contain a constant"),
    (lambda x, y: QuadExpr(1.0), "Expression cannot contain a constant"),
    (lambda x, y: x * x + x + 1, "Expression cannot contain a constant"),
    (lambda x, y: x * x + y, "Expression cannot contain linear terms"),
])
def test_refused_content(xy, solver, make, message):
    m, x, y = xy
    solver.record()
    with pytest.raises(ValueError, match=f"^{message}$"):
        m.addQPTerms(make(x, y))
    assert "TVRaddqpterms" not in solver.calls()


@pytest.mark.parametrize("make, type_text", [
    (lambda x: x + 0, "<class 'tavrinpy._core.LinExpr'>"),
    (lambda x: x, "<class 'tavrinpy._core.Var'>"),
    (lambda x: 2, "<class 'int'>"),
    (lambda x: np.zeros(2), "<class 'numpy.ndarray'>"),
])
def test_refused_kinds(xy, make, type_text):
    m, x, _ = xy
    with pytest.raises(TypeError) as e:
        m.addQPTerms(make(x))
    assert str(e.value) == "Argument must be a QuadExpr, not " + type_text


def test_variables_of_other_models_and_pending_ones(xy):
    m, x, _ = xy
    other = new_model(0)
    ox = other.addVar()
    other.update()
    pending = m.addVar()
    for expr in (x * ox, pending * x):
        with pytest.raises(TavrinError) as e:
            m.addQPTerms(expr)
        assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")
    m.update()
    assert m.NumQNZs == 0


@pytest.mark.parametrize("function, call", [
    ("TVRaddqpterms", lambda m, x: m.addQPTerms(x * x)),
    ("TVRgetq", lambda m, x: m.getQPTerms()),
    ("TVRdelq", lambda m, x: m.delQPTerms()),
])
def test_library_failures(lib, xy, function, call):
    m, x, _ = xy
    m.addQPTerms(x * x)
    m.update()
    lib.dll.TVRtestinjectfault(function.encode(), 1, 10005, b"objective refused")
    with pytest.raises(TavrinError) as e:
        call(m, x)
    assert (e.value.errno, str(e.value)) == (10005, "objective refused")


def test_signatures():
    for name, params in (("addQPTerms", "(self, expr)"), ("getQPTerms", "(self)"), ("delQPTerms", "(self)")):
        method = getattr(Model, name)
        assert str(inspect.signature(method)) == params
        assert method.__doc__.startswith(f"ROUTINE:\n  {name}(")
    with pytest.raises(TypeError, match=r"got an unexpected keyword argument 'terms'"):
        Model().addQPTerms(terms=QuadExpr())
