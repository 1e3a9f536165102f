"""Random small models over every kind of bound (infinite on either side, equal, crossed; continuous,
integer and binary columns), with rows of each sense, ranges, free and empty rows and columns in no row,
written as MPS and LP files: each file reads back with tavrinpy.read as the same model (written again,
the same file) that solves to the same outcome, and where the model has an optimum the outside readers
(the cbc program, glpsol) find it too. Run as `python -m tests.fuzz.bound_files FIRST COUNT`: exits 3
with the faults and the drawn model where one was found."""
import math
import pathlib
import random
import sys
import tempfile

from tavrinpy import LinExpr, Model, TVR, read

from ..model.model_description import description
from ..model.outside_readers import reader_optimum
from .interpreters import seeds_checked

INF = math.inf
BOUNDS = [-INF, -3.0, -1.5, 0.0, 1.0, 2.5, 4.0, INF]


def drawn_model(seed):
    """The model of a seed and the text of what was drawn."""
    rng = random.Random(seed)
    m = Model(f"bounds{seed}")
    m.Params.OutputFlag = 0
    drawn = []
    xs = []
    for j in range(rng.randint(1, 6)):
        vtype = rng.choice("CCIB")
        if vtype == "B":  # a binary's bounds are written within [0, 1]
            lb, ub = rng.choice([(0.0, 1.0), (0.0, 0.0), (1.0, 1.0)])
        else:
            lb = rng.choice(BOUNDS)
            ub = lb if rng.random() < 0.25 else rng.choice(BOUNDS)
            if rng.random() < 0.8:  # mostly bounds that some point keeps
                lb, ub = sorted((lb, ub))
                lb, ub = (lb, ub) if lb < INF and ub > -INF else (-INF, INF)
        obj = rng.choice([0.0, 1.0, -1.0, 2.5, -0.5])
        xs.append(m.addVar(lb=lb, ub=ub, obj=obj, vtype=vtype, name=f"x{j}"))
        drawn.append(f"x{j} {vtype} [{lb}, {ub}] obj {obj}")
    for i in range(rng.randint(0, 4)):
        chosen = rng.sample(xs, rng.randint(0, len(xs)))
        coefs = [rng.choice([1.0, -1.0, 2.0, 0.5]) for _ in chosen]
        expr = LinExpr(coefs, chosen)
        kind = rng.choice(["<", ">", "=", "range", "free"])
        rhs = rng.choice([-2.0, 0.0, 3.0, 5.5])
        if kind == "range":
            m.addRange(expr, rhs - 4, rhs, f"r{i}")
        elif kind == "free":
            m.addRange(expr, -INF, INF, f"r{i}")
        else:
            m.addLConstr(expr, kind, rhs, f"r{i}")
        drawn.append(f"r{i}: {list(zip(coefs, [xs.index(v) for v in chosen]))} {kind} {rhs}")
    m.ModelSense = rng.choice([TVR.MINIMIZE, TVR.MAXIMIZE])
    m.ObjCon = rng.choice([0.0, 1.5])
    m.update()
    for k, v in enumerate(m.getVars()):  # range variables: files give them their default names
        if not v.VarName:
            v.VarName = f"C{k}"
    m.update()
    return m, "; ".join(drawn) + f"; sense {m.ModelSense}"


def outcome(m):
    m.optimize()
    return m.Status, (round(m.ObjVal, 6) if m.Status == TVR.OPTIMAL else None)


def readers_hold(m):
    """Whether the outside readers can hold every bound: none infinite on the wrong side or crossed
    (the cbc program refuses a crossed bound in MPS, glpsol takes -1e300 as a bound of its own), and
    none as far out as a free row's range variable (glpsol ends such MIPs off their optimum)."""
    return all(v.LB < INF and v.UB > -INF and v.LB <= v.UB and max(abs(v.LB), abs(v.UB)) < 1e25 or
               (v.LB, v.UB) == (-INF, INF) for v in m.getVars())


def as_written(m):
    """The model's description as its files keep it: a binary fixed at 0 or 1 is written (and read) as
    an integer within those bounds, as the files declare binaries by the bounds [0, 1]."""
    d = description(m)
    d["vars"] = [(name, lb, ub, obj, "I" if vtype == "B" and lb == ub else vtype)
                 for name, lb, ub, obj, vtype in d["vars"]]
    return d


def faults_of(seed):
    m, drawn = drawn_model(seed)
    faults = []
    expected = outcome(m)
    with tempfile.TemporaryDirectory() as d:
        for suffix in (".mps", ".lp"):
            path = pathlib.Path(d) / ("m" + suffix)
            m.write(str(path))
            try:
                again = read(path)
                again.Params.OutputFlag = 0
            except Exception as e:
                faults.append(f"{suffix} does not read back: {type(e).__name__}: {e}")
                continue
            if description(again) != as_written(m):
                faults.append(f"{suffix} reads back as another model")
            rewritten = path.with_name("again" + suffix)
            again.write(str(rewritten))
            if rewritten.read_text() != path.read_text():
                faults.append(f"{suffix} written again differs")
            got = outcome(again)
            if got != expected:
                faults.append(f"{suffix} read back solves to {got}, the model to {expected}")
            if expected[0] == TVR.OPTIMAL and readers_hold(m):
                for reader in ("cbc", "glpsol"):
                    try:
                        value = reader_optimum(reader, path, m.ModelSense, pathlib.Path(d))
                    except AssertionError as e:
                        faults.append(f"{reader} on {suffix}: {str(e)[-200:]}")
                        continue
                    if value is not None and abs(value - expected[1]) > 1e-6 * max(1.0, abs(value)):
                        faults.append(f"{reader} on {suffix}: optimum {value}, the model's {expected[1]}")
    return faults, drawn


if __name__ == "__main__":
    sys.exit(seeds_checked(int(sys.argv[1]), int(sys.argv[2]), faults_of))
