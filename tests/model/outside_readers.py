"""The outside readers of model files, run as programs: COIN-OR's (the cbc program) and GLPK's
(glpsol). Each gives its view of a file (what it read, exported again as MPS) and its optimum.

Known limits of these readers, which the helpers here work around and the README states:
- glpsol refuses an OBJSENSE section and cbc ignores it: both are given the sense on the command
  line, and glpsol gets the file without that section.
- glpsol reads no quadratic, SOS or semi-continuous sections.
- cbc aborts on some models with SOS constraints, and answers worse optima where SOS constraints
  share members.
"""
import gzip
import math
import os
import re
import shutil
import signal
import subprocess
from dataclasses import dataclass, field

import pytest

from tavrinpy._core import LinExpr
from tavrinpy._model import Model

CBC = shutil.which("cbc")
CLP = shutil.which("clp")
GLPSOL = shutil.which("glpsol")
READERS = ["cbc", "glpsol"]
INFINITY = 1e30


def reader_param(name, *before):
    """Parameter values ending in a reader's name that skip the test cleanly when its program is missing."""
    missing = {"cbc": CBC, "glpsol": GLPSOL}[name] is None
    return pytest.param(*before, name, marks=pytest.mark.skipif(missing, reason=f"the {name} program is not installed"))


def lp_name_decoded(name):
    """The name that an LP file's name stands for: '~' and two hex digits are one byte."""
    raw = bytearray()
    k = 0
    while k < len(name):
        if name[k] == "~":
            raw.append(int(name[k + 1:k + 3], 16))
            k += 3
        else:
            raw += name[k].encode()
            k += 1
    return raw.decode()


@dataclass
class Column:
    lb: float = 0.0
    ub: float = math.inf
    integer: bool = False
    obj: float = 0.0


@dataclass
class FileView:
    """A linear model as a reader holds it: columns and rows by name, in order."""
    columns: dict = field(default_factory=dict)
    rows: dict = field(default_factory=dict)  # name -> [lower, upper]
    coefs: dict = field(default_factory=dict)  # (row, column) -> value
    sense: int = 1
    objective_rhs: float = 0.0
    other_sections: set = field(default_factory=set)

    def renamed(self, rename):
        """The same view with every name passed through `rename`."""
        return FileView({rename(c): v for c, v in self.columns.items()}, {rename(r): v for r, v in self.rows.items()},
                        {(rename(r), rename(c)): v for (r, c), v in self.coefs.items()}, self.sense,
                        self.objective_rhs, self.other_sections)

    def with_low_rows_merged(self):
        """The two-sided rows that an LP file writes as two rows ("<name>_low" its lower side) as one."""
        lows = {r for r in self.rows if r.endswith("_low") and r[:-4] in self.rows}
        rows = {r: list(b) for r, b in self.rows.items() if r not in lows}
        for low in lows:
            rows[low[:-4]][0] = self.rows[low][0]
        return FileView(self.columns, rows, {k: v for k, v in self.coefs.items() if k[0] not in lows}, self.sense,
                        self.objective_rhs, self.other_sections)

    def without_empty_row(self):
        """Without the empty row that an LP file holds for a model without constraints."""
        if list(self.rows) != ["EmptyRow"]:
            return self
        return FileView(self.columns, {}, {}, self.sense, self.objective_rhs, self.other_sections)

    def without_empty_columns(self, names):
        """Without those of the named columns that have no coefficient, not even in the objective."""
        used = {c for _, c in self.coefs} | {c for c, v in self.columns.items() if v.obj != 0}
        drop = set(names) - used
        return FileView({c: v for c, v in self.columns.items() if c not in drop}, self.rows, self.coefs, self.sense,
                        self.objective_rhs, self.other_sections)

    def without_free_rows(self):
        """Without the rows that bound nothing, which COIN-OR's export leaves out."""
        free = {r for r, (lower, upper) in self.rows.items()  # None: a lower side the attributes do not show
                if (lower is None or lower <= -INFINITY) and upper is not None and upper >= INFINITY}
        return FileView(self.columns, {r: b for r, b in self.rows.items() if r not in free},
                        {k: v for k, v in self.coefs.items() if k[0] not in free}, self.sense, self.objective_rhs,
                        self.other_sections)

    def without_column(self, name):
        return FileView({c: v for c, v in self.columns.items() if c != name}, self.rows,
                        {k: v for k, v in self.coefs.items() if k[1] != name}, self.sense, self.objective_rhs,
                        self.other_sections)


def _number(text):
    value = float(text)
    return math.inf if value >= INFINITY else -math.inf if value <= -INFINITY else value


def _row_bounds(kind, rhs, rng):
    if rng is None:
        return {"E": [rhs, rhs], "L": [-math.inf, rhs], "G": [rhs, math.inf]}[kind]
    if kind == "E":
        return [rhs, rhs + rng] if rng > 0 else [rhs + rng, rhs]
    return [rhs - abs(rng), rhs] if kind == "L" else [rhs, rhs + abs(rng)]


def parse_mps(text):
    """A free-format MPS text (names without white space) as a FileView. Free rows other than the
    objective are dropped, as the readers drop them; an integer column without any bound is binary,
    as both readers take it."""
    view = FileView()
    kinds, rhs, ranges, set_lower, bounded = {}, {}, {}, set(), set()
    objective, section, integer = None, None, False
    for line in text.splitlines():
        if not line.strip() or line.startswith("*"):
            continue
        words = line.removesuffix(" $ empty column").split()  # glpsol's remark on a column
        if not line[0].isspace():
            section = words[0]
            if section == "OBJSENSE" and len(words) > 1:
                view.sense = -1 if words[1].startswith("MAX") else 1
            if section not in ("NAME", "OBJSENSE", "ROWS", "COLUMNS", "RHS", "RANGES", "BOUNDS", "ENDATA"):
                view.other_sections.add(section)
            continue
        if section == "OBJSENSE":
            view.sense = -1 if words[0].startswith("MAX") else 1
        elif section == "ROWS":
            kind, name = words[0], words[1]
            if kind == "N":
                objective = objective or name
                kinds[name] = "N"
            else:
                kinds[name] = kind
                view.rows[name] = None
        elif section == "COLUMNS":
            if len(words) > 1 and words[1] == "'MARKER'":
                integer = words[2] == "'INTORG'"
                continue
            column = view.columns.setdefault(words[0], Column(integer=integer))
            for row, value in zip(words[1::2], words[2::2]):
                if row == objective:
                    column.obj = _number(value)
                elif kinds[row] != "N":
                    view.coefs[(row, words[0])] = _number(value)
        elif section in ("RHS", "RANGES"):
            pairs = words[1:] if len(words) % 2 else words
            for row, value in zip(pairs[::2], pairs[1::2]):
                if row == objective:
                    view.objective_rhs = _number(value)
                elif kinds[row] != "N":
                    (rhs if section == "RHS" else ranges)[row] = _number(value)
        elif section == "BOUNDS":
            kind = words[0]
            if kind in ("FR", "MI", "PL", "BV") and len(words) < 4:
                name, value = words[-1] if len(words) == 2 else words[2], None
            else:
                name, value = words[-2], _number(words[-1])
            column = view.columns[name]
            bounded.add(name)
            if kind in ("UP", "UI"):
                if value < 0 and column.lb == 0 and name not in set_lower:
                    column.lb = -math.inf
                column.ub = value
            elif kind in ("LO", "LI"):
                column.lb = value
                set_lower.add(name)
            elif kind == "FX":
                column.lb = column.ub = value
            elif kind == "FR":
                column.lb, column.ub = -math.inf, math.inf
            elif kind == "MI":
                column.lb = -math.inf
            elif kind == "PL":
                column.ub = math.inf
            elif kind == "BV":
                column.lb, column.ub = 0.0, 1.0
            else:
                view.other_sections.add("BOUNDS " + kind)
            column.integer = column.integer or kind in ("UI", "LI", "BV")
    for name in view.rows:
        view.rows[name] = _row_bounds(kinds[name], rhs.get(name, 0.0), ranges.get(name))
    for name, column in view.columns.items():
        if column.integer and name not in bounded:
            column.ub = 1.0
    return view


class ReaderAborted(AssertionError):
    """The reader stopped on an assertion of its own (SIGABRT) after reading the file."""


def _run(args):
    # the readers run as users run them: not under the sanitizer runtime that a sanitized test run
    # preloads, which slowed the cbc program past its own time limit
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run(args, capture_output=True, text=True, timeout=600, env=env)
    log = done.stdout + done.stderr
    if done.returncode == -signal.SIGABRT:
        raise ReaderAborted(log)
    assert done.returncode == 0, log
    # cbc reports what it could not read and carries on
    assert not re.search(r"Bad image|### |read with [1-9]\d* errors|There were .* errors", log), log
    return log


def _glpsol_input(path, tmp_path):
    """glpsol's format option and the file as it can take it: without an OBJSENSE section."""
    if path.suffix == ".lp":
        return ["--cpxlp", str(path)]
    text = path.read_text()
    plain = re.sub(r"^OBJSENSE( \S+)?\n( +\S+\n)?", "", text, flags=re.M)
    if plain == text:
        return ["--freemps", str(path)]
    copy = tmp_path / ("glpsol-" + path.name)
    copy.write_text(plain)
    return ["--freemps", str(copy)]


def _cbc_sense(path, sense):
    # cbc takes the sense from an LP file, and ignores it in an MPS file
    return ["-max"] if path.suffix == ".mps" and sense < 0 else []


def reader_view(reader, path, tmp_path, sense=1):
    """What the reader read from the file, as it exports it again in MPS; objective coefficients
    as the file gives them for the model's `sense` (cbc exports a maximising LP file minimising)."""
    out = tmp_path / f"{reader}-{path.stem}-view.mps"
    if reader == "cbc":
        _run([CBC, str(path), "-presolve", "off", "-export", str(out)])
        packed = out.with_name(out.name + ".gz")  # cbc packs what it writes when it can
        text = gzip.decompress(packed.read_bytes()).decode() if packed.exists() else out.read_text()
        if path.suffix == ".lp" and sense < 0:
            view = parse_mps(text)
            for column in view.columns.values():
                column.obj = -column.obj
            return view
    else:
        _run([GLPSOL, *_glpsol_input(path, tmp_path), "--check", "--wfreemps", str(out)])
        text = out.read_text()
    return parse_mps(text)


def reader_optimum(reader, path, sense, tmp_path, seconds=30):
    """The reader's optimal objective value of the model in the file, solved in `sense`; None when
    the reader does not finish within `seconds`."""
    out = tmp_path / f"{reader}-{path.stem}-solution.txt"
    if reader == "cbc":
        try:
            _run([CBC, str(path), *_cbc_sense(path, sense), "-sec", str(seconds), "-solve", "-solu", str(out)])
            first = out.read_text().splitlines()[0]
            if first.startswith("Integer infeasible"):
                # its preprocessing calls some feasible models with range variables infeasible
                _run([CBC, str(path), *_cbc_sense(path, sense), "-sec", str(seconds), "-preprocess", "off",
                      "-solve", "-solu", str(out)])
        except ReaderAborted:  # the program's own assertions fire on some models with SOS constraints
            return None
        first = out.read_text().splitlines()[0]
        if first.startswith("Stopped on time"):
            return None
        assert first.startswith("Optimal - objective value "), first
        return float(first.split()[-1])
    sense_arg = ["--max"] if sense < 0 else ["--min"]
    _run([GLPSOL, *_glpsol_input(path, tmp_path), *sense_arg, "--tmlim", str(seconds), "-o", str(out)])
    text = out.read_text()
    if re.search(r"^Status: +(INTEGER NON-OPTIMAL|UNDEFINED|INTEGER UNDEFINED)", text, re.M):
        return None
    assert re.search(r"^Status: +(INTEGER )?OPTIMAL", text, re.M), text
    return float(re.search(r"^Objective: +\S+ = (\S+)", text, re.M).group(1))


def model_of(view, name):
    """A Model holding the linear model of a view, two-sided rows without range variables; the
    objective constant as COIN-OR's reader takes it from the objective row's right-hand side."""
    m = Model(name)
    m.setParam("OutputFlag", 0)
    m.setParam("UpdateMode", 0)
    columns = {}
    for col, c in view.columns.items():
        columns[col] = m.addVar(lb=c.lb, ub=c.ub, obj=c.obj, vtype="I" if c.integer else "C", name=col)
    m.update()
    terms = {row: ([], []) for row in view.rows}
    for (row, col), value in view.coefs.items():
        terms[row][0].append(value)
        terms[row][1].append(columns[col])
    for row, (lower, upper) in view.rows.items():
        expr = LinExpr(*terms[row])
        if lower == upper:
            m.addLConstr(expr, "=", upper, row)
        elif lower == -math.inf:
            m.addLConstr(expr, "<", upper, row)
        elif upper == math.inf:
            m.addLConstr(expr, ">", lower, row)
        else:
            m.addRange(expr, lower, upper, row)
    m.ModelSense = view.sense
    m.ObjCon = -view.objective_rhs
    m.update()
    return m


def clp_optimum(path):
    """The clp program's optimal objective value of the (quadratic) program in the MPS file."""
    log = _run([CLP, str(path), "-solve"])
    return float(re.search(r"^Optimal objective +(\S+)", log, re.M).group(1))
