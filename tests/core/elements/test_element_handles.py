"""Constraint handles: fields, identity, repr and solver attributes through the attribute module."""
import numpy as np
import pytest

from tavrinpy._core import SOS, Constr, GenConstr, NLConstr, QConstr, Var
from tavrinpy._exception import TavrinError

# class, index attribute, object-kind code, name attribute, name in the solver model of conftest
KINDS = [
    (Constr, "_rowno", 2, "ConstrName", "c0"),
    (QConstr, "_qconstrno", 4, "QCName", "q0"),
    (SOS, "_sosno", 3, None, None),
    (GenConstr, "_genconstrno", 5, "GenConstrName", "g0"),
    (NLConstr, "_nlconstrno", 6, "NLConstrName", "n0"),
]
kinds = pytest.mark.parametrize("cls, index_attr, typeenum, name_attr, name", KINDS,
                                ids=[k[0].__name__ for k in KINDS])


@kinds
def test_fields_and_index(cls, index_attr, typeenum, name_attr, name):
    cmodel = object()
    h = cls(cmodel, np.int32(3))
    assert h._cmodel is cmodel
    assert getattr(h, index_attr) == 3 and type(getattr(h, index_attr)) is int
    assert h.__cindex__() == 3
    assert (cls._typeenum, cls._typename, h._typename) == (typeenum, cls.__name__, cls.__name__)
    # The model rewrites both fields.
    setattr(h, index_attr, -1)
    h._cmodel = None
    assert h.__cindex__() == -1 and h._cmodel is None


@kinds
def test_identity_and_scalar_to_numpy(cls, index_attr, typeenum, name_attr, name):
    a, b = cls(None, 0), cls(None, 0)
    assert a != b and len({a, b, a}) == 2 and hash(a) == hash(a)
    with pytest.raises(TypeError):
        a < b
    assert np.array(a).shape == () and np.array([a, b]).shape == (2,)


@pytest.mark.parametrize("args, error", [((None, 1.5), TypeError), ((None, "1"), TypeError), ((None,), TypeError)])
def test_bad_construction(args, error):
    with pytest.raises(error):
        Constr(*args)


@pytest.mark.parametrize("index, freed, state", [
    (-2, False, "*removed*"),
    (-7, True, "*removed*"),
    (3, True, "*model freed*"),
    (-1, False, "*Awaiting Model Update*"),
])
@kinds
def test_repr_without_solver(cls, index_attr, typeenum, name_attr, name, index, freed, state):
    h = cls(None if freed else object(), index)
    assert repr(h) == f"<tavrinpy.{cls.__name__} {state}>"


@pytest.mark.parametrize("cls", [Var, Constr])
def test_private_names_never_reach_the_solver(cls):
    """Handles are small records like Var: their own fields only, no instance dictionary."""
    h = cls(None, -2)  # a removed handle: any solver access would raise TavrinError
    name = cls.__name__
    with pytest.raises(AttributeError, match=f"'tavrinpy.{name}' object has no attribute '_missing'"):
        h._missing
    with pytest.raises(AttributeError, match=f"{name}' object has no attribute '_note'"):
        h._note = 5
    h._cmodel = "wrapper"
    assert h._cmodel == "wrapper" and not hasattr(h, "__dict__")


@kinds
def test_names_through_the_solver(solver_model, cls, index_attr, typeenum, name_attr, name):
    h = cls(solver_model.cmodel, 0)
    if name_attr is None:
        assert repr(h) == f"<tavrinpy.{cls.__name__} #0>"
        return
    assert getattr(h, name_attr) == name
    assert h.getAttr(name_attr.lower()) == name
    assert repr(h) == f"<tavrinpy.{cls.__name__} {name}>"
    setattr(h, name_attr, "renamed")
    solver_model.update()
    assert repr(h) == f"<tavrinpy.{cls.__name__} renamed>"
    h.setAttr(name_attr, "")
    solver_model.update()
    assert repr(h) == f"<tavrinpy.{cls.__name__} #0>"


def test_values_through_the_solver(solver_model):
    c = Constr(solver_model.cmodel, 0)
    assert (c.RHS, c.Sense) == (3.0, "<")
    c.RHS = 5
    c.setAttr("sense", ">")
    solver_model.update()
    assert (c.getAttr("RHS"), c.sense) == (5.0, ">")


@kinds
def test_waiting_handle_answers_hasattr(solver_model, cls, index_attr, typeenum, name_attr, name):
    # Names that are no attribute of the kind raise AttributeError also before the update, as for
    # Var and Constr; the handle's own attributes still say that it waits.
    h = cls(solver_model.cmodel, -1)
    assert not hasattr(h, "shape") and getattr(h, "foo", None) is None
    with pytest.raises(AttributeError, match=rf"^'tavrinpy\.{cls.__name__}' object has no attribute 'LB'$"):
        h.LB
    with pytest.raises(AttributeError, match="no attribute 'foo'"):
        h.foo = 1
    if name_attr:
        with pytest.raises(TavrinError, match=f"^{cls.__name__} has not yet been added to the model$"):
            getattr(h, name_attr)


@pytest.mark.parametrize("cls, name", [(Var, "VarName"), (Constr, "ConstrName"), (QConstr, "QCName"), (SOS, "IISSOS"),
                                       (GenConstr, "GenConstrName"), (NLConstr, "NLConstrName")])
@pytest.mark.parametrize("bad", ["{}\0x", "\0{}"])
def test_attribute_names_the_library_would_cut_are_refused(solver_model, cls, name, bad):
    h = cls(solver_model.cmodel, 0)
    with pytest.raises(ValueError, match="^embedded null character$"):
        getattr(h, bad.format(name))
    with pytest.raises(ValueError, match="^embedded null character$"):
        setattr(h, bad.format(name), "v")


def test_solver_refusals(solver_model):
    c = Constr(solver_model.cmodel, 0)
    with pytest.raises(AttributeError, match="no attribute 'QCName'"):
        c.QCName  # another kind's attribute
    with pytest.raises(AttributeError, match="cannot be set"):
        c.Pi = 1.0
    with pytest.raises(AttributeError):
        c.setAttr("_rowno", 1)  # getAttr/setAttr ask the solver for every name
    with pytest.raises(AttributeError):
        del c.RHS
    assert c._rowno == 0
    with pytest.raises(TavrinError, match="Constr has not yet been added to the model"):
        Constr(solver_model.cmodel, -1).RHS
    with pytest.raises(TavrinError, match="QConstr was removed from the model"):
        QConstr(solver_model.cmodel, -3).QCRHS
