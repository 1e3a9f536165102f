"""Matrix nonlinear expressions over 10^5 elements: sin(x) + x**3, x / y, a sum over one axis and
addConstr of the comparison. The peer builds the same trees with numpy.vectorize over the element
arrays and the core's tree constructors, the plain Python road; printed as time ratios."""
import time

import numpy as np

N = 10**5


def timed(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def peer(x, y):
    from tavrinpy._core import NLExpr, _ExprTree as T

    def vec(f):
        return np.vectorize(f, otypes=[object])

    xt = vec(T._from_var)(x._vararr)
    yt = vec(T._from_var)(y._vararr)
    three = T._from_constant(3.0)
    a = vec(lambda t: NLExpr(T._from_plus(T._from_sin(t), T._from_pow(t, three))))(xt)
    b = vec(lambda s, t: NLExpr(T._from_divide(s, t)))(xt, yt)
    rows = b.reshape(-1, 10)
    return a, [NLExpr(T._from_plus(*(e._root for e in row))) for row in rows]


def ours(x, y):
    from tavrinpy import nlfunc

    a = nlfunc.sin(x) + x ** 3
    return a, (x.reshape(-1, 10) / y.reshape(-1, 10)).sum(axis=1)


def main():
    from tavrinpy import Model, nlfunc

    m = Model()
    x = m.addMVar(N, lb=1.0, ub=2.0)
    y = m.addMVar(N, lb=1.0, ub=2.0)
    m.update()
    t_ours, _ = timed(lambda: ours(x, y))
    t_peer, _ = timed(lambda: peer(x, y))
    print(f"build: ours {t_ours:.3f} s, numpy.vectorize road {t_peer:.3f} s, ratio {t_peer / t_ours:.2f}")
    t_add, _ = timed(lambda: m.addConstr(nlfunc.sin(x) + x ** 3 <= 3))
    print(f"addConstr of {N} nonlinear rows: {t_add:.3f} s ({N / t_add:,.0f} rows/s)")


if __name__ == "__main__":
    main()
