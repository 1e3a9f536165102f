"""tavrinpy.read: models from MPS and LP files (also gzip-compressed) through COIN-OR's readers, checked
against an independent parse of the same files and against their published optima; files that
Model.write makes read back as the same model; malformed files refused with TavrinError."""
import gzip
import math
import os
import pathlib
import re
import subprocess
import sys

import pytest

import tavrinpy
from tavrinpy import Env, Model, TavrinError, TVR, quicksum, read

from ..model_description import description
from ..outside_readers import parse_mps
from ..solution_checks import broken
from ..solved_models import solved_models

DATA = pathlib.Path(__file__).parents[2] / "data"
TOL = 1e-6


def view_of_model(m):
    """Columns and rows by name as the attributes give them (two-sided rows as both sides)."""
    m.update()
    vs = m.getVars()
    columns = {v.VarName: (v.LB, v.UB, v.VType in "BI", v.Obj) for v in vs}
    rows = {}
    for c in m.getConstrs():
        row = m.getRow(c)
        rows[c.ConstrName] = (c.Sense, c.RHS, {row.getVar(k).VarName: row.getCoeff(k) for k in range(row.size())})
    return columns, rows


def same_number(a, b):
    return a == b or abs(a - b) <= 1e-12 * max(1.0, abs(b))


def file_differences(m, view):
    """How the model read differs from the view of its file that the tests' own MPS parser takes."""
    out = []
    columns, rows = view_of_model(m)
    if list(columns) != list(view.columns):
        return ["columns differ"]
    for name, (lb, ub, integer, obj) in columns.items():
        c = view.columns[name]
        if (lb, ub, integer) != (c.lb, c.ub, c.integer) or not same_number(obj, c.obj):
            out.append(f"column {name}: {(lb, ub, integer, obj)} against {c}")
    if list(rows) != list(view.rows):
        return out + ["rows differ"]
    for name, (sense, rhs, terms) in rows.items():
        lower, upper = view.rows[name]
        side = {"<": upper, ">": lower, "=": upper}[sense]
        if not same_number(rhs, side) or (sense == "=") != (lower == upper):
            out.append(f"row {name}: {sense} {rhs} against [{lower}, {upper}]")
        expected = {col: v for (row, col), v in view.coefs.items() if row == name}
        if terms.keys() != expected.keys() or not all(same_number(terms[k], expected[k]) for k in terms):
            out.append(f"row {name}: terms differ")
    if m.ModelSense != view.sense or not same_number(m.ObjCon, -view.objective_rhs):
        out.append(f"objective sense {m.ModelSense}, constant {m.ObjCon}")
    return out


def off_the_file(m, view):
    """What the solution breaks of the file's rows (both sides), bounds and integrality."""
    x = {v.VarName: v.X for v in m.getVars()}
    out = [f"{name} = {x[name]} outside [{c.lb}, {c.ub}]" for name, c in view.columns.items()
           if not c.lb - TOL * (1 + abs(c.lb)) <= x[name] <= c.ub + TOL * (1 + abs(c.ub))]
    out += [f"{name} = {x[name]} not integral" for name, c in view.columns.items()
            if c.integer and abs(x[name] - round(x[name])) > 1e-5]
    activity = dict.fromkeys(view.rows, 0.0)
    for (row, col), v in view.coefs.items():
        activity[row] += v * x[col]
    out += [f"{row}: {activity[row]} outside [{lo}, {up}]" for row, (lo, up) in view.rows.items()
            if not lo - TOL * (1 + abs(lo)) <= activity[row] <= up + TOL * (1 + abs(up))]
    return out


@pytest.fixture
def miplib(tmp_path):
    """A MIPLIB 3 model (stored as name.gz) under the name the reader knows: name.mps.gz."""
    def link(name):
        path = tmp_path / f"{name}.mps.gz"
        path.symlink_to(DATA / "miplib3" / f"{name}.gz")
        return path
    return link


# published optima (the README of each data folder); e226 has an objective constant, boeing2 and
# forplan ranges, forplan names with blanks (fixed format), flugpl and gt2 general integers
@pytest.mark.parametrize("name, optimum", [
    ("afiro", -464.75314286), ("sc50b", -70.0), ("adlittle", 225494.96316), ("e226", -11.638929066),
    ("boeing2", -315.01872802), ("kb2", -1749.9001299), ("stocfor1", -41131.976219), ("forplan", -664.21873953),
])
def test_netlib_files_solve_to_their_published_optima(name, optimum):
    path = DATA / "netlib" / f"{name}.mps.gz"
    m = read(path)
    m.Params.OutputFlag = 0
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(optimum, rel=1e-6)
    if name == "forplan":  # its names hold blanks, which the tests' parser does not take
        assert broken(m) == [] and m.NumVars == 421 and m.NumConstrs == 161
        return
    view = parse_mps(gzip.decompress(path.read_bytes()).decode())
    assert file_differences(m, view) == []
    assert off_the_file(m, view) == []


@pytest.mark.parametrize("name, optimum", [
    ("p0033", 3089.0), ("flugpl", 1201500.0), ("egout", 568.101), ("gt2", 21166.0), ("vpm1", 20.0),
])
def test_miplib3_files_solve_to_their_published_optima(miplib, name, optimum):
    path = miplib(name)
    m = read(str(path))
    m.Params.OutputFlag = 0
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(optimum, rel=1e-6)
    view = parse_mps(gzip.decompress(path.read_bytes()).decode())
    assert file_differences(m, view) == []
    assert off_the_file(m, view) == []


def test_names_paths_and_the_environment_of_the_new_model(tmp_path):
    env = Env()
    env.setParam("OutputFlag", 0)
    env.setParam("MIPGap", 0.25)
    path = DATA / "netlib" / "afiro.mps.gz"
    for name in (path, str(path), os.fsencode(path)):
        m = read(name, env)
        assert (m.ModelName, m.NumVars, m.NumConstrs) == ("AFIRO", 32, 27)
        assert m.Params.MIPGap == 0.25 and m.Params.OutputFlag == 0
        assert [v.VarName for v in m.getVars()][:3] == ["X01", "X02", "X03"]
        m.dispose()
    plain = tmp_path / "afiro.mps"
    plain.write_bytes(gzip.decompress(path.read_bytes()))
    assert read(plain, env=env).NumNZs == 83
    env.close()
    assert tavrinpy.read is read and "read" in dir(tavrinpy)


def full_model(names, update_mode_zero_range=True):
    """Every part the files hold: integer, binary, semi-continuous, free and fixed variables, a
    variable in no row, rows of each sense, a range variable and a two-sided row, quadratic
    objective and constraint, SOS of both types, maximisation and a constant."""
    m = Model("full")
    m.Params.OutputFlag = 0
    x = [m.addVar(lb=-2, ub=4, obj=1.5, vtype="I", name=names[0]),
         m.addVar(lb=-math.inf, obj=-2, name=names[1]),
         m.addVar(vtype="B", obj=3, name=names[2]),
         m.addVar(lb=2, ub=7, vtype="S", name=names[3]),
         m.addVar(lb=3, ub=3, name=names[4]),
         m.addVar(name=names[5]),
         m.addVar(lb=1, ub=9, vtype="N", name=names[6])]
    m.addConstr(x[0] + 2 * x[1] - x[2] <= 10, names[7])
    m.addConstr(x[1] + x[3] >= -4, names[8])
    m.addConstr(2 * x[1] - x[6] == 3, names[9])
    m.addRange(x[0] + x[3], -1, 5, "ranged")
    m.update()
    if update_mode_zero_range:
        m.Params.UpdateMode = 0
        m.addRange(x[0] - x[2] + x[6], 1, 8, names[10])
    m.addQConstr(x[0] * x[0] + x[0] * x[1] - x[3] <= 4, "qc")
    m.addSOS(TVR.SOS_TYPE1, [x[0], x[2]], [1, 2])
    m.addSOS(TVR.SOS_TYPE2, [x[3], x[4], x[6]], [1, 2, 3])
    m.setObjective(quicksum(v.Obj * v for v in x) + 2.5 + 3 * x[0] * x[0] + 4 * x[0] * x[1], TVR.MAXIMIZE)
    m.update()
    m.getVars()[-1].VarName = "range"  # the files give an unnamed variable its default name
    m.update()
    return m


LP_NAMES = ["x[0,1]", "end", "2nd", "a b", "é", "Free", "x~5B", "c[1]", "st", "2r", "_low"]
MPS_NAMES = ["x[0,1]", "end", "2nd", "a-b", "é", "Free", "x~5B", "c[1]", "st", "2r", "_low"]


@pytest.mark.parametrize("suffix, names", [(".lp", LP_NAMES), (".mps", MPS_NAMES), (".mps.gz", MPS_NAMES),
                                           (".lp.gz", LP_NAMES)])
@pytest.mark.parametrize("two_sided", [True, False])
def test_written_models_read_back_as_the_same_model(tmp_path, suffix, names, two_sided):
    m = full_model(names, two_sided)
    plain = tmp_path / ("model" + suffix.removesuffix(".gz"))
    m.write(str(plain))
    path = tmp_path / ("model" + suffix)
    if suffix.endswith(".gz"):
        path.write_bytes(gzip.compress(plain.read_bytes()))
    again = read(path)
    assert description(again) == description(m)
    # what no attribute shows (a two-sided row's lower side) the file shows: written again, the same
    rewritten = tmp_path / ("again" + plain.suffix)
    again.write(str(rewritten))
    assert rewritten.read_text() == plain.read_text()


@pytest.mark.parametrize("suffix", [".lp", ".mps"])
def test_a_model_without_rows_or_variables_reads_back(tmp_path, suffix):
    for build in (lambda m: m.addVar(obj=2, name="x"), lambda m: None):
        m = Model("empty")
        build(m)
        m.ObjCon = -1.5
        m.update()
        m.write(str(tmp_path / ("m" + suffix)))
        assert description(read(tmp_path / ("m" + suffix))) == description(m)


@pytest.mark.parametrize("suffix", [".mps", ".lp"])
@pytest.mark.parametrize("vtype", ["C", "I"])
@pytest.mark.parametrize("lb, ub", [(-math.inf, -math.inf), (math.inf, math.inf), (-TVR.INFINITY, -TVR.INFINITY),
                                    (5, -math.inf), (0, -math.inf), (math.inf, 3), (math.inf, -math.inf), (5, 3),
                                    (-math.inf, math.inf), (2, 2)])
def test_every_kind_of_bound_reads_back(tmp_path, suffix, vtype, lb, ub):
    """Bounds infinite on either side, equal and crossed: COIN-OR's reader refused an upper bound of
    -1e100 (its mark of a missing number), "inf" and a bound that crosses the other."""
    m = Model("bounds")
    m.Params.OutputFlag = 0
    m.addVar(lb=lb, ub=ub, vtype=vtype, name="x")
    m.addVar(ub=3, obj=-1, name="y")
    m.update()
    m.addConstr(quicksum(m.getVars()) <= 4, name="r")
    path = tmp_path / ("m" + suffix)
    m.write(str(path))
    again = read(path)
    assert description(again) == description(m)
    again.write(str(tmp_path / ("again" + suffix)))
    assert (tmp_path / ("again" + suffix)).read_text() == path.read_text()
    again.Params.OutputFlag = 0
    m.optimize()
    again.optimize()
    assert again.Status == m.Status


@pytest.mark.parametrize("blanks", [0, 3000])
def test_long_quadratic_parts_and_runs_of_blanks_read(tmp_path, blanks):
    """Quadratic parts of thousands of characters (dense matrices with full-precision coefficients) and
    a line's long run of blanks: COIN-OR's reader took a long line's blanks in pieces and failed."""
    m = Model("dense")
    x = [m.addVar(ub=0.3, name=f"x{j}") for j in range(14)]
    q = quicksum((1.0 + 1 / (3 + i + j)) * 1e-10 * x[i] * x[j] for i in range(14) for j in range(i, 14))
    m.setObjective(q)
    m.addQConstr(q <= 1, "risk")
    m.addConstr(quicksum(x) == 1, "budget")
    m.write(str(tmp_path / "m.lp"))
    text = (tmp_path / "m.lp").read_text().replace(" budget:", " budget:" + " " * blanks)
    (tmp_path / "m.lp").write_text(text)
    assert description(read(tmp_path / "m.lp")) == description(m)


def test_binaries_read_as_declared_and_integers_keep_their_kind(tmp_path):
    """A binary is written as one (BV, Binaries) and an integer variable of bounds 0 and 1 as an integer."""
    m = Model("kinds")
    b, i = m.addVar(vtype="B", name="b"), m.addVar(ub=1, vtype="I", name="i")
    m.addConstr(b + i <= 1, "c")
    m.update()
    for suffix in (".lp", ".mps"):
        m.write(str(tmp_path / ("m" + suffix)))
        again = read(tmp_path / ("m" + suffix))
        assert [(v.VarName, v.VType, v.LB, v.UB) for v in again.getVars()] == [("b", "B", 0, 1), ("i", "I", 0, 1)]


# Files other programs write: the parts each reader takes that the package's writers do not use
FOREIGN = {
    "constant.lp": ("Maximize\n obj: 2 x + 3 y - 4\nSubject To\n c1: x + y <= 4\n c2: x - y >= -2\nBounds\n y <= 3\n"
                    "Generals\n y\nEnd\n", (-1, -4.0), [("x", 0, math.inf, "C", 2.0), ("y", 0, 3, "I", 3.0)]),
    "quadratic.lp": ("Minimize\n obj: x + [ x^2 + 4 x*y + 2 y ^ 2 ] / 2\nSubject To\n q: [ x^2 + y^2 ] <= 4\n"
                     " l: - x - [ -3 x * y ] >= -1\nBinaries\n b\nEnd\n", (1, 0.0),
                     [("x", 0, math.inf, "C", 1.0), ("b", 0, 1, "B", 0.0), ("y", 0, math.inf, "C", 0.0)]),
    "sense.mps": ("NAME sense FREE\nOBJSENSE MAX\nROWS\n N cost\n G lim\nCOLUMNS\n x cost 1 lim 1\n y cost -1 lim 2\n"
                  "RHS\n rhs cost 2.5 lim 1\nBOUNDS\n MI bnd x\n UP bnd x 6\nQMATRIX\n x x 2\n x y 1\n y x 1\nENDATA\n",
                  (-1, -2.5), [("x", -math.inf, 6, "C", 1.0), ("y", 0, math.inf, "C", -1.0)]),
}


@pytest.mark.parametrize("name", FOREIGN)
def test_files_of_other_programs(tmp_path, name):
    text, (sense, constant), columns = FOREIGN[name]
    (tmp_path / name).write_text(text)
    m = read(tmp_path / name)
    assert (m.ModelSense, m.ObjCon) == (sense, constant)
    assert [(v.VarName, v.LB, v.UB, v.VType, v.Obj) for v in m.getVars()] == columns
    q = description(m)["objective"]
    if name == "quadratic.lp":
        assert q[0] == [("x", "x", 0.5), ("x", "y", 2.0), ("y", "y", 1.0)]
        assert [(r[0], r[1], r[2], r[3][0]) for r in description(m)["qrows"]] == [
            ("q", "<", 4.0, [("x", "x", 1.0), ("y", "y", 1.0)]), ("l", ">", -1.0, [("x", "y", 3.0)])]
        assert description(m)["qrows"][1][3][1] == ([("x", -1.0)], 0.0)
    if name == "sense.mps":
        assert q[0] == [("x", "x", 1.0), ("x", "y", 1.0)]


def test_numbers_read_exactly(tmp_path):
    """COIN-OR's MPS reader converts 0.3 to 0.30000000000000004 and drops coefficients below 1e-14:
    each number reads as the file holds it, also where the file holds that neighbour too, and a set
    of one member keeps its weight (COIN-OR's readers give it 0)."""
    (tmp_path / "exact.mps").write_text(
        "NAME exact FREE\nROWS\n N obj\n L a\n L b\nCOLUMNS\n x obj 0.3 a 0.99\n x b 1e-16\n"
        " y obj 0.30000000000000004 a 1.14\nRHS\n rhs a 0.9899999999999999 b 0.7\n rhs obj 0.3\n"
        "BOUNDS\n UP bnd x 0.3\n LO bnd y 0.7\nSOS\n S1 s0\n x 5\nENDATA\n")
    (tmp_path / "exact.lp").write_text("Minimize\n obj: 0.3 x\nSubject To\n a: 0.7 x <= 0.3\nSOS\n s0: S1:: x:5\nEnd\n")
    m = read(tmp_path / "exact.mps")
    x, y = m.getVars()
    a, b = m.getConstrs()
    assert (x.Obj, y.Obj, m.ObjCon, x.UB, y.LB) == (0.3, 0.30000000000000004, -0.3, 0.3, 0.7)
    assert [m.getCoeff(a, x), m.getCoeff(a, y), m.getCoeff(b, x)] == [0.99, 1.14, 1e-16]
    assert (a.RHS, b.RHS) == (0.9899999999999999, 0.7)
    assert m.getSOS(m.getSOSs()[0])[2] == [5.0]
    m = read(tmp_path / "exact.lp")
    assert m.getSOS(m.getSOSs()[0])[2] == [5.0] and m.getVars()[0].Obj == 0.3


MALFORMED = [
    ("missing.mps", None, "no such file"),
    ("empty.mps", b"", r"it ends before ENDATA \(is it cut short\?\)"),
    ("empty.lp", b"", "it does not begin with Minimize or Maximize"),
    ("garbage.mps", b"garbage here\nmore\n", "Unknown image garbage here at line 1"),
    ("garbage.lp", b"garbage here\nmore\n", "it does not begin with Minimize or Maximize"),
    ("bytes.mps", bytes(range(256)) * 4, "it is not a text file"),
    ("cut.lp", b"Minimize\n obj: x\nSubject To\n c: x >= 1\n", r"it does not end with End \(is it cut short\?\)"),
    ("cut_in_row.lp", b"Minimize\n obj: x\nSubject To\n c: x >=", r"it does not end with End"),
    ("long.lp", b"Minimize\n obj: " + b"x" * 600 + b"\nSubject To\n c: x >= 1\nEnd\n",
     "line 2: a word of more than 255 characters"),
    ("sense_only.lp", b"Minimize\n obj: x\nSubject To\n c: x >=\nEnd\n",
     "line 5: a constraint's sense without its right-hand side"),
    ("range.lp", b"Minimize\n obj: x\nSubject To\n c: -3 <= x <= 4\nEnd\n",
     "line 4: 'x' where a constraint's right-hand side should be"),
    ("repeated.lp", b"Minimize\n obj: x\nSubject To\n c: x >= 1\n c: x >= 2\nEnd\n",
     "constraint names are missing for some, repeated or not valid"),
    ("bracket.lp", b"Minimize\n obj: x + [ x ^ 2\nSubject To\n c: x >= 1\nEnd\n", r"'\[' without '\]'"),
    ("huge.lp", b"Minimize\n obj: 1e400 x\nSubject To\n c: x >= 1\nEnd\n", "a coefficient is infinite or not a number"),
    ("number.mps", b"NAME q\nROWS\n N obj\n L c\nCOLUMNS\n x obj abc c 1\nRHS\nENDATA\n", "Bad image at line 6"),
    ("section.mps", b"NAME q\nROWS\n N obj\nFOO\nRHS\nENDATA\n", "Bad image at line 4 < FOO >"),
    ("objsense.mps", b"NAME q\nOBJSENSE\n UP\nROWS\n N obj\nRHS\nENDATA\n", r"line 3: 'UP' is no objective sense"),
    ("quadratic.mps", b"NAME q\nROWS\n N obj\nCOLUMNS\n x obj 1\nRHS\nQUADOBJ\n x z 1\nENDATA\n",
     "line 8: no column 'z'"),
    ("no_rhs.mps", b"NAME q\nROWS\n N obj\nCOLUMNS\n x obj 1\nENDATA\n",
     r"it has no RHS section \(COIN-OR's reader needs one"),
    ("qsection.mps", b"NAME q\nROWS\n N obj\nRHS\nQSECTION obj\nENDATA\n", "line 5: the section QSECTION is not read"),
    ("damaged.mps.gz", b"\x1f\x8b" + b"garbage" * 10, r"its compressed data is damaged"),
]


@pytest.mark.parametrize("name, content, message", MALFORMED, ids=[c[0] for c in MALFORMED])
def test_malformed_files_are_refused(tmp_path, name, content, message):
    path = tmp_path / name
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(TavrinError) as got:
        read(path)
    assert got.value.errno == TVR.ERROR_FILE_READ
    assert got.value.message.startswith(f"TVRreadmodel: Unable to read '{path}': ")
    assert re.search(message, got.value.message), got.value.message


def test_a_repeated_sos_member_is_refused_as_the_adder_refuses_it(tmp_path):
    path = tmp_path / "sos.lp"
    path.write_text("Minimize\n obj: x + y\nSubject To\n c: x + y <= 4\nBounds\n x <= 4\n y <= 4\n"
                    "SOS\n s1: S1:: x:1 y:2 x:3\nEnd\n")
    with pytest.raises(TavrinError) as got:
        read(path)
    assert (got.value.errno, got.value.message) == (TVR.ERROR_DUPLICATES,
                                                    "TVRreadmodel: Duplicate variable in an SOS constraint")


# COIN-OR's LP reader sorts a set's members by weight: the weights as written were paired with the
# sorted members (x1:9 x2:7 read back as x2:9 x1:7), and the set changed.
@pytest.mark.parametrize("suffix", [".lp", ".mps"])
@pytest.mark.parametrize("weights", [[1, 9, 7], [3, 2, 1], [0.5, 2.5, 1.5, -1]])
def test_sos_members_keep_their_weights_in_any_order(tmp_path, suffix, weights):
    m = Model("sets")
    x = [m.addVar(lb=-5, ub=5, vtype="I", name=f"x{j}") for j in range(len(weights))]
    m.addSOS(TVR.SOS_TYPE2, x, weights)
    m.addSOS(TVR.SOS_TYPE1, x[::-1], weights)
    m.write(str(tmp_path / ("sets" + suffix)))
    again = read(str(tmp_path / ("sets" + suffix)))
    for original, back in zip(m.getSOSs(), again.getSOSs()):
        kind, members, written = m.getSOS(original)
        kind_back, members_back, read_back = again.getSOS(back)
        assert kind_back == kind
        assert [(v.VarName, w) for v, w in zip(members_back, read_back)] == [
            (v.VarName, w) for v, w in zip(members, written)]


def test_cut_short_compressed_files_and_other_kinds_are_refused(tmp_path):
    text = b"NAME q\nROWS\n N obj\n" + b"".join(b" L c%d\n" % i for i in range(2000)) + b"ENDATA\n"
    packed = gzip.compress(text)
    (tmp_path / "cut.mps.gz").write_bytes(packed[:len(packed) // 2])
    with pytest.raises(TavrinError, match=r"its compressed data ends early \(is it cut short\?\)$"):
        read(tmp_path / "cut.mps.gz")
    (tmp_path / "folder.lp").mkdir()
    with pytest.raises(TavrinError, match="it is a directory$"):
        read(tmp_path / "folder.lp")
    for name in ("model.txt", "p0033.gz", "model"):
        with pytest.raises(TavrinError) as got:
            read(tmp_path / name)
        assert got.value.errno == TVR.ERROR_INVALID_ARGUMENT
        assert got.value.message == (f"TVRreadmodel: Cannot read '{tmp_path / name}' as a model: model files are .mps "
                                     "or .lp, also gzip-compressed (.mps.gz, .lp.gz)")
    with pytest.raises(TavrinError, match="Environment is in invalid or closed state"):
        env = Env()
        env.close()
        read(DATA / "netlib" / "afiro.mps.gz", env)


def test_model_read_names_the_files_it_reads():
    m = Model()
    for name, hint in (("uc.mps", True), ("uc.lp.gz", True), ("uc.sol", False)):
        with pytest.raises(TavrinError) as got:
            m.read(name)
        expected = (f"TVRread: Cannot read files of the type of '{name}' into a model: it reads start values (.mst), "
                    "a basis (.bas) and parameter settings (.prm)")
        if hint:
            expected += "; a model file makes a new model with tavrinpy.read()"
        assert (got.value.errno, got.value.message) == (TVR.ERROR_INVALID_ARGUMENT, expected)


def test_nlfunc_is_reachable_from_the_package():
    code = "import tavrinpy; print(tavrinpy.nlfunc.sin is tavrinpy._helpers.sin, 'nlfunc' in dir(tavrinpy))"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert (out.returncode, out.stdout) == (0, "True True\n"), out.stderr


@pytest.mark.after_suite
def test_every_solved_model_reads_back_as_the_same_model(tmp_path):
    """Each model the suite solved, read from the files Model.write made of it, writes the same files."""
    models = solved_models()
    if not models:
        pytest.skip("no model was solved before this test: run it with the whole suite")
    failures = []
    for solved in models:
        for suffix, path in solved.files.items():
            again = tmp_path / ("again" + suffix)
            read(path).write(str(again))
            if again.read_text() != path.read_text():
                failures.append(f"{solved.origin} ({path})")
    assert not failures, "\n".join(failures)
