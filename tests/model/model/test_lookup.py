"""Element handles by index, as lists and by name; ownership; the solution as JSON text."""
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model


@pytest.fixture
def adopted(solver):
    m = Model(cmodel=solver.new_model(vars=3, constrs=2, sos=1))
    yield m
    m.dispose()


def test_lookup_by_index(adopted):
    vars_ = adopted.getVars()
    assert adopted._getVar(1) is vars_[1]
    assert adopted._getVar(-1) is vars_[2]
    assert adopted._getConstr(j := 0) is adopted.getConstrs()[j]
    with pytest.raises(IndexError):
        adopted._getVar(3)


def test_lists_are_new_and_filtered(adopted):
    vars_ = adopted.getVars()
    assert vars_ is not adopted._internal_vars and vars_ == adopted._internal_vars
    assert len(adopted.getConstrs()) == 2 and len(adopted.getSOSs()) == 1
    assert adopted.getQConstrs() == adopted.getGenConstrs() == adopted.getNLConstrs() == []


def test_pending_additions_and_removals(adopted):
    x = adopted.addVar()
    assert len(adopted.getVars()) == 3 and adopted._internal_vars[-1] is x
    (sos,) = adopted.getSOSs()
    adopted.remove([adopted.getVars()[0], sos])
    assert len(adopted.getVars()) == 3 and adopted.getSOSs() == []


def test_lookup_by_name():
    with Model() as m:
        x = m.addVar(name="x")
        c = m.addLConstr(x, "<", 1, name="c")
        m.update()
        assert m.getVarByName("x") is x and m.getConstrByName("c") is c
        assert m.getVarByName("nothing") is None and m.getConstrByName("nothing") is None
        with pytest.raises(TypeError, match="^name must be str or bytes, not int$"):
            m.getVarByName(5)


def test_ownership(adopted):
    (x,) = adopted.getVars()[:1]
    with Model() as other:
        assert adopted._owns(x) is True
        assert other._owns(x) is False
    with pytest.raises(AttributeError):
        adopted._owns(object())


def test_json_solution_before_a_solve_reports_the_library_error(adopted):
    with pytest.raises(TavrinError) as info:
        adopted.getJSONSolution()
    assert info.value.errno != 0
