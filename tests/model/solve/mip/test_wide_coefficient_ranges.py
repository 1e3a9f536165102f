"""Models with a coefficient near 3e12 beside ordinary ones (bounds of 1e15, terms of 1e-13), or near 3e19
beside a column fixed at 10: COIN-OR's presolve, CLP's simplex inside CBC, CBC's branching and its
heuristics' preprocessing ended the process on each (assertions, heap corruption, a segmentation fault).
Each is solved in a child interpreter, so that a death fails only its case: it answers its outcome, or,
where an integer column's coefficient lies 1e12 times below another term's of its row, ends without a
verdict before the search."""
import subprocess
import sys

import pytest

HEAD = "from tavrinpy import Model, TVR\nm = Model()\nm.Params.OutputFlag = 0\n"
TAIL = """
try:
    m.optimize()
    print("status", m.Status, m.ObjVal if m.SolCount else None)
except Exception as e:
    print("refused", e)
"""
# name: (model, what it answers: the start of its line, or a status and an objective within 1e-9)
CASES = {
    # optimum -1e15 (x at its bound); presolve moved x to 1e15 and the row's side past 1e20
    "lp_presolve": ("""
x = m.addVar(ub=1e15); y = m.addVar(lb=-TVR.INFINITY, ub=4, obj=1); z = m.addVar(ub=3.5)
m.addConstr(3e12 * x + 3e12 * y - z == 0)
""", "status 2 -1000000000000000.0"),
    "mip_nonlinear_cost": ("""
d = m.addVar(lb=1.5); c = m.addVar(vtype=TVR.INTEGER)
m.addConstr(3e12 * d - 2 * c <= 5); m.addConstr(-2 * d + 7.25 * c == 0)
""", "status 12 None"),
    "mip_primal": ("""
a = m.addVar(); c = m.addVar(vtype=TVR.INTEGER); d = m.addVar(lb=1.5)
m.addConstr(0.3 * a - 1e-13 * c == 0); m.addConstr(-1e-13 * a + c + 3e12 * d <= 5)
""", "status 12 None"),
    "mip_branch": ("""
a = m.addVar(lb=-TVR.INFINITY, vtype=TVR.INTEGER); b = m.addVar(lb=-TVR.INFINITY, ub=1e15)
c = m.addVar(lb=-TVR.INFINITY)
m.addConstr(a + 7.25 * b + 3e12 * c <= 5)
""", "status 12 None"),
    "mip_preprocess": ("""
a = m.addVar(lb=-TVR.INFINITY, ub=1e15, vtype=TVR.INTEGER)
b = m.addVar(lb=-TVR.INFINITY, ub=1e15, vtype=TVR.INTEGER, obj=-1)
c = m.addVar(lb=-TVR.INFINITY, ub=4, obj=1e-7); d = m.addVar(vtype=TVR.BINARY, obj=2.5)
e = m.addVar(vtype=TVR.BINARY, obj=1); f = m.addVar(vtype=TVR.BINARY, obj=1)
m.addConstr(a + 7.25 * b + 3e12 * c + d + 7.25 * e - 1e-13 * f <= 5)
""", "status 12 None"),
    # the dual simplex flagged a column outside its status array (heap corruption)
    "mip_heap": ("""
a = m.addVar(ub=1e15, vtype=TVR.INTEGER, obj=1); b = m.addVar(ub=10, vtype=TVR.INTEGER, obj=-1)
c = m.addVar(lb=-TVR.INFINITY, ub=4, obj=1); d = m.addVar(lb=-TVR.INFINITY, ub=1e15, vtype=TVR.INTEGER, obj=-2)
m.addConstr(6 * a - 2 * b + 5 * c + 3e12 * d >= -2); m.addConstr(5 * a + c + 2 * d == 2)
""", "status 12 None"),
    "mip_segv": ("""
a = m.addVar(vtype=TVR.INTEGER, obj=1); b = m.addVar(vtype=TVR.BINARY, obj=1)
c = m.addVar(lb=-3, vtype=TVR.INTEGER, obj=-1); d = m.addVar(lb=1.5, obj=1e-7); e = m.addVar(lb=-3.5, ub=3.5)
m.addConstr(-2 * a - 2 * b + 7.25 * c - 2 * d <= -2.5)
m.addConstr(0.3 * a + 1e-9 * b - 1e-13 * c + d - e == 0)
m.addConstr(1e-9 * a + 7.25 * b - 1e-13 * c - 1e-13 * d == 1e10)
m.addConstr(-1e-13 * a + b + c + 3e12 * d <= 5)
""", "status 12 None"),
    # infeasible relaxations, proven so, are not searched: CLP asserted as CBC solved them again
    "mip_nonlinear_cost_1e4": ("""
d = m.addVar(lb=1.5); c = m.addVar(vtype=TVR.INTEGER)
m.addConstr(1e4 * d - 2 * c <= 5); m.addConstr(-2 * d + 7.25 * c == 0)
""", "status 3 None"),
    # unbounded; integer columns free below sent a heuristic's small search through preprocessing whose
    # way back asserted, and with b at 1e15 CBC branched on a column it had fixed (the doubles' step
    # there is 0.125): no search starts there, and the answer is no verdict
    "mip_preprocess_1e4": ("""
a = m.addVar(lb=-TVR.INFINITY, ub=1e15, vtype=TVR.INTEGER)
b = m.addVar(lb=-TVR.INFINITY, ub=1e15, vtype=TVR.INTEGER, obj=-1)
c = m.addVar(lb=-TVR.INFINITY, ub=4, obj=1e-7); d = m.addVar(vtype=TVR.BINARY, obj=2.5)
e = m.addVar(vtype=TVR.BINARY, obj=1); f = m.addVar(vtype=TVR.BINARY, obj=1)
m.addConstr(a + 7.25 * b + 1e4 * c + d + 7.25 * e - 1e-13 * f <= 5)
""", "status 12 None"),
    # CoinPresolve's implied-free step asserts where it substitutes a column with a cost out of a row whose
    # side lies past 1e20, here once the columns fixed are folded into it: x3 fixed at 10 by the way back
    # from integer preprocessing (optimal at -7.0632049e20, glpsol's), by its bounds in preprocessing's
    # own presolve, or a side stated so beside coefficients below 1 in an LP's (the optimum near -1e23)
    "way_back_side_past_1e20": ("""
x0 = m.addVar(ub=10, obj=-1); x1 = m.addVar(lb=-TVR.INFINITY, obj=-5); x2 = m.addVar(lb=-3, obj=5)
x3 = m.addVar(ub=10, obj=-2, vtype=TVR.INTEGER)
m.addConstr(7.25 * x0 + 2 * x1 + 0.3 * x2 - 2.8252819666085994e+19 * x3 == 0)
""", (2, -7.0632049165215e20)),
    "preprocessing_side_past_1e20": ("""
x0 = m.addVar(ub=10, obj=-1); x1 = m.addVar(lb=-TVR.INFINITY, obj=-5); x2 = m.addVar(lb=-3, obj=5)
x3 = m.addVar(lb=10, ub=10, obj=-2, vtype=TVR.INTEGER)
m.addConstr(7.25 * x0 + 2 * x1 + 0.3 * x2 - 2.8e19 * x3 == 0)
""", (2, -7e20)),
    # optimum -1e23 - 15.45 at x0 = 0, x2 = -3, x1 = 1e23 + 0.45, which CLP left unproven (NUMERIC) beside
    # the side of 2e20: the LP's answer is settled in exact arithmetic
    "lp_side_past_1e20": ("""
x0 = m.addVar(ub=10, obj=1); x1 = m.addVar(lb=-TVR.INFINITY, obj=-1); x2 = m.addVar(lb=-3, obj=5)
m.addConstr(1e-3 * x0 + 2e-3 * x1 + 3e-4 * x2 == 2e20)
""", (2, -1e23)),
}


def answer(model):
    done = subprocess.run([sys.executable, "-c", HEAD + model + TAIL], capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout.strip()


@pytest.mark.parametrize("name", CASES)
def test_wide_coefficient_ranges_end_with_a_status(name):
    model, expected = CASES[name]
    code, output = answer(model)
    assert code == 0, (code, output)
    if isinstance(expected, tuple):
        _, status, value = output.split()
        assert (int(status), float(value)) == (expected[0], pytest.approx(expected[1], rel=1e-9)), output
    else:
        assert output.startswith(expected), output
