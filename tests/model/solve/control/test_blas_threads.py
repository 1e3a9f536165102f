"""A threaded BLAS (OpenBLAS, the libblas.so.3 of a fresh Debian) runs on one thread while a solve
runs, on the LP, MIP and nonlinear paths, and has the count it had again afterwards, also after
solves on two threads at once; the reference BLAS, which has no thread count, solves alike. Each BLAS
in a fresh interpreter of its own: the library is chosen when the process loads it."""
import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from tavrinpy._tvr import TVR

ROOT = Path(__file__).parents[4]
REFERENCE = ["/usr/lib/x86_64-linux-gnu/blas", "/usr/lib/x86_64-linux-gnu/lapack"]
USERS_COUNT = 3  # what the user set the BLAS to before solving

CHILD = textwrap.dedent(f"""
    import ctypes, json, random, re, shutil, tempfile, threading
    from tavrinpy import Model, read
    from tavrinpy._tvr import TVR
    from tests.model.pooling_models import STANDARD, pooling_model

    loaded = sorted(set(re.findall(r"/\\S*libopenblas\\S*", open("/proc/self/maps").read())))
    blas = ctypes.CDLL(loaded[0]) if loaded else None
    if blas:
        blas.openblas_set_num_threads({USERS_COUNT})

    def count():
        return blas.openblas_get_num_threads() if blas else None

    def infeasible_lp():
        # ranged rows, two of them contradicting each other, over bounded and free columns
        R = random.Random(7)
        m = Model()
        x = [m.addVar(lb=R.choice([-TVR.INFINITY, -5.0, 0.0]), ub=R.choice([10.0, TVR.INFINITY])) for _ in range(120)]
        rows = [[(R.randint(-5, 5), v) for v in x if R.random() < 0.05] or [(1, x[0])] for _ in range(80)]
        for row in rows:
            m.addRange(sum(a * v for a, v in row), -R.uniform(0, 20), R.uniform(0, 20))
        m.addConstr(sum(a * v for a, v in rows[0]) >= 100)
        m.setObjective(sum(R.randint(-5, 5) * v for v in x))
        return m

    def mps_gz(name):
        with tempfile.TemporaryDirectory() as folder:
            return read(shutil.copy(f"tests/data/miplib3/{{name}}.gz", f"{{folder}}/{{name}}.mps.gz"))

    def models():
        yield "lp", infeasible_lp(), TVR.INFEASIBLE
        yield "mip", mps_gz("p0033"), TVR.OPTIMAL
        yield "local nonlinear", pooling_model(STANDARD["haverly1"][0], NonConvex=1)[0], TVR.SUBOPTIMAL
        yield "global", pooling_model(STANDARD["haverly1"][0])[0], TVR.OPTIMAL

    out = {{"openblas": bool(blas), "solves": {{}}}}
    for name, m, expected in models():
        m.Params.OutputFlag = 0
        m.Params.Threads = 1 if name == "lp" else 0  # the LP's race would leave methods at work after it
        seen = set()
        m.optimize(lambda model, where: seen.add(count()))
        out["solves"][name] = [m.Status == expected, sorted(seen, key=str), count()]

    def solve_lp():
        m = infeasible_lp()
        m.Params.OutputFlag, m.Params.Threads = 0, 1
        m.optimize()
    both = [threading.Thread(target=solve_lp) for _ in range(2)]
    for t in both:
        t.start()
    for t in both:
        t.join()
    out["after two at once"] = count()
    print(json.dumps(out))
""")


def solved_under(env):
    done = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=600, cwd=ROOT,
                          env=dict(os.environ, **env))
    assert done.returncode == 0, done.stdout + done.stderr
    return json.loads(done.stdout.splitlines()[-1])


def check_held_and_given_back(out):
    for name, (right_status, seen, after) in out["solves"].items():
        assert right_status, name
        if out["openblas"]:
            assert seen == [1] and after == USERS_COUNT, name
        else:
            assert seen == [None] and after is None, name
    assert out["after two at once"] == (USERS_COUNT if out["openblas"] else None)


def test_the_machines_blas_is_held_to_one_thread_during_a_solve():
    check_held_and_given_back(solved_under({}))


@pytest.mark.skipif(not all(Path(d, name).exists() for d, name in zip(REFERENCE, ["libblas.so.3", "liblapack.so.3"])),
                    reason="the reference BLAS is not installed")
def test_the_reference_blas_solves_alike():
    path = ":".join(REFERENCE + [p for p in [os.environ.get("LD_LIBRARY_PATH")] if p])
    out = solved_under({"LD_LIBRARY_PATH": path})
    assert not out["openblas"]
    check_held_and_given_back(out)
