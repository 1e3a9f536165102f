"""Model.__repr__, display, printAttr, _getConstrName, printStats and printQuality: the text each
writes to the model's log, compared line by line."""
import pytest

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..log_capture import logged  # noqa: F401  (fixture)


def cells(*values):
    return "".join("%12s " % v if isinstance(v, str) else "%12g " % v for v in values)


def test_repr_of_a_freed_model():
    m = Model()
    m.dispose()
    assert repr(m) == "<tavrin.Model empty model>"


def test_repr_of_a_continuous_unnamed_model():
    m = Model()
    x, y, z = m.addVar(), m.addVar(), m.addVar()
    m.addConstr(x + y <= 1)
    m.addConstr(y + z >= 1)
    m.update()
    changes = m.Params._getChangeList()
    assert repr(m) == "<tavrin.Model Continuous instance Unnamed: 2 constrs, 3 vars, " + changes + ">"


def test_repr_of_a_mip_with_a_name_and_changed_parameters():
    m = Model("knap")
    m.addVar(vtype=TVR.BINARY)
    m.setParam("TimeLimit", 5)
    m.update()
    assert repr(m).startswith("<tavrin.Model MIP instance knap: 0 constrs, 1 vars, ")
    assert repr(m) == "<tavrin.Model MIP instance knap: 0 constrs, 1 vars, " + m.Params._getChangeList() + ">"


def small_mip(m):
    v = [m.addVar(vtype=TVR.BINARY if i < 2 else TVR.INTEGER if i < 3 else TVR.CONTINUOUS,
                  ub=170 if i == 3 else 5, name=f"v{i}") for i in range(10)]
    m.addConstr(0.5 * v[0] + 170 * v[3] <= 30000, name="c0")
    m.addConstr(v[4] + v[5] >= 0.0002, name="c1")
    m.setObjective(v[3] + 2 * v[4] + v[5])
    return v


def test_print_stats_of_a_mip(logged):
    m = logged.model
    small_mip(m)
    logged.lines()
    m.printStats()
    assert logged.lines() == [
        "Statistics for model 'logged':",
        "  Problem type                : MIP",
        "  Linear constraint matrix    : 2 rows, 10 columns, 4 nonzeros",
        "  Variable types              : 7 continuous, 3 integer (2 binary)",
        "  Matrix range                : [5e-01, 2e+02]",
        "  Objective range             : [1e+00, 2e+00]",
        "  Bounds range                : [5e+00, 2e+02]",
        "  RHS range                   : [2e-04, 3e+04]",
    ]


def test_print_stats_of_an_unnamed_qp_with_sos(logged):
    m = logged.model
    m.ModelName = ""
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.addSOS(TVR.SOS_TYPE1, [x, y])
    m.setObjective(x * x + 4 * y)
    logged.lines()
    m.printStats()
    lines = logged.lines()
    assert lines[0] == "Statistics for unnamed model:"
    assert lines[1] == "  Problem type                : MIQP"
    assert "  SOS constraints             : 1" in lines
    assert lines[-3] == "  QObjective range            : [1e+00, 1e+00]"
    assert all(line[30] == ":" for line in lines[1:])


def test_print_attr_of_solution_values(logged):
    m = logged.model
    v = small_mip(m)
    m.optimize()
    logged.lines()
    m.printAttr("x")
    shown = [var.VarName for var in v if abs(var.X) > 1e-6]
    assert logged.lines() == ["", cells("Variable", "x"), "-" * 25] + [
        cells(var.VarName, var.X) for var in v if var.VarName in shown]


def test_print_attr_of_two_attributes_with_a_filter(logged):
    m = logged.model
    m.addVar(ub=0, name="a")
    m.addVar(ub=5, name="vb")
    m.addVar(ub=5, name="vc")
    m.update()
    logged.lines()
    m.printAttr(["lb", "ub"], "v*")
    assert logged.lines() == ["", cells("Variable", "lb", "ub"), "-" * 38, cells("vb", 0, 5), cells("vc", 0, 5)]
    m.printAttr(("LB", "UB"))
    assert logged.lines()[3:] == [cells("vb", 0, 5), cells("vc", 0, 5)]  # a: all zero


def test_print_attr_of_a_model_attribute_and_of_texts(logged):
    m = logged.model
    m.addVar(name="")
    m.addVar(name="y")
    m.optimize()
    logged.lines()
    m.printAttr("ObjVal")
    assert logged.lines() == ["", cells("ObjVal"), "-" * 12, cells(0.0)]
    m.printAttr("VarName")
    assert logged.lines()[3:] == [cells("", ""), cells("y", "y")]


def test_print_attr_names_sos_rows_by_position(logged):
    m = logged.model
    x, y = m.addVar(), m.addVar()
    m.addSOS(TVR.SOS_TYPE1, [x, y])
    m.addSOS(TVR.SOS_TYPE2, [x, y])
    m.update()
    logged.lines()
    m.printAttr("NumSOS")
    assert logged.lines()[-1] == cells(2)


def test_print_attr_of_no_names(logged):
    logged.lines()
    logged.model.printAttr([])
    assert logged.lines() == ["", "", "", ""]


@pytest.mark.parametrize("attrname, error, message", [
    (5, TavrinError, "Invalid argument"),
    (["lb", "Pi"], TavrinError, "Attribute types are not compatible"),
    (["NLConstrName"], TavrinError, "Invalid argument"),
])
def test_print_attr_refusals_write_nothing(logged, attrname, error, message):
    logged.lines()
    with pytest.raises(error) as info:
        logged.model.printAttr(attrname)
    assert str(info.value) == message and info.value.errno == 0
    assert logged.lines() == []


def test_print_attr_unknown_attribute(logged):
    with pytest.raises(AttributeError):
        logged.model.printAttr("nosuch")


def test_constraint_names_run_over_all_kinds():
    m = Model()
    x, y = m.addVar(), m.addVar()
    m.addConstr(x + y <= 1)
    m.addConstr(x - y <= 1, name="named")
    m.addQConstr(x * x + y * y <= 4)
    m.addSOS(TVR.SOS_TYPE1, [x, y])
    m.update()
    assert [m._getConstrName(i) for i in range(4)] == ["R0", "named", "QC0", "SOS0"]
    with pytest.raises(IndexError):
        m._getConstrName(4)


def test_display_lists_the_model(logged):
    m = logged.model
    x = m.addVar(vtype=TVR.BINARY, ub=1, name="x")
    n = m.addVar(vtype=TVR.INTEGER, ub=1e9, name="n")
    f = m.addVar(lb=-1e30, ub=1e30, name="f")
    r = m.addVar(ub=5, name="r")
    k = m.addVar(lb=3, ub=3, name="k")
    m.addConstr(x + n - f <= 4, name="c")
    m.addConstr(r + k >= 1, name="d")
    m.setObjective(x + 2 * n, TVR.MAXIMIZE)
    m.update()
    logged.lines()
    with pytest.warns(DeprecationWarning, match=r"Model.display\(\) is deprecated"):
        m.display()
    assert logged.lines() == [
        "Maximize", "  x + 2.0 n", "Subject To", "  c: x + n - f <= 4", "  d: r + k >= 1",
        "Bounds", "  f free", "  0 <= r <= 5", "  k = 3", "Binaries", "  ['x']", "General Integers", "  ['n']"]


def test_display_of_a_variable_writes_nothing(logged):
    x = logged.model.addVar()
    logged.model.update()
    logged.lines()
    with pytest.warns(DeprecationWarning):
        logged.model.display(x)
    assert logged.lines() == []


def test_print_quality(logged):
    m = logged.model
    small_mip(m)
    m.optimize()
    logged.lines()
    m.printQuality()
    lines = logged.lines()
    assert lines[:4] == ["", "Solution quality statistics for model 'logged':", "  Maximum violation:",
                         "    Bound       : 0.00000000e+00"]


def test_print_quality_needs_a_solution():
    with pytest.raises(TavrinError) as info:
        Model().printQuality()
    assert info.value.errno == TVR.Error.DATA_NOT_AVAILABLE


@pytest.mark.parametrize("names", [(n for n in ["lb"]), {"lb"}])
def test_print_attr_needs_a_sized_indexable_list(logged, names):
    logged.lines()
    with pytest.raises(TypeError):
        logged.model.printAttr(names)
    assert logged.lines() == []


def test_display_of_one_linear_and_one_quadratic_constraint(logged):
    m = logged.model
    x, y = m.addVar(name="x"), m.addVar(name="y")
    c = m.addConstr(x + y == 2, name="sum")
    q = m.addQConstr(x * y <= 0.5, name="prod")
    m.update()
    logged.lines()
    with pytest.warns(DeprecationWarning):
        m.display(c)
        m.display(q)
    assert logged.lines() == ["  sum: x + y = 2", "  prod: x * y <= 0.5"]


def test_display_cuts_long_objectives_at_signs(logged):
    m = logged.model
    xs = [m.addVar(name=f"variable_{i:02d}") for i in range(12)]
    m.setObjective(sum((i + 1) * x for i, x in enumerate(xs)))
    m.update()
    logged.lines()
    with pytest.warns(DeprecationWarning):
        m.display()
    lines = logged.lines()
    objective = lines[1:lines.index("Subject To")]
    assert len(objective) > 1 and all(len(line) <= 90 for line in objective)
    assert all(line.startswith(("+", "-")) for line in objective[1:])
