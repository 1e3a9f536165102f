"""Models read from files with tavrinpy.read beside PuLP's MPS reader (LpProblem.fromMPS) on the netlib
LPs and MIPLIB 3 models in tests/data: the read time of each (the file uncompressed for PuLP, which
reads no gzip; ours reads the .gz file), the sizes each reader found, and our optimum of the model read.

Goals: every file reads; its rows, columns and nonzeros are those PuLP finds (where PuLP reads the
file); the model read solves to
the published optimum (relative 1e-5, a MIP within the gap its search reached), or is not solved within
TAVRINPY_BENCH_LIMIT seconds (default 120; counted, not a miss). Exits 1 when a goal is missed.

A run of some models only: name them (or the sets netlib, miplib3) as arguments or in
TAVRINPY_BENCH_MODELS."""
import gzip
import math
import os
import sys
import tempfile
import time
from pathlib import Path

import pulp

from engine_vs_programs import DATA, published
from tavrinpy import TavrinError, TVR, read

LIMIT = float(os.environ.get("TAVRINPY_BENCH_LIMIT", "120"))
SUFFIX = {"netlib": ".mps.gz", "miplib3": ".gz"}


def models():
    chosen = set(sys.argv[1:] or os.environ.get("TAVRINPY_BENCH_MODELS", "").split())
    for folder in ("netlib", "miplib3"):
        optima = published(DATA / folder)
        for path in sorted((DATA / folder).glob("*" + SUFFIX[folder])):
            name = path.name.removesuffix(SUFFIX[folder])
            if not chosen or name in chosen or folder in chosen:
                yield folder, name, path, optima.get(name)


def pulp_sizes(text):
    """PuLP's read time and its rows, columns and nonzeros; None when it cannot read the file."""
    with tempfile.NamedTemporaryFile("w", suffix=".mps") as f:
        f.write(text)
        f.flush()
        start = time.perf_counter()
        try:
            variables, problem = pulp.LpProblem.fromMPS(f.name)
        except Exception:  # its reader takes a narrower MPS than the files use
            return None
        seconds = time.perf_counter() - start
    nonzeros = sum(v != 0 for c in problem.constraints.values() for v in c.values())  # it keeps explicit zeros
    return seconds, (len(problem.constraints), len(variables), nonzeros)


def main():
    misses, unsolved, unread_by_pulp, ratios = [], [], [], []
    print(f"{'model':10} {'ours s':>8} {'PuLP s':>8} {'ratio':>6} {'rows':>6} {'cols':>6} {'nnz':>7}  optimum")
    with tempfile.TemporaryDirectory() as folder_of_links:
        for folder, name, path, optimum in models():
            link = Path(folder_of_links) / (name + ".mps.gz")  # the name our reader knows: .mps.gz
            link.symlink_to(path)
            start = time.perf_counter()
            try:
                m = read(link)
            except TavrinError as e:
                misses.append(f"{name}: {e.message}")
                continue
            ours = time.perf_counter() - start
            sizes = (m.NumConstrs, m.NumVars, m.NumNZs)
            peer = pulp_sizes(gzip.decompress(path.read_bytes()).decode())
            if peer is None:
                unread_by_pulp.append(name)
                theirs = math.nan
            else:
                theirs, their_sizes = peer
                ratios.append(ours / theirs)
                if sizes != their_sizes:
                    misses.append(f"{name}: rows, columns, nonzeros {sizes}, PuLP {their_sizes}")
            m.Params.OutputFlag = 0
            m.Params.TimeLimit = LIMIT
            m.optimize()
            if m.Status != TVR.OPTIMAL:
                unsolved.append(name)
                result = f"status {m.Status}"
            else:
                gap = m.MIPGap if m.IsMIP else 0.0
                tol = max(1e-5, gap) * max(1.0, abs(optimum))
                result = f"{m.ObjVal:.10g} ({optimum:.10g})"
                if abs(m.ObjVal - optimum) > tol:
                    misses.append(f"{name}: optimum {m.ObjVal:.10g} against the published {optimum:.10g}")
            print(f"{name:10} {ours:8.3f} {theirs:8.3f} {ours / theirs:6.3f} "
                  f"{sizes[0]:6} {sizes[1]:6} {sizes[2]:7}  {result}", flush=True)
            m.dispose()
    mean = math.exp(sum(map(math.log, ratios)) / len(ratios)) if ratios else float("nan")
    print(f"\nread time against PuLP's, geometric mean over {len(ratios)} models: {mean:.3f}")
    print(f"not solved within {LIMIT:g} s: {', '.join(unsolved) or 'none'}")
    print(f"PuLP cannot read: {', '.join(unread_by_pulp) or 'none'}")
    for miss in misses:
        print("MISSED:", miss)
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
