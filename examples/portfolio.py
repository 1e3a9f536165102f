"""Mean-variance portfolio: the least risky mix of assets that reaches a target return.

A convex quadratic program: minimise the variance w' S w of the portfolio's return with weights
w >= 0 that sum to 1 and an expected return of at least the target.
"""
from tavrinpy import Model, TVR, quicksum

ASSETS = ["bonds", "stocks", "gold", "property"]
EXPECTED = {"bonds": 0.03, "stocks": 0.08, "gold": 0.05, "property": 0.06}
# Covariance of the yearly returns.
COVARIANCE = {
    ("bonds", "bonds"): 0.002, ("bonds", "stocks"): -0.001, ("bonds", "gold"): 0.0005, ("bonds", "property"): 0.0002,
    ("stocks", "stocks"): 0.040, ("stocks", "gold"): -0.002, ("stocks", "property"): 0.010,
    ("gold", "gold"): 0.020, ("gold", "property"): 0.001,
    ("property", "property"): 0.025,
}
TARGET = 0.055


def covariance(a, b):
    return COVARIANCE.get((a, b), COVARIANCE.get((b, a)))


def build(target=TARGET):
    m = Model("portfolio")
    m.setParam("OutputFlag", 0)
    weight = {a: m.addVar(ub=1, name=a) for a in ASSETS}
    m.addConstr(quicksum(weight.values()) == 1, name="budget")
    m.addConstr(quicksum(EXPECTED[a] * weight[a] for a in ASSETS) >= target, name="return")
    risk = quicksum(covariance(a, b) * weight[a] * weight[b] for a in ASSETS for b in ASSETS)
    m.setObjective(risk, TVR.MINIMIZE)
    return m, weight


def main():
    m, weight = build()
    m.optimize()
    if m.Status != TVR.OPTIMAL:
        print("no optimal portfolio, status", m.Status)
        return
    print(f"variance {m.ObjVal:.5f} (standard deviation {m.ObjVal ** 0.5:.2%}) for a return of {TARGET:.1%}")
    for asset, var in weight.items():
        print(f"  {asset:9s} {var.X:6.1%}")


if __name__ == "__main__":
    main()
