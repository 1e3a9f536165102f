"""Two unbounded LPs read from files: 373 columns (188 free, 79 bounded on one side), 256 rows, and the
same less two rows. The barrier, boxed far beyond the model's own numbers, ended the process on the first
(its iterates ran off until its corrector step aborted) and ran without end on the second. Every method
ends UNBOUNDED or INF_OR_UNBD on each, from the file and from the basis of the same LP boxed and
solved; each solve runs in an interpreter of its own, so that an abort is seen."""
import pathlib
import subprocess
import sys
import textwrap

import pytest

from tavrinpy._tvr import TVR

HERE = pathlib.Path(__file__).parent
FILES = ["unbounded_lp_256_rows.mps", "unbounded_lp_254_rows.mps"]
HANG = 300  # seconds that count as a hang; the solves take a fraction of one

SOLVE = textwrap.dedent("""
    import sys
    import tavrinpy
    path, method, threads, warm = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "warm"
    m = tavrinpy.read(path)
    m.Params.OutputFlag = 0
    m.Params.Threads = threads
    if warm:  # an optimum of the LP boxed, then the boxes taken away
        x = m.getVars()
        bounds = [(v.LB, v.UB) for v in x]
        for v in x:
            v.LB, v.UB = max(v.LB, -100.0), min(v.UB, 100.0)
        m.optimize()
        assert m.Status == tavrinpy.TVR.OPTIMAL, m.Status
        for v, (lb, ub) in zip(x, bounds):
            v.LB, v.UB = lb, ub
    m.Params.Method = method
    m.optimize()
    print(m.Status)
""")


@pytest.mark.parametrize("warm", ["cold", "warm"])
@pytest.mark.parametrize("method, threads", [(2, 1), (2, 0), (-1, 1), (-1, 0), (0, 1), (1, 1)])
@pytest.mark.parametrize("name", FILES)
def test_every_method_ends_unbounded(name, method, threads, warm):
    done = subprocess.run([sys.executable, "-c", SOLVE, str(HERE / name), str(method), str(threads), warm],
                          capture_output=True, text=True, timeout=HANG)
    assert done.returncode == 0, done.stdout + done.stderr[-2000:]
    assert int(done.stdout.split()[-1]) in (TVR.UNBOUNDED, TVR.INF_OR_UNBD)
