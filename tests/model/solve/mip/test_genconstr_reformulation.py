"""The equivalent model of general constraints against enumeration: small random integer models whose
bounds are stated as bounds or only through rows (the big-M values then come from the bounds the
rows imply), each also solved with a callback registered (every max and min in its full form rather
than as one side), all to the optimum that enumerating every point finds, each solution checked
against the model. And the job shop of the benchmark: its optimum with general constraints equals
that of the hand-written big-M model."""
import itertools
import pathlib
import random
import runpy

import pytest

from tavrinpy import LinExpr
from tavrinpy._model import Model
from tavrinpy._tvr import TVR

from ...solution_checks import INF, broken

SPAN = 2  # the base variables range over -SPAN .. SPAN


def resultant(family, operands, constant, x, b):
    """What a general constraint gives its resultant at base values x and binaries b."""
    values = [x[k] for k in operands]
    return {
        "max": lambda: max(values + [constant]),
        "min": lambda: min(values + ([constant] if constant > -INF else [])),
        "abs": lambda: abs(values[0]),
        "norm1": lambda: sum(map(abs, values)),
        "norminf": lambda: max(map(abs, values)),
        "and": lambda: float(b[0] and b[1]),
        "or": lambda: float(b[0] or b[1]),
    }[family]()


class RandomModel:
    """Three integer variables and two binaries; four of max, min, abs, norms, and, or over them and an
    indicator; the resultants (integral or not) in two random rows, which hold at a random point, and
    in the objective."""

    def __init__(self, seed):
        rng = random.Random(seed)
        self.sense = rng.choice([TVR.MINIMIZE, TVR.MAXIMIZE])
        self.results = [(family, rng.sample(range(3), 1 if family == "abs" else 2),
                         rng.choice([-1, 0, 1, 0.5, -INF]), rng.random() < 0.5)
                        for family in rng.sample(["max", "min", "abs", "norm1", "norminf", "and", "or"], 4)]
        self.indicator = (rng.randrange(2), rng.randrange(2), [rng.randint(-2, 2) for _ in range(3)],
                          rng.choice("<>="), rng.randint(-2, 2))
        width = 5 + len(self.results)
        x = [rng.randint(-SPAN, SPAN) for _ in range(3)]
        b = [0, 0]
        b[self.indicator[0]] = 1 - self.indicator[1]
        point = x + b + [resultant(f, k, c, x, b) for f, k, c, _ in self.results]
        self.rows = []
        for _ in range(2):
            a = [rng.randint(-2, 2) for _ in range(width)]
            lhs = sum(c * v for c, v in zip(a, point))
            sense = rng.choice("<>")
            self.rows.append((a, sense, lhs + rng.randint(0, 3) * (1 if sense == "<" else -1)))
        self.objective = [rng.randint(-3, 3) for _ in range(width)]

    def values(self, x, b):
        """All variables' values at base values x and binaries b; None where a resultant that must be
        integral is not."""
        r = [resultant(f, k, c, x, b) for f, k, c, _ in self.results]
        if any(integral and v != int(v) for (_, _, _, integral), v in zip(self.results, r)):
            return None
        return list(x) + list(b) + r

    def holds(self, v):
        binary, value, coefs, sense, rhs = self.indicator
        lhs = sum(c * x for c, x in zip(coefs, v))
        if v[3 + binary] == value and not {"<": lhs <= rhs, ">": lhs >= rhs, "=": lhs == rhs}[sense]:
            return False
        rows = ((sum(c * x for c, x in zip(a, v)), sense, rhs) for a, sense, rhs in self.rows)
        return all((lhs <= rhs if sense == "<" else lhs >= rhs) for lhs, sense, rhs in rows)

    def optimum(self):
        objectives = [sum(c * x for c, x in zip(self.objective, v))
                      for x in itertools.product(range(-SPAN, SPAN + 1), repeat=3)
                      for b in itertools.product((0, 1), repeat=2)
                      for v in [self.values(x, b)] if v is not None and self.holds(v)]
        return (min if self.sense == TVR.MINIMIZE else max)(objectives) if objectives else None

    def build(self, bounds_as_rows):
        m = Model("random general constraints")
        m.Params.OutputFlag = 0
        span = INF if bounds_as_rows else SPAN
        x = [m.addVar(lb=-span, ub=span, vtype=TVR.INTEGER, name=f"x{k}") for k in range(3)]
        if bounds_as_rows:
            for v in x:
                m.addConstr(v <= SPAN)
                m.addConstr(v >= -SPAN)
        b = [m.addVar(vtype=TVR.BINARY, name=f"b{k}") for k in range(2)]
        # the resultant of an and or an or is binary, as the solve requires
        r = [m.addVar(vtype=TVR.BINARY, name=family) if family in ("and", "or") else
             m.addVar(lb=-INF, vtype=TVR.INTEGER if integral else TVR.CONTINUOUS, name=family)
             for family, _, _, integral in self.results]
        for (family, operands, constant, _), res in zip(self.results, r):
            terms = [x[k] for k in operands]
            if family in ("max", "min"):
                (m.addGenConstrMax if family == "max" else m.addGenConstrMin)(res, terms, constant)
            elif family == "abs":
                m.addGenConstrAbs(res, terms[0])
            elif family.startswith("norm"):
                m.addGenConstrNorm(res, terms, 1 if family == "norm1" else INF)
            else:
                (m.addGenConstrAnd if family == "and" else m.addGenConstrOr)(res, b)
        binary, value, coefs, sense, rhs = self.indicator
        m.addGenConstrIndicator(b[binary], value, LinExpr(coefs, x), sense, rhs)
        every = x + b + r
        for a, sense, rhs in self.rows:
            m.addLConstr(LinExpr(a, every), sense, rhs)
        m.setObjective(LinExpr(self.objective, every), self.sense)
        return m


@pytest.mark.parametrize("seed", range(12))
def test_random_models_reach_the_enumerated_optimum(seed):
    model = RandomModel(seed)
    best = model.optimum()
    for bounds_as_rows, callback in itertools.product([False, True], [None, lambda m, where: None]):
        m = model.build(bounds_as_rows)
        m.optimize(callback)
        if best is None:  # a resultant that must be integral is not at the point the rows hold at
            assert m.Status == TVR.INFEASIBLE
            continue
        assert m.Status == TVR.OPTIMAL
        assert m.ObjVal == pytest.approx(best, abs=1e-6)
        assert broken(m) == []


@pytest.fixture(scope="module")
def job_shop():
    return runpy.run_path(str(pathlib.Path(__file__).resolve().parents[4] / "bench" / "job_shop.py"))


def test_job_shop_optimum_is_the_same_both_ways(job_shop):
    shop = job_shop["Shop"](5, 3, 1)
    general, big_m = job_shop["general_model"](shop), job_shop["big_m_model"](shop)
    general.optimize()
    big_m.optimize()
    assert general.Status == big_m.Status == TVR.OPTIMAL
    assert general.ObjVal == pytest.approx(big_m.ObjVal)
    assert broken(general) == [] and broken(big_m) == []


@pytest.mark.parametrize("add", [
    lambda m, r, x, y: m.addGenConstrMax(r, [x, y]),
    lambda m, r, x, y: m.addGenConstrAbs(r, x),
    lambda m, r, x, y: m.addGenConstrNorm(r, [x, y], 1),
    lambda m, r, x, y: m.addGenConstrNorm(r, [x, y], INF),
], ids=["max", "abs", "norm1", "norminf"])
def test_integer_resultant_of_continuous_operands(add):
    """Only r >= the terms would let r pass 1.5 on its way to the integer 2: r is held to the max."""
    m = Model("integral resultant")
    m.Params.OutputFlag = 0
    x, y = m.addVar(ub=2.5, name="x"), m.addVar(ub=1, name="y")
    r = m.addVar(vtype=TVR.INTEGER, name="r")
    add(m, r, x, y)
    m.addConstr(x >= 1.5)
    m.setObjective(r)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and r.X == pytest.approx(2.0)
    assert broken(m) == []
