"""The automatic LP method (Method -1, which races the dual simplex, the primal simplex and the
barrier on the cores) against each method alone, on LPs as users write them: a multi-commodity flow
LP whose barrier factor fills densely (flow: the dual needs 342 iterations, the barrier seconds a
factorization; flow40: 40 commodities, where the others always join the dual) and netlib LPs from
tests/data. Every solve runs from scratch in a fresh interpreter first and then again in the same
one, so that the first solve of a process is measured as often as later ones.

Goal: no solve of the automatic method takes more than 1.5 times its winning method alone plus 0.1 s,
the winner's time being the median of its own solves alone at the same place (first of a process,
or later). Each answer must be optimal, equal to the dual's alone and keep the model's rows and bounds.

Sizes: TAVRINPY_BENCH_PROCESSES fresh interpreters (default 3) of TAVRINPY_BENCH_REPEATS solves
each (default 3) for the automatic method and for each method that won; a method that never won is
solved once, within LONE_LIMIT. Models: named as arguments or in TAVRINPY_BENCH_MODELS."""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
NETLIB = ["25fv47", "80bau3b", "bnl2", "cycle", "d2q06c", "degen3", "fit2d", "greenbeb"]
FLOWS = {"flow": {}, "flow40": {"nodes": 200, "arcs": 1000, "commodities": 40}}
METHODS = {"primal simplex": 0, "dual simplex": 1, "barrier": 2}
RATIO, SLACK = 1.5, 0.1  # the goal: automatic <= RATIO * winner alone + SLACK seconds
LONE_LIMIT = 10.0  # seconds for a method that never won, shown beside the others only
PROCESSES = int(os.environ.get("TAVRINPY_BENCH_PROCESSES", "3"))
REPEATS = int(os.environ.get("TAVRINPY_BENCH_REPEATS", "3"))
SOLVED_WITH = "Solved with "


def model(name):
    """The named model, built as a user would: the flow LPs with the matrix API, netlib from its file."""
    from tavrinpy._model import Model

    if name in FLOWS:
        from tests.model.planning_models import multicommodity_flow

        m = Model()
        multicommodity_flow(m, **FLOWS[name])
        return m
    import mps_models

    return mps_models.build(mps_models.read_mps(str(ROOT / "tests" / "data" / "netlib" / f"{name}.mps.gz")))


def worker(name, method, repeats, limit):
    """Solves the model `repeats` times from scratch with Method `method`; one JSON line per solve:
    seconds, status, objective, the broken rows and bounds, and the method that gave the answer."""
    from tavrinpy._tvr import TVR
    from tests.model.solution_checks import broken

    m = model(name)
    log = tempfile.NamedTemporaryFile("r", suffix=".log")
    for param, value in {"Method": method, "OutputFlag": 1, "LogToConsole": 0, "LogFile": log.name,
                         "TimeLimit": limit}.items():
        m.setParam(param, value)
    for _ in range(repeats):
        m.reset()
        start = time.perf_counter()
        m.optimize()
        seconds = time.perf_counter() - start
        lines = log.read().splitlines()  # this solve's lines: the file grows by them
        winner = next((line[len(SOLVED_WITH):] for line in lines if line.startswith(SOLVED_WITH)), None)
        optimal = m.Status == TVR.OPTIMAL
        print(json.dumps({"seconds": seconds, "optimal": optimal, "objective": m.ObjVal if optimal else None,
                          "broken": len(broken(m)) if optimal else 0, "winner": winner}), flush=True)


def solves(name, method, processes, repeats, limit=1e100):
    """Each solve of `processes` fresh interpreters of `repeats` solves, with `first` set on the
    first of each."""
    out = []
    for _ in range(processes):
        done = subprocess.run([sys.executable, __file__, "--worker", name, str(method), str(repeats), str(limit)],
                              capture_output=True, text=True, cwd=ROOT / "bench", check=True)
        rows = [json.loads(line) for line in done.stdout.splitlines()]
        for k, row in enumerate(rows):
            row["first"] = k == 0
        out += rows
    return out


def median_at(rows, first):
    times = [r["seconds"] for r in rows if r["first"] == first]
    return statistics.median(times) if times else None


def cell(t):
    return "-" if t is None else f"{t:.3f}"


def bench_model(name, missed):
    auto = solves(name, -1, PROCESSES, REPEATS)
    # without a race (the dual done within its head start) the dual gave the answer
    for r in auto:
        r["winner"] = r["winner"] or "dual simplex"
    winners = {r["winner"] for r in auto}
    alone = {label: solves(name, method, PROCESSES, REPEATS) if label in winners or label == "dual simplex"
             else solves(name, method, 1, 1, LONE_LIMIT) for label, method in METHODS.items()}
    notes, worst = [], 0.0
    if not all(r["optimal"] for r in auto):
        notes.append("not optimal")
    solved = [r for r in auto + [r for rows in alone.values() for r in rows] if r["optimal"]]
    reference = next(r["objective"] for rows in alone.values() for r in rows if r["optimal"])
    if any(r["broken"] for r in solved):
        notes.append("a solution off the model's rows or bounds")
    if any(abs(r["objective"] - reference) > 1e-6 * max(1.0, abs(reference)) for r in solved):
        notes.append("objectives differ")
    for r in auto:
        own = median_at(alone[r["winner"]], r["first"]) or median_at(alone[r["winner"]], not r["first"])
        worst = max(worst, r["seconds"] / (RATIO * own + SLACK))
    first, later = [r["seconds"] for r in auto if r["first"]], [r["seconds"] for r in auto if not r["first"]]
    print(f"{name:<10}{cell(statistics.median(first)):>9}{cell(max(first)):>9}"
          f"{cell(statistics.median(later) if later else None):>9}{cell(max(later) if later else None):>9}"
          + "".join(f"{cell(median_at(alone[label], True)):>9}{cell(median_at(alone[label], False)):>9}"
                    for label in METHODS)
          + f"{worst:>8.2f}  won: {', '.join(sorted(winners))}{'; ' if notes else ''}{'; '.join(sorted(set(notes)))}",
          flush=True)
    if worst > 1.0 or notes:
        missed.append(name)
    return worst


def main():
    names = sys.argv[1:] or os.environ.get("TAVRINPY_BENCH_MODELS", "").replace(",", " ").split() or [*FLOWS, *NETLIB]
    print(f"load average {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} cores; "
          f"{PROCESSES} interpreters x {REPEATS} solves")
    print(f"{'':<10}{'automatic method':^36}" + "".join(f"{label.split()[0] + ' alone':^18}" for label in METHODS))
    print(f"{'seconds':<10}{'1st med':>9}{'1st max':>9}{'later md':>9}{'late max':>9}"
          + f"{'1st':>9}{'later':>9}" * len(METHODS)
          + f"{'worst':>8}  (worst: automatic / ({RATIO} x winner alone + {SLACK} s))")
    missed = []
    worst = max(bench_model(name, missed) for name in names)
    print(f"worst ratio {worst:.2f} (goal <= 1); models missing the goal or with a wrong answer: "
          f"{', '.join(missed) or 'none'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.path.insert(0, str(ROOT))
    if sys.argv[1:2] == ["--worker"]:
        worker(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    else:
        sys.exit(main())
