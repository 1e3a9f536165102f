"""The support functions given real matrix objects: one-element matrix variables and expressions
as objectives and handles, and indicator operands read from matrix conditions."""
import numpy as np
import pytest

from tavrinpy import Model, TavrinError
from tavrinpy._core import LinExpr, Var
from tavrinpy._pellam import (_coerce_into_nlexpr, _convert_mle_to_predvar_predval, _extract_varlike_cindex,
                              _simpleexpr)
from tavrinpy._tvr import TVR
from tavrinpy._zandor import MLinExpr, MNLExpr, MVar


@pytest.fixture
def z(model):
    z = model.addMVar(4)
    model.update()
    return z


def terms(le):
    return le.getConstant(), [(le.getCoeff(k), le.getVar(k)) for k in range(le.size())]


class TestSimpleExpr:
    def test_one_element_mvar(self, z):
        for one in (z[1], z[1:2], z.reshape(2, 2)[0:1, 1:2]):
            le = _simpleexpr(one)
            assert type(le) is LinExpr and terms(le) == (0.0, [(1.0, z._vararr[1])])

    def test_one_element_mlinexpr(self, z):
        e = 2.0 * z[0:1] + 3.0
        for form in (e, e._to_full()):
            le = _simpleexpr(form)
            assert type(le) is LinExpr and terms(le) == (3.0, [(2.0, z._vararr[0])])
        assert terms(_simpleexpr(z.sum())) == (0.0, [(1.0, v) for v in z._vararr])

    def test_terms_are_not_merged(self, z):
        v = z._vararr[0]
        e = MVar.fromlist([v, v]).sum()
        assert terms(_simpleexpr(e)) == (0.0, [(1.0, v), (1.0, v)])

    def test_result_is_a_copy(self, z):
        e = z[0:1] + 1.0
        le = _simpleexpr(e)
        le.addConstant(5.0)
        assert e.getConstant().tolist() == [1.0]

    @pytest.mark.parametrize("make", [lambda z: z, lambda z: z + 1.0, lambda z: z[0:0]])
    def test_other_sizes(self, z, make):
        with pytest.raises(ValueError):
            _simpleexpr(make(z))

    def test_objective(self, model, z):
        model.setObjective(z[2:3] * 2.0 + 1.0)
        model.update()
        obj = model.getObjective()
        assert obj.getConstant() == 1.0 and obj.size() == 1 and obj.getCoeff(0) == 2.0


class TestExtractVar:
    def test_one_element_mvar(self, model, z):
        assert _extract_varlike_cindex(z[3]) == 3
        assert _extract_varlike_cindex(z[1:2], model) == 1

    def test_other_sizes(self, z):
        with pytest.raises(ValueError):
            _extract_varlike_cindex(z)

    @pytest.mark.parametrize("colno", [-1, -2])
    def test_pending_or_removed(self, model, colno):
        y = MVar.fromlist([Var(model._cmodel, colno)])
        with pytest.raises(TavrinError, match="^Variable not in model$") as info:
            _extract_varlike_cindex(y, model)
        assert info.value.errno == TVR.ERROR_NOT_IN_MODEL

    def test_foreign_model(self, z):
        other = Model()
        try:
            with pytest.raises(TavrinError, match="^Variable not in model$"):
                _extract_varlike_cindex(z[0], other)
        finally:
            other.dispose()


class TestIndicatorOperands:
    @pytest.mark.parametrize("compact", [True, False])
    def test_unit_variables(self, z, compact):
        e = z - np.array([1.0, -3.0, 0.0, 2.5])
        if not compact:
            e = e._to_full()
        assert e._is_compact == compact
        mvar, values = _convert_mle_to_predvar_predval(e)
        assert type(mvar) is MVar and mvar.shape == (4,)
        assert all(a is b for a, b in zip(mvar._vararr, z._vararr))
        assert values.tolist() == [1.0, -3.0, 0.0, 2.5]

    def test_two_dimensions(self, model):
        y = model.addMVar((2, 2))
        mvar, values = _convert_mle_to_predvar_predval(y + 3.0)
        assert mvar.shape == (2, 2) and values.tolist() == [[-3.0, -3.0], [-3.0, -3.0]]

    @pytest.mark.parametrize("make", [
        lambda z: 2.0 * z,
        lambda z: z + z[::-1],
        lambda z: z * 1.000002,
        lambda z: MLinExpr.zeros((4,)),
    ])
    def test_refused(self, z, make):
        assert _convert_mle_to_predvar_predval(make(z)) == (None, None)

    def test_tolerance(self, z):
        mvar, values = _convert_mle_to_predvar_predval(z * 1.0000005)
        assert mvar.shape == (4,)


class TestCoerceIntoNLExpr:
    @pytest.mark.parametrize("make, factory", [
        (lambda z: z, "_from_mvar"),
        (lambda z: z + 1.0, "_from_mlinexpr"),
        (lambda z: (z + 1.0)._to_full(), "_from_mlinexpr"),
    ])
    def test_matrix_operands_reach_their_factory(self, z, monkeypatch, make, factory):
        operand = make(z)
        monkeypatch.setattr(MNLExpr, factory, classmethod(lambda cls, o: (factory, o)), raising=False)
        assert _coerce_into_nlexpr(operand) == (factory, operand)

    def test_mnlexpr_is_kept(self):
        m = object.__new__(MNLExpr)
        assert _coerce_into_nlexpr(m) is m
