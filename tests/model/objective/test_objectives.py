"""Model.setObjective, setObjectiveN, getObjective, and the piecewise-linear and nonlinear
objectives: what the library holds afterwards, and what is refused."""
import numpy as np
import pytest

from tavrinpy import LinExpr, MVar, NLExpr, QuadExpr, max_, nlfunc
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR


@pytest.fixture
def xy():
    m = Model("obj")
    x, y = m.addVar(name="x"), m.addVar(name="y")
    m.update()
    return m, x, y


def linear_terms(expr):
    return expr.getConstant(), [(expr.getVar(i).VarName, expr.getCoeff(i)) for i in range(expr.size())]


def test_linear_objective_round_trip_and_sense(xy):
    m, x, y = xy
    m.setObjective(2 * x + 3 * y + 1, TVR.MAXIMIZE)
    m.update()
    assert m.ModelSense == TVR.MAXIMIZE
    obj = m.getObjective()
    assert type(obj) is LinExpr and linear_terms(obj) == (1.0, [("x", 2.0), ("y", 3.0)])
    m.setObjective(x)  # sense kept
    m.update()
    assert m.ModelSense == TVR.MAXIMIZE and linear_terms(m.getObjective()) == (0.0, [("x", 1.0)])


@pytest.mark.parametrize("set_objective", [
    lambda m, x, y, sense: m.setObjective(x + 2 * y, sense),
    lambda m, x, y, sense: m.setMObjective(None, np.array([1.0, 2.0]), 0.0, xc=MVar.fromlist([x, y]), sense=sense),
], ids=["setObjective", "setMObjective"])
@pytest.mark.parametrize("sense, error", [
    ("min", ValueError), ("maximize", ValueError), ([1], TypeError), (object(), TypeError),
], ids=["min", "maximize", "list", "object"])
def test_a_sense_that_is_no_number_is_refused_by_name(xy, set_objective, sense, error):
    m, x, y = xy
    m.setObjective(x, TVR.MAXIMIZE)
    with pytest.raises(error) as e:
        set_objective(m, x, y, sense)
    assert str(e.value) == ("Objective sense must be TVR.MINIMIZE or TVR.MAXIMIZE (None keeps ModelSense), "
                            f"not {sense!r}")
    assert isinstance(e.value.__cause__, error)
    m.update()
    assert m.ModelSense == TVR.MAXIMIZE and linear_terms(m.getObjective()) == (0.0, [("x", 1.0)])


def test_constant_objective(xy):
    m, _, _ = xy
    m.setObjective(3.5)
    m.update()
    assert linear_terms(m.getObjective()) == (3.5, [])


def test_duplicate_terms_are_passed_as_written(xy):
    m, x, y = xy
    m.setObjective(LinExpr([1.0, 2.0], [x, x]))
    m.update()
    assert linear_terms(m.getObjective()) == (0.0, [("x", 3.0)])


def test_quadratic_objective_and_its_replacement(xy):
    m, x, y = xy
    m.setObjective(x * x + 2 * x * y + 3 * y + 1)
    m.update()
    assert m.NumQNZs == 2
    obj = m.getObjective()
    assert type(obj) is QuadExpr
    assert sorted((obj.getVar1(i).VarName, obj.getVar2(i).VarName, obj.getCoeff(i)) for i in range(obj.size())) == [
        ("x", "x", 1.0), ("x", "y", 2.0)]
    assert linear_terms(obj.getLinExpr()) == (1.0, [("y", 3.0)])
    m.setObjective(x + y)
    m.update()
    assert m.NumQNZs == 0 and type(m.getObjective()) is LinExpr


def test_quadratic_expression_without_quadratic_terms(xy):
    m, x, _ = xy
    m.setObjective(QuadExpr(x + 1))
    m.update()
    assert m.NumQNZs == 0 and linear_terms(m.getObjective()) == (1.0, [("x", 1.0)])


def removed_variable(m):
    v = m.addVar()
    m.update()
    m.remove(v)
    m.update()
    return v


@pytest.mark.parametrize("make", [lambda m: Model().addVar(), removed_variable])
def test_variable_not_in_model(xy, make):
    m, x, _ = xy
    foreign = make(m)
    for set_objective in (lambda e: m.setObjective(e), lambda e: m.setObjectiveN(e, 1)):
        with pytest.raises(TavrinError) as info:
            set_objective(x + foreign)
        assert (info.value.errno, str(info.value)) == (TVR.ERROR_NOT_IN_MODEL, "Variable not in model")


def test_general_expression_is_refused(xy):
    m, x, y = xy
    with pytest.raises(TavrinError) as info:
        m.setObjective(max_(x, y))
    assert (info.value.errno, str(info.value)) == (-1, "Objective cannot be a general expression")


def test_multiple_objectives(xy):
    m, x, y = xy
    m.setObjective(x + y)
    m.setObjectiveN(2 * x + 5, 1, priority=2, weight=0.5, name="second")
    m.update()
    assert m.NumObj == 2
    assert linear_terms(m.getObjective(1)) == (5.0, [("x", 2.0)])
    assert m.Params.objNumber == 0
    assert linear_terms(m.getObjective(0)) == (0.0, [("x", 1.0), ("y", 1.0)])


@pytest.mark.parametrize("make", [lambda x: x * x, lambda x: QuadExpr(x)])
def test_multiple_objectives_are_linear(xy, make):
    m, x, _ = xy
    with pytest.raises(TavrinError) as info:
        m.setObjectiveN(make(x), 1)
    assert (info.value.errno, str(info.value)) == (-1, "Objective must be linear for multi-objective model")


def test_piecewise_linear_objective(xy):
    m, x, y = xy
    m.setPWLObj(x, [1, 2, 3], [1, 2, 4])
    m.update()
    assert m.getPWLObj(x) == [(1.0, 1.0), (2.0, 2.0), (3.0, 4.0)]
    assert m.getPWLObj(y) == []
    with pytest.raises(TavrinError) as info:
        m.setPWLObj(x, [1, 2], [1])
    assert (info.value.errno, str(info.value)) == (-1, "Arguments x and y must have the same length")


@pytest.mark.parametrize("xpts, ypts, message", [
    ([1, 2], [1, float("inf")], "y point is infinite"),
    ([1, 2], [-TVR.INFINITY, 1], "y point is infinite"),
    ([-float("inf"), 2], [1, 2], "x point is infinite"),
    ([1, 2], [float("nan"), 2], "y point is NaN"),
])
def test_piecewise_linear_objective_points_must_be_finite(xy, xpts, ypts, message):
    m, x, y = xy
    with pytest.raises(TavrinError) as info:
        m.setPWLObj(x, xpts, ypts)
    assert (info.value.errno, str(info.value)) == (TVR.ERROR_INVALID_ARGUMENT, f"TVRsetpwlobj: {message}")
    m.update()
    assert m.getPWLObj(x) == []


@pytest.mark.parametrize("make, kind, shape", [
    (lambda z: 2 * z, "MLinExpr", "(4,)"),
    (lambda z: z, "MVar", "(4,)"),
    (lambda z: z[:2] * z[:2], "MQuadExpr", "(2,)"),
    (lambda z: nlfunc.sqrt(z), "MNLExpr", "(4,)"),
    (lambda z: 2 * z[:0], "MLinExpr", "(0,)"),
])
def test_a_matrix_objective_of_other_than_one_element_is_refused_by_name(make, kind, shape):
    m = Model("matrix objective")
    z = m.addMVar(4, name="z")
    m.setObjective(z[0] + 1)
    m.update()
    message = (f"Objective must be a single expression, not an {kind} of shape {shape} "
               "(sum its elements, e.g. with .sum())")
    # (setObjectiveN refuses quadratic and nonlinear expressions of any shape as such)
    linear = kind in ("MVar", "MLinExpr")
    setters = [lambda: m.setObjective(make(z))] + ([lambda: m.setObjectiveN(make(z), 0)] if linear else [])
    for set_objective in setters:
        with pytest.raises(TavrinError) as info:
            set_objective()
        assert (info.value.errno, str(info.value)) == (-1, message)
    m.update()
    assert linear_terms(m.getObjective()) == (1.0, [("z[0]", 1.0)])


@pytest.mark.parametrize("make, expected", [
    (lambda z: 2 * z[1:2] + 1, (1.0, [("z[1]", 2.0)])),
    (lambda z: z[2:3], (0.0, [("z[2]", 1.0)])),
    (lambda z: (2 * z).sum(), (0.0, [(f"z[{i}]", 2.0) for i in range(4)])),
])
def test_a_matrix_objective_of_one_element(make, expected):
    m = Model("matrix objective")
    z = m.addMVar(4, name="z")
    m.update()
    m.setObjective(make(z))
    m.update()
    assert linear_terms(m.getObjective()) == expected


def plus_x_2(x):
    return [TVR.OPCODE_PLUS, TVR.OPCODE_VARIABLE, TVR.OPCODE_CONSTANT], [-1.0, x, 2.0], [-1, 0, 0]


def test_nonlinear_objective_round_trip(xy):
    m, x, y = xy
    assert m.getNLObjAdv() == ([], [], []) and m.getNLObj() is None
    m.setNLObjAdv(*plus_x_2(x))
    m.update()
    assert m.getNLObjAdv() == plus_x_2(x)
    nl = m.getNLObj()
    assert nl._root._to_array_repr() == plus_x_2(x)
    m.setNLObj(None)
    m.update()
    assert m.getNLObj() is None


@pytest.mark.parametrize("data, position", [([-1.0, 3.0, 2.0], 1), ([-1.0, "x", "c"], 2)])
def test_unexpected_node_data(xy, data, position):
    m, x, _ = xy
    opcode, _, parent = plus_x_2(x)
    data = [x if d == "x" else d for d in data]
    if position == 2:
        data[2] = x
    with pytest.raises(ValueError, match=rf"^unexpected entry in data\[{position}\]$"):
        m.setNLObjAdv(opcode, data, parent)
    with pytest.raises(ValueError, match="^Expression arrays have inconsistent length$"):
        m.setNLObjAdv(opcode, data[:2], parent)


def test_linear_objective_removes_the_nonlinear_one(xy):
    m, x, y = xy
    m.setNLObjAdv(*plus_x_2(x))
    m.update()
    m.setObjective(y)
    m.update()
    assert m.getNLObj() is None


def test_refused_objective_keeps_the_nonlinear_one(xy):
    m, x, _ = xy
    m.setNLObjAdv(*plus_x_2(x))
    m.update()
    with pytest.raises(TavrinError, match="Variable not in model"):
        m.setObjective(x + Model().addVar())
    assert m.getNLObjAdv() == plus_x_2(x)


def test_nonlinear_objective_through_set_objective(xy):
    m, x, y = xy
    m.setNLObjAdv(*plus_x_2(x))
    m.update()
    nl = m.getNLObj()
    m.setObjective(x + y)
    m.setObjective(nl, TVR.MAXIMIZE)
    m.update()
    assert m.ModelSense == TVR.MAXIMIZE and (m.ObjCon, m.getAttr("Obj", [x, y])) == (0.0, [0.0, 0.0])
    obj = m.getObjective()
    assert type(obj) is NLExpr and obj._root._to_array_repr() == plus_x_2(x)
    x.UB = 3
    m.setParam("OutputFlag", 0)
    m.optimize()  # solved locally: max x + 2 over 0 <= x <= 3
    assert (m.Status, m.ObjVal, x.X) == (TVR.SUBOPTIMAL, pytest.approx(5.0, abs=1e-6), pytest.approx(3.0, abs=1e-6))
