"""Matrix constraints. (a) addMConstr of a random CSR matrix, 10^6 rows and 10^7 nonzeros, plus
update: goal >= 20 million nonzeros/s and <= 50 bytes per nonzero of resident memory added;
(b) the same rows through addConstr(A @ x <= b): goal within 1.5 times (a); (c) a 10^6-variable
knapsack by the matrix road (addMVar, addMConstr, setMObjective, update): goal <= 0.2 s, <= 120 MB
peak resident memory of the whole process (imports included) and >= 20 times faster than PuLP
building it and writing its MPS file; by the term road (named addVars, quicksum): goal <= 1 s and
<= 200 MB peak; (d) getA of (a): goal >= 50 million nonzeros/s; (e) build and solve of a 300 x 300
transportation LP by the matrix road: goal within 2 times scipy's linprog(method="highs") on the
same arrays; (f) bytes per variable handle, LinExpr term, matrix-road and term-road variable beside
PuLP's variable and expression term (reported, no goal)."""
import gc
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sp

ROWS, COLS, NNZ = 10**6, 10**5, 10**7


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak_rss():
    """The process's own high-water mark (unlike ru_maxrss, not carried over from the parent)."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def random_matrix():
    rng = np.random.default_rng(1)
    per_row = NNZ // ROWS
    indptr = np.arange(0, NNZ + 1, per_row, dtype=np.int32)
    indices = np.sort(rng.integers(0, COLS, size=(ROWS, per_row), dtype=np.int32), axis=1).ravel()
    A = sp.csr_matrix((rng.uniform(1, 2, NNZ), indices, indptr), shape=(ROWS, COLS))
    A.sum_duplicates()
    return A


def case_a_b_d(missed):
    from tavrinpy import Model

    A = random_matrix()
    b = np.ones(ROWS)
    results = {}
    for road in ("addMConstr", "addConstr"):
        m = Model()
        x = m.addMVar(COLS)
        m.update()
        gc.collect()
        before = rss()
        start = time.perf_counter()
        if road == "addMConstr":
            m.addMConstr(A, x, "<", b)
        else:
            m.addConstr(A @ x <= b)
        m.update()
        elapsed = time.perf_counter() - start
        results[road] = (elapsed, rss() - before)
        if road == "addMConstr":
            start = time.perf_counter()
            back = m.getA()
            results["getA"] = time.perf_counter() - start
            assert back.nnz == A.nnz
            del back
        m.dispose()
        gc.collect()
    t, grown = results["addMConstr"]
    print(f"(a) addMConstr+update: {t:.2f} s, {A.nnz / t / 1e6:.1f} M nnz/s (goal >= 20), "
          f"{grown / A.nnz:.1f} bytes/nnz (goal <= 50)")
    if A.nnz / t < 20e6 or grown / A.nnz > 50:
        missed.append("(a)")
    t2, _ = results["addConstr"]
    print(f"(b) addConstr(A @ x <= b)+update: {t2:.2f} s, ratio to (a) {t2 / t:.2f} (goal <= 1.5)")
    if t2 / t > 1.5:
        missed.append("(b)")
    print(f"(d) getA: {results['getA']:.2f} s, {A.nnz / results['getA'] / 1e6:.1f} M nnz/s (goal >= 50)")
    if A.nnz / results["getA"] < 50e6:
        missed.append("(d)")


KNAPSACK_N = 10**6


def knapsack_ours():
    from tavrinpy import TVR, Model

    rng = np.random.default_rng(2)
    w, v = rng.uniform(1, 10, KNAPSACK_N), rng.uniform(1, 10, KNAPSACK_N)
    start = time.perf_counter()
    m = Model()
    x = m.addMVar(KNAPSACK_N, vtype=TVR.BINARY)
    row = sp.csr_matrix((w, np.arange(KNAPSACK_N, dtype=np.int32), np.array([0, KNAPSACK_N], dtype=np.int32)),
                        shape=(1, KNAPSACK_N))
    m.addMConstr(row, x, "<", np.array([w.sum() / 2]))
    m.setMObjective(None, v, 0.0, xc=x, sense=TVR.MAXIMIZE)
    m.update()
    elapsed = time.perf_counter() - start
    peak = peak_rss()
    print(f"{elapsed} {peak}")


def knapsack_terms():
    from tavrinpy import TVR, Model, quicksum

    rng = np.random.default_rng(2)
    w, v = rng.uniform(1, 10, KNAPSACK_N), rng.uniform(1, 10, KNAPSACK_N)
    start = time.perf_counter()
    m = Model()
    x = m.addVars(KNAPSACK_N, vtype=TVR.BINARY, name="x")
    m.addConstr(quicksum(c * x[j] for j, c in enumerate(w.tolist())) <= w.sum() / 2)
    m.setObjective(quicksum(c * x[j] for j, c in enumerate(v.tolist())), TVR.MAXIMIZE)
    m.update()
    elapsed = time.perf_counter() - start
    print(f"{elapsed} {peak_rss()}")


def knapsack_pulp():
    import pulp

    rng = np.random.default_rng(2)
    w, v = rng.uniform(1, 10, KNAPSACK_N), rng.uniform(1, 10, KNAPSACK_N)
    start = time.perf_counter()
    p = pulp.LpProblem("k", pulp.LpMaximize)
    x = [pulp.LpVariable(f"x{j}", cat="Binary") for j in range(KNAPSACK_N)]
    p += pulp.lpSum(zip(x, v))
    p += pulp.lpSum(zip(x, w)) <= w.sum() / 2
    with tempfile.TemporaryDirectory() as d:
        p.writeMPS(os.path.join(d, "k.mps"))
    print(f"{time.perf_counter() - start} {peak_rss()}")


BYTES_N = 10**6


def grown_by(make):
    """Resident bytes that what `make` returns adds, per item of BYTES_N; kept alive while measured."""
    gc.collect()
    before = rss()
    kept = make()
    gc.collect()
    grown = (rss() - before) / BYTES_N
    del kept
    return grown


def bytes_ours():
    from tavrinpy import TVR, Model
    from tavrinpy._core import LinExpr, Var

    coeffs = [1.0 + j for j in range(BYTES_N)]  # the caller's floats, not counted
    handles = [Var(None, j) for j in range(BYTES_N)]
    per_handle = grown_by(lambda: [Var(None, j) for j in range(BYTES_N)]) - 8  # less the list's slot
    per_term = grown_by(lambda: LinExpr(coeffs, handles))
    per_matrix_var = grown_by(lambda: (lambda m: (m, m.addMVar(BYTES_N, vtype=TVR.BINARY), m.update()))(Model()))
    per_term_var = grown_by(
        lambda: (lambda m: (m, m.addVars(BYTES_N, vtype=TVR.BINARY, name="x"), m.update()))(Model()))
    print(f"{per_handle} {per_term} {per_matrix_var} {per_term_var}")


def bytes_pulp():
    import pulp

    coeffs = [1.0 + j for j in range(BYTES_N)]
    handles = [pulp.LpVariable(f"x{j}", cat="Binary") for j in range(BYTES_N)]
    per_var = grown_by(lambda: [pulp.LpVariable(f"y{j}", cat="Binary") for j in range(BYTES_N)]) - 8
    per_term = grown_by(lambda: pulp.LpAffineExpression(zip(handles, coeffs)))
    print(f"{per_var} {per_term}")


def child_numbers(name):
    out = subprocess.run([sys.executable, __file__, name], check=True, capture_output=True, text=True).stdout
    return [float(v) for v in out.split("\n")[-2].split()]


def in_child(name):
    elapsed, peak = child_numbers(name)
    return elapsed, int(peak)


def case_c(missed):
    ours, peak = in_child("knapsack_ours")
    terms, terms_peak = in_child("knapsack_terms")
    try:
        theirs, theirs_peak = in_child("knapsack_pulp")
        ratio = f"{theirs / ours:.1f} times faster than PuLP (goal >= 20)"
        pulp_text = f"PuLP {theirs:.2f} s, peak {theirs_peak / 2**20:.0f} MB"
        faster = theirs / ours >= 20
    except subprocess.CalledProcessError:
        ratio = pulp_text = "PuLP not available"
        faster = False  # a goal not measured is not met
    print(f"(c) knapsack of {KNAPSACK_N}, matrix road: {ours:.2f} s (goal <= 0.2), peak {peak / 2**20:.0f} MB "
          f"(goal <= 120), {ratio}")
    if ours > 0.2 or peak > 120 * 2**20 or not faster:
        missed.append("(c) matrix road")
    print(f"    term road: {terms:.2f} s (goal <= 1), peak {terms_peak / 2**20:.0f} MB (goal <= 200); {pulp_text}")
    if terms > 1 or terms_peak > 200 * 2**20:
        missed.append("(c) term road")


def case_f():
    handle, term, matrix_var, term_var = child_numbers("bytes_ours")
    try:
        pulp_var, pulp_term = child_numbers("bytes_pulp")
        peer = f"PuLP: {pulp_var:.0f} per LpVariable, {pulp_term:.0f} per LpAffineExpression term"
    except subprocess.CalledProcessError:
        peer = "PuLP not available"
    print(f"(f) bytes: {handle:.0f} per Var handle, {term:.0f} per LinExpr term, {matrix_var:.0f} per matrix-road "
          f"variable (addMVar), {term_var:.0f} per term-road variable (named addVars); {peer}")


def case_e(missed):
    from scipy.optimize import linprog

    from tavrinpy import Model

    n = 300
    rng = np.random.default_rng(5)
    supply = rng.uniform(10, 20, n)
    demand = supply * 0.9
    cost = rng.uniform(1, 10, n * n)
    rows = sp.kron(sp.eye(n), np.ones((1, n)), format="csr")  # each source's shipments
    cols = sp.kron(np.ones((1, n)), sp.eye(n), format="csr")  # each sink's receipts
    start = time.perf_counter()
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addMVar(n * n)
    m.addMConstr(rows, x, "<", supply)
    m.addMConstr(cols, x, ">", demand)
    m.setMObjective(None, cost, 0.0)
    m.optimize()
    ours = time.perf_counter() - start
    objective = m.ObjVal
    m.dispose()
    start = time.perf_counter()
    r = linprog(cost, A_ub=sp.vstack([rows, -cols]), b_ub=np.concatenate([supply, -demand]), method="highs")
    theirs = time.perf_counter() - start
    assert abs(r.fun - objective) <= 1e-6 * abs(objective)
    print(f"(e) transportation {n}x{n}: {ours:.2f} s, linprog(highs) {theirs:.2f} s, ratio {ours / theirs:.2f} "
          f"(goal <= 2)")
    if ours / theirs > 2:
        missed.append("(e)")


def main():
    missed = []
    case_c(missed)
    case_f()
    case_a_b_d(missed)
    case_e(missed)
    print("goals met" if not missed else "goals missed: " + ", ".join(missed))
    return not missed


if __name__ == "__main__":
    if len(sys.argv) > 1:
        globals()[sys.argv[1]]()
    else:
        raise SystemExit(0 if main() else 1)
