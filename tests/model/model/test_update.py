"""Model.update: deletions of marked handles, renumbering of the six handle lists, range-variable
handles and the object finalizer."""
import ctypes

import pytest

from tavrinpy import nlfunc
from tavrinpy._core import SOS
from tavrinpy._exception import TavrinError

from ..element_models import (add_range, adopted_model, check_numbering, free_dropped_models,  # noqa: F401 (fixture)
                              new_model, raw)


def changes(calls):
    """The deletion and update calls of a call journal, in order."""
    return [c for c in calls if c.startswith("TVRdel") or c == "TVRupdatemodel"]


def named_model(mode, n):
    m = new_model(mode)
    xs = [m.addVar(name=f"x{j}") for j in range(n)]
    m.update()
    return m, xs


@pytest.mark.parametrize("mode", [0, 1])
def test_worked_example(solver, mode):
    m, x = named_model(mode, 4)
    x0, x1, x2, x3 = x
    m.remove([x1, x3])
    x4 = m.addVar(name="x4")
    assert x4._colno == (4 if mode == 1 else -1)
    r = add_range(m, x0 + x2, 1.0, 2.0)
    assert m._newranges == mode
    solver.record()
    m.update()
    assert changes(solver.calls()) == ["TVRdelvars", "TVRdelvars", "TVRupdatemodel"]
    kept = [x0, x2, x4] + m._internal_vars[3:]
    assert m._internal_vars == kept and len(kept) == 3 + mode
    assert [v._colno for v in kept] == list(range(len(kept)))
    assert [(v._colno, v._cmodel) for v in (x1, x3)] == [(-2, None), (-2, None)]
    assert (m._livevars, m._delvars, m._newranges, m._updatemode) == (len(kept), False, 0, -1)
    assert m.getAttr("VarName")[:3] == ["x0", "x2", "x4"]
    assert r._rowno == 0
    check_numbering(m)


def test_deletions_use_old_positions_in_list_order(solver):
    m, x = named_model(0, 6)
    m.remove([x[5], x[1], x[3]])
    solver.record()
    m.update()
    assert changes(solver.calls()) == ["TVRdelvars"] * 3 + ["TVRupdatemodel"]
    assert m.getAttr("VarName") == ["x0", "x2", "x4"]
    check_numbering(m)


def test_sos_example(lib, solver):
    m = adopted_model(lib, sos=2)
    s0, s1 = m.getSOSs()
    m.remove(s1)
    # A constraint appended after the last update, as the SOS adder leaves it.
    beg, types = (ctypes.c_int * 1)(0), (ctypes.c_int * 1)(1)
    ind, wt = (ctypes.c_int * 2)(1, 2), (ctypes.c_double * 2)(1, 2)
    assert lib.dll.TVRaddsos(raw(lib, m), 1, 2, types, beg, ind, wt) == 0
    s2 = SOS(m._cmodel, -1)
    m._sos.append(s2)
    solver.record()
    m.update()
    assert changes(solver.calls()) == ["TVRdelsos", "TVRupdatemodel"]
    assert m._sos == [s0, s2] and (s0._sosno, s2._sosno) == (0, 1)
    assert (s1._sosno, s1._cmodel) == (-2, None)
    check_numbering(m)


@pytest.mark.parametrize("mode", [0, 1])
def test_interleaved_additions_and_removals(mode):
    m, (a, b, c) = named_model(mode, 3)
    rows = [m.addLConstr(a + c, "<", 1, "r0"), m.addLConstr(b, ">", 0, "r1")]
    m.remove(b)
    d = m.addVar(name="d")
    if mode == 1:
        m.remove(rows[1])  # has its future position at once
        e = m.addVar(name="e")
        m.remove(e)
        assert e._colno == -7
    m.update()
    check_numbering(m)
    assert m.getAttr("VarName") == ["x0", "x2", "d"]
    m.remove([a, m.getConstrs()[0]])
    f = m.addVar(name="f")
    m.update()
    check_numbering(m)
    assert m._internal_vars == [c, d, f] and m.getAttr("VarName") == ["x2", "d", "f"]
    assert m.getAttr("ConstrName") == ([] if mode == 1 else ["r1"])


@pytest.mark.parametrize("mode", [0, 1])
def test_range_rows_keep_variable_counts_in_step(mode):
    m, (x,) = named_model(mode, 1)
    rows = [add_range(m, 2 * x, 1.0, 3.0), add_range(m, x, -1e30, 1e30), add_range(m, x + 0, -1e100, 5.0)]
    y = m.addVar(name="y")
    m.update()
    check_numbering(m)
    assert m.NumVars == 2 + 2 * mode and m._internal_vars[:2] == [x, y]
    # A range row removed before the update that makes its variable still leaves the variable.
    r = add_range(m, x, 0.0, 1.0)
    m.remove(rows[0])
    if mode == 1:
        m.remove(r)
    m.update()
    check_numbering(m)


def test_failed_deletion_and_retry(solver, lib):
    m, x = named_model(1, 5)
    add_range(m, x[0], 0.0, 1.0)
    m.remove([x[1], x[3]])
    before = m._internal_vars
    lib.dll.TVRtestinjectfault(b"TVRdelvars", 2, 10003, b"refused")
    with pytest.raises(TavrinError) as e:
        m.update()
    assert (e.value.errno, str(e.value)) == (10003, "refused")
    assert m._internal_vars is before and len(before) == 6
    assert (x[1]._colno, x[1]._cmodel, x[3]._colno) == (-2, None, -6)
    assert m._delvars is True and m._livevars == 5
    # The range variable got its handle once: a retry must not add another one.
    assert m._newranges == 0
    m.update()
    check_numbering(m)
    assert m.NumVars == 4 and m.getAttr("VarName")[:3] == ["x0", "x2", "x4"]


def test_retry_leaves_out_handles_detached_by_the_failed_update(lib):
    m, (x0, x1) = named_model(1, 2)
    x2, x3 = m.addVar(name="x2"), m.addVar(name="x3")
    m.remove([x2, x3])
    lib.dll.TVRtestinjectfault(b"TVRdelvars", 2, 10003, b"refused")
    with pytest.raises(TavrinError):
        m.update()
    assert (x2._colno, x2._cmodel, x3._colno) == (-2, None, -6)
    m.update()
    assert m._internal_vars == [x0, x1] and x2._colno == -2
    check_numbering(m)


@pytest.mark.parametrize("add", [
    lambda m, x, z: m.addQConstr(x * x <= 1),
    lambda m, x, z: m.addSOS(1, [x, z]),
    lambda m, x, z: m.addGenConstrAbs(z, x),
    lambda m, x, z: m.addNLConstr(nlfunc.sin(x), "<", 1),
], ids=["QConstr", "SOS", "GenConstr", "NLConstr"])
def test_elements_waiting_for_the_update_answer_hasattr(add):
    m = new_model(1)
    x, z = m.addVar(), m.addVar()
    h = add(m, x, z)
    assert not hasattr(h, "shape") and getattr(h, "foo", None) is None
    m.update()
    assert not hasattr(h, "shape")


def test_nothing_pending(solver):
    m = new_model(0)
    old = m._object_finalizer
    solver.record()
    m.update()
    m.update()
    assert changes(solver.calls()) == ["TVRupdatemodel", "TVRupdatemodel"]
    assert not old.alive and m._object_finalizer.alive and m._object_finalizer is not old
    assert m._object_finalizer.peek()[2] == (m._internal_vars, m._constrs, m._sos, m._qconstrs, m._nlconstrs,
                                             m._genconstrs)


def test_adopted_model_without_lists(lib, solver):
    m = adopted_model(lib)
    solver.record()
    m.update()
    assert changes(solver.calls()) == ["TVRupdatemodel"]
    assert m._internal_vars is None
    assert m._object_finalizer.peek()[2] == (None,) * 6


def test_update_after_dispose():
    m = new_model(0)
    m.dispose()
    with pytest.raises(TavrinError) as e:
        m.update()
    assert (e.value.errno, str(e.value)) == (0, "Model has already been freed")


def test_library_refusing_the_update(lib):
    m, x = named_model(0, 2)
    m.remove(x[0])
    lib.dll.TVRtestinjectfault(b"TVRupdatemodel", 1, 10005, b"no update")
    with pytest.raises(TavrinError) as e:
        m.update()
    assert (e.value.errno, str(e.value)) == (10005, "no update")
    # The lists already carry the new numbering.
    assert m._internal_vars == [x[1]] and x[1]._colno == 0


def test_signature():
    m = new_model(0)
    with pytest.raises(TypeError, match=r"update\(\) got an unexpected keyword argument 'now'"):
        m.update(now=True)
    with pytest.raises(TypeError, match=r"update\(\) takes exactly 1 positional argument \(2 given\)"):
        m.update(1)
    assert "Apply any pending changes to the model." in type(m).update.__doc__
