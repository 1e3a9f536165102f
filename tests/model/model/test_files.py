"""Model.copy, write and read: model files written after pending changes, parameter, start and
basis files read back, and the library's errors."""
import pathlib

import pytest

from tavrinpy._core import Env, tavrin
from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..outside_readers import lp_name_decoded


def small_model():
    m = Model("files")
    x, y = m.addVar(ub=4, name="x"), m.addVar(ub=3, name="y")
    m.addLConstr(x + y, "<", 5, "c")
    m.setObjective(x + 2 * y, TVR.MAXIMIZE)
    return m


@pytest.mark.parametrize("suffix, expected", [
    (".lp", ["Maximize", " obj: 1 x + 2 y", " c: 1 x + 1 y <= 5", " 0 <= x <= 4"]),
    (".mps", ["OBJSENSE", "    MAX", " L  c", "    x  OBJ  1", "    RHS  c  5", " UP BND  y  3"]),
])
def test_model_file_holds_pending_changes(tmp_path, suffix, expected):
    path = tmp_path / ("model" + suffix)
    small_model().write(str(path))
    lines = path.read_text().splitlines()
    assert all(line in lines for line in expected)


@pytest.mark.parametrize("name, in_lp", [
    ("x[0,1]", "x~5B0,1~5D"),
    ("1y", "~31y"),
    (".z", "~2Ez"),
    ("end", "~65nd"),
    ("Free", "~46ree"),
    ("a b", "a~20b"),
    ("é", "~C3~A9"),
    ("x~5B", "x~7E5B"),
    ("e1!\"#$%&(),.;?@_'`{}", "e1!\"#$%&(),.;?@_'`{}"),
    ("$a", "$a"),
    ("+", "~2B"),
])
def test_names_in_model_files(tmp_path, name, in_lp):
    """MPS files keep every name without white space; LP files escape what LP readers refuse."""
    m = Model("names")
    x = m.addVar(name=name)
    m.addLConstr(2 * x, "<", 1, name)
    m.write(str(tmp_path / "model.lp"))
    m.write(str(tmp_path / "model.mps"))
    lp = (tmp_path / "model.lp").read_text().splitlines()
    assert f" {in_lp}: 2 {in_lp} <= 1" in lp
    assert lp_name_decoded(in_lp) == name
    default = " " in name or name.startswith("$") or name == "+"
    in_mps = f"    {'C0' if default else name}  {'R0' if default else name}  2"
    assert in_mps in (tmp_path / "model.mps").read_text().splitlines()


@pytest.mark.parametrize("as_name", [str, lambda p: bytes(str(p), "utf-8"), pathlib.Path])
def test_parameter_file_round_trip(tmp_path, as_name):
    path = tmp_path / "settings.prm"
    m = Model()
    m.setParam("TimeLimit", 42)
    m.setParam("NodeLimit", 7)
    m.write(as_name(path))
    other = Model()
    other.read(as_name(path))
    assert other.getParamInfo("TimeLimit")[2] == 42.0 and other.getParamInfo("NodeLimit")[2] == 7


def test_start_file_round_trip(tmp_path):
    path = tmp_path / "start.mst"
    m = small_model()
    m.update()
    m.getVars()[0].Start = 3
    m.write(str(path))
    other = Model()
    x, y = other.addVar(name="x"), other.addVar(name="y")
    other.update()
    other.read(str(path))
    other.update()
    assert (x.Start, y.Start) == (3.0, TVR.UNDEFINED)


def covering_lp():
    """min x + 2y + z  s.t.  x + y >= 2,  y + z >= 3,  x + z <= 4,  z <= 1: optimum (0, 2, 1)."""
    m = Model("covering")
    m.setParam("OutputFlag", 0)
    x, y, z = m.addVar(name="x"), m.addVar(name="y"), m.addVar(ub=1, name="z")
    m.addLConstr(x + y, ">", 2, "a")
    m.addLConstr(y + z, ">", 3, "b")
    m.addLConstr(x + z, "<", 4, "c")
    m.setObjective(x + 2 * y + z)
    return m


def test_basis_file_round_trip(tmp_path):
    path = tmp_path / "covering.bas"
    m = covering_lp()
    m.optimize()
    assert m.IterCount > 0
    m.write(path)
    other = covering_lp()
    other.update()
    other.read(path)
    other.optimize()
    assert (other.Status, other.IterCount) == (TVR.OPTIMAL, 0)
    assert [v.X for v in other.getVars()] == pytest.approx([v.X for v in m.getVars()])
    assert [v.VBasis for v in other.getVars()] == [v.VBasis for v in m.getVars()]


@pytest.mark.parametrize("text, message", [
    ("NAME covering\n XU x nowhere\nENDATA\n",
     "TVRread: Line 2 of the basis file: the model has no constraint 'nowhere'"),
    ("NAME covering\n XU x a\n", "TVRread: The basis file has no ENDATA"),
])
def test_bad_basis_file(tmp_path, text, message):
    path = tmp_path / "bad.bas"
    path.write_text(text)
    m = covering_lp()
    m.update()
    with pytest.raises(TavrinError) as info:
        m.read(path)
    assert (info.value.errno, str(info.value)) == (TVR.ERROR_FILE_READ, message)


def test_unknown_file_kind_is_written_without_update(tmp_path, solver):
    m = Model()
    m.addVar()
    solver.record()
    with pytest.raises(TavrinError) as info:
        m.write(str(tmp_path / "model.txt"))
    assert info.value.errno == TVR.ERROR_INVALID_ARGUMENT and "Unknown file type" in str(info.value)
    assert "TVRupdatemodel" not in solver.calls()


def test_read_failure_is_the_librarys(tmp_path):
    with pytest.raises(TavrinError) as info:
        Model().read(str(tmp_path / "missing.prm"))
    assert info.value.errno == TVR.ERROR_FILE_READ and "Unable to open" in str(info.value)


def test_file_name_that_is_no_path():
    with pytest.raises(TypeError):
        Model().write(5)


def test_files_of_a_freed_model(tmp_path):
    m = Model()
    m.dispose()
    for call in (lambda: m.write(str(tmp_path / "model.lp")), lambda: m.write(str(tmp_path / "p.prm")),
                 lambda: m.read(str(tmp_path / "p.prm")), m.copy):
        with pytest.raises(TavrinError) as info:
            call()
        assert (info.value.errno, str(info.value)) == (0, "Model has already been freed")


def test_copy_is_independent(lib):
    m = small_model()
    m.update()
    copied = m.copy()
    assert copied._uenv is m._uenv and copied.NumVars == 2 and copied.getVars()[0] is not m.getVars()[0]
    raw = lib.handle(copied._cmodel)
    m.dispose()
    copied.optimize()
    assert copied.ObjVal == pytest.approx(8.0)
    copied.dispose()
    assert lib.dll.TVRupdatemodel(lib.ctypes.c_void_p(raw)) != 0


def test_copy_into_an_environment():
    env = Env()
    m = small_model()
    m.update()
    assert m.copy(env)._uenv is env
    env.close()
    with pytest.raises(TavrinError) as info:
        m.copy(env)
    assert (info.value.errno, str(info.value)) == (-1, "Environment is in invalid or closed state")
