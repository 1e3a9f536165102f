"""The diet problem: the cheapest choice of foods that meets every nutrient requirement.

A linear program: continuous servings per food, one covering row per nutrient.
"""
from tavrinpy import Model, TVR, quicksum

# Cost per serving.
COST = {"oats": 0.30, "milk": 0.45, "beans": 0.60, "eggs": 0.80, "spinach": 0.55}
# Nutrients per serving: protein (g), energy (kcal), iron (mg), calcium (mg).
CONTENT = {
    "oats": {"protein": 5, "energy": 150, "iron": 1.7, "calcium": 20},
    "milk": {"protein": 8, "energy": 120, "iron": 0.1, "calcium": 300},
    "beans": {"protein": 15, "energy": 230, "iron": 3.6, "calcium": 70},
    "eggs": {"protein": 13, "energy": 155, "iron": 1.8, "calcium": 50},
    "spinach": {"protein": 3, "energy": 25, "iron": 2.7, "calcium": 100},
}
# Daily minimum of each nutrient.
REQUIRED = {"protein": 60, "energy": 2000, "iron": 18, "calcium": 1000}
MAX_SERVINGS = 8


def build():
    m = Model("diet")
    m.setParam("OutputFlag", 0)
    buy = {f: m.addVar(ub=MAX_SERVINGS, name=f) for f in COST}
    for nutrient, minimum in REQUIRED.items():
        m.addConstr(quicksum(CONTENT[f][nutrient] * buy[f] for f in COST) >= minimum, name=nutrient)
    m.setObjective(quicksum(COST[f] * buy[f] for f in COST), TVR.MINIMIZE)
    return m, buy


def main():
    m, buy = build()
    m.optimize()
    if m.Status != TVR.OPTIMAL:
        print("no optimal diet, status", m.Status)
        return
    print(f"cheapest diet costs {m.ObjVal:.2f} a day:")
    for food, var in buy.items():
        if var.X > 1e-6:
            print(f"  {food:8s} {var.X:6.2f} servings")
    for c in m.getConstrs():
        print(f"  {c.ConstrName:8s} shadow price {c.Pi:.4f}")


if __name__ == "__main__":
    main()
