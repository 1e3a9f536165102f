"""Unit commitment of T hours and G units (on/off, start-up and shut-down binaries, minimum up and
down times, ramping, reserve), as a user would write it with the package (not a benchmark itself:
`make bench` skips files named _*)."""
from types import SimpleNamespace

import numpy as np

from tavrinpy import Model, TVR, quicksum


def unit_data(T, G, seed=7):
    """The units' data and the hourly demand, drawn as the model's users draw them."""
    rng = np.random.default_rng(seed)
    pmax = np.round(rng.uniform(50, 400, G))
    pmin = np.round(pmax * rng.uniform(0.25, 0.5, G))
    mc = np.round(rng.uniform(10, 60, G) - pmax / 40, 2)
    fc = np.round(rng.uniform(100, 800, G))
    sc = np.round(rng.uniform(500, 5000, G))
    ru = np.round(pmax * rng.uniform(0.3, 0.7, G))
    up, down = rng.integers(2, 8, G), rng.integers(2, 8, G)
    on0 = (mc < np.median(mc)).astype(int)
    p0 = np.where(on0, pmin, 0)
    h = np.arange(T)
    demand = 0.55 * pmax.sum() * (0.75 + 0.25 * np.sin(2 * np.pi * (h - 8) / 24)) * (1 + 0.02 * rng.standard_normal(T))
    return SimpleNamespace(T=T, G=G, pmax=pmax, pmin=pmin, mc=mc, fc=fc, sc=sc, ru=ru, up=up, down=down, on0=on0, p0=p0,
                           demand=demand)


def build_unit_commitment(d, demand=None):
    """The model of data d (with another hourly demand if given) and its on/off variables u."""
    T, G = d.T, d.G
    demand = d.demand if demand is None else demand
    reserve = 0.07 * demand
    m = Model("uc")
    m.setParam("OutputFlag", 0)
    u = m.addVars(G, T, vtype=TVR.BINARY, name="u")
    v = m.addVars(G, T, vtype=TVR.BINARY, name="v")
    w = m.addVars(G, T, vtype=TVR.BINARY, name="w")
    p = m.addVars(G, T, name="p")
    start_ramp = np.maximum(d.pmin, d.ru)
    m.addConstrs((p.sum("*", t) == demand[t] for t in range(T)), "dem")
    m.addConstrs((quicksum(d.pmax[g] * u[g, t] for g in range(G)) >= demand[t] + reserve[t] for t in range(T)), "res")
    for g in range(G):
        for t in range(T):
            was_on = u[g, t - 1] if t else int(d.on0[g])
            was = p[g, t - 1] if t else float(d.p0[g])
            m.addConstr(p[g, t] >= d.pmin[g] * u[g, t], f"pmin[{g},{t}]")
            m.addConstr(p[g, t] <= d.pmax[g] * u[g, t], f"pmax[{g},{t}]")
            m.addConstr(u[g, t] - was_on == v[g, t] - w[g, t], f"logic[{g},{t}]")
            m.addConstr(p[g, t] - was <= d.ru[g] * was_on + start_ramp[g] * v[g, t], f"rampup[{g},{t}]")
            m.addConstr(was - p[g, t] <= d.ru[g] * u[g, t] + start_ramp[g] * w[g, t], f"rampdn[{g},{t}]")
            m.addConstr(quicksum(v[g, k] for k in range(max(0, t - d.up[g] + 1), t + 1)) <= u[g, t],
                        f"minup[{g},{t}]")
            m.addConstr(quicksum(w[g, k] for k in range(max(0, t - d.down[g] + 1), t + 1)) <= 1 - u[g, t],
                        f"mindn[{g},{t}]")
    m.setObjective(quicksum(d.fc[g] * u[g, t] + d.mc[g] * p[g, t] + d.sc[g] * v[g, t]
                            for g in range(G) for t in range(T)), TVR.MINIMIZE)
    m.update()
    return m, u


def unit_commitment(T, G, seed=7):
    return build_unit_commitment(unit_data(T, G, seed))[0]
