"""Matrix quadratic expressions at scale, each beside a reference run in the same process:
(a) forming `x @ Q @ x` compact for a dense 2000×2000 `Q`, against scipy's conversion of `Q` to COO
(goal: within 3 times); (b) a full MQuadExpr from `x * y` on 10^6 elements, against the same
product on numpy object arrays of the package's QuadExprs (goal: at least 5 times faster)."""

import numpy as np
import scipy.sparse as sp

from tavrinpy import MVar
from tavrinpy._core import QuadExpr, Var

from _timing import best_time

REPEATS = 3


def timed(run):
    return best_time(run, REPEATS)


def variables(count, start=0):
    return MVar(np.array([Var(None, start + j) for j in range(count)] + [None], dtype=object)[:-1])


def main():
    rng = np.random.default_rng(1)
    short = []

    n = 2000
    Q = rng.normal(size=(n, n))
    x = variables(n)
    t_ours = timed(lambda: x @ Q @ x)
    t_ref = timed(lambda: sp.coo_matrix(Q))
    ratio = t_ours / t_ref
    form = x @ Q @ x
    assert form._is_compact and form._extract_xQy()[1].nnz == n * n
    print(f"(a) x @ Q @ x compact: {t_ours:.3f} s, coo_matrix(Q): {t_ref:.3f} s, ratio {ratio:.2f} (goal <= 3)")
    if ratio > 3:
        short.append("(a)")

    k = 10**6
    xk, yk = variables(k), variables(k, k)
    product = xk * yk
    assert not product._is_compact and type(product._qearr[0]) is QuadExpr
    t_ours = timed(lambda: xk * yk)
    # The same products of the same variables, one QuadExpr per element through numpy.
    t_ref = timed(lambda: xk._vararr * yk._vararr)
    speedup = t_ref / t_ours
    print(f"(b) x * y full on 10^6: {t_ours:.3f} s, object array: {t_ref:.3f} s, speed-up {speedup:.1f}x (goal >= 5)")
    if speedup < 5:
        short.append("(b)")
    print("goals met" if not short else "goals missed: " + ", ".join(short))
    return not short


if __name__ == "__main__":
    raise SystemExit(0 if main() else 1)
