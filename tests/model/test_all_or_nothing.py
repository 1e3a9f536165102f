"""Refused calls leave the model as it was: removals, families of variables and generated constraints are
checked before the first change; names and file names that the library could not keep are refused."""
import os

import numpy as np
import pytest

from tavrinpy import nlfunc
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from .element_models import check_numbering, free_dropped_models  # noqa: F401 (fixture)


def names(m):
    m.update()
    return [v.VarName for v in m.getVars()]


def deprecated(method, *args, **kwargs):
    with pytest.warns(DeprecationWarning):
        return method(*args, **kwargs)


def two_vars():
    m = Model()
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.update()
    return m, x, y


@pytest.mark.parametrize("items", [lambda x, o: [x, o], lambda x, o: {1: x, 2: [x, 5]}, lambda x, o: (x, None)],
                         ids=["foreign", "nested bad kind", "None"])
def test_a_refused_removal_removes_nothing(items):
    other = Model()
    o = other.addVar(name="o")
    m, x, _ = two_vars()
    with pytest.raises(TavrinError):
        m.remove(items(x, o))
    assert names(m) == ["x", "y"]
    check_numbering(m)


def test_a_removal_of_several_handles_marks_them_all():
    m, x, y = two_vars()
    m.remove({1: [x], 2: (y, x)})
    assert names(m) == []


def test_repeated_keys_of_addvars_add_nothing():
    m, _, _ = two_vars()
    with pytest.raises(KeyError, match="Duplicate keys in Model.addVars()"):
        m.addVars(["a", "a"], name="d")
    assert names(m) == ["x", "y"]


def test_repeated_keys_of_addconstrs_add_nothing():
    m, _, y = two_vars()
    with pytest.raises(KeyError, match="Duplicate keys in Model.addConstrs()"):
        m.addConstrs((y >= i for i in [1, 1]), name="c")
    m.update()
    assert m.NumConstrs == 0
    made = m.addConstrs((y >= i for i in [1, 2]), name="c")
    m.update()
    assert m.NumConstrs == 2 and [c.ConstrName for c in made.values()] == ["c[1]", "c[2]"]


@pytest.mark.parametrize("add", [lambda m: m.addVar(name=b"\xff\xfe"),
                                 lambda m: m.addConstr(m.getVars()[0] >= 1, name=b"\xff")])
def test_names_that_are_not_utf8_are_refused(add):
    m, _, _ = two_vars()
    with pytest.raises(UnicodeDecodeError):
        add(m)
    m.update()
    assert (m.NumVars, m.NumConstrs) == (2, 0)


@pytest.mark.parametrize("call, function", [
    (lambda m: m.message("half\0hidden"), "TVRmsg"),
    (lambda m: m.getVarByName("x\0y"), "TVRgetvarbyname"),
    (lambda m: m.getConstrByName(b"\xff"), "TVRgetconstrbyname"),
    (lambda m: m.setAttr("ModelName", "a\0b"), "TVRsetstrattr"),
    (lambda m: m.getAttr("VarName\0x", m.getVars()), "TVRgetstrattrlist"),
    (lambda m: m.setAttr("VTag", m.getVars(), ["a", "b\0"]), "TVRsetstrattrlist"),
    (lambda m: setattr(m.getVars()[0], "VTag", "a\0b"), "TVRsetstrattrelement"),
    (lambda m: m.setParam("LogFile", "a\0b.log"), "TVRsetstrparam"),
    (lambda m: m.writeTuneResult(0, "t.prm\0.txt"), "TVRwritetunelog"),
    (lambda m: deprecated(m.addGenConstrExp, *m.getVars(), options="FuncPieces=1\0x"), "TVRaddgenconstrExp"),
], ids=["message", "var name", "constr name", "model attribute", "attribute list name", "tag list", "tag",
        "parameter", "tune file", "options"])
def test_texts_the_library_would_cut_or_misread_are_refused(solver, call, function):
    m, _, _ = two_vars()
    solver.record()
    with pytest.raises(ValueError):
        call(m)
    assert function not in solver.calls()
    m.update()
    assert (m.NumVars, m.NumGenConstrs, [v.VTag for v in m.getVars()]) == (2, 0, ["", ""])


@pytest.mark.parametrize("add, message", [
    (lambda m, x, b, v: m.addVar(vtype="\u0143"), "vtype character U+0143"),
    (lambda m, x, b, v: m.addVars(2, vtype=["B", "\U0001F600"]), "vtype character U+1F600"),
    (lambda m, x, b, v: m.addQConstr(x * x, "\u2264", 1), "sense character U+2264"),
    (lambda m, x, b, v: m.addMQConstr(np.eye(1), None, "\u2265", 1.0, v, v), "sense character U+2265"),
    (lambda m, x, b, v: m.addNLConstr(nlfunc.sin(x), "\u2264", 1), "sense character U+2264"),
    (lambda m, x, b, v: m.addNLConstrAdv([TVR.OPCODE_VARIABLE], [x], [-1], "\u2264", 1.0), "sense character U+2264"),
    (lambda m, x, b, v: m._addSingleGenConstrIndicator(b, True, [x], [1.0], "\u2264", 1.0, ""),
     "sense character U+2264"),
], ids=["addVar", "addVars", "addQConstr", "addMQConstr", "addNLConstr", "addNLConstrAdv",
        "_addSingleGenConstrIndicator"])
def test_wide_characters_are_named_in_the_refusal(add, message):
    m, x, _ = two_vars()
    b, v = m.addVar(vtype="B"), m.addMVar(1)
    m.update()
    counts = lambda: (m.NumVars, m.NumConstrs, m.NumQConstrs, m.NumGenConstrs, m.NumNLConstrs)  # noqa: E731
    before = counts()
    with pytest.raises(ValueError) as caught:
        add(m, x, b, v)
    assert str(caught.value) == message + " does not fit in one byte"
    m.update()
    assert counts() == before


def test_a_missing_name_is_a_type_error():
    m, _, _ = two_vars()
    with pytest.raises(TypeError, match="^name must be str or bytes, not NoneType$"):
        m.addVar(name=None)


NAMED_ADDERS = {
    "addVar": lambda m, x, v, n: m.addVar(name=n),
    "addConstr": lambda m, x, v, n: m.addConstr(x <= 1, name=n),
    "addLConstr": lambda m, x, v, n: m.addLConstr(x, TVR.LESS_EQUAL, 1, name=n),
    "addQConstr": lambda m, x, v, n: m.addQConstr(x * x <= 1, name=n),
    "addRange": lambda m, x, v, n: m.addRange(x, 0, 1, name=n),
    "addMQConstr": lambda m, x, v, n: m.addMQConstr(np.eye(1), None, "<", 1.0, v, v, name=n),
    "addNLConstr": lambda m, x, v, n: m.addNLConstr(nlfunc.sin(x), "<", 1, name=n),
    "addGenConstrMax": lambda m, x, v, n: m.addGenConstrMax(x, [v[0].item()], name=n),
    "addGenConstrIndicator": lambda m, x, v, n: m.addGenConstrIndicator(x, 1, v[0].item() <= 1, name=n),
    "getVarByName": lambda m, x, v, n: m.getVarByName(n),
    "Model": lambda m, x, v, n: Model(n),
}


@pytest.mark.parametrize("call", NAMED_ADDERS.values(), ids=NAMED_ADDERS.keys())
@pytest.mark.parametrize("name", [123, 1.5, ("a", 1)], ids=["int", "float", "tuple"])
def test_a_name_that_is_no_text_is_a_type_error_that_says_so(call, name):
    m, x, _ = two_vars()
    v = m.addMVar(1)
    m.update()
    counts = (m.NumVars, m.NumConstrs, m.NumQConstrs, m.NumGenConstrs, m.NumNLConstrs)
    with pytest.raises((TypeError, TavrinError)) as e:
        call(m, x, v, name)
    error = e.value
    if isinstance(error, TavrinError):  # addLConstr reports every refused argument as its own
        assert str(error) == "Invalid argument to Model.addLConstr"
        error = error.__context__
    assert type(error) is TypeError and str(error) == f"name must be str or bytes, not {type(name).__name__}"
    m.update()
    assert (m.NumVars, m.NumConstrs, m.NumQConstrs, m.NumGenConstrs, m.NumNLConstrs) == counts


@pytest.mark.parametrize("filename", ["w.mps\0.lp", "w.lp\0.txt", b"w.mps\0.lp"])
def test_file_names_with_a_null_are_refused(tmp_path, monkeypatch, filename):
    m, _, _ = two_vars()
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        m.write(filename)
    assert os.listdir(tmp_path) == []


def test_reading_a_directory_is_refused(tmp_path):
    m, _, _ = two_vars()
    folder = tmp_path / "dir.mst"
    folder.mkdir()
    with pytest.raises(TavrinError, match="it is a directory"):
        m.read(str(folder))


@pytest.mark.parametrize("make", [lambda x: float("inf") * x >= 1, lambda x: x + float("-inf") * x <= 2])
def test_infinite_coefficients_are_refused_by_name(make):
    m, x, _ = two_vars()
    with pytest.raises(TavrinError, match="^TVRaddconstr: Coefficient is infinite$"):
        m.addConstr(make(x))


def test_an_infinite_scale_leaves_no_nan_constant():
    m, x, _ = two_vars()
    assert (float("inf") * x).getConstant() == 0.0
    assert (float("inf") * x * x).getLinExpr().getConstant() == 0.0
    with pytest.raises(TavrinError, match="^TVRsetobjective: Coefficient is infinite$"):
        m.setObjective(float("inf") * x * x)


def test_a_column_must_be_a_column():
    m, x, _ = two_vars()
    with pytest.raises(TypeError, match="^column must be a Column, not tavrinpy._core.Var$"):
        m.addVar(column=x)


@pytest.mark.parametrize("call", [lambda m: m.getAttr("LB", [1]),
                                  lambda m: m.setAttr("LB", [m.getVars()[0], "x"], 1.0)])
def test_attribute_lists_of_other_objects_are_refused_by_name(call):
    m, _, _ = two_vars()
    with pytest.raises(TypeError, match=r"^Attribute lists take element handles \(Var, Constr, ...\), not (int|str)$"):
        call(m)
