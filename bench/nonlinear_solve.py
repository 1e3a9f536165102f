"""Extended Rosenbrock (20,000 variables in 10,000 independent pairs) from the classic start, built as
a nonlinear objective and solved locally with exact derivatives, beside scipy's L-BFGS-B given a
numpy gradient of the same function (goal: the optimum 0, in at most 10 times scipy's time, model
building included)."""
import sys
import time

import numpy as np
from scipy.optimize import minimize

from tavrinpy import Model, TVR, nlfunc, quicksum

N = 20000


def start():
    x0 = np.ones(N)
    x0[0::2] = -1.2
    return x0


def ours():
    began = time.perf_counter()
    m = Model("rosenbrock")
    m.setParam("OutputFlag", 0)
    x = m.addVars(N, lb=-10, ub=10)
    for j, v in enumerate(start()):
        x[j].Start = v
    m.setObjective(quicksum(100 * nlfunc.square(x[j + 1] - x[j] * x[j]) + nlfunc.square(1 - x[j])
                            for j in range(0, N, 2)))
    m.optimize()
    spent = time.perf_counter() - began
    result = (m.Status, m.ObjVal)
    m.dispose()
    return spent, result


def f(x):
    a, b = x[0::2], x[1::2]
    return float(np.sum(100 * (b - a ** 2) ** 2 + (1 - a) ** 2))


def grad(x):
    a, b = x[0::2], x[1::2]
    d = b - a ** 2
    g = np.empty_like(x)
    g[0::2] = -400 * a * d - 2 * (1 - a)
    g[1::2] = 200 * d
    return g


def peer():
    began = time.perf_counter()
    r = minimize(f, start(), jac=grad, method="L-BFGS-B", bounds=[(-10, 10)] * N,
                 options={"maxiter": 100000, "ftol": 1e-15, "gtol": 1e-10})
    return time.perf_counter() - began, r.fun


def main():
    our_time, (status, objval) = ours()
    peer_time, peer_fun = peer()
    ratio = our_time / peer_time
    print(f"extended Rosenbrock, {N} variables: ours {our_time:.3f} s (status {status}, objective {objval:.3g}), "
          f"scipy L-BFGS-B {peer_time:.3f} s (objective {peer_fun:.3g}), ratio {ratio:.2f}; goal <= 10")
    ok = status == TVR.SUBOPTIMAL and abs(objval) < 1e-6 and ratio <= 10
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
