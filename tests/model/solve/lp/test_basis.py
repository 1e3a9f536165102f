"""Model.basisHead and Model.singularVectors: the basis of the last LP solve as the library reports it."""
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR


def solved(rows):
    """max x + y, x, y <= 5, over the first `rows` of x + 2y <= 4, 3x + y <= 6, x + y <= 10 (x, y basic at the
    optimum once both of the first two rows bind)."""
    m = Model("basis")
    m.setParam("OutputFlag", 0)
    x, y = m.addVar(ub=5), m.addVar(ub=5)
    for (a, b), rhs in [((1, 2), 4), ((3, 1), 6), ((1, 1), 10)][:rows]:
        m.addLConstr(a * x + b * y, "<", rhs)
    m.setObjective(x + y, TVR.MAXIMIZE)
    m.optimize()
    return m


@pytest.mark.parametrize("rows, head, left, right", [
    (0, [], [], []),
    (2, [0, 1], [0.85065081, -0.52573111], [-0.52573111, 0.85065081]),
    (3, [0, 1, 4], [-0.48362753, -0.11445089, 0.86775884], [0.0455793, -0.23913416, 0.96991617]),
])
def test_after_an_lp_solve(rows, head, left, right):
    m = solved(rows)
    assert m.basisHead() == head
    first, second = m.singularVectors()
    assert first == pytest.approx(left, abs=1e-6) and second == pytest.approx(right, abs=1e-6)
    assert all(type(v) is float for v in first + second)


@pytest.mark.parametrize("method, call", [("basisHead", "TVRgetBasisHead"), ("singularVectors", "TVRsingularvectors")])
def test_without_a_basis(method, call):
    m = solved(2)
    m.addVar()
    m.update()  # the change drops the solution
    with pytest.raises(TavrinError) as info:
        getattr(m, method)()
    assert (info.value.errno, str(info.value)) == (
        TVR.ERROR_DATA_NOT_AVAILABLE, call + ": No LP basis available: solve the model as an LP first")


@pytest.mark.parametrize("method, call", [("basisHead", b"TVRgetBasisHead"),
                                          ("singularVectors", b"TVRsingularvectors")])
def test_library_failure_is_raised(lib, method, call):
    m = solved(2)
    lib.dll.TVRtestinjectfault(call, 1, 10003, b"basis gone")
    with pytest.raises(TavrinError) as info:
        getattr(m, method)()
    assert (info.value.errno, str(info.value)) == (10003, "basis gone")
    lib.dll.TVRtestclearfaults()


def test_results_follow_numconstrs_as_read():
    class Fewer(Model):
        numConstrs = 1

    m = Fewer("basis")
    m.setParam("OutputFlag", 0)
    x, y = m.addVar(), m.addVar()
    m.addLConstr(x + 2 * y, "<", 4)
    m.addLConstr(3 * x + y, "<", 6)
    m.setObjective(x + y, TVR.MAXIMIZE)
    m.optimize()
    assert m.basisHead() == [0]
    assert m.singularVectors() == (pytest.approx([0.85065081]), pytest.approx([-0.52573111]))


@pytest.mark.parametrize("method", ["basisHead", "singularVectors"])
def test_freed_model(method):
    m = solved(2)
    m.dispose()
    with pytest.raises(TavrinError) as info:
        getattr(m, method)()
    assert (info.value.errno, str(info.value)) == (0, "Model has already been freed")


def test_no_docstrings():
    assert Model.basisHead.__doc__ is None and Model.singularVectors.__doc__ is None


def test_basis_file(tmp_path):
    path = tmp_path / "m.bas"
    unsolved = Model("unsolved")
    unsolved.addVar()
    with pytest.raises(TavrinError) as info:
        unsolved.write(path)
    assert (info.value.errno, str(info.value)) == (
        TVR.ERROR_DATA_NOT_AVAILABLE, "TVRwrite: No LP basis available: solve the model as an LP first")
    assert not path.exists()
    solved(3).write(path)
    assert path.read_text() == "NAME basis\n XU C0 R0\n XU C1 R1\nENDATA\n"
