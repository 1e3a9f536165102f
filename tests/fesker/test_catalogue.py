"""The attribute catalogue: what a name is, the names of a kind, prefetch, and the library's messages."""
import ctypes

import pytest

from tavrinpy._fesker import _attrlist, _getattrinfo, _geterrormsg, _prefetchattr


class Holder:
    """An object with the given attributes only."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)


class BrokenModelHandle:
    @property
    def _cmodel(self):
        raise RuntimeError("lookup failed")


def catalogue(solver):
    """(name, kind) of every attribute in catalogue order, asked of the library directly."""
    dll, entries = solver.dll, []
    for i in range(dll.TVRgetnumattributes(solver.raw)):
        name, kind = ctypes.c_char_p(), ctypes.c_int()
        assert dll.TVRgetattrname(solver.raw, i, ctypes.byref(name)) == 0
        assert dll.TVRgetattrinfo(solver.raw, name.value, None, ctypes.byref(kind), None) == 0
        entries.append((name.value.decode(), kind.value))
    return entries


@pytest.mark.parametrize("name, info", [
    ("LB", (2, 1, 1)),
    (b"lb", (2, 1, 1)),
    ("X", (2, 1, 0)),
    ("VType", (0, 1, 1)),
    ("ConstrName", (3, 2, 1)),
    ("GenConstrType", (1, 5, 0)),
    ("NumVars", (1, 0, 0)),
])
def test_getattrinfo(stand_in_model, name, info):
    assert _getattrinfo(stand_in_model, name) == info


@pytest.mark.parametrize("freed", [False, True])
def test_getattrinfo_unknown_name_names_the_type(element, freed):
    mvar = element(0, "MVar")
    if freed:
        mvar._cmodel = None  # the library answers for a null handle
    with pytest.raises(AttributeError, match=r"^'tavrinpy\.MVar' object has no attribute 'Bogus'$"):
        _getattrinfo(mvar, "Bogus")


def test_handle_that_is_no_wrapper(stand_in_model):
    stand_in_model._cmodel = 5
    with pytest.raises(ValueError):
        _getattrinfo(stand_in_model, "LB")


def test_geterrormsg(lib, solver, cmodel, env):
    solver.set_message(b"model trouble")
    lib.dll.TVRtestsetenverrormsg(ctypes.c_void_p(lib.handle(env._cenv)), b"env trouble")
    assert _geterrormsg(Holder(_cmodel=cmodel, _cenv=env._cenv)) == "model trouble"
    assert _geterrormsg(Holder(_cenv=env._cenv)) == "env trouble"
    assert _geterrormsg(Holder()) == ""
    with pytest.raises(RuntimeError, match="^lookup failed$"):
        _geterrormsg(BrokenModelHandle())


# ---- prefetch ------------------------------------------------------------------------------------

@pytest.mark.parametrize("typename, typeenum, name, is_model", [
    ("Model", 0, "ObjVal", True),
    ("Model", 0, "LB", True),  # any kind on the model path
    ("MVar", 1, "X", False),
    ("MConstr", 2, "rhs", False),
    ("Var", 1, "LB", False),
])
def test_prefetch(element, typename, typeenum, name, is_model):
    handle = element(-1, typename, typeenum)  # no index test: the call names no element
    assert _prefetchattr(handle, name, is_model) is None


@pytest.mark.parametrize("typename, typeenum, name, is_model", [
    ("MVar", 1, "RHS", False),
    ("MQConstr", 4, "NumVars", False),
    ("Model", 0, "Bogus", True),
])
def test_prefetch_refused(element, typename, typeenum, name, is_model):
    with pytest.raises(AttributeError, match=rf"^'tavrinpy\.{typename}' object has no attribute '{name}'$"):
        _prefetchattr(element(0, typename, typeenum), name, is_model)


def test_prefetch_status(solver, stand_in_model):
    solver.fail("TVRprefetchattr", message=b"prefetch failed")
    with pytest.raises(AttributeError, match="^prefetch failed$"):
        _prefetchattr(stand_in_model, "ObjVal", is_model=True)


# ---- names of a kind -----------------------------------------------------------------------------

@pytest.mark.parametrize("kind", [0, 1, 2, 3, 4, 5, 6, 1.0])
def test_attrlist(solver, cmodel, kind):
    names = _attrlist(cmodel, kind)
    assert names == [n for n, k in catalogue(solver) if k == kind]
    assert names and all(type(n) is str for n in names)


def test_attrlist_of_a_kind_without_attributes_and_of_no_model(cmodel):
    assert _attrlist(cmodel, 99) == []
    assert _attrlist(None, 1) == []


@pytest.mark.parametrize("function", ["TVRgetattrname", "TVRgetattrinfo"])
def test_attrlist_leaves_out_what_the_library_does_not_answer(solver, cmodel, function):
    first, kind = catalogue(solver)[0]
    solver.fail(function)
    names = _attrlist(cmodel, kind)
    assert first not in names
    assert names == [n for n, k in catalogue(solver) if k == kind and n != first]
