"""`quicksum` over real matrix objects: the sum over the first axis."""
import pytest

from tavrinpy import TavrinError, quicksum
from tavrinpy._zandor import MLinExpr, MVar


def columns(le):
    return [le.getVar(k)._colno for k in range(le.size())]


def test_mvar(model):
    x = model.addMVar((2, 3))
    model.update()
    s = quicksum(x)
    assert type(s) is MLinExpr and s.shape == (3,)
    assert [columns(le) for le in s._learr] == [[0, 3], [1, 4], [2, 5]]
    total = quicksum(model.addMVar(3))
    assert total.shape == () and total._learr[()].size() == 3


def test_mlinexpr(model):
    x = model.addMVar((2, 3))
    model.update()
    s = quicksum(2.0 * x + 1.0)
    assert type(s) is MLinExpr and s.shape == (3,)
    assert s.getConstant().tolist() == [2.0, 2.0, 2.0]


@pytest.mark.parametrize("make", [lambda m: MVar.fromvar(m.addVar()), lambda m: MVar.fromvar(m.addVar()) + 1.0])
def test_zero_dimensional(model, make):
    with pytest.raises(TavrinError, match="^Invalid axis specifications: 0$") as info:
        quicksum(make(model))
    assert info.value.errno == -1
