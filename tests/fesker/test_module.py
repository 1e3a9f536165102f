"""What `_fesker` holds after loading, and the imported names it looks up at each call."""
import pytest

import tavrinpy._exception
import tavrinpy._fesker as fesker
import tavrinpy._tvr
import tavrinpy._util

FUNCTIONS = ["_geterrormsg", "_getattrinfo", "_getattr", "_gettypedattrlist", "_setattr", "_settypedattrlist",
             "_prefetchattr", "_attrlist"]


def test_contents():
    assert [k for k in vars(fesker) if k in FUNCTIONS] == FUNCTIONS
    assert fesker.TavrinError is tavrinpy._exception.TavrinError
    assert fesker.TVR is tavrinpy._tvr.TVR
    for name in ("_bytestostring", "_isscalar", "_stringtobytes"):
        assert getattr(fesker, name) is getattr(tavrinpy._util, name)
    assert fesker.__test__ == {}
    assert not hasattr(fesker, "__pyx_capi__")


@pytest.mark.parametrize("name, defaults", [("_getattr", (False,)), ("_setattr", (False,)),
                                            ("_prefetchattr", (False,)), ("_attrlist", None)])
def test_defaults(name, defaults):
    assert getattr(fesker, name).__defaults__ == defaults


def test_replaced_conversions_are_used(monkeypatch, solver, stand_in_model, element, cmodel):
    encoded = []

    def stringtobytes(s):
        encoded.append(s)
        return s.encode() if isinstance(s, str) else s

    monkeypatch.setattr(fesker, "_bytestostring", lambda b: b.decode().upper())
    monkeypatch.setattr(fesker, "_stringtobytes", stringtobytes)
    fesker._settypedattrlist(stand_in_model, "VarName", 3, [0, 1], ["p", b"q"])
    fesker._setattr(element(2), "VarName", "r")
    solver.update()
    assert encoded == ["VarName", "p", b"q", "VarName", "r"]
    assert fesker._gettypedattrlist(stand_in_model, "VarName", 3, [0, 1]) == ["P", "Q"]
    assert fesker._getattr(element(2), "VarName") == "R"
    assert "VTYPE" in fesker._attrlist(cmodel, 1)


def test_replaced_scalar_test_is_used(monkeypatch, element):
    monkeypatch.setattr(fesker, "_isscalar", lambda v: False)
    with pytest.raises(AttributeError, match="^Attribute 'LB' takes double value$"):
        fesker._setattr(element(0), "LB", 1.0)
