"""`MVar`: the column numbers, the text form and the attribute names."""
import numpy as np
import pytest

import tavrinpy._zandor as zandor
from tavrinpy._core import Var
from tavrinpy._fesker import _attrlist
from tavrinpy._zandor import MVar


def objects(items, shape):
    arr = np.empty(len(items), dtype=object)
    arr[:] = items
    return arr.reshape(shape)


class TestColumnNumbers:
    @pytest.mark.parametrize("shape", [(6,), (2, 3), (3, 1, 2)])
    def test_values_in_position(self, shape):
        arr = objects([Var(None, j) for j in (5, -1, 0, -2, 7, -9)], shape)
        result = MVar(arr)._idxarr()
        assert type(result) is np.ndarray and result.dtype == np.int32 and result.shape == shape
        assert result.tolist() == np.vectorize(lambda v: v._colno, otypes=[int])(arr).tolist()

    @pytest.mark.parametrize("view", [
        lambda a: a.T,
        lambda a: a[:, ::2],
        lambda a: a[::-1, 1:],
        lambda a: np.asfortranarray(a),
    ])
    def test_layouts(self, view):
        base = objects([Var(None, j) for j in range(12)], (3, 4))
        arr = view(base)
        result = MVar(arr)._idxarr()
        assert result.tolist() == [[v._colno for v in row] for row in arr.tolist()]
        assert result.flags.c_contiguous == np.empty_like(arr).flags.c_contiguous
        assert result.flags.f_contiguous == np.empty_like(arr).flags.f_contiguous

    def test_zero_dimensional_and_empty(self):
        assert MVar.fromvar(Var(None, 3))._idxarr().tolist() == 3
        assert MVar(np.empty((2, 0), dtype=object))._idxarr().shape == (2, 0)

    def test_built_afresh(self, variables):
        x = MVar.fromlist(variables)
        first = x._idxarr()
        variables[1]._colno = -1
        variables[2]._colno = -5
        assert first.tolist() == [0, 1, 2, 3]
        assert x._idxarr().tolist() == [0, -1, -5, 3]
        assert x._idxarr() is not x._idxarr()

    def test_extreme_numbers(self):
        values = [2**31 - 1, -2**31]
        assert MVar.fromlist([Var(None, j) for j in values])._idxarr().tolist() == values

    def test_element_without_colno(self, variables):
        x = MVar(objects([variables[0], "x"], (2,)))
        with pytest.raises(AttributeError, match="'str' object has no attribute '_colno'"):
            x._idxarr()
        arr = np.empty(2, dtype=object)
        arr[0] = variables[0]
        with pytest.raises(AttributeError, match="'NoneType' object has no attribute '_colno'"):
            MVar(arr)._idxarr()

    def test_elements_replaced_while_read(self):
        arr = np.empty(3, dtype=object)

        class Odd:
            _cmodel = None

            @property
            def _colno(self):
                arr[:] = [Var(None, 9)] * 3  # drops the elements being read
                return 4

        arr[:] = [Odd(), Odd(), Odd()]
        x = MVar(arr)
        assert x._idxarr().tolist() == [4, 9, 9]

    def test_many(self):
        n = 10**5
        arr = np.empty(n, dtype=object)
        arr[:] = [Var(None, j) for j in range(n)]
        assert np.array_equal(MVar(arr.reshape(100, -1).T)._idxarr(), np.arange(n, dtype=np.int32).reshape(100, -1).T)


def text_without_dtype(arr):
    text = repr(arr)
    return text[:text.rfind(",")] + ")"


class TestText:
    def test_in_model(self, solver):
        arr = objects(solver.vars, (3,))
        assert repr(MVar(arr)) == "<MVar (3,)>\n" + text_without_dtype(arr)
        assert repr(MVar(arr)).endswith("])")

    @pytest.mark.parametrize("columns, markers", [
        ([0, 1, 2, 3], ""),
        ([0, -1, 2, 3], " *awaiting update*"),
        ([0, 1, -2, 3], " (some removed)"),
        ([0, 1, 2, -7], " (some removed)"),
        ([0, -1, -2, 3], " *awaiting update* (some removed)"),
        ([-3, 1, 2, -1], " *awaiting update* (some removed)"),
    ])
    def test_markers(self, columns, markers):
        x = MVar.fromlist([Var(None, j) for j in columns])
        first, second = repr(x).split("\n", 1)
        assert first == f"<MVar (4,){markers}>"
        assert second == text_without_dtype(x._vararr)

    def test_two_dimensional(self, variables):
        x = MVar(objects(variables, (2, 2)))
        assert repr(x) == "<MVar (2, 2)>\n" + text_without_dtype(x._vararr)
        assert repr(x).count("\n") == 2

    def test_zero_dimensional(self, solver):
        v = solver.vars[0]
        assert repr(MVar.fromvar(v)) == f"<MVar ()>\narray({v!r})"

    def test_empty(self):
        assert repr(MVar(np.empty((0, 3), dtype=object))) == "<MVar (0, 3)>\narray([], shape=(0, 3))"
        assert repr(MVar.fromlist([])) == "<MVar (0,)>\narray([])"

    def test_element_without_colno(self, variables):
        with pytest.raises(AttributeError, match="'int' object has no attribute '_colno'"):
            repr(MVar(objects([variables[0], 5], (2,))))


class TestDir:
    def test_names(self, solver):
        x = MVar.fromlist(solver.vars)
        x._extra = 1
        names = dir(x)
        attrs = _attrlist(solver.cmodel, 1)
        assert attrs and "LB" in attrs
        assert names == sorted(set(dir(MVar) + ["_vararr", "_cmodel", "_extra"] + attrs))
        assert len(names) == len(set(names))
        for name in ("_vararr", "_cmodel", "copy", "fromlist", "_idxarr", "__array_priority__"):
            assert name in names

    def test_attrlist_looked_up_at_call(self, solver, monkeypatch):
        seen = []
        monkeypatch.setattr(zandor, "_attrlist", lambda cmodel, kind: seen.append((cmodel, kind)) or ["Zed"])
        assert "Zed" in dir(MVar.fromlist(solver.vars))
        assert seen == [(solver.cmodel, 1)]

    def test_attrlist_errors_propagate(self, solver, monkeypatch):
        def refuse(cmodel, kind):
            raise RuntimeError("catalogue")

        monkeypatch.setattr(zandor, "_attrlist", refuse)
        with pytest.raises(RuntimeError, match="catalogue"):
            dir(MVar.fromlist(solver.vars))

    def test_without_model_no_library_call(self, solver, variables):
        for x in (MVar.fromlist([]), MVar.fromlist(variables)):
            calls, names = solver.calls(lambda: dir(x))
            assert calls == []
            assert names == sorted(set(dir(MVar) + ["_vararr", "_cmodel"]))

    def test_freed_model_not_asked(self, solver):
        x = MVar.fromlist(solver.vars)
        solver.free()
        assert x._cmodel is solver.cmodel
        calls, names = solver.calls(lambda: dir(x))
        assert calls == []
        assert names == sorted(set(dir(MVar) + ["_vararr", "_cmodel"]))
