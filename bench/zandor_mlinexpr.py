"""Matrix linear expressions at scale, each beside a reference run in the same process:
(a) forming `A @ x + b` compact for a CSR `A` of 10^6 rows and 10^7 nonzeros, against scipy's
`A.copy()` (goal: within 3 times); (b) converting that expression to the full form (goal: at least
10^7 terms per second); (c) `x.sum()`, full `e + e` and `e * 2.0` on 10^6 elements, against the same operation
on a numpy object array of the package's own LinExprs (goal: `x.sum()` at least 5 times faster, the
full-form element arithmetic at least 3 times)."""

import numpy as np
import scipy.sparse as sp

from tavrinpy import MLinExpr, MVar
from tavrinpy._core import LinExpr, Var

from _timing import best_time

REPEATS = 2


def timed(run):
    return best_time(run, REPEATS)


def main():
    rng = np.random.default_rng(1)
    m, n, nnz = 10**6, 10**6, 10**7
    per_row = nnz // m
    indptr = np.arange(0, nnz + 1, per_row, dtype=np.int32)
    indices = rng.integers(0, n, nnz, dtype=np.int32)
    A = sp.csr_matrix((rng.uniform(-1, 1, nnz), indices, indptr), shape=(m, n))
    b = rng.uniform(-1, 1, m)
    x = MVar(np.array([Var(None, j) for j in range(n)], dtype=object))
    short = []

    # The operator where MVar has it, else the factory behind it.
    if hasattr(MVar, "__rmatmul__"):
        def form():
            return A @ x + b
    else:
        def form():
            return MLinExpr._from_matmul_right(A, x) + b
    t_ours = timed(form)
    t_ref = timed(lambda: A.copy())
    ratio = t_ours / t_ref
    print(f"(a) A @ x + b compact: {t_ours:.3f} s, A.copy(): {t_ref:.3f} s, ratio {ratio:.2f} (goal <= 3)")
    if ratio > 3:
        short.append("(a)")

    expr = form()
    t_full = timed(lambda: expr._to_full())
    rate = A.nnz / t_full
    print(f"(b) _to_full: {t_full:.3f} s, {rate / 1e6:.1f} million terms/s (goal >= 10)")
    if rate < 1e7:
        short.append("(b)")

    k = 10**6
    xk = MVar(np.array([Var(None, j) for j in range(k)], dtype=object))
    e = MLinExpr._from_mvar(xk, True)
    objects = np.array([LinExpr(1.0, Var(None, j)) for j in range(k)], dtype=object)
    for name, ours, theirs, goal in (("x.sum()", lambda: xk.sum(), lambda: objects.sum(), 5),
                                     ("e + e", lambda: e + e, lambda: objects + objects, 3),
                                     ("e * 2.0", lambda: e * 2.0, lambda: objects * 2.0, 3)):
        t_ours, t_ref = timed(ours), timed(theirs)
        speedup = t_ref / t_ours
        print(f"(c) {name}: {t_ours:.3f} s, object array: {t_ref:.3f} s, speed-up {speedup:.1f}x (goal >= {goal})")
        if speedup < goal:
            short.append(f"(c) {name}")
    print("goals met" if not short else "goals missed: " + ", ".join(short))
    return not short


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
