"""Ctrl-C during Model.optimize stops the solve with the interrupted status instead of raising."""
import signal
import subprocess
import sys
import textwrap

import pytest

from tavrinpy._tvr import TVR

# Each child's callback announces on stdout that the solve is under way and holds it there until
# the parent answers on stdin that the signal is sent.
HOLD = textwrap.dedent("""
    import sys
    announced = []

    def hold_once():
        if not announced:
            announced.append(True)
            print("started", flush=True)
            sys.stdin.readline()
""")

# A market-split instance: a handful of equality rows over binaries that branch and bound needs
# far longer than the test waits for.
MIP_CHILD = HOLD + textwrap.dedent("""
    import random
    from tavrinpy._model import Model
    from tavrinpy._tvr import TVR

    rows, cols = 5, 40
    rng = random.Random(7)
    m = Model("split")
    m.setParam("OutputFlag", 0)
    m.setParam("TimeLimit", 60)
    x = [m.addVar(vtype="B") for _ in range(cols)]
    for _ in range(rows):
        a = [rng.randint(0, 99) for _ in range(cols)]
        m.addLConstr(sum(ai * xi for ai, xi in zip(a, x)), "=", sum(a) // 2)
    m.setObjective(x[0])

    def started(model, where):
        if where == TVR.Callback.MIP:
            hold_once()

    m.optimize(started)
    print(m.Status, flush=True)
""")

# A transportation LP of some hundred simplex iterations, within the LP engine's initial solve.
# The callback paces the iterations, so the solve still runs when the interrupt comes through.
LP_CHILD = HOLD + textwrap.dedent("""
    import random
    import time
    from tavrinpy._model import Model
    from tavrinpy._tvr import TVR

    side = 80
    rng = random.Random(7)
    m = Model("transport")
    m.setParam("OutputFlag", 0)
    x = [[m.addVar(obj=rng.randint(1, 100)) for _ in range(side)] for _ in range(side)]
    demand = [rng.randint(10, 50) for _ in range(side)]
    for row in x:
        m.addLConstr(sum(row), "<", sum(demand) * 3 // (2 * side))
    for j in range(side):
        m.addLConstr(sum(row[j] for row in x), "=", demand[j])

    def paced(model, where):
        hold_once()
        time.sleep(0.05)

    m.optimize(paced, [TVR.Callback.SIMPLEX])
    print(m.Status, flush=True)
""")


@pytest.mark.parametrize("script", [MIP_CHILD, LP_CHILD], ids=["mip", "lp"])
def test_ctrl_c_interrupts_optimize(script):
    child = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n"
        child.send_signal(signal.SIGINT)
        child.stdin.write("signal sent\n")
        child.stdin.flush()
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert (child.returncode, err) == (0, "")
    assert out == f"{TVR.INTERRUPTED}\n"
