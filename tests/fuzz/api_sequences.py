"""One seeded random sequence of public calls on a model, with random and often bad arguments, mixed
with checked actions (checked_actions.py) whose sound outcome the oracle knows. After each step the
model's handle lists must agree with the library: as many handles as elements, each numbered by its
place. Run as `python -m tests.fuzz.api_sequences SEED STEPS`; exit status 3 on a disagreement, 4 on an
unsound outcome, 1 on an exception no call may raise, and a crash is the interpreter's own death (the
fault handler prints where)."""
import faulthandler
import math
import os
import random
import sys
import tempfile
import threading
import traceback
import warnings

from tavrinpy import TVR, Model, TavrinError, nlfunc, quicksum

from .checked_actions import CheckedActions
from .oracle import Unsound, judge_solution

NUMBERS = [0.0, 1.0, -1.0, 2.5, 0.5, 10.0, -7.0, 1e20, 1e25, -1e25, 1e30, math.inf, -math.inf, math.nan]
VTYPES = ["C", "B", "I", "S", "N", "X", 5, None]
SENSES = ["<", ">", "=", "!", None, 3]
NAMES = ["", "a", "b[1]", b"bytes", b"\xff", "x\0y", None, "\u00e9", 7]


EXPECTED = (TavrinError, TypeError, ValueError, KeyError, AttributeError, IndexError, OverflowError,
            ZeroDivisionError, UnicodeError, NotImplementedError)


class Drift(Exception):
    """The handle lists and the library disagree."""


class Sequence(CheckedActions):
    def __init__(self, seed, folder):
        self.r = random.Random(seed)
        self.folder = folder
        self.context = ""
        self.m = self.new_model()
        self.other = Model("other")
        self.foreign = self.other.addVar(name="o")
        self.other.update()

    def new_model(self):
        m = Model("fuzz")
        m.Params.OutputFlag = 0
        m.Params.TimeLimit = 1
        return m

    def number(self):
        return self.r.choice(NUMBERS) if self.r.random() < 0.3 else self.r.uniform(-10, 10)

    def some_vars(self, k=None):
        vars = self.m._internal_vars or []
        pool = list(vars) + ([self.foreign] if self.r.random() < 0.05 else [])
        if not pool:
            return []
        return [self.r.choice(pool) for _ in range(k if k is not None else self.r.randint(1, 4))]

    def expr(self):
        e = quicksum(self.number() * v for v in self.some_vars())
        return e + self.number() if self.r.random() < 0.3 else e

    def name(self):
        return self.r.choice(NAMES) if self.r.random() < 0.3 else "n%d" % self.r.randrange(1000)

    # the calls
    def add_var(self):
        self.m.addVar(lb=self.r.choice([0.0, self.number()]), ub=self.r.choice([10.0, self.number()]),
                      obj=self.number(), vtype=self.r.choice(VTYPES[:3] if self.r.random() < 0.9 else VTYPES),
                      name=self.name())

    def add_vars(self):
        n = self.r.randint(0, 5)
        keys = self.r.choice([n, list(range(n)), [self.r.randrange(3) for _ in range(n)], ["a", ("b", 1)]])
        kwargs = {}
        if self.r.random() < 0.5:
            kwargs["lb"] = self.r.choice([self.number(), [self.number() for _ in range(self.r.randint(0, 6))]])
        if self.r.random() < 0.5:
            kwargs["vtype"] = self.r.choice(VTYPES)
        if self.r.random() < 0.5:
            kwargs["name"] = self.name()
        self.m.addVars(keys, **kwargs)

    def add_constr(self):
        sense = self.r.choice(["<=", ">=", "=="])
        lhs, rhs = self.expr(), self.number()
        c = {"<=": lhs <= rhs, ">=": lhs >= rhs, "==": lhs == rhs}[sense]
        self.m.addConstr(c, name=self.name())

    def add_lconstr(self):
        self.m.addLConstr(self.expr(), self.r.choice(SENSES), self.number(), self.name())

    def add_range(self):
        self.m.addRange(self.expr(), self.number(), self.number(), self.name())

    def add_constrs(self):
        vars = self.some_vars()
        keys = [self.r.randrange(3) for _ in vars]
        self.m.addConstrs((v >= self.number() for k, v in zip(keys, vars)), name="g")

    def remove(self):
        pool = self.some_vars() + list(self.r.sample(self.m._constrs or [], min(2, len(self.m._constrs or []))))
        if self.r.random() < 0.1:
            pool.append(self.r.choice([None, 5, self.foreign]))
        self.m.remove(pool if self.r.random() < 0.7 else {i: p for i, p in enumerate(pool)})

    def set_objective(self):
        self.m.setObjective(self.expr(), self.r.choice([TVR.MINIMIZE, TVR.MAXIMIZE, 0, 3]))

    def set_objective_n(self):
        self.m.setObjectiveN(self.expr(), self.r.randrange(-1, 4), weight=self.number())

    def set_attribute(self):
        for v in self.some_vars(1):
            attr = self.r.choice(["LB", "UB", "Obj", "VType", "VarName", "Start"])
            value = self.r.choice(VTYPES) if attr == "VType" else self.name() if attr == "VarName" else self.number()
            setattr(v, attr, value)

    def get_attributes(self):
        self.m.getAttr(self.r.choice(["LB", "X", "VarName", "Slack", "NumVars"]), self.some_vars())

    def optimize(self):
        rolls = random.Random(self.r.random())  # its own: how often the callback runs is up to the solve

        def callback(model, where):
            roll = rolls.random()
            if roll < 0.05:
                raise ValueError("from the callback")
            if roll < 0.1:
                model.terminate()
            if roll < 0.12:
                model.dispose()
            if roll < 0.14:
                model.addVar()
                model.update()
        self.m.optimize(callback if self.r.random() < 0.3 else None)
        if not self.m.NumSOS:  # SOS weights here may repeat, which leaves their order open
            judge_solution(self.m, "optimize")

    def optimize_async(self):
        self.m.optimizeAsync()
        if self.r.random() < 0.5:
            self.m.terminate()
        self.m.sync()

    def add_sos(self):
        vars = self.some_vars()
        self.m.addSOS(self.r.choice([TVR.SOS_TYPE1, TVR.SOS_TYPE2, 3]), vars,
                      [self.number() for _ in vars] if self.r.random() < 0.5 else None)

    def quadratic_objective(self):
        vars = self.some_vars(2)
        if len(vars) == 2:
            self.m.setObjective(self.number() * vars[0] * vars[1] + self.expr())

    def change_coefficient(self):
        constrs = self.m._constrs or []
        for v in self.some_vars(1):
            if constrs:
                self.m.chgCoeff(self.r.choice(constrs), v, self.number())

    def lookups(self):
        self.m.getVarByName(self.name())
        constrs = self.m.getConstrs()
        if constrs:
            self.m.getRow(self.r.choice(constrs))
        for v in self.some_vars(1):
            self.m.getCol(v)

    def add_mvar(self):
        shape = self.r.choice([3, (2, 2), (0,), (2, 0)])
        x = self.m.addMVar(shape, lb=self.r.choice([0.0, self.number()]), name=self.r.choice(["", "mv"]))
        if self.r.random() < 0.5:
            self.m.addConstr(x.sum() <= self.number())

    def solve_in_thread(self):
        """Other calls while another thread solves the model (and may have it freed under it)."""
        m = self.m
        solver = threading.Thread(target=self.quiet, args=(m.optimize,))
        solver.start()
        for _ in range(self.r.randint(1, 3)):
            self.step(threaded=False)
        self.quiet(m.terminate)
        solver.join()

    @staticmethod
    def quiet(call, *args):
        try:
            call(*args)
        except EXPECTED:
            pass

    def compute_iis(self):
        self.m.computeIIS()

    def update_mode(self):
        self.m.Params.UpdateMode = self.r.choice([0, 1])

    def reset(self):
        self.m.reset(self.r.choice([0, 1]))

    def write(self):
        ending = self.r.choice([".lp", ".mps", ".json", ".sol", ".mst", ".bas", ".txt", ".lp\0.x"])
        self.m.write(os.path.join(self.folder, "f" + ending))

    def copy(self):
        self.m.copy().dispose()

    def derive(self):
        """A derived model of whatever the model holds now (bounds at infinity included), solved."""
        how = self.r.choice(["relax", "presolve", "fixed", "feasibility", "dualize", "feasRelaxS"])
        if how == "feasRelaxS":  # in place
            self.m.feasRelaxS(self.r.randrange(-1, 4), self.r.random() < 0.5, self.r.random() < 0.5,
                              self.r.random() < 0.5)
            self.m.optimize()
            return
        d = getattr(self.m, how)()
        try:
            d.optimize()
        finally:
            d.dispose()

    def add_nlconstr(self):
        """A nonlinear constraint over a sum that may be empty."""
        f = self.r.choice([nlfunc.log, nlfunc.sqrt, nlfunc.exp, nlfunc.sin, nlfunc.log10, nlfunc.tan])
        x = self.m.addMVar(self.r.choice([(1, 0), (1, 1), (1, 2)]), lb=self.number(), ub=self.number())
        self.m.addConstr(f(x.sum(axis=1)) >= self.number())

    def renew(self):
        self.m.dispose()
        self.m = self.new_model()

    # Calls with random, often bad arguments: any of the EXPECTED errors may come back.
    CALLS = [(add_var, 10), (add_vars, 5), (add_constr, 8), (add_lconstr, 4), (add_range, 3), (add_constrs, 2),
             (remove, 5), (set_objective, 3), (set_objective_n, 2), (set_attribute, 6), (get_attributes, 3),
             (optimize, 4), (optimize_async, 1), (compute_iis, 1), (update_mode, 1), (reset, 1), (write, 2),
             (copy, 1), (renew, 1), (add_sos, 1), (quadratic_objective, 1), (change_coefficient, 2), (lookups, 2),
             (add_mvar, 2), (solve_in_thread, 1), (derive, 2), (add_nlconstr, 1)]
    # Checked actions: the oracle judges the outcome, and no error passes unjudged.
    CHECKS = [(CheckedActions.solve_planted, 12), (CheckedActions.derived_model, 10), (CheckedActions.lazy_rows, 6),
              (CheckedActions.mixed_models, 5), (CheckedActions.matrix_rows, 5), (CheckedActions.attribute_probe, 2),
              (CheckedActions.damaged_batch, 2)]

    def step(self, threaded=True):
        table = [(c, w, False) for c, w in self.CALLS if threaded or c is not Sequence.solve_in_thread]
        table += [(c, w, True) for c, w in self.CHECKS] if threaded else []
        call, _, checked = self.r.choices(table, [w for _, w, _ in table])[0]
        self.context = ""
        if checked:
            call(self)
        else:
            self.quiet(call, self)
        return call.__name__

    def check(self):
        m = self.m
        if m._cmodel is None:
            self.m = self.new_model()
            return
        try:
            m.update()
        except TavrinError as e:
            if "uses a deleted variable" not in str(e):
                raise
            self.renew()  # a removed variable under a nonlinear constraint: no update until one goes
            return
        for kind, handles, count, index in [("variables", m.getVars(), m.NumVars, "_colno"),
                                            ("constraints", m.getConstrs(), m.NumConstrs, "_rowno")]:
            if len(handles) != count:
                raise Drift(f"{len(handles)} {kind} handles for {count} in the library")
            for i, h in enumerate(handles):
                if getattr(h, index) != i:
                    raise Drift(f"the handle at {i} of the {kind} has index {getattr(h, index)}")
        if len(m.getSOSs()) != m.NumSOS:
            raise Drift(f"{len(m.getSOSs())} SOS handles for {m.NumSOS} in the library")
        if len(m._internal_vars) != m.NumVars:
            raise Drift(f"{len(m._internal_vars)} variable handles kept for {m.NumVars} in the library")


def main(seed, steps, keep_going=False):
    """Runs the sequence; with keep_going, an unsound outcome is reported and the sequence goes on."""
    faulthandler.enable()
    warnings.simplefilter("ignore")  # deprecated adders are called on purpose
    unsound = 0
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as folder:  # batch workers may still write
        s = Sequence(seed, folder)
        done = []
        for _ in range(steps):
            try:
                done.append(s.step())
                s.check()
            except Drift as d:
                print(f"seed {seed}: after {' '.join(done[-8:])}: {d}", file=sys.stderr)
                return 3
            except Unsound as u:
                print(f"seed {seed} step {len(done)}: after {' '.join(done[-8:])}: UNSOUND {u}\n{s.context}",
                      file=sys.stderr, flush=True)
                unsound += 1
                if not keep_going:
                    return 4
            except Exception:
                print(f"seed {seed} step {len(done)}: after {' '.join(done[-8:])}: EXCEPTION\n{s.context}",
                      file=sys.stderr, flush=True)
                if not keep_going:
                    raise
                traceback.print_exc()
                unsound += 1
    return 4 if unsound else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]), os.environ.get("TAVRINPY_FUZZ_KEEP_GOING") == "1"))
