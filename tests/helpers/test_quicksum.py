"""quicksum: the running sum through the expression classes' `+=`, tupledicts, matrix objects, errors."""
import sys
import warnings

import pytest

import tavrinpy._helpers as helpers
from tavrinpy._core import LinExpr, QuadExpr, tupledict
from tavrinpy._exception import TavrinError
from tavrinpy._helpers import quicksum
from tavrinpy._zandor import MLinExpr, MNLExpr, MQuadExpr, MVar

from .terms import linear_terms, quadratic_terms

DEPRECATED = "Calling quicksum on a tupledict is deprecated, use .sum() instead."


def test_empty_is_an_empty_linexpr():
    result = quicksum([])
    assert type(result) is LinExpr
    assert (result.size(), result.getConstant()) == (0, 0.0)


def test_variables(xs):
    x, y, z = xs[:3]
    result = quicksum([x, y, z])
    assert type(result) is LinExpr
    assert linear_terms(result) == [(1.0, x), (1.0, y), (1.0, z)]
    assert result.getConstant() == 0.0


def test_quadratic_term_joins_the_sum(xs):
    _, y, z = xs[:3]
    result = quicksum([1.0, 2 * y, 3 * z * z])
    assert type(result) is QuadExpr
    assert linear_terms(result.getLinExpr()) == [(2.0, y)]
    assert result.getConstant() == 1.0
    assert quadratic_terms(result) == [(3.0, z, z)]


@pytest.mark.parametrize("terms, expected, constant", [
    # Variables mixed with other terms keep their order; duplicates stay apart.
    (lambda x, y, z: [x, 2 * y, z, 3.0, x], lambda x, y, z: [(1.0, x), (2.0, y), (1.0, z), (1.0, x)], 3.0),
    (lambda x, y, z: [5, x - y, y, -2 * z], lambda x, y, z: [(1.0, x), (-1.0, y), (1.0, y), (-2.0, z)], 5.0),
    (lambda x, y, z: [x + 1, y, y, LinExpr([(4.0, z)])],
     lambda x, y, z: [(1.0, x), (1.0, y), (1.0, y), (4.0, z)], 1.0),
])
def test_linear_terms_in_order(xs, terms, expected, constant):
    x, y, z = xs[:3]
    result = quicksum(terms(x, y, z))
    assert linear_terms(result) == expected(x, y, z)
    assert result.getConstant() == constant


def test_variables_after_a_quadratic_term(xs):
    x, y, z = xs[:3]
    result = quicksum([x, x * y, z, 2 * z])
    assert quadratic_terms(result) == [(1.0, x, y)]
    assert linear_terms(result.getLinExpr()) == [(1.0, x), (1.0, z), (2.0, z)]


@pytest.mark.parametrize("make", [
    list, tuple, lambda items: (t for t in items), lambda items: dict(enumerate(items)).values(), iter,
], ids=["list", "tuple", "generator", "dict view", "iterator"])
def test_any_iterable(xs, make):
    result = quicksum(make([xs[0], 2 * xs[1], xs[2]]))
    assert linear_terms(result) == [(1.0, xs[0]), (2.0, xs[1]), (1.0, xs[2])]


def test_generator_consumed_once(xs):
    terms = (v for v in xs)
    assert linear_terms(quicksum(terms)) == [(1.0, v) for v in xs]
    assert next(terms, None) is None


def test_many_variables():
    from tavrinpy._core import Var
    variables = [Var(None, j) for j in range(20000)]
    result = quicksum(variables)
    assert result.size() == len(variables)
    assert all(result.getVar(i) is v for i, v in enumerate(variables))


def test_starts_from_the_module_linexpr(monkeypatch, xs):
    # The start and every name the function uses are looked up at each call.
    monkeypatch.setattr(helpers, "LinExpr", lambda: LinExpr(5.0))
    result = quicksum([xs[0], xs[1]])
    assert linear_terms(result) == [(1.0, xs[0]), (1.0, xs[1])]
    assert result.getConstant() == 5.0
    monkeypatch.setattr(helpers, "LinExpr", QuadExpr)
    result = quicksum([xs[0], xs[1]])
    assert type(result) is QuadExpr
    assert linear_terms(result.getLinExpr()) == [(1.0, xs[0]), (1.0, xs[1])]


def test_tupledict_sums_its_values(xs):
    td = tupledict({("a", 1): xs[0], ("b", 2): 3 * xs[1]})
    with pytest.warns(DeprecationWarning) as record:
        result = quicksum(td)
    assert [str(w.message) for w in record] == [DEPRECATED]
    assert linear_terms(result) == [(1.0, xs[0]), (3.0, xs[1])]


def test_empty_tupledict():
    with pytest.warns(DeprecationWarning, match="^Calling quicksum on a tupledict"):
        result = quicksum(tupledict())
    assert type(result) is LinExpr and result.size() == 0


def test_tupledict_goes_to_the_module_quicksum(monkeypatch, xs):
    seen = []
    monkeypatch.setattr(helpers, "quicksum", lambda values: seen.append(list(values)) or "summed")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert quicksum(tupledict({1: xs[0], 2: xs[1]})) == "summed"
    assert seen == [[xs[0], xs[1]]]


def probe(base):
    """An instance of a subclass of `base` whose `sum` reports how it was called, and that iterates."""
    class Probe(base):
        def sum(self, *args, **kwargs):
            return ("sum", args, kwargs)

        def __iter__(self):
            return iter(self.items)

    return object.__new__(Probe)


@pytest.mark.parametrize("base", [MVar, MLinExpr, MQuadExpr])
def test_matrix_objects_sum_their_first_axis(base):
    assert quicksum(probe(base)) == ("sum", (), {"axis": 0})


def test_mnlexpr_is_iterated(xs):
    p = probe(MNLExpr)
    p.items = [xs[0], xs[1]]
    assert linear_terms(quicksum(p)) == [(1.0, xs[0]), (1.0, xs[1])]


def test_matrix_sum_errors_pass_out():
    class Flat(MVar):
        def sum(self, axis=None):
            raise TavrinError(-1, f"Invalid axis specifications: {axis}")

    with pytest.raises(TavrinError) as info:
        quicksum(object.__new__(Flat))
    assert (info.value.errno, str(info.value)) == (-1, "Invalid axis specifications: 0")


def test_not_iterable():
    with pytest.raises(TypeError, match="^'int' object is not iterable$"):
        quicksum(5)


@pytest.mark.parametrize("bad", ["a", None])
def test_term_that_cannot_be_added(xs, bad):
    with pytest.raises(TypeError) as info:
        quicksum([xs[0], xs[1], bad])
    assert str(info.value) == ("unsupported operand type(s) for +=: 'tavrinpy._core.LinExpr' and "
                               f"'{type(bad).__name__}'")


def test_failing_iteration_leaks_nothing(xs):
    def terms():
        yield from xs
        raise RuntimeError("stop")

    before = [sys.getrefcount(v) for v in xs]
    with pytest.raises(RuntimeError, match="^stop$"):
        quicksum(terms())
    assert [sys.getrefcount(v) for v in xs] == before


def test_result_holds_the_only_new_references(xs):
    before = [sys.getrefcount(v) for v in xs]
    result = quicksum(xs + [2 * xs[0]])
    del result
    assert [sys.getrefcount(v) for v in xs] == before


@pytest.mark.parametrize("call, message", [
    (lambda: quicksum(), "quicksum() missing 1 required positional argument: 'list'"),
    (lambda: quicksum([], []), "quicksum() takes 1 positional argument but 2 were given"),
    (lambda: quicksum(terms=[]), "quicksum() got an unexpected keyword argument 'terms'"),
])
def test_arguments(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_by_keyword(xs):
    assert linear_terms(quicksum(list=[xs[0]])) == [(1.0, xs[0])]
