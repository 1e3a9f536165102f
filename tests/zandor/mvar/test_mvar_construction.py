"""`MVar`: the element array, the constructors and the conversions back to Python objects."""
import numpy as np
import pytest

from tavrinpy import TavrinError
from tavrinpy._core import Var
from tavrinpy._zandor import MVar


def objects(items, shape=None):
    arr = np.empty(len(items), dtype=object)
    arr[:] = items
    return arr.reshape(shape) if shape is not None else arr


class TestConstruction:
    def test_writeable_object_array_is_kept(self, solver):
        arr = objects(solver.vars)
        x = MVar(arr)
        assert x._vararr is arr
        assert x._cmodel is solver.cmodel
        assert list(vars(x)) == ["_vararr", "_cmodel"]

    @pytest.mark.parametrize("make", [
        lambda vs: vs,                                          # a list
        lambda vs: objects(vs).copy().view(),                   # a view: still the caller's data
        lambda vs: objects(vs).reshape(2, 2).T,                 # not C-contiguous
    ])
    def test_inputs_numpy_turns_into_object_arrays(self, variables, make):
        arr = make(variables)
        x = MVar(arr)
        assert x._vararr.dtype == object and x._vararr.flags.writeable
        assert [v for v in x._vararr.flat] == list(np.asarray(arr, dtype=object).flat)

    def test_attributes_assigned_through_setattr(self, variables):
        seen = []

        class Sub(MVar):
            def __setattr__(self, name, value):
                seen.append(name)
                super().__setattr__(name, value)

        x = Sub(variables)
        assert seen == ["_vararr", "_cmodel"] and list(vars(x)) == seen

    def test_read_only_array_is_copied(self, variables):
        arr = objects(variables)
        arr.flags.writeable = False
        x = MVar(arr)
        assert x._vararr is not arr and x._vararr.flags.writeable
        assert list(x._vararr) == variables

    def test_cmodel_is_read_from_first_element_in_c_order(self, solver, variables):
        arr = objects([variables[0], solver.vars[0], variables[1], solver.vars[1]], (2, 2)).T
        assert MVar(arr)._cmodel is None  # arr.flat[0] is variables[0]
        assert MVar(arr[::-1])._cmodel is solver.cmodel

    def test_subclass_of_var_accepted(self):
        class Sub(Var):
            pass

        v = Sub(None, 3)
        assert MVar.fromlist([v])._vararr[0] is v

    @pytest.mark.parametrize("shape", [(0,), (0, 3), (2, 0)])
    def test_empty(self, shape):
        x = MVar(np.empty(shape, dtype=object))
        assert (x.shape, x.ndim, x.size, x._cmodel) == (shape, len(shape), 0, None)
        assert x._idxarr().shape == shape

    def test_first_element_without_cmodel(self):
        x = MVar.__new__(MVar)
        with pytest.raises(AttributeError, match="_cmodel"):
            MVar.__init__(x, [1, 2])
        assert vars(x) == {}
        with pytest.raises(AttributeError, match="_cmodel"):
            MVar.fromvar(1.5)

    def test_numpy_errors_unchanged(self):
        class Refuses:
            def __array__(self, dtype=None):
                raise RuntimeError("no array here")

        for make in (MVar, MVar.fromlist, MVar.fromvar):
            with pytest.raises(RuntimeError, match="^no array here$"):
                make(Refuses())

    def test_ragged_lists_name_the_inner_list(self, variables):
        with pytest.raises(ValueError) as e:
            MVar.fromlist([[variables[0]], [variables[1], variables[2]]])
        assert str(e.value) == f"MVar.fromlist expects a list of Vars, '{[variables[0]]}' is not valid input"


class TestFromlist:
    @pytest.mark.parametrize("make, shape", [
        (lambda a, b, c, d: [a, b, c, d], (4,)),
        (lambda a, b, c, d: [[a, b], [c, d]], (2, 2)),
        (lambda a, b, c, d: (a, b), (2,)),
        (lambda a, b, c, d: [[[a], [b]]], (1, 2, 1)),
        (lambda a, b, c, d: [], (0,)),
        (lambda a, b, c, d: np.array([a, b], dtype=object), (2,)),
    ])
    def test_shape_follows_nesting(self, variables, make, shape):
        data = make(*variables)
        x = MVar.fromlist(data)
        assert type(x) is MVar and x.shape == shape
        assert list(x._vararr.flat) == list(np.array(data, dtype=object).flat)
        assert x._cmodel is None

    def test_fast_and_general_paths_agree(self, solver, monkeypatch):
        fast = MVar.fromlist(solver.vars)
        monkeypatch.setattr(np, "__version__", "1.22.4")
        general = MVar.fromlist(solver.vars)
        for x in (fast, general):
            assert x.shape == (3,) and list(x._vararr) == solver.vars and x._cmodel is solver.cmodel

    def test_fast_path_uses_fromiter_with_count(self, variables, monkeypatch):
        calls = []
        fromiter = np.fromiter
        monkeypatch.setattr(np, "fromiter", lambda *a, **k: calls.append(k) or fromiter(*a, **k))
        MVar.fromlist(variables)
        MVar.fromlist([[variables[0]]])  # general paths
        MVar.fromlist((variables[0],))
        assert calls == [{"count": 4, "dtype": "O"}]

    def test_older_numpy_takes_general_path(self, variables, monkeypatch):
        monkeypatch.setattr(np, "__version__", "1.22.4")
        monkeypatch.setattr(np, "fromiter", None)
        assert MVar.fromlist(variables).shape == (4,)

    def test_list_subclass_takes_fast_path(self, variables, monkeypatch):
        class L(list):
            pass

        calls = []
        fromiter = np.fromiter
        monkeypatch.setattr(np, "fromiter", lambda *a, **k: calls.append(1) or fromiter(*a, **k))
        assert MVar.fromlist(L(variables)).shape == (4,)
        assert calls == [1]

    class Plain:
        def __str__(self):
            return "plain text"

    @pytest.mark.parametrize("item, text", [
        (3, "3"), ("x", "x"), (2.5, "2.5"), (None, "None"), (Plain(), "plain text"), (True, "True"),
    ])
    def test_non_var_refused(self, variables, item, text):
        with pytest.raises(ValueError) as e:
            MVar.fromlist([variables[0], item])
        assert str(e.value) == f"MVar.fromlist expects a list of Vars, '{text}' is not valid input"

    def test_first_non_var_in_c_order_is_named(self, variables):
        with pytest.raises(ValueError, match="'1' is not valid input"):
            MVar.fromlist([[variables[0], 1], [2, variables[1]]])
        with pytest.raises(ValueError, match="'x' is not valid input"):
            MVar.fromlist(("x", 4))

    def test_result_is_mvar_even_for_a_subclass(self, variables):
        class Sub(MVar):
            pass

        assert type(Sub.fromlist(variables)) is MVar
        assert type(Sub.fromvar(variables[0])) is MVar
        assert type(Sub(variables).copy()) is MVar


class TestConversions:
    def test_fromvar(self, solver):
        v = solver.vars[1]
        x = MVar.fromvar(v)
        assert (x.shape, x.ndim, x.size) == ((), 0, 1)
        assert x.tolist() is v
        assert x._cmodel is solver.cmodel

    def test_copy_shares_the_element_array(self, variables):
        x = MVar.fromlist(variables)
        y = x.copy()
        assert y is not x and type(y) is MVar
        assert y._vararr is x._vararr

    def test_copy_reads_cmodel_again(self, solver):
        x = MVar.fromlist(solver.vars)
        solver.free()
        assert x._cmodel is solver.cmodel
        assert x.copy()._cmodel is None

    @pytest.mark.parametrize("shape", [(4,), (2, 2), (1, 2, 2)])
    def test_tolist(self, variables, shape):
        x = MVar(objects(variables, shape))
        result = x.tolist()
        assert result == objects(variables, shape).tolist()
        flat = result
        while isinstance(flat[0], list):
            flat = [v for row in flat for v in row]
        assert all(a is b for a, b in zip(flat, variables))

    def test_tolist_empty(self):
        assert MVar.fromlist([]).tolist() == []

    def test_properties(self, variables):
        x = MVar(objects(variables, (2, 2)))
        assert (x.shape, x.ndim, x.size) == ((2, 2), 2, 4)
        assert type(x.shape) is tuple and type(x.ndim) is int and type(x.size) is int
        assert (x._typename, x._typeenum) == ("MVar", 1)
        with pytest.raises(TavrinError, match="^Model has already been freed$"):
            x.shape = (4,)  # a solver attribute name like any other; these variables have no model

    def test_protocols(self, variables):
        x = MVar.fromlist(variables)
        with pytest.raises(TypeError):
            len(x)
        assert bool(MVar.fromlist([]))


def test_mvar_is_unhashable():
    x = MVar.fromvar(Var(None, 0))
    assert MVar.__dict__["__hash__"] is None
    with pytest.raises(TypeError, match="unhashable type: 'MVar'"):
        hash(x)
