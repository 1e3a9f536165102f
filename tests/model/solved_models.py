"""Every model that the test suite solves to optimality, kept as the model files `Model.write`
makes of it and the model as its attributes give it, for the round trip through the outside
readers (model/test_outside_readers.py checks them after the rest of the suite has run). A suite run
in several processes at once (make test) keeps them in the folder TAVRINPY_SOLVED_MODELS names, each
process in a folder of its own there, and the checks, run last in a process of their own, read what
every process kept."""
import hashlib
import math
import os
import pickle
from dataclasses import dataclass
from pathlib import Path

from tavrinpy._exception import TavrinError
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from .outside_readers import Column, FileView

# Solved models bigger than this are left out: their attributes are read element by element.
MAX_ELEMENTS = 5000
LP_NAME_LIMIT = 100
MPS_NAME_LIMIT = 159
SHARED_FOLDER = os.environ.get("TAVRINPY_SOLVED_MODELS") or None


@dataclass
class SolvedModel:
    origin: str  # the test that solved it
    files: dict  # ".mps"/".lp" -> Path
    expected: dict  # suffix -> FileView, by the names the model's elements have in that file
    objcon: float
    objval: float
    objbound: float
    is_mip: bool
    has_sos: bool
    shares_sos_members: bool  # a variable in more than one SOS constraint
    has_quadratic: bool


_solved = []
_seen_files = set()


def solved_models():
    if SHARED_FOLDER is None:
        return list(_solved)
    # one model of each pair of files, whichever process kept it
    kept = {path.name: path for path in sorted(Path(SHARED_FOLDER).glob("*/*.pickle"))}
    return [pickle.loads(path.read_bytes()) for path in kept.values()]


def _written_names(names, prefix, limit):
    """The names of elements in a file, as the model names them (LP files escape them): a name that
    is empty, repeated, or that the format cannot hold gets its default name, prefix and position."""
    out, seen = [None] * len(names), set()
    for i, name in enumerate(names):
        if name and name not in seen and limit(name):
            out[i] = name
            seen.add(name)
    for i, name in enumerate(out):
        if name is None:
            out[i] = f"{prefix}{i}"
            while out[i] in seen:
                out[i] += "_"
            seen.add(out[i])
    return out


def lp_escaped_length(name):
    keep = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!\"#$%&(),.;?@_'`{}")
    return sum(1 if chr(b) in keep else 3 for b in name.encode())


def _expected_view(m, suffix):
    vars, constrs = m.getVars(), m.getConstrs()
    if suffix == ".mps":
        def limit(name):
            printable = all(" " < c != "\x7f" for c in name)
            short = len(name.encode()) <= MPS_NAME_LIMIT
            return printable and short and not name.startswith("$") and name not in ("+", "-")
    else:
        def limit(name):
            return lp_escaped_length(name) <= LP_NAME_LIMIT
    vnames = _written_names(m.getAttr("VarName", vars), "C", limit)
    rnames = _written_names(m.getAttr("ConstrName", constrs), "R", limit)
    view = FileView(sense=m.ModelSense)
    for name, lb, ub, vtype, obj in zip(vnames, m.getAttr("LB", vars), m.getAttr("UB", vars),
                                        m.getAttr("VType", vars), m.getAttr("Obj", vars)):
        if vtype == "B":
            lb, ub = max(lb, 0.0), min(ub, 1.0)
        view.columns[name] = Column(lb, ub, vtype != "C", obj)
    for name, c, sense, rhs in zip(rnames, constrs, m.getAttr("Sense", constrs), m.getAttr("RHS", constrs)):
        # a "<" row can have a lower side (a two-sided row without range variable), which no
        # attribute shows: None
        view.rows[name] = {"=": [rhs, rhs], "<": [None, rhs], ">": [rhs, math.inf]}[sense]
        row = m.getRow(c)
        for k in range(row.size()):
            key = (name, vnames[row.getVar(k).__cindex__()])
            view.coefs[key] = view.coefs.get(key, 0.0) + row.getCoeff(k)
    return view


def snapshot(m, origin, folder, stem):
    """A model just solved, its model files written into `folder` as stem.mps and stem.lp; None when
    it is not optimal, not linear or mixed-integer linear with SOS (semi-continuous variables
    included), or too big to read back here."""
    if m.Status != TVR.OPTIMAL or m.NumVars + m.NumConstrs > MAX_ELEMENTS:
        return None
    if m.NumQConstrs or m.NumGenConstrs or m.NumNLConstrs or any(t in "SN" for t in m.getAttr("VType", m.getVars())):
        return None
    files = {}
    for suffix in (".mps", ".lp"):
        files[suffix] = folder / f"{stem}{suffix}"
        try:
            m.write(str(files[suffix]))
        except TavrinError:
            return None
    is_mip = bool(m.IsMIP)
    expected = {suffix: _expected_view(m, suffix) for suffix in files}
    members = [v.__cindex__() for s in m.getSOSs() for v in m.getSOS(s)[1]]
    return SolvedModel(origin, files, expected, m.ObjCon, m.ObjVal, m.ObjBound if is_mip else m.ObjVal, is_mip,
                       m.NumSOS > 0, len(set(members)) < len(members), m.NumQNZs > 0)


def record(m, origin, folder):
    """Keeps a model just solved, once for each pair of files."""
    solved = snapshot(m, origin, folder, f"model{len(_solved)}")
    if solved is None:
        return
    digest = hashlib.sha256(solved.files[".mps"].read_bytes() + solved.files[".lp"].read_bytes()).hexdigest()
    if digest not in _seen_files:  # many tests solve the same small model
        _seen_files.add(digest)
        _solved.append(solved)
        if SHARED_FOLDER is not None:
            (folder / f"{digest}.pickle").write_bytes(pickle.dumps(solved))


def recording_optimize(origin, folder):
    """`Model.optimize` that keeps the model it solved (only solves without a callback: a callback can
    add lazy constraints that the files do not hold)."""
    optimize = Model.__dict__["optimize"]

    def optimize_and_record(self, callback=None, wheres=None):
        result = optimize(self, callback, wheres)
        if callback is None:
            record(self, origin, folder)
        return result

    return optimize_and_record
