"""Re-solves from what the last solve left, against the same model solved from nothing: (a) a 200x200
transportation LP after no change, new right-hand sides, new costs, added rows and removed
columns: simplex iterations, goals 0 for no change and at most 10 % of the cold count for new
right-hand sides; (b) a production plan with setups (MIP) after a bound change that keeps its
incumbent: whether the incumbent is the start, nodes, iterations and seconds. Each warm answer must
equal the cold one."""
import random
import sys
import tempfile
import time
from pathlib import Path

from tavrinpy import LinExpr
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from tests.model.planning_models import lot_sizing, transportation  # noqa: E402  (the tests' models)

SIDE = 200
START = "Starting from the last solve's incumbent"


def cold(m):
    """The model as it stands, solved from nothing."""
    other = m.copy()
    other.reset()
    other.setParam("OutputFlag", 0)
    start = time.perf_counter()
    other.optimize()
    result = other.ObjVal, int(other.IterCount), int(other.NodeCount), time.perf_counter() - start
    other.dispose()
    return result


def lp_rows():
    m = Model("transport")
    m.setParam("OutputFlag", 0)
    shipments, sources, sinks = transportation(m, SIDE)
    x = list(shipments.values())
    m.optimize()
    first = int(m.IterCount)
    rng = random.Random(5)

    def new_rhs():
        for k in rng.sample(range(SIDE), 5):
            sources[k].RHS += 10
            sinks[k].RHS += 10

    def new_costs():
        for v in rng.sample([v for v in x if v.VBasis == 0], 10):
            v.Obj += 25

    def added_rows():
        for _ in range(10):
            busy = rng.sample([v for v in x if v.X > 1], 10)
            m.addLConstr(LinExpr([1.0] * 10, busy), TVR.LESS_EQUAL, sum(v.X for v in busy) - 5)

    def removed_columns():
        m.remove(rng.sample([v for v in x if v.VBasis == 0], 5))

    def warm_start_off():
        m.setParam("LPWarmStart", 0)

    rows = [("first solve", first, first, True)]
    for name, change in [("no change", None), ("new right-hand sides", new_rhs), ("new costs", new_costs),
                         ("10 added rows", added_rows), ("5 removed columns", removed_columns),
                         ("no change, LPWarmStart 0", warm_start_off)]:
        if change:
            change()
        m.optimize()
        objective, iterations = cold(m)[:2]
        rows.append((name, iterations, int(m.IterCount), abs(m.ObjVal - objective) <= 1e-9 * abs(objective)))
    m.dispose()
    return rows


def mip_row(folder):
    m = Model("plan")
    log = Path(folder) / "plan.log"
    m.setParam("LogToConsole", 0)
    m.setParam("LogFile", str(log))
    lot_sizing(m, seed=11, items=6, periods=12)
    m.optimize()
    for v in [v for v in m.getVars() if v.VType == TVR.CONTINUOUS and v.X == 0][:10]:
        v.UB = 0
    log.write_text("")
    start = time.perf_counter()
    m.optimize()
    warm_time = time.perf_counter() - start
    started = START in log.read_text()
    objective, iterations, nodes, cold_time = cold(m)
    same = abs(m.ObjVal - objective) <= 1e-9 * abs(objective)
    row = (started, (int(m.NodeCount), int(m.IterCount), warm_time), (nodes, iterations, cold_time), same)
    m.dispose()
    return row


def main():
    rows = lp_rows()
    print(f"(a) {SIDE}x{SIDE} transportation LP: simplex iterations")
    print(f"  {'change':<26}{'cold':>8}{'warm':>8}{'warm/cold':>11}  same optimum")
    ok = True
    for name, cold_count, warm_count, same in rows:
        ratio = warm_count / cold_count if cold_count else 0.0
        print(f"  {name:<26}{cold_count:>8}{warm_count:>8}{ratio:>10.1%}  {'yes' if same else 'NO'}")
        ok = ok and same
    by_name = {name: warm for name, _, warm, _ in rows}
    rhs = next(r for r in rows if r[0] == "new right-hand sides")
    goals = by_name["no change"] == 0 and rhs[2] <= 0.1 * rhs[1]
    print(f"  goals (no change 0 iterations, new right-hand sides <= 10 % of cold): {'met' if goals else 'MISSED'}")
    with tempfile.TemporaryDirectory() as folder:
        started, warm, cold_run, same = mip_row(folder)
    print("(b) production plan (72 binaries) after 10 bounds fixed at 0:")
    print(f"  incumbent as start: {'yes' if started else 'NO'}; same optimum: {'yes' if same else 'NO'}")
    print(f"  warm: {warm[0]} nodes, {warm[1]} iterations, {warm[2]:.2f} s; "
          f"cold: {cold_run[0]} nodes, {cold_run[1]} iterations, {cold_run[2]:.2f} s")
    return 0 if ok and goals and started and same else 1


if __name__ == "__main__":
    sys.exit(main())
