"""A MIP that takes CBC seconds to minutes (market split), for solves that must still be running when a
test acts on them, and the means to run a test script in a fresh interpreter."""
import pathlib
import random
import subprocess
import sys
import textwrap

from tavrinpy._model import Model
from tavrinpy._tvr import TVR


def market_split(m_rows=4, n=30, seed=1, model=None):
    r = random.Random(seed)
    m = model or Model("msplit")
    m.Params.OutputFlag = 0
    x = m.addVars(n, vtype="B", name="x")
    s = m.addVars(m_rows, 2, lb=0, name="s")
    for i in range(m_rows):
        a = [r.randrange(100) for _ in range(n)]
        m.addConstr(sum(a[j] * x[j] for j in range(n)) + s[i, 0] - s[i, 1] == sum(a) // 2)
    m.setObjective(sum(s.values()), TVR.MINIMIZE)
    return m


def run_script(body, timeout=60):
    """Runs `body` (with market_split at hand) in a fresh interpreter; its stdout, or the failure with
    its output."""
    script = "from tests.model.hard_models import market_split\n" + textwrap.dedent(body)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=timeout,
                          cwd=pathlib.Path(__file__).parents[2])
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout
