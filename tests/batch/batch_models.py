"""Models and processes that the batch tests share."""
import os
import random
import subprocess

import tavrinpy
from tavrinpy import Env, Model, TVR

WORKER = os.path.join(os.path.dirname(tavrinpy.__file__), "tavrin140-batch-worker")


def knapsack(seed, n=12, env=None, **params):
    """A small tagged MIP: its optimum and values differ with the seed."""
    r = random.Random(seed)
    m = Model(f"knapsack{seed}", env=env)
    m.Params.OutputFlag = 0
    for name, value in params.items():
        m.setParam(name, value)
    x = m.addVars(n, vtype="B", name="x")
    weights = [r.randint(1, 30) for _ in range(n)]
    c = m.addConstr(sum(w * x[i] for i, w in enumerate(weights)) <= sum(weights) // 2, name="capacity")
    m.setObjective(sum(r.randint(1, 40) * x[i] for i in range(n)), TVR.MAXIMIZE)
    m.update()
    for i in range(n):
        x[i].VTag = f"x{i}"
    c.CTag = "capacity"
    return m


def market_split(seed=7, rows=3, n=18, env=None, **params):
    """A market-split MIP: about 0.2 s as given, far longer than any test waits at 5 rows of 40."""
    r = random.Random(seed)
    m = Model(f"msplit{seed}", env=env)
    m.Params.OutputFlag = 0
    for name, value in params.items():
        m.setParam(name, value)
    x = m.addVars(n, vtype="B", name="x")
    s = m.addVars(rows, 2, name="s")
    for i in range(rows):
        a = [r.randrange(100) for _ in range(n)]
        m.addConstr(sum(a[j] * x[j] for j in range(n)) + s[i, 0] - s[i, 1] == sum(a) // 2)
    m.setObjective(sum(s.values()), TVR.MINIMIZE)
    m.update()
    x[0].VTag = "x0"
    return m


def hard_mip(env=None, **params):
    return market_split(7, 5, 40, env=env, **params)


def optimum(model):
    model.optimize()
    return model.ObjVal


def batch_env(**params):
    env = Env()
    for name, value in params.items():
        env.setParam(name, value)
    return env


def run_worker(*args, **kwargs):
    return subprocess.Popen([WORKER, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
