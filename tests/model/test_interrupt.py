"""Ctrl-C during Model.optimize stops the solve with the interrupted status instead of raising."""
import signal
import subprocess
import sys
import textwrap

from tavrinpy._tvr import TVR

# A market-split instance: a handful of equality rows over binaries that branch and bound needs
# far longer than the test waits for; the callback announces that the search is under way.
CHILD = textwrap.dedent("""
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
    announced = []

    def started(model, where):
        if where == TVR.Callback.MIP and not announced:
            announced.append(where)
            print("started", flush=True)

    m.optimize(started)
    print(m.Status, flush=True)
""")


def test_ctrl_c_interrupts_optimize():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "started\n"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert (child.returncode, err) == (0, "")
    assert out == f"{TVR.INTERRUPTED}\n"
