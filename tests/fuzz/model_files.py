"""Model files damaged at random, read with tavrinpy.read: each gives a model (which then writes both
formats) or a TavrinError, never a crash or another exception. Run as
`python -m tests.fuzz.model_files SEED COUNT`: the files written from a random model of that seed, each
damaged COUNT times; exits 1 with the damaged text when an outcome is neither. TAVRINPY_FUZZ_TRACE=1
prints each file's path before it is read (the files stay in the temporary folder)."""
import gzip
import os
import random
import re
import sys
import tempfile
import traceback
from pathlib import Path

from tavrinpy import Model, TavrinError, TVR, quicksum, read

WORDS = ["<=", ">=", "=", ":", "+", "-", "[", "]", "^", "*", "/", "/ 2", "\\", "inf", "-inf", "free", "1e400",
         "nan", "Bounds", "End", "st", "Subject To", "Minimize", "Maximize", "Generals", "Binaries", "Semis", "SOS",
         "S1::", "S2::", "x:1", ":", "::", "\n", "0", "1", "-3.5", "obj:", "c:", "2.5e", "1e308", "~", "~4", "ENDATA",
         "ROWS", "COLUMNS", "RHS", "RANGES", "BOUNDS", "QUADOBJ", "QCMATRIX", "QMATRIX", "OBJSENSE", "MAX", "SOS",
         " UP BND", " FR BND", " BV BND", " SC BND", " MI", "'MARKER'", "'INTORG'", "'INTEND'", "N", "L", "G", "E",
         "RHS", "RNG", "x" * 300, "y" * 40]
TRACE = os.environ.get("TAVRINPY_FUZZ_TRACE") == "1"


def random_model(rng):
    m = Model(f"fuzz{rng.randrange(100)}")
    m.Params.OutputFlag = 0
    n = rng.randint(1, 6)
    kinds = "CCIBSN"
    xs = [m.addVar(lb=rng.choice([0, -2, -TVR.INFINITY]), ub=rng.choice([4, 9.5, TVR.INFINITY]),
                   obj=rng.choice([0, 1, -2.5]), vtype=rng.choice(kinds),
                   name=rng.choice(["x", "y[1]", "end", "z"]) + str(j))
          for j in range(n)]
    m.update()
    for i in range(rng.randint(0, 4)):
        expr = quicksum(rng.choice([1, -2, 0.5]) * v for v in rng.sample(xs, rng.randint(1, n)))
        if rng.random() < 0.3:
            m.addRange(expr, -1, 5, f"r{i}")
        else:
            m.addConstr(expr <= rng.randint(1, 9) if rng.random() < 0.5 else expr >= -rng.randint(1, 9), f"c{i}")
    if n > 1 and rng.random() < 0.3:
        m.addSOS(TVR.SOS_TYPE1, xs[:2], [1, 2])
    if rng.random() < 0.3:
        m.addQConstr(xs[0] * xs[0] <= 4, "q")
    obj = quicksum(v.Obj * v for v in xs) + rng.choice([0, 3.5])
    if rng.random() < 0.3:
        obj += xs[-1] * xs[0]
    m.setObjective(obj, rng.choice([TVR.MINIMIZE, TVR.MAXIMIZE]))
    m.update()
    return m


def damaged(rng, text):
    words = re.findall(r"\S+|\s+", text)
    for _ in range(rng.randint(1, 4)):
        if not words:
            break
        k, action = rng.randrange(len(words)), rng.random()
        if action < 0.3:
            del words[k]
        elif action < 0.6:
            words.insert(k, rng.choice(WORDS) + " ")
        elif action < 0.75:
            words.insert(k, words[rng.randrange(len(words))])
        elif action < 0.85:
            words[k] = words[k].swapcase()
        else:
            words = words[:k]
    return "".join(words)


def main(seed, count):
    rng = random.Random(seed)
    folder = Path(tempfile.mkdtemp(prefix="model-files-"))
    model = random_model(rng)
    texts = {}
    for suffix in (".lp", ".mps"):
        model.write(str(folder / ("model" + suffix)))
        texts[suffix] = (folder / ("model" + suffix)).read_text()
    for k in range(count):
        suffix = rng.choice([".lp", ".mps"])
        text = damaged(rng, texts[suffix])
        compressed = rng.random() < 0.2
        path = folder / (f"damaged{k}" + suffix + (".gz" if compressed else ""))
        data = text.encode("utf-8", "surrogateescape")
        path.write_bytes(gzip.compress(data)[:rng.randint(10, 400)] if compressed and rng.random() < 0.3
                         else gzip.compress(data) if compressed else data)
        if TRACE:  # a crash leaves no other trace of the file
            print(path, flush=True)
        try:
            m = read(path)
            for out in (".lp", ".mps"):
                m.write(str(folder / ("again" + out)))
            m.dispose()
        except TavrinError:
            pass
        except Exception:
            print(f"seed {seed}, file {k} ({path.name}):\n{text}\n{traceback.format_exc()}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2])))
