import ctypes

import pytest

from tavrinpy._fesker import _attrlist
from tavrinpy._tvr import TVR

WHERE_CODES = ("POLLING", "PRESOLVED", "SIMPLEX", "MIP", "MIPSOL", "MIPNODE",
               "MESSAGE", "BARRIER", "MULTIOBJ", "IIS")
STATUS_CODES = ("LOADED", "OPTIMAL", "INFEASIBLE", "INF_OR_UNBD", "UNBOUNDED",
                "CUTOFF", "ITERATION_LIMIT", "NODE_LIMIT", "TIME_LIMIT",
                "SOLUTION_LIMIT", "INTERRUPTED", "NUMERIC", "SUBOPTIMAL",
                "INPROGRESS", "USER_OBJ_LIMIT", "WORK_LIMIT", "MEM_LIMIT")


def _constants(owner, prefix=""):
    return {name: value for name, value in vars(owner).items()
            if name.isupper() and name.startswith(prefix)}


def _named(owner, names):
    return {name: getattr(owner, name) for name in names}


INTEGER_GROUPS = {
    "errors": _constants(TVR.Error),
    "where codes": _named(TVR.Callback, WHERE_CODES),
    "what codes": {name: value for name, value in _constants(TVR.Callback).items()
                   if name not in WHERE_CODES},
    "status codes": _named(TVR, STATUS_CODES),
    "opcodes": _constants(TVR, "OPCODE_"),
    "general-constraint types": _constants(TVR, "GENCONSTR_"),
    "SOS types": _constants(TVR, "SOS_TYPE"),
    "batch statuses": _constants(TVR, "BATCH_"),
    "objective senses": _named(TVR, ("MINIMIZE", "MAXIMIZE")),
}
CHAR_GROUPS = {
    "senses": _named(TVR, ("LESS_EQUAL", "GREATER_EQUAL", "EQUAL")),
    "variable types": _named(TVR, ("CONTINUOUS", "BINARY", "INTEGER",
                                   "SEMICONT", "SEMIINT")),
}


@pytest.mark.parametrize("group", INTEGER_GROUPS.values(), ids=INTEGER_GROUPS)
def test_integer_codes_are_distinct_32_bit_ints(group):
    assert len(group) > 1
    assert all(type(code) is int and -2**31 <= code < 2**31 for code in group.values())
    assert len(set(group.values())) == len(group)


@pytest.mark.parametrize("group", CHAR_GROUPS.values(), ids=CHAR_GROUPS)
def test_char_codes_are_distinct_single_ascii_characters(group):
    assert all(isinstance(code, str) and len(code) == 1 and code.isascii()
               for code in group.values())
    assert len(set(group.values())) == len(group)


def test_flat_error_codes_mirror_nested_ones():
    nested = _constants(TVR.Error)
    flat = {name.removeprefix("ERROR_"): code
            for name, code in _constants(TVR, "ERROR_").items()}
    assert flat == nested
    assert TVR.INTERNAL == TVR.Error.INTERNAL


def test_where_codes_are_bits_of_a_32_bit_mask():
    assert all(0 <= code < 32 for code in INTEGER_GROUPS["where codes"].values())


@pytest.mark.parametrize("name, value", [
    ("INFINITY", 1e100),
    ("MAXINT", 2000000000),
    ("MINIMIZE", 1),
    ("MAXIMIZE", -1),
    ("CONTINUOUS", "C"),
    ("LESS_EQUAL", "<"),
    ("GREATER_EQUAL", ">"),
    ("EQUAL", "="),
])
def test_values_fixed_by_the_interface(name, value):
    assert getattr(TVR, name) == value


def test_undefined_lies_beyond_infinity():
    assert TVR.INFINITY < TVR.UNDEFINED < float("inf")


def test_attribute_help_is_available():
    assert "NumVars" in TVR.attr.__doc__


def _names(table):
    return {name: value for name, value in vars(table).items() if not name.startswith("_")}


def test_attribute_names_are_the_library_catalogues(model, lib):
    env = ctypes.c_void_p(lib.handle(model._env._cenv))
    batch_names = []
    for i in range(lib.dll.TVRgetnumbatchattributes(env)):
        name = ctypes.c_char_p()
        assert lib.dll.TVRgetbatchattrname(env, i, ctypes.byref(name)) == 0
        batch_names.append(name.value.decode())
    catalogue = [name for kind in range(7) for name in _attrlist(model._cmodel, kind)] + batch_names
    assert len(catalogue) == len(set(catalogue))
    assert _names(TVR.Attr) == {name: name for name in catalogue}


def test_parameter_names_are_the_library_catalogue(model):
    catalogue = model._env._paramlist("*")
    assert _names(TVR.Param) == {name: name for name in catalogue}


def test_status_names_and_flat_codes():
    codes = {name: code for name, code in _names(TVR.Status).items() if name.isupper()}
    assert list(codes) == list(STATUS_CODES)
    for name, code in codes.items():
        assert getattr(TVR, name) == code and TVR.Status.name(code) == name


@pytest.mark.parametrize("code", [0, 18, -1, "OPTIMAL", None])
def test_a_status_name_of_no_status_code_is_refused(code):
    with pytest.raises(ValueError, match=r"is no optimization status code$"):
        TVR.Status.name(code)


def test_names_serve_attribute_and_parameter_calls(model):
    x = model.addVar(ub=2, name="x")
    model.setObjective(x, TVR.MAXIMIZE)
    model.setParam(TVR.Param.OutputFlag, 0)
    model.setParam(TVR.Param.TimeLimit, 60)
    model.optimize()
    assert model.getAttr(TVR.Attr.ObjVal) == 2.0 and model.getAttr(TVR.Attr.X, [x]) == [2.0]
    assert model.getParamInfo(TVR.Param.TimeLimit)[2] == 60
    assert TVR.Status.name(model.getAttr(TVR.Attr.Status)) == "OPTIMAL"
