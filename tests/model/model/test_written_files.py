"""Files written by Model.write, read back by the cbc program (COIN-OR's LP and MPS readers and its
start-solution reader) as the same model and solution; JSON solutions parse."""
import json
import re
import shutil
import subprocess

import pytest

from tavrinpy._model import Model
from tavrinpy._tvr import TVR

CBC = shutil.which("cbc")
needs_cbc = pytest.mark.skipif(CBC is None, reason="the cbc program is not installed")


def solved_model(sense):
    """A small MILP with a unique optimum in either sense: a general integer, a negative lower
    bound and both row senses; 9 at (4, 3, -2) when maximising, -1 at (0, 0, -2) when minimising."""
    m = Model("written")
    m.setParam("OutputFlag", 0)
    x = m.addVar(ub=4, name="x")
    y = m.addVar(vtype="I", ub=3, name="y")
    z = m.addVar(lb=-2, name="z")
    m.addLConstr(x + y + z, "<", 5, "c")
    m.addLConstr(x - z, ">", 1, "d")
    m.setObjective(x + 2 * y + 0.5 * z, sense)
    m.optimize()
    assert m.Status == TVR.OPTIMAL
    return m


def run_cbc(*args):
    done = subprocess.run([CBC, *args], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def cbc_solution(path):
    """Objective and values by name from a solution file of the cbc program."""
    lines = path.read_text().splitlines()
    assert lines[0].startswith("Optimal - objective value "), lines[0]
    values = {}
    for line in lines[1:]:
        _, name, value, _ = line.split()
        values[name] = float(value)
    return float(lines[0].split()[-1]), values


@needs_cbc
@pytest.mark.parametrize("sense", [TVR.MAXIMIZE, TVR.MINIMIZE])
@pytest.mark.parametrize("suffix", [".lp", ".mps"])
def test_model_file_is_the_same_model_for_cbc(tmp_path, suffix, sense):
    m = solved_model(sense)
    model_file, solution_file = tmp_path / ("model" + suffix), tmp_path / "cbc.txt"
    m.write(str(model_file))
    # COIN-OR's MPS reader ignores an OBJSENSE section, so cbc is told the sense itself.
    sense_args = ["-max"] if suffix == ".mps" and sense == TVR.MAXIMIZE else []
    run_cbc(str(model_file), *sense_args, "-solve", "-solu", str(solution_file))
    objective, values = cbc_solution(solution_file)
    assert objective == pytest.approx(m.ObjVal)
    assert values == pytest.approx({v.VarName: v.X for v in m.getVars()})


@needs_cbc
@pytest.mark.parametrize("sense", [TVR.MAXIMIZE, TVR.MINIMIZE])
def test_solution_file_is_the_same_solution_for_cbc(tmp_path, sense):
    m = solved_model(sense)
    model_file, solution_file = tmp_path / "model.lp", tmp_path / "model.sol"
    m.write(str(model_file))
    m.write(str(solution_file))
    # with preprocessing cbc may finish the model before it looks at the start
    log = run_cbc(str(model_file), "-mips", str(solution_file), "-preprocess", "off", "-solve")
    assert "MIPStart values read for 3 variables." in log
    cost = re.search(r"MIPStart provided solution with cost (\S+)", log)
    assert cost is not None, log
    assert float(cost.group(1)) == pytest.approx(m.ObjVal)


def test_json_solution_parses(tmp_path):
    m = solved_model(TVR.MAXIMIZE)
    path = tmp_path / "model.json"
    m.write(str(path))
    written, returned = json.loads(path.read_text()), json.loads(m.getJSONSolution())
    assert written == returned
    assert written["SolutionInfo"]["Status"] == TVR.OPTIMAL
    assert written["SolutionInfo"]["ObjVal"] == pytest.approx(9.0)
    assert {v["VarName"]: v["X"] for v in written["Vars"]} == pytest.approx({"x": 4.0, "y": 3.0, "z": -2.0})
