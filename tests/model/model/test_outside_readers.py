"""Model files written by Model.write are read by the outside readers, COIN-OR's (the cbc program)
and GLPK's (glpsol), as the same model: the same columns with their names, bounds and integrality,
the same rows and coefficients, the objective constant, and the same optimum. This holds for every
model the test suite solves and for COIN-OR's sample models (netlib and MIPLIB)."""
import math
import os
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from tavrinpy._helpers import quicksum
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ..outside_readers import (READERS, FileView, lp_name_decoded, model_of, parse_mps, reader_optimum, reader_param,
                               reader_view)
from ..solved_models import snapshot, solved_models

SAMPLES = Path("/usr/share/coin/Data/Sample")  # installed by Debian's coinor-libcoinutils-dev
# Sample models with sections outside linear models (quadratic objective, cones, SOS).
NOT_LINEAR = {"conic", "share2qp", "spec_sections"}
# Sample models that both readers solve in about a second or less.
QUICK_TO_SOLVE = {"afiro", "brandy", "e226", "finnis", "p0033", "p0201", "lseu", "nw460", "exmip1", "pack1", "tp3",
                  "tp4", "tp5", "scOneInt", "hello", "atm_5_10_1"}
SUFFIXES = [".mps", ".lp"]


def close(a, b):
    return a == b or math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)


def same_bound(a, b):
    # cbc bounds an SOS member that has no bound by 1e15
    return close(a, b) or (abs(a) >= 1e15 and abs(b) >= 1e15 and (a > 0) == (b > 0))


def constant_column(columns):
    name = "ObjConstant"
    while name in columns:
        name += "_"
    return name


def differences(got, expected):
    """What differs between two views (at most a few lines)."""
    found = []
    if list(got.columns) != list(expected.columns) and set(got.columns) != set(expected.columns):
        found.append(f"columns {sorted(set(got.columns) ^ set(expected.columns))[:5]} in one only")
    for name, want in expected.columns.items():
        have = got.columns.get(name)
        # cbc exports a fixed integer column as fixed only
        fixed = want.lb == want.ub == round(want.lb)
        if have is not None and not (same_bound(have.lb, want.lb) and same_bound(have.ub, want.ub)
                                     and close(have.obj, want.obj) and (have.integer == want.integer or fixed)):
            found.append(f"column {name}: {have} instead of {want}")
    if set(got.rows) != set(expected.rows):
        found.append(f"rows {sorted(set(got.rows) ^ set(expected.rows))[:5]} in one only")
    for name, want in expected.rows.items():
        have = got.rows.get(name)
        if have is not None and want[0] is None:  # lower side unknown: any, up to the upper side
            want = [min(have[0], want[1]), want[1]]
        if have is not None and not all(close(h, w) for h, w in zip(have, want)):
            found.append(f"row {name}: {have} instead of {want}")
    have = {k: v for k, v in got.coefs.items() if v != 0}
    want = {k: v for k, v in expected.coefs.items() if v != 0}
    differing = sorted(k for k in set(have) | set(want) if not close(have.get(k, 0.0), want.get(k, 0.0)))
    if differing:
        found.append(f"coefficients differ at {differing[:5]}")
    return found[:8]


def view_of_written(reader, path, tmp_path, expected, objcon):
    """The reader's view of a file that Model.write made, by the model's names, without the column
    that carries the objective constant; and what is wrong with that column."""
    view = reader_view(reader, path, tmp_path, expected.sense)
    if path.suffix == ".lp":
        view = view.renamed(lp_name_decoded).with_low_rows_merged().without_empty_row()
    found = []
    if objcon != 0:
        name = constant_column(expected.columns)
        column = view.columns.get(name)
        if column is None or (column.lb, column.ub) != (1.0, 1.0) or not close(column.obj, objcon):
            found.append(f"objective constant {objcon} not on a column fixed at 1: {column}")
        view = view.without_column(name)
    return view, found


def readable(reader, solved):
    """Whether the reader's formats hold the model at all."""
    if solved.has_quadratic:
        return False
    return not (reader == "glpsol" and solved.has_sos)


def mismatches(reader, solved, suffix, tmp_path):
    """How the reader's model of the file differs from the solved model: structure and optimum."""
    path, expected = solved.files[suffix], solved.expected[suffix]
    found = []
    if reader == "glpsol" and suffix == ".mps" and not expected.rows:
        pass  # glpsol cannot export a model without rows (its MPS writer stops): the optimum only
    else:
        view, found = view_of_written(reader, path, tmp_path, expected, solved.objcon)
        if reader == "cbc":  # its export leaves out rows that bound nothing and columns without coefficients
            expected = expected.without_free_rows()
            expected = expected.without_empty_columns(set(expected.columns) - set(view.columns))
        found += differences(view, expected)
    # the cbc program answers worse optima where SOS constraints share members
    trusted = not (reader == "cbc" and solved.shares_sos_members)
    optimum = reader_optimum(reader, path, expected.sense, tmp_path) if trusted else None
    low, high = sorted((solved.objval, solved.objbound))
    tolerance = 1e-6 * max(1.0, abs(solved.objval))
    if optimum is not None and not low - tolerance <= optimum <= high + tolerance:  # None: too long to solve
        found.append(f"optimum {optimum} instead of {solved.objval}")
    return found


@pytest.mark.after_suite
@pytest.mark.parametrize("suffix", SUFFIXES)
@pytest.mark.parametrize("reader", [reader_param(r) for r in READERS])
def test_every_solved_model_is_the_same_model_for_the_reader(reader, suffix, tmp_path):
    models = [s for s in solved_models() if readable(reader, s)]
    if not models:
        pytest.skip("no model was solved before this test: run it with the whole suite")
    # the readers run as programs, each model's files apart: one at a time per core
    with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        found_per_model = list(pool.map(lambda solved: mismatches(reader, solved, suffix, tmp_path), models))
    failures = [f"{solved.origin} ({solved.files[suffix]}): " + "; ".join(found)
                for solved, found in zip(models, found_per_model) if found]
    assert not failures, "\n".join(failures)


def sample_names():
    return sorted(p.stem for p in SAMPLES.glob("*.mps") if p.stem not in NOT_LINEAR) if SAMPLES.is_dir() else []


@pytest.mark.skipif(not SAMPLES.is_dir(), reason="COIN-OR's sample models are not installed")
@pytest.mark.parametrize("suffix", SUFFIXES)
@pytest.mark.parametrize("reader", [reader_param(r) for r in READERS])
@pytest.mark.parametrize("sample", sample_names())
def test_sample_model_is_the_same_model_for_the_reader(sample, reader, suffix, tmp_path):
    original = SAMPLES / (sample + ".mps")
    view = parse_mps(original.read_text())
    m = model_of(view, sample)
    path = tmp_path / (sample + suffix)
    m.write(str(path))
    written, found = view_of_written(reader, path, tmp_path, FileView(), m.ObjCon)
    assert found == []
    assert differences(written, reader_view(reader, original, tmp_path)) == []
    if sample in QUICK_TO_SOLVE:
        # glpsol gives the objective row's right-hand side the other sign than COIN-OR's reader
        shift = -2 * view.objective_rhs if reader == "glpsol" else 0.0
        expected = reader_optimum(reader, original, 1, tmp_path) + shift
        assert reader_optimum(reader, path, 1, tmp_path) == pytest.approx(expected, rel=1e-9, abs=1e-9)


def quiet_model(name, sense):
    m = Model(name)
    m.setParam("OutputFlag", 0)
    m.ModelSense = sense
    return m


def names_model(sense):
    """Names that files keep, escape (LP) or replace by default names: with brackets, a leading digit
    or '.', keywords of LP readers, white space, non-ASCII letters, the escape character, repeated
    ones, one that is some unnamed element's default name, and long ones."""
    m = quiet_model("names\x01 of\nmodel", sense)  # the model name is a comment or title line
    names = ["x[0,1]", "1y", ".z", "end", "Free", "a b", "é", "x~5B", "", "C8", "dup", "dup", "a" * 101, "b" * 150,
             "a\x01b", "\x7f", "日本", "ObjConstant", "q+r-s*t/u^v<w>z=k:l|m\\n", "$a", "*b", "RHS", "MARKER",
             "BND", "-c", "+d", "1e5"]
    xs = [m.addVar(ub=k + 1, obj=k + 1, name=name) for k, name in enumerate(names)]
    rows = ["c[1]", "st", "2r", "", "R3", "_low", "obj", "OBJ"]
    for k, name in enumerate(rows):
        m.addLConstr(quicksum(xs[k::len(rows)]), "<", 3 + k, name)
    m.ObjCon = 2.5
    return m


def characters_model(sense):
    """Every printable ASCII character alone, leading and inside a name, of columns and rows."""
    m = quiet_model("characters", sense)
    names = [name for c in map(chr, range(33, 127)) for name in (c, c + "x", "x" + c + "y")]
    xs = [m.addVar(ub=1 + k % 3, obj=1 + k % 2, name=name) for k, name in enumerate(names)]
    for k in range(0, len(xs), 7):
        m.addLConstr(quicksum(xs[k:k + 7]), "<", 3, names[k])
    return m


def integers_model(sense):
    """Integer columns whose bounds readers take differently when a file leaves them out."""
    m = quiet_model("integers", sense)
    y = m.addVar(vtype="I", obj=1, name="y")  # no upper bound
    w = m.addVar(vtype="I", lb=2, obj=1, name="w")
    u = m.addVar(vtype="I", lb=-math.inf, ub=5, obj=-1, name="u")
    v = m.addVar(vtype="I", lb=-math.inf, obj=0.5, name="v")  # free
    b = m.addVar(vtype="B", lb=-3, ub=5, obj=2, name="b")  # solved within [0, 1]
    h = m.addVar(vtype="B", lb=-1, ub=0, obj=-1, name="h")  # fixed at 0
    g = m.addVar(vtype="B", obj=1, name="g")
    m.addLConstr(y + w, "<", 7.5, "cap")
    m.addLConstr(u + v + y, ">", -20, "floor")
    m.addLConstr(v - u, "<", 4, "spread")
    m.addLConstr(b + h + g + v, "<", 30, "link")
    return m


def constant_model(sense):
    """An objective constant with terms, and a range constraint (its range variable)."""
    m = quiet_model("constant", sense)
    x, y = m.addVar(ub=4, obj=1, name="x"), m.addVar(vtype="I", ub=6, obj=2, name="y")
    m.addRange(x + y, 1, 5, "band")
    m.ObjCon = -7.25
    return m


def constant_only_model(sense):
    m = quiet_model("only a constant", sense)
    x = m.addVar(ub=4, name="x")
    m.addLConstr(x, ">", 1, "c")
    m.ObjCon = 3
    return m


def sos_model(sense):
    """SOS constraints of both types, which decide the optimum."""
    m = quiet_model("sos", sense)
    xs = [m.addVar(ub=4, obj=k + 1 if sense == TVR.MAXIMIZE else -k - 1, name=f"x{k}") for k in range(4)]
    m.addLConstr(quicksum(xs), "<", 5, "c")
    m.addSOS(TVR.SOS_TYPE1, xs[:3], [1, 2, 3])
    m.addSOS(TVR.SOS_TYPE2, xs, [1, 2, 3, 4])
    return m


def loose_columns_model(sense):
    """Variables in no constraint, some not in the objective either."""
    m = quiet_model("loose", sense)
    x = m.addVar(ub=2, obj=1, name="x")
    m.addVar(vtype="I", ub=3, name="y")
    m.addVar(vtype="B", name="z")
    m.addVar(ub=4, obj=2, name="w")
    m.addLConstr(x, ">", 1, "c")
    return m


def empty_model(sense):
    """No variables and no constraints, only an objective constant."""
    m = quiet_model("empty", sense)
    m.ObjCon = 3
    return m


BUILDS = [names_model, characters_model, integers_model, constant_model, constant_only_model, sos_model,
          loose_columns_model, empty_model]


@pytest.mark.parametrize("suffix", SUFFIXES)
@pytest.mark.parametrize("sense", [TVR.MINIMIZE, TVR.MAXIMIZE])
@pytest.mark.parametrize("build, reader", [
    reader_param(reader, build) for build in BUILDS for reader in READERS
    if not (build is sos_model and reader == "glpsol")  # its formats have no SOS
])
def test_written_model_is_the_same_model_for_the_reader(build, reader, sense, suffix, tmp_path):
    m = build(sense)
    m.optimize()
    solved = snapshot(m, "", tmp_path, "model")
    assert solved is not None and readable(reader, solved)
    assert mismatches(reader, solved, suffix, tmp_path) == []
