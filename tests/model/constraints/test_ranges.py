"""Model.addRange: limited bounds, the range count and the range variables that update() numbers."""
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..element_models import check_numbering, free_dropped_models, new_model  # noqa: F401 (fixture)


@pytest.fixture(params=[0, 1], ids=["mode0", "mode1"])
def xy(request):
    m = new_model(request.param)
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.update()
    return m, x, y


def test_signature_and_doc():
    assert Model.addRange.__defaults__ == ("",)
    assert Model.addRange.__doc__.startswith("ROUTINE:\n  addRange(expr, lhs, rhs, name)")
    m = new_model(0)
    with pytest.raises(TypeError, match=r"^addRange\(\) got an unexpected keyword argument 'lhs'$"):
        m.addRange(m.addVar(), lhs=1.0, rhs=2.0)


@pytest.mark.parametrize("lower, upper, constant, counted, bounds", [
    (1.0, 2.0, 0, True, [1.0, 2.0]),
    (1.0, 2.0, 3, True, [-2.0, -1.0]),
    (-1e30, 1e30, 0, True, [-1e25, 1e25]),
    (-1e30, 1e30, 5, True, [-1e25, 1e25]),
    (-1e30, 5.0, 0, False, None),
    (1.0, 1e25, 2, False, None),
    # the constant must not move a bound across the limit
    (-1e30, 5.0, -1e10, False, None),
    (1.0, 1e30, 1e10, False, None),
    (-1e30, 1e30, -1e10, True, [-1e25, 1e25]),
    # a constant beyond the limit shifts a finite pair to one infinite side: no range variable
    (0.0, 0.0, -1e30, False, None),
    (-float("inf"), 10.0, -1, False, None),
])
def test_range_variables_match_the_handles(xy, lower, upper, constant, counted, bounds):
    m, x, y = xy
    mode = m._getupdatemode()
    c = m.addRange(x + y + constant, lower, upper, name="r")
    assert m._newranges == (1 if counted and mode == 1 else 0)
    m.update()
    assert m.NumVars == len(m._internal_vars) == (3 if counted and mode == 1 else 2)
    check_numbering(m)
    assert m.getAttr("ConstrName", [c]) == ["r"]
    if bounds and mode == 1:
        r = m._internal_vars[2]
        assert [r.LB, r.UB] == bounds


def removed(m, y):
    m.remove(y)
    return y


@pytest.mark.parametrize("operand, name, exc", [
    (lambda m, y: new_model(1).addVar(), "", TavrinError),  # another model's
    (lambda m, y: m.addVar() if m._getupdatemode() == 0 else removed(m, y), "", TavrinError),  # pending
    (lambda m, y: y, 5, TypeError),  # a name that is no text
], ids=["other model", "pending", "bad name"])
def test_refused_range_leaves_no_phantom_handle(xy, operand, name, exc):
    m, x, y = xy
    with pytest.raises(exc):
        m.addRange(x + operand(m, y), 1.0, 2.0, name)
    assert m._newranges == 0
    m.update()
    check_numbering(m)


def test_library_refusal_is_taken_back(lib, xy):
    m, x, y = xy
    lib.dll.TVRtestinjectfault(b"TVRaddrangeconstr", 1, 10003, b"no range")
    with pytest.raises(TavrinError, match="no range"):
        m.addRange(x, 1.0, 2.0)
    assert m._newranges == 0
    m.update()
    check_numbering(m)


def test_quadratic_range_is_refused(xy):
    m, x, y = xy
    with pytest.raises(TavrinError) as e:
        m.addRange(x * x, 1.0, 2.0)
    assert (e.value.errno, str(e.value)) == (TVR.ERROR_INVALID_ARGUMENT,
                                             "Range constraint requires a linear expression")
    assert m._newranges == 0
    m.update()
    assert m.NumQConstrs == 0
    check_numbering(m)


def test_nan_bound_is_refused_by_the_library(xy):
    m, x, y = xy
    with pytest.raises(TavrinError):
        m.addRange(x, float("nan"), 2.0)
    assert m._newranges == 0
