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


# A mean-variance portfolio choosing at most 6 of 40 assets: the nonlinear branch and bound (whose
# library puts in a SIGINT handler of its own) runs far longer than the test waits for. A small
# model solved afterwards shows that the library's handler never saw the interrupt.
MINLP_CHILD = HOLD + textwrap.dedent("""
    import random
    from tavrinpy._model import Model
    from tavrinpy._tvr import TVR

    n = 40
    rng = random.Random(7)
    m = Model("portfolio")
    m.setParam("OutputFlag", 0)
    m.setParam("TimeLimit", 60)
    x = [m.addVar(ub=1) for _ in range(n)]
    z = [m.addVar(vtype="B") for _ in range(n)]
    m.addConstr(sum(x) == 1)
    m.addConstr(sum(z) <= 6)
    for xi, zi in zip(x, z):
        m.addConstr(xi <= zi)
        m.addConstr(xi >= 0.05 * zi)
    m.addConstr(sum(rng.uniform(0.02, 0.12) * xi for xi in x) >= 0.1)
    load = [[rng.gauss(0, 1) for _ in range(3)] for _ in range(n)]
    m.setObjective(sum(0.01 * sum(a * b for a, b in zip(load[i], load[j])) * x[i] * x[j]
                       for i in range(n) for j in range(n)) + sum(0.02 * xi * xi for xi in x))

    def started(model, where):
        if where == TVR.Callback.MIP:
            hold_once()

    m.optimize(started)
    small = Model("small")
    small.setParam("OutputFlag", 0)
    k = small.addVar(ub=4, vtype="I")
    small.setObjective((k - 1.3) * (k - 1.3))
    small.optimize()
    assert small.Status == TVR.OPTIMAL, small.Status
    print(m.Status, flush=True)
""")


@pytest.mark.parametrize("script", [MIP_CHILD, LP_CHILD, MINLP_CHILD], ids=["mip", "lp", "minlp"])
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
