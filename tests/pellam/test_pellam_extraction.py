"""Solver indices taken out of handles, with kind, pending/removed and ownership checks."""
import pytest

from tavrinpy._core import SOS, Constr, GenConstr, QConstr, TavrinError, Var
from tavrinpy._pellam import (_extract_constrlike_cindex, _extract_genconstrlike_cindex,
                              _extract_qconstrlike_cindex, _extract_soslike_cindex, _extract_varlike_cindex)
from tavrinpy._tvr import TVR

from .conftest import StandInModel

KINDS = [
    (_extract_varlike_cindex, Var, " is not a variable", "Variable not in model"),
    (_extract_constrlike_cindex, Constr, " is not a constraint", "Constraint not in model"),
    (_extract_qconstrlike_cindex, QConstr, " is not a quadratic constraint", "Constraint not in model"),
    (_extract_genconstrlike_cindex, GenConstr, " is not a general constraint", "General constraint not in model"),
    (_extract_soslike_cindex, SOS, " is not an SOS constraint", "SOS not in model"),
]
ids = [k[1].__name__ for k in KINDS]


class Unnamed:
    def __format__(self, format_spec):
        return "thing"


@pytest.mark.parametrize("extract, cls, not_a, not_in_model", KINDS, ids=ids)
def test_index_of_added_handle(extract, cls, not_a, not_in_model, stand_in_model):
    for index in (0, 7):
        handle = cls(stand_in_model._cmodel, index)
        assert extract(handle) == index
        assert extract(handle, stand_in_model) == index
        assert extract(source=handle, model=stand_in_model) == index


@pytest.mark.parametrize("extract, cls, not_a, not_in_model", KINDS, ids=ids)
@pytest.mark.parametrize("index", [-1, -2, -5])
def test_pending_or_removed_refused(extract, cls, not_a, not_in_model, index, stand_in_model):
    for m in (None, stand_in_model):
        with pytest.raises(TavrinError) as e:
            extract(cls(stand_in_model._cmodel, index), m)
        assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, not_in_model)


@pytest.mark.parametrize("extract, cls, not_a, not_in_model", KINDS, ids=ids)
def test_foreign_handle_refused_only_when_a_model_is_given(extract, cls, not_a, not_in_model, new_cmodel):
    other = StandInModel(new_cmodel())
    handle = cls(new_cmodel(), 3)
    assert extract(handle) == 3
    with pytest.raises(TavrinError) as e:
        extract(handle, other)
    assert (e.value.errno, str(e.value)) == (TVR.ERROR_NOT_IN_MODEL, not_in_model)


@pytest.mark.parametrize("extract, cls, not_a, not_in_model", KINDS, ids=ids)
def test_wrong_kind(extract, cls, not_a, not_in_model, stand_in_model):
    wrong = [c for _, c, _, _ in KINDS if c is not cls]
    for source in [c(stand_in_model._cmodel, 0) for c in wrong] + [Unnamed(), None, 3]:
        with pytest.raises(TypeError) as e:
            extract(source, stand_in_model)
        assert str(e.value) == format(source, "") + not_a
    assert stand_in_model.owns_calls == []


@pytest.mark.parametrize("extract, cls, not_a, not_in_model", KINDS, ids=ids)
def test_order_of_ownership_and_index_tests(extract, cls, not_a, not_in_model, stand_in_model):
    pending = cls(stand_in_model._cmodel, -1)
    with pytest.raises(TavrinError):
        extract(pending, stand_in_model)
    # Only the SOS member tests the index first and so never asks the model about a pending handle.
    assert stand_in_model.owns_calls == ([] if cls is SOS else [pending])


def test_index_object_returned_as_is(stand_in_model):
    class Handle(Var):
        def __cindex__(self):
            return True
    handle = Handle(stand_in_model._cmodel, 0)
    assert _extract_varlike_cindex(handle, stand_in_model) is True


def test_errors_of_owns_propagate(stand_in_model):
    class Failing(StandInModel):
        def _owns(self, obj):
            raise KeyError("owns")
    with pytest.raises(KeyError):
        _extract_varlike_cindex(Var(stand_in_model._cmodel, 0), Failing(stand_in_model._cmodel))
