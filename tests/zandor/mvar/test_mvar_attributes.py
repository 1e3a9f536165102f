"""`MVar`: solver attributes of all variables at once, attribute syntax and per-column data."""
import numpy as np
import pytest

from tavrinpy import TVR, Model, TavrinError
from tavrinpy._core import Var
from tavrinpy._zandor import MVar


@pytest.fixture
def x(model):
    x = model.addMVar((2, 3), ub=np.arange(6.0).reshape(2, 3), name="x")
    model.update()
    return x


def ubs(model):
    return [v.UB for v in model.getVars()]


class TestGetAttr:
    def test_values_in_shape(self, x):
        ub = x.getAttr("UB")
        assert ub.dtype == np.float64 and ub.tolist() == [[0, 1, 2], [3, 4, 5]]
        assert x.T.getAttr("UB").tolist() == [[0, 3], [1, 4], [2, 5]]
        assert x.LB.tolist() == [[0.0] * 3] * 2

    def test_dtypes(self, model, x):
        assert x.getAttr("VType").dtype == np.dtype("U1")
        names = x.getAttr("VarName")
        assert names.dtype == object and names[1, 2] == "x[1,2]"
        model.optimize()
        assert x.getAttr("VBasis").dtype == np.int32
        assert x.X.shape == (2, 3)

    def test_infinite_bounds(self, model):
        y = model.addMVar(2, lb=-np.inf)
        model.update()
        assert y.LB.tolist() == [-np.inf, -np.inf] and y.UB.tolist() == [np.inf, np.inf]

    def test_zero_dimensional(self, model):
        v = model.addVar(ub=3.0)
        model.update()
        assert MVar.fromvar(v).UB.shape == () and float(MVar.fromvar(v).UB) == 3.0

    @pytest.mark.parametrize("shape", [(0,), (0, 3)])
    def test_empty_mvar_answers_any_name(self, model, shape):
        y = model.addMVar(shape)
        got = y.getAttr("NoSuchThing")
        assert got.shape == shape and got.dtype == np.float64
        assert y.setAttr("NoSuchThing", 1) is None and y.prefetchAttr("NoSuchThing") is None

    def test_errors(self, x):
        with pytest.raises(AttributeError, match=r"^'tavrinpy.MVar' object has no attribute 'Nope'$"):
            x.getAttr("Nope")
        with pytest.raises(AttributeError, match=r"^'tavrinpy.Var' object has no attribute 'RHS'$"):
            x.getAttr("RHS")
        with pytest.raises(AttributeError, match=r"^'tavrinpy.MVar' object has no attribute 'RHS'$"):
            x.prefetchAttr("RHS")
        with pytest.raises(AttributeError, match=r"^'tavrinpy.MVar' object has no attribute 'Nope'$"):
            x.prefetchAttr("Nope")
        with pytest.raises(TavrinError):
            x.getAttr("X")  # no solution yet

    def test_prefetch(self, x):
        assert x.prefetchAttr("UB") is None


class TestSetAttr:
    @pytest.mark.parametrize("value, expected", [
        (1.0, [1.0] * 6),
        (np.array([5.0]), [5.0] * 6),
        (np.array([[5.0]]), [5.0] * 6),
        (np.arange(6.0).reshape(2, 3) + 10, [10.0, 11, 12, 13, 14, 15]),
        (np.arange(6.0).reshape(3, 2).T + 10, [10.0, 12, 14, 11, 13, 15]),
        (np.arange(6).reshape(2, 3), [0.0, 1, 2, 3, 4, 5]),
        ([7.0], [7.0] * 6),
        ((7.0,), [7.0] * 6),
        ({7.0}, [7.0] * 6),
        ((v for v in [7.0]), [7.0] * 6),
        (np.inf, [np.inf] * 6),
    ])
    def test_values(self, model, x, value, expected):
        x.setAttr("UB", value)
        model.update()
        assert ubs(model) == expected

    def test_list_on_one_dimension(self, model):
        y = model.addMVar(2)
        y.setAttr("UB", [1.0, 2.0])
        model.update()
        assert ubs(model) == [1.0, 2.0]

    def test_string_attributes(self, model, x):
        x.VType = "B"
        x[0].setAttr("VarName", np.array(["a", "b", "c"], dtype=object))
        x[1].setAttr("VarName", np.array(["d", "e", "f"]))
        model.update()
        assert x.VType.tolist() == [["B"] * 3] * 2 and x.VarName.tolist() == [["a", "b", "c"], ["d", "e", "f"]]
        x.VType = np.array([["I", "C", "B"], ["C", "C", "I"]])
        model.update()
        assert x.VType.tolist() == [["I", "C", "B"], ["C", "C", "I"]]

    @pytest.mark.parametrize("value", [np.zeros((3, 2)), [1.0, 2.0]])
    def test_shape_mismatch(self, model, x, value):
        with pytest.raises(AttributeError, match="^Shape mismatch$"):
            x.setAttr("UB", value)
        model.update()
        assert ubs(model) == [0.0, 1, 2, 3, 4, 5]

    def test_list_on_column(self, model):
        with pytest.raises(AttributeError, match="^Shape mismatch$"):
            model.addMVar((2, 1)).setAttr("UB", [1.0, 2.0])

    def test_errors(self, x):
        with pytest.raises(AttributeError, match="^Use scalar or ndarray to set attribute$"):
            x.setAttr("LB", None)
        with pytest.raises(AttributeError, match="^Attribute 'X' cannot be set$"):
            x.setAttr("X", object())
        with pytest.raises(AttributeError, match=r"^'tavrinpy.Var' object has no attribute 'RHS'$"):
            x.setAttr("RHS", 1.0)
        with pytest.raises(TypeError):
            x.setAttr("VType", 1.0)
        with pytest.raises(ValueError):
            x.setAttr("VType", np.array(["B"]))  # one element goes through float()


class TestAttributeSyntax:
    def test_underscore_names_stay_local(self, x):
        x._mine = 1
        assert x._mine == 1 and "_mine" in vars(x)
        with pytest.raises(AttributeError, match=r"^'tavrinpy.MVar' object has no attribute '_other'$"):
            x._other

    def test_solver_names(self, model, x):
        x.UB = 1.0
        model.update()
        assert x.UB.tolist() == [[1.0] * 3] * 2

    def test_empty_name(self, x):
        with pytest.raises(IndexError):
            getattr(x, "")
        with pytest.raises(IndexError):
            setattr(x, "", 1)

    def test_property_names_go_to_the_solver(self, x):
        with pytest.raises(AttributeError, match="object has no attribute 'shape'"):
            x.shape = (6,)


class TestFreedModel:
    def test_disposed_model(self):
        m = Model()
        y = m.addMVar(2)
        m.update()
        m.dispose()
        for call in (lambda: y.UB, lambda: y.setAttr("UB", 1.0), lambda: y.prefetchAttr("UB")):
            with pytest.raises(TavrinError, match="^Model has already been freed$"):
                call()

    def test_variables_without_model(self, variables):
        y = MVar(np.array(variables, dtype=object))
        assert y._cmodel is None
        for call in (lambda: y.getAttr("UB"), lambda: y.setAttr("UB", 1.0), lambda: y.prefetchAttr("UB")):
            with pytest.raises(TavrinError, match="^Model has already been freed$"):
                call()

    def test_variables_of_two_models(self, model):
        other = Model()
        try:
            a, b = model.addVar(ub=1.0), other.addVar(ub=1.0)
            model.update(), other.update()
            y = MVar.fromlist([a, b])
            with pytest.raises(TavrinError, match="^Variable not in model$") as info:
                y.UB = 5.0
            assert info.value.errno == TVR.ERROR_NOT_IN_MODEL
            with pytest.raises(TavrinError, match="^Variable not in model$"):
                y.getAttr("UB")
            model.update()
            assert a.UB == 1.0 and b.UB == 1.0
        finally:
            other.dispose()


class TestIndexedData:
    def test_picks_by_column(self, model):
        v = model.addVars(3)
        model.update()
        y = MVar.fromlist([v[2], v[0]])
        got = y._indexed_data([10.0, 20.0, 30.0], "d")
        assert got.dtype == np.float64 and got.tolist() == [30.0, 10.0]
        assert y._indexed_data([10.0, 20.0, 30.0], None).dtype == object

    def test_shape_and_layout(self, x):
        got = x.T._indexed_data(np.arange(6.0) * 10, "d")
        assert got.tolist() == [[0, 30], [10, 40], [20, 50]]

    def test_column_out_of_range(self, x):
        with pytest.raises(IndexError):
            x._indexed_data([1.0, 2.0], "d")

    @pytest.mark.parametrize("colno", [-1, -2, -5])
    def test_pending_or_removed_variables(self, colno):
        y = MVar.fromlist([Var(None, 0), Var(None, colno)])
        with pytest.raises(TavrinError, match="^Variable not in model$"):
            y._indexed_data([1.0, 2.0, 3.0], "d")


def test_subclass_of_var_read_through_its_attributes(model):
    class Tagged(Var):
        pass

    v = model.addVar(ub=4.0)
    model.update()
    y = MVar.fromlist([Tagged(model._cmodel, 0), v])
    assert y.UB.tolist() == [4.0, 4.0] and y._idxarr().tolist() == [0, 0]


def test_freed_model_makes_no_library_call(solver):
    y = MVar.fromlist(solver.vars)
    calls, _ = solver.calls(lambda: y.getAttr("LB"))
    assert calls  # the journal records this model's calls
    solver.free()
    for action in (lambda: y.getAttr("LB"), lambda: y.setAttr("LB", 1.0), lambda: y.prefetchAttr("LB")):
        calls, _ = solver.calls(lambda: pytest.raises(TavrinError, action))
        assert calls == []
