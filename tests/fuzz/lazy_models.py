"""Seeded random small MIPs whose rows are partly given only as lazy constraints, from a MIPSOL callback
that adds every hidden row the candidate breaks, against the same model with all rows given at once (and
without integer preprocessing, as a search with such a callback runs): the statuses and optima must
agree, and the solution found with lazy rows must hold every row, bound and integrality. Some models
hide all their rows, so that the root relaxation's integral solution is cut
off; some carry general constraints, whose solution is polished after the search. Run as
`python -m tests.fuzz.lazy_models SEED COUNT [SIZE]` (models SEED, SEED+1, ...; SIZE, 1 by default,
scales the columns, rows and row lengths); exit status 3 on a disagreement, with the model's seed."""
import functools
import random
import sys

from tavrinpy import TVR, Model, quicksum

from .model_batches import main

TOL = 1e-5


def random_model(seed, size=1):
    """Columns, rows, the rows to hide, general constraints, objective and sense. The rows pass near a
    random point of the columns' domains, so that most models are feasible and need branching; one
    in ten has a row that no point meets."""
    r = random.Random(seed)
    cols = []
    for _ in range(r.randint(2, 9 * size)):
        vtype = r.choice("BIIC")
        lb = 0 if vtype == "B" else r.randint(-4, 2)
        cols.append((vtype, lb, 1 if vtype == "B" else lb + r.randint(0, 7)))
    if all(vtype == "C" for vtype, _, _ in cols):  # lazy constraints are for MIPs
        cols[0] = ("I",) + cols[0][1:]
    point = [r.randint(lb, ub) if vtype != "C" else r.randint(2 * lb, 2 * ub) / 2 for vtype, lb, ub in cols]
    rows = []
    for _ in range(r.randint(1, 8 * size)):
        idx = r.sample(range(len(cols)), r.randint(1, min(4 * size, len(cols))))
        coef = [r.choice([-3, -2, -1, 1, 2, 3, 0.5, 1.5]) for _ in idx]
        sense_char = r.choice("<<<>=")
        slack = 0 if sense_char == "=" else r.choice([0, 0.5, 1, 2.5])
        at_point = sum(c * point[j] for c, j in zip(coef, idx))
        rows.append((idx, coef, sense_char, at_point + slack if sense_char == "<" else at_point - slack))
    if r.random() < 0.1:
        idx, coef, _, _ = rows[0]
        rows[0] = (idx, coef, "<", sum(min(c * cols[j][1], c * cols[j][2]) for c, j in zip(coef, idx)) - 1)
    every = r.random() < 0.25
    hidden = [i for i in range(len(rows)) if every or r.random() < 0.6]
    general = []
    if r.random() < 0.3 and len(cols) >= 3:
        general.append((r.choice(["abs", "max", "min"]), r.sample(range(len(cols)), 3)))
    obj = [r.choice([-5, -3, -1, 0, 1, 2, 4, 2.5]) for _ in cols]
    return cols, rows, hidden, general, obj, r.choice([TVR.MINIMIZE, TVR.MAXIMIZE])


def build(spec, keep):
    cols, rows, _, general, obj, sense = spec
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.MIPGap = 0
    m.Params.MIPGapAbs = 0
    m.Params.TimeLimit = 5  # a search of these models takes milliseconds: more is a loop
    x = [m.addVar(vtype=vtype, lb=lb, ub=ub) for vtype, lb, ub in cols]
    for i in keep:
        idx, coef, sense_char, rhs = rows[i]
        m.addLConstr(quicksum(c * x[j] for c, j in zip(coef, idx)), sense_char, rhs)
    for family, (res, a, b) in general:
        if family == "abs":
            m.addGenConstrAbs(x[res], x[a])
        elif family == "max":
            m.addGenConstrMax(x[res], [x[a], x[b]])
        else:
            m.addGenConstrMin(x[res], [x[a], x[b]], constant=1.0)
    m.setObjective(quicksum(c * v for c, v in zip(obj, x)), sense)
    return m, x


def broken(row, values, tol):
    idx, coef, sense_char, rhs = row
    activity = sum(c * values[j] for c, j in zip(coef, idx))
    return (sense_char != ">" and activity > rhs + tol) or (sense_char != "<" and activity < rhs - tol)


def solve_lazy(spec):
    """The model of `spec` with its hidden rows given by a callback as the candidates break them, solved;
    its columns."""
    _, rows, hidden, _, _, _ = spec
    lazy, x = build(spec, [i for i in range(len(rows)) if i not in hidden])
    lazy.Params.LazyConstraints = 1

    def add_broken_rows(model, where):
        if where == TVR.Callback.MIPSOL:
            values = model.cbGetSolution(x)
            for i in hidden:
                if broken(rows[i], values, 1e-6):
                    idx, coef, sense_char, rhs = rows[i]
                    model.cbLazy(quicksum(c * x[j] for c, j in zip(coef, idx)), sense_char, rhs)

    lazy.optimize(add_broken_rows)
    return lazy, x


def faults(seed, size=1):
    """What is wrong with the lazy solve of model `seed`, compared with the full one."""
    spec = random_model(seed, size)
    cols, rows, _, _, _, _ = spec
    full, _ = build(spec, range(len(rows)))
    # the search that a callback leaves: integer preprocessing changes the columns it would read
    full.Params.Presolve = 0
    full.optimize()
    lazy, x = solve_lazy(spec)
    found = []
    if full.Status != lazy.Status:
        found.append(f"status {lazy.Status}, all rows given {full.Status}")
    elif full.Status == TVR.OPTIMAL and abs(full.ObjVal - lazy.ObjVal) > 1e-6 * max(1.0, abs(full.ObjVal)):
        found.append(f"optimum {lazy.ObjVal}, all rows given {full.ObjVal}")
    if lazy.SolCount:
        values = [v.X for v in x]
        found += [f"row {i} broken" for i, row in enumerate(rows) if broken(row, values, TOL)]
        found += [f"column {j} out of its bounds or not integral" for j, ((vtype, lb, ub), v) in
                  enumerate(zip(cols, values))
                  if v < lb - TOL or v > ub + TOL or (vtype != "C" and abs(v - round(v)) > TOL)]
    return found


if __name__ == "__main__":
    SIZE = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    sys.exit(main(functools.partial(faults, size=SIZE), functools.partial(random_model, size=SIZE)))
