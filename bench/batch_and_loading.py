"""(a) A model of 10^7 nonzeros loaded from numpy buffers through `_brunok` (goal: at least 10^8
nonzeros per second), beside scipy turning the same column-compressed matrix into rows, which is
the same kind of work. (b) The local batch queue's throughput for 1,000 small MIPs with 1 and 4
worker programs (goal: 4 workers at least 3 times as fast, on a machine with 4 or more cores)."""
import os
import random
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sp

import tavrinpy
from tavrinpy import Env, Model, TVR
from tavrinpy import _brunok

WORKER = os.path.join(os.path.dirname(tavrinpy.__file__), "tavrin140-batch-worker")


def loading(failed):
    rows, cols, nnz = 1_000_000, 1_000_000, 10_000_000
    rng = np.random.default_rng(1)
    A = sp.random(rows, cols, density=nnz / (rows * cols), format="csc", random_state=rng, dtype=np.float64)
    A.data += 1.0
    vbeg = A.indptr[:-1].astype(np.uint64)
    vlen = np.diff(A.indptr).astype(np.int32)
    vind = A.indices.astype(np.int32)
    env = Env()
    env.setParam("OutputFlag", 0)
    args = dict(env=env, numvars=cols, numconstrs=rows, sense=b"<" * rows, rhs=np.ones(rows), vbeg=vbeg,
                vlen=vlen, vind=vind, vval=A.data, obj=np.ones(cols))
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        m = _brunok._load_model_memoryview(**args)
        best = min(best, time.perf_counter() - start)
        m.dispose()
    start = time.perf_counter()
    A.tocsr()
    scipy_time = time.perf_counter() - start
    rate = A.nnz / best
    print(f"(a) _brunok load of {A.nnz:,} nonzeros: {best:.3f} s, {rate / 1e6:.0f} M nonzeros/s "
          f"(scipy tocsr {scipy_time:.3f} s, ratio {best / scipy_time:.2f}); goal >= 100 M/s")
    if rate < 1e8:
        failed.append("(a)")


def small_mip(seed, jobdir):
    r = random.Random(seed)
    m = Model(f"mip{seed}")
    m.Params.OutputFlag = 0
    m.Params.BatchDir = jobdir
    m.Params.BatchWorkers = 0
    x = m.addVars(15, vtype="B")
    w = [r.randint(1, 30) for _ in range(15)]
    m.addConstr(sum(w[i] * x[i] for i in range(15)) <= sum(w) // 2)
    m.setObjective(sum(r.randint(1, 40) * x[i] for i in range(15)), TVR.MAXIMIZE)
    m.update()
    x[0].VTag = "x0"
    return m


def throughput(workers, count=1000):
    with tempfile.TemporaryDirectory() as jobdir:
        for seed in range(count):
            small_mip(seed, jobdir).optimizeBatch()
        start = time.perf_counter()
        procs = [subprocess.Popen([WORKER, "--dir", jobdir, "--once"], stderr=subprocess.DEVNULL)
                 for _ in range(workers)]
        for p in procs:
            p.wait()
        return count / (time.perf_counter() - start)


def main():
    failed = []
    loading(failed)
    one, four = throughput(1), throughput(4)
    print(f"(b) batch throughput of 1,000 small MIPs: 1 worker {one:.0f}/s, 4 workers {four:.0f}/s, "
          f"ratio {four / one:.2f} on {os.cpu_count()} cores; goal >= 3")
    if os.cpu_count() >= 4 and four / one < 3:
        failed.append("(b)")
    if failed:
        print("goals missed:", " ".join(failed))
        sys.exit(1)


main()
