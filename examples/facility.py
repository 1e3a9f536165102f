"""Facility location: which warehouses to open, and which warehouse serves each customer.

A mixed-integer program: a binary open/closed decision per warehouse with a fixed cost, and the
share of each customer's demand shipped from each warehouse, within the warehouse's capacity.
"""
from tavrinpy import Model, TVR, quicksum

# Warehouse: (fixed cost of opening, capacity).
WAREHOUSES = {"north": (500, 60), "east": (400, 50), "south": (450, 70), "west": (350, 40)}
DEMAND = {"c1": 20, "c2": 25, "c3": 15, "c4": 30, "c5": 10}
# Shipping cost per unit from a warehouse to a customer.
SHIP = {
    "north": {"c1": 2, "c2": 4, "c3": 5, "c4": 7, "c5": 6},
    "east": {"c1": 5, "c2": 2, "c3": 3, "c4": 6, "c5": 4},
    "south": {"c1": 7, "c2": 6, "c3": 3, "c4": 2, "c5": 3},
    "west": {"c1": 3, "c2": 5, "c3": 6, "c4": 5, "c5": 2},
}


def build():
    m = Model("facility")
    m.setParam("OutputFlag", 0)
    is_open = {w: m.addVar(vtype=TVR.BINARY, name=f"open_{w}") for w in WAREHOUSES}
    share = {(w, c): m.addVar(ub=1, name=f"ship_{w}_{c}") for w in WAREHOUSES for c in DEMAND}
    for c in DEMAND:
        m.addConstr(quicksum(share[w, c] for w in WAREHOUSES) == 1, name=f"serve_{c}")
    for w, (_, capacity) in WAREHOUSES.items():
        m.addConstr(quicksum(DEMAND[c] * share[w, c] for c in DEMAND) <= capacity * is_open[w], name=f"cap_{w}")
    fixed = quicksum(cost * is_open[w] for w, (cost, _) in WAREHOUSES.items())
    shipping = quicksum(SHIP[w][c] * DEMAND[c] * share[w, c] for w in WAREHOUSES for c in DEMAND)
    m.setObjective(fixed + shipping, TVR.MINIMIZE)
    return m, is_open, share


def main():
    m, is_open, share = build()
    m.optimize()
    if m.Status != TVR.OPTIMAL:
        print("no optimal plan, status", m.Status)
        return
    print(f"total cost {m.ObjVal:.1f}")
    for w, var in is_open.items():
        if var.X > 0.5:
            served = [f"{c} ({share[w, c].X:.0%})" for c in DEMAND if share[w, c].X > 1e-6]
            print(f"  open {w:5s} serves {', '.join(served)}")


if __name__ == "__main__":
    main()
