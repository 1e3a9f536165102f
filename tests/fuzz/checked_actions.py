"""Calls whose sound outcome is known in advance: each builds what it needs (mostly a planted model,
see planted.py), makes the call and judges the outcome with the oracle. Any outcome outside what is
sound raises Unsound; an exception that the action does not expect passes out as it is."""
import os
import pathlib
import random
import sys
import time

import numpy as np
import scipy.sparse as sp

import tavrinpy as tp
from tavrinpy import TVR, Env, Model, MVar, TavrinError, max_, nlfunc
from tavrinpy._batch import Batch

from .oracle import GAP_TOL, LIMITS, Unsound, close, expect_status, judge_planted, judge_solution, status_name
from .planted import COEFS, FUNCTIONS, Planter, build

HONEST = LIMITS | {TVR.NUMERIC}  # no answer, but no wrong one
UNBOUNDED = {TVR.UNBOUNDED, TVR.INF_OR_UNBD}
INFEASIBLE = {TVR.INFEASIBLE, TVR.INF_OR_UNBD}
REFUSALS = (TavrinError, ValueError)  # what refusing a model mix may raise
BATCH_READ_TIME = 10  # seconds: a damaged file is no reason to wait
TRACE = os.environ.get("TAVRINPY_FUZZ_TRACE") == "1"


def quiet_model(name):
    m = Model(name)
    m.Params.OutputFlag = 0
    m.Params.TimeLimit = 10
    return m


def dispose(*models):
    for m in models:
        m.dispose()


def shape_of(m):
    """What a refused call must leave as it was."""
    m.update()
    return (m.NumVars, m.NumConstrs, m.NumQConstrs, m.NumGenConstrs, m.NumNLConstrs, m.NumSOS, m.ModelSense,
            str(m.getObjective()) if m.NumObj <= 1 else m.NumObj)


class CheckedActions:
    """Mixed into the sequence: self.r is its random source, self.folder a scratch folder."""

    def note(self, text, fresh=False):
        """What the action works on, for the report of an unsound outcome (and, when tracing, at once:
        a crash leaves no report)."""
        self.context = text if fresh else f"{self.context}\n{text}"
        if TRACE:
            print(f"[{text}]", file=sys.stderr, flush=True)

    # planted models
    def planted(self, kind=None, **how):
        kind = kind or self.r.choice(["feasible", "feasible", "feasible", "ray", "infeasible"])
        self.planter = Planter(self.r)
        p = self.planter.plant(kind, **how)
        return p

    def built(self, p):
        self.note(repr(p), fresh=True)
        m = quiet_model("planted")
        try:
            vs = build(p, m, self.r)
        except Exception as e:
            raise Unsound(f"building a planted model: {type(e).__name__}: {e}") from e
        self.check_rows(m, p, vs)
        return m, vs

    def check_rows(self, m, p, vs):
        """The rows read back as the planted ones (matrix and term roads alike)."""
        A = m.getA().toarray() if m.NumConstrs else np.zeros((0, len(vs)))
        senses, rhs = m.getAttr("Sense", m.getConstrs()), m.getAttr("RHS", m.getConstrs())
        order = [row for row in p.rows if row.sense != "range"] + [row for row in p.rows if row.sense == "range"] \
            if p.rows_by_matrix else p.rows
        if len(order) != m.NumConstrs:
            raise Unsound(f"{len(order)} rows added, the model holds {m.NumConstrs}")
        for i, row in enumerate(order):
            want = np.zeros(len(vs))
            for j, c in row.coefs.items():
                want[j] = c
            got = A[i, :len(vs)]
            sense_ok = senses[i] == ("=" if row.sense == "range" else row.sense)
            rhs_ok = row.sense == "range" or rhs[i] == row.rhs
            if not (np.array_equal(got, want) and sense_ok and rhs_ok):
                raise Unsound(f"row {i} reads back as {got} {senses[i]} {rhs[i]}, "
                              f"added as {want} {row.sense} {row.rhs}")

    def solved(self, m, p, what, callback=None, judge=True):
        """Whether m solved (then judged as planted, unless told not to); a refusal is sound only where
        p says the engine may refuse."""
        try:
            m.optimize(callback) if callback else m.optimize()
        except TavrinError as e:
            if p.may_refuse:
                return False
            raise Unsound(f"{what}: a model the engine can solve was refused: {e}") from e
        if judge:
            judge_planted(m, p, what)
        return True

    def solve_planted(self):
        p = self.planted()
        m, _ = self.built(p)
        if self.solved(m, p, "solve"):
            if self.r.random() < 0.2:  # again, from where the first solve ended
                first = m.Status
                m.optimize()
                judge_planted(m, p, "solve again")
                if first != m.Status and not {first, m.Status} & HONEST and not p.local:
                    raise Unsound(f"solve again: status {status_name(first)} then {status_name(m.Status)}")
        m.dispose()

    # derived models
    def derived_model(self):
        how = self.r.choice(["relax", "fixed", "presolve", "feasRelaxS", "feasRelax", "copy", "dualize", "feasibility"])
        getattr(self, "derive_" + how)()

    def derived_of(self, m, method, what):
        d = getattr(m, method)()
        d.Params.OutputFlag = 0
        d.Params.TimeLimit = 10
        self.note(what)
        return d

    def judge_derived(self, m, d, what, sound, rel=GAP_TOL):
        """The derived model d solved to one of the sound statuses (any if None), its solution right and
        its optimum that of m."""
        if sound:
            expect_status(d.Status, sound, what)
        judge_solution(d, what)
        if m.Status == TVR.OPTIMAL and d.Status == TVR.OPTIMAL and not agree(d, m, rel):
            raise Unsound(f"{what}: optimum {d.ObjVal}, the model's {m.ObjVal}")
        dispose(m, d)

    def derive_relax(self):
        p = self.planted()
        m, _ = self.built(p)
        self.solved(m, p, "original")
        d = self.derived_of(m, "relax", "relax")
        d.optimize()  # integrality and general constraints gone: nothing to refuse
        if p.kind == "ray":
            expect_status(d.Status, HONEST | UNBOUNDED, "relax")
        elif p.kind == "feasible":
            expect_status(d.Status, HONEST | {TVR.OPTIMAL} | (set() if p.bounded else UNBOUNDED), "relax")
        judge_solution(d, "relax")
        if m.Status == TVR.OPTIMAL and d.Status == TVR.OPTIMAL and not p.local:
            if p.sense * (d.ObjVal - m.ObjVal) > GAP_TOL * (1 + abs(m.ObjVal)) + p.approximation:
                raise Unsound(f"relax: relaxed optimum {d.ObjVal} worse than the model's {m.ObjVal}")
        dispose(m, d)

    def derive_fixed(self):
        families = ["Max", "Abs"] if self.r.random() < 0.2 else []
        p = self.planted(self.r.choice(["feasible", "feasible", "ray"]), families=families)
        m, _ = self.built(p)
        self.solved(m, p, "original")
        try:
            d = self.derived_of(m, "fixed", "fixed")
        except TavrinError as e:
            if m.SolCount == 0 or p.gens:
                return dispose(m)
            raise Unsound(f"fixed: refused after a solution was found: {e}") from e
        if m.SolCount == 0:
            raise Unsound(f"fixed: a fixed model without a solution (status {status_name(m.Status)})")
        d.optimize()
        self.judge_derived(m, d, "fixed", HONEST | {TVR.OPTIMAL} | (set() if m.Status == TVR.OPTIMAL else UNBOUNDED))

    def derive_presolve(self):
        p = self.planted()
        m, _ = self.built(p)
        try:
            d = self.derived_of(m, "presolve", "presolve")
        except TavrinError as e:
            if p.kind == "feasible" and p.bounded and "infeasible or unbounded" in str(e) and not p.local:
                raise Unsound(f"presolve: a feasible bounded model called infeasible or unbounded: {e}") from e
            return dispose(m)
        self.solved(m, p, "original")
        d.optimize()
        feasible = p.kind == "feasible" and not p.local
        self.judge_derived(m, d, "presolved", feasible and HONEST | {TVR.OPTIMAL} | (set() if p.bounded else UNBOUNDED))

    def derive_copy(self):
        p = self.planted()
        m, _ = self.built(p)
        c = self.derived_of(m, "copy", "copy")
        for model, what in ((m, "original"), (c, "copy")):
            if not self.solved(model, p, what):
                return dispose(m, c)
        same = {m.Status} | HONEST if not p.local and m.Status not in HONEST else None
        self.judge_derived(m, c, "copy", same)

    def derive_dualize(self):
        p = self.planted(mode="lp", families=[])
        m, _ = self.built(p)
        try:
            d = self.derived_of(m, "dualize", "dualize")
        except TavrinError:
            if p.gens:  # a conflict through a general constraint: not a linear program
                return dispose(m)
            raise
        m.optimize()
        judge_planted(m, p, "primal")
        d.optimize()
        expected = {TVR.OPTIMAL: {TVR.OPTIMAL}, TVR.INFEASIBLE: UNBOUNDED | {TVR.INFEASIBLE},
                    TVR.UNBOUNDED: INFEASIBLE, TVR.INF_OR_UNBD: INFEASIBLE | UNBOUNDED}.get(m.Status)
        self.judge_derived(m, d, f"dual of a primal with status {status_name(m.Status)}",
                           expected and expected | HONEST, rel=1e-6)

    def derive_feasibility(self):
        p = self.planted()
        m, _ = self.built(p)
        d = self.derived_of(m, "feasibility", "feasibility")
        if not self.solved(d, p, "feasibility", judge=False):
            return dispose(m, d)
        if not p.local:
            expect_status(d.Status, HONEST | (INFEASIBLE if p.kind == "infeasible" else {TVR.OPTIMAL}), "feasibility")
        judge_solution(d, "feasibility")
        if d.Status == TVR.OPTIMAL and d.ObjVal != 0:
            raise Unsound(f"feasibility: objective {d.ObjVal} without an objective")
        dispose(m, d)

    def derive_feasRelaxS(self):
        r = self.r
        p = self.planted()
        m, _ = self.built(p)
        kind, minrelax, vrelax, crelax = r.randrange(3), r.random() < 0.5, r.random() < 0.7, r.random() < 0.7
        self.note(f"feasRelaxS({kind}, {minrelax}, {vrelax}, {crelax})")
        self.relaxed(p, m, kind, minrelax, vrelax, crelax, True, vrelax or crelax,
                     lambda: m.feasRelaxS(kind, minrelax, vrelax, crelax))

    def derive_feasRelax(self):
        r = self.r
        p = self.planted()
        m, vs = self.built(p)
        kind, minrelax = r.randrange(3), r.random() < 0.5
        all_vars, all_rows = r.random() < 0.6, r.random() < 0.6
        vars = vs if all_vars else r.sample(vs, r.randint(0, len(vs)))
        rows = m.getConstrs() if all_rows else r.sample(m.getConstrs(), r.randint(0, m.NumConstrs))
        unit = r.random() < 0.6
        penalty = (lambda: 1.0) if unit else (lambda: r.choice([0.5, 2.0, 10.0]))
        lbpen, ubpen = [penalty() for _ in vars], [penalty() for _ in vars]
        rhspen = [penalty() for _ in rows]
        self.note(f"feasRelax({kind}, {minrelax}, vars {[v.VarName for v in vars]}, lbpen {lbpen}, "
                  f"ubpen {ubpen}, rows {[c.__cindex__() for c in rows]}, rhspen {rhspen})")
        self.relaxed(p, m, kind, minrelax, all_vars and bool(vars), all_rows and bool(rows), unit, vars or rows,
                     lambda: m.feasRelax(kind, minrelax, vars, lbpen, ubpen, rows, rhspen))

    def relaxed(self, p, m, kind, minrelax, vrelax, crelax, unit, anything, call):
        """A feasibility relaxation, its value and the solve of the relaxed model, judged: a feasible
        model needs no violation; a conflict that the relaxation covers is paid for (exactly, for
        two rows apart by a gap with unit penalties). With nothing to relax the model stays as it was."""
        if not anything:
            if call() != 0:
                raise Unsound("feasRelax: nothing to relax, yet a nonzero value")
            self.solved(m, p, "nothing relaxed")
            return dispose(m)
        covered = p.kind != "infeasible" or (crelax if p.conflict == "rows" else vrelax and p.conflict != "integrality")
        # quadratic penalties and integers do not go together, nor the binaries that count violations and
        # the nonlinear engine; a function needs the bounds of its x
        refusable = (kind == 1 and (p.mode == "mip" or p.gens)) or (kind == 2 and p.local) or p.may_refuse or \
            any(g.family in FUNCTIONS for g in p.gens)
        try:
            value = call()
        except TavrinError as e:
            if refusable or p.local or not covered:
                return dispose(m)
            raise Unsound(f"feasRelax: refused although the relaxation is feasible: {e}") from e
        least = {0: p.gap, 1: None, 2: 1.0}[kind] if unit and p.conflict == "rows" else None
        if minrelax and covered and not p.local:
            if p.kind != "infeasible" and abs(value) > 1e-6:
                raise Unsound(f"feasRelax: a feasible model relaxed at cost {value}")
            if p.kind == "infeasible" and not value > 1e-6:
                raise Unsound(f"feasRelax: an infeasible model ({p.conflict}) relaxed at cost {value}")
            if least is not None and not close(value, least, 1e-6):
                raise Unsound(f"feasRelax: cost {value}, the least violation is {least}")
        try:
            m.optimize()
        except TavrinError as e:
            if refusable:
                return dispose(m)
            raise Unsound(f"feasRelax: the relaxed model was refused: {e}") from e
        if covered and not p.local:
            sound = HONEST | {TVR.OPTIMAL}
            if minrelax and (p.kind == "ray" or not p.bounded or vrelax):
                sound |= UNBOUNDED
            expect_status(m.Status, sound, "relaxed model")
        judge_solution(m, "relaxed model")
        if not minrelax and m.Status == TVR.OPTIMAL and covered and not p.local:
            if p.kind != "infeasible" and m.ObjVal > 1e-6:
                raise Unsound(f"feasRelax: a feasible model's least violation found as {m.ObjVal}")
            if p.kind == "infeasible" and not m.ObjVal > 1e-6:
                raise Unsound(f"feasRelax: an infeasible model ({p.conflict}) relaxed at cost {m.ObjVal}")
            if least is not None and not close(m.ObjVal, least, 1e-6):
                raise Unsound(f"feasRelax: least violation found as {m.ObjVal}, it is {least}")
        m.dispose()

    # lazy constraints
    def lazy_rows(self):
        r = self.r
        p = self.planted(r.choice(["feasible", "feasible", "ray"]), mode="mip",
                         families=["Max", "Min", "Abs", "And", "Or", "Indicator", "PWL", "Cos", "Exp"])
        if not any(v.vtype in "BI" for v in p.vars):
            self.planter.new_var(vtype="B")
        pool = [row for row in (self.planter.new_row(("<", ">", "=")) for _ in range(r.randint(1, 4))) if row]
        m, vs = self.built(p)
        m.Params.LazyConstraints = 1
        mode = r.choice(["separate", "all at first", "some at first"])
        self.note(f"lazy rows {pool}, added: {mode}")
        added, failures = [], []
        given_at_first = pool if mode == "all at first" else r.sample(pool, r.randint(0, len(pool)))
        forms = random.Random(r.random())  # its own: how often the callback runs is up to the solve

        def callback(model, where):
            if where != TVR.Callback.MIPSOL:
                return
            try:
                values = model.cbGetSolution(vs)
                for row in pool if mode == "separate" else given_at_first if not added else []:
                    lhs = sum(c * values[j] for j, c in row.coefs.items())
                    if mode != "separate" or violated(lhs, row):
                        add_lazy(model, vs, row, forms)
                        added.append(row)
            except Exception as e:  # the solve goes on; the sequence ends after it
                failures.append(e)

        if self.solved(m, p, "lazy", callback, judge=False):
            if failures:
                raise failures[0]
            checked = pool if mode == "separate" else added
            judge_planted(m, p, f"lazy ({len(added)} rows added)",
                          [([(vs[j], c) for j, c in row.coefs.items()], row.sense, row.rhs) for row in checked])
        m.dispose()

    # models mixed in one call
    def mixed_models(self):
        r = self.r
        a = self.m if self.m._cmodel is not None and r.random() < 0.3 else quiet_model("a")
        b = self.other if r.random() < 0.5 else quiet_model("b")
        n = r.randint(1, 4)
        x, y = a.addMVar(n, ub=5, name="x"), b.addMVar(n, ub=5, name="y")
        z, bx = a.addMVar(n, lb=-10, ub=10, name="z"), a.addMVar(n, vtype="B", name="bx")
        a.update(), b.update()
        form, call = r.choice(MIXED_FORMS)
        self.note(f"{form} with n = {n}", fresh=True)
        before = shape_of(a), shape_of(b)
        try:
            call(a, x, y, z, bx, n)
        except REFUSALS:
            pass
        else:
            raise Unsound(f"{form}: accepted over the variables of two models")
        after = shape_of(a), shape_of(b)
        if after != before:
            raise Unsound(f"{form}: the refused call changed the models from {before} to {after}")
        for model in (a, b):
            if model is not self.m and model is not self.other:
                model.dispose()

    # matrix adders over one model
    def matrix_rows(self):
        """Rows A x + c sense b by one of the matrix roads: read back as given; a bad coefficient,
        sense or name list refused with the model left as it was."""
        r = self.r
        m = quiet_model("matrix")
        n, k = r.choice([0, 1, 3, 4]), r.choice([0, 1, 2, 3])
        x = m.addMVar(n, lb=-5, ub=5, name="x")
        m.update()
        A = np.array([[r.choice(COEFS + [0, 0]) for _ in range(n)] for _ in range(k)], dtype=float).reshape(k, n)
        b = np.array([r.randint(-5, 5) for _ in range(k)], dtype=float)
        c = np.array([r.randint(-2, 2) for _ in range(k)], dtype=float)
        form, constant, call = r.choice(MATRIX_FORMS)
        bad = r.choice([None, None, "nan", "names"] + (["sense"] if form.startswith("addMConstr") else []))
        if bad == "nan" and A.size:
            A[r.randrange(k), r.randrange(n)] = np.nan
        sense = "?" if bad == "sense" else r.choice(["<", ">", "="])
        self.note(f"{form}: A {A.tolist()}, b {b.tolist()}, c {c.tolist()}, sense {sense}, bad {bad}", fresh=True)
        before = shape_of(m)
        try:
            call(m, A=A, x=x, b=b, c=c, sense=sense, name=["r"] * (k + 1) if bad == "names" else "r")
        except (TavrinError, ValueError, TypeError, IndexError) as e:
            if shape_of(m) != before:
                raise Unsound(f"{form}: the refused call ({type(e).__name__}: {e}) left {shape_of(m)}, was {before}")
            if bad is None:
                raise Unsound(f"{form}: a valid call refused: {type(e).__name__}: {e}") from e
            return dispose(m)
        m.update()
        if bad in ("nan", "sense") and A.size:
            raise Unsound(f"{form}: accepted with a bad {bad}")
        got = m.getA().toarray() if m.NumConstrs else np.zeros((0, n))
        rhs = np.array(m.getAttr("RHS", m.getConstrs())) if m.NumConstrs else np.zeros(0)
        want = b - c if constant else b
        if got.shape != (k, n) or not np.array_equal(got, A) or not np.array_equal(rhs, want):
            raise Unsound(f"{form}: rows {got.tolist()} <> {rhs.tolist()}, wanted {A.tolist()} <> {want.tolist()}")
        m.dispose()

    # element attributes
    def attribute_probe(self):
        """hasattr answers for any element in any state (new, applied, removed; one by one or as a
        matrix): an unknown name is only an AttributeError."""
        r = self.r
        m = quiet_model("elements")
        x, y = m.addVar(vtype="B"), m.addVar()
        X = m.addMVar(2)
        m.update()
        handles = [x, y, X, m.addVar(), m.addConstr(x + y <= 1), m.addGenConstrAbs(y, x), m.addSOS(1, [x, y], [1, 2]),
                   m.addQConstr(x * y <= 1), m.addConstr(X + 1 <= 2), m.addGenConstrIndicator(x, True, y <= 1),
                   m.addConstr((x == 1) >> (X <= 1))]
        if r.random() < 0.5:
            m.update()
        if r.random() < 0.3:
            try:
                m.remove(r.sample(handles[3:8], 2))
            except TavrinError:  # some kinds cannot be removed before they are added
                pass
        theirs = (self.m._internal_vars or []) + (self.m._constrs or []) if self.m._cmodel is not None else []
        handles += r.sample(theirs, min(1, len(theirs)))
        for h in r.sample(handles, 4):
            name = r.choice(["shape", "foo", "ndim", "__array__", "VarNam", "X_", "size", "_colno_"])
            try:
                hasattr(h, name)
            except TavrinError as e:
                if not (hasattr(h, "__cindex__") and h.__cindex__() < -1):  # removed: every read refuses
                    raise Unsound(f"hasattr({type(h).__name__}, {name!r}) raised TavrinError: {e}") from e
            except Exception as e:
                raise Unsound(f"hasattr({type(h).__name__}, {name!r}) raised {type(e).__name__}: {e}") from e
        m.dispose()

    # batch requests and damaged files
    def damaged_batch(self):
        r = self.r
        if getattr(self, "batch_dir", None) is None:
            self.batch_dir = os.path.join(self.folder, f"batch{r.randrange(10**6)}")
            self.batch_env = Env()
            self.batch_env.setParam("OutputFlag", 0)
            self.batch_env.setParam("BatchDir", self.batch_dir)
        m = quiet_model("request")
        m.setParam("BatchDir", self.batch_dir)
        m.setParam("BatchWorkers", r.choice([0, 1]))
        xs = m.addVars(r.randint(1, 4), vtype="B", obj=-1.0)
        m.addConstr(xs.sum() <= 2)
        m.update()
        for k, v in xs.items():
            v.VTag = f"x{k}"
        self.note("a new request", fresh=True)
        bid = self.batch_call("optimizeBatch", m.optimizeBatch)
        batch = self.batch_call("Batch", lambda: Batch(bid, self.batch_env))
        deadline = time.monotonic() + r.choice([0, 0.2, 1])
        while batch.BatchStatus == TVR.BATCH_SUBMITTED and time.monotonic() < deadline:
            time.sleep(0.01)
            self.batch_call("update", batch.update)
        target = r.choice(["solution", "solution", "model", "database"])
        path = pathlib.Path(self.batch_dir, "jobs.sqlite" if target == "database" else
                            f"jobs/{bid}.{'json' if target == 'solution' else 'model'}")
        damage = r.choice(["truncate", "garble", "not utf-8", "empty", "delete", "junk json"])
        self.note(f"{damage} the {target} file of a request in status {batch.BatchStatus}", fresh=True)
        damaged(path, damage, r)
        reads = [("update", batch.update), ("BatchStatus", lambda: batch.BatchStatus),
                 ("BatchErrorMessage", lambda: batch.BatchErrorMessage), ("getJSONSolution", batch.getJSONSolution),
                 ("writeJSONSolution", lambda: batch.writeJSONSolution(os.path.join(self.folder, "solution.json"))),
                 ("Batch", lambda: Batch(bid, self.batch_env).dispose()), ("retry", batch.retry),
                 ("abort", batch.abort), ("discard", batch.discard)]
        if target == "database":  # a fresh queue for what follows
            self.batch_dir = None
        for name, read in r.sample(reads, r.randint(1, len(reads))):
            try:
                self.batch_call(name, read)
            except TavrinError:
                pass
            except Unsound:
                raise
            except Exception as e:
                raise Unsound(f"batch {name} after {self.context}: {type(e).__name__}: {e}") from e
        batch.dispose()
        m.dispose()

    def batch_call(self, name, call):
        """A call on the job queue, which must answer without a long wait (else the queue is left)."""
        start = time.monotonic()
        try:
            return call()
        finally:
            if time.monotonic() - start > BATCH_READ_TIME:
                self.batch_dir = None
                raise Unsound(f"batch {name} after {self.context}: {time.monotonic() - start:.0f} s to answer")


def agree(m, n, rel):
    """Whether two models' optima agree, relative to the size of their objective terms."""
    size = max(objective_size(m), objective_size(n))
    return abs(m.ObjVal - n.ObjVal) <= rel * (1 + size)


def objective_size(m):
    vars = m.getVars()
    return abs(m.ObjCon) + sum(abs(c * x) for c, x in zip(m.getAttr("Obj", vars), m.getAttr("X", vars)))


def violated(lhs, row):
    if row.sense == "<":
        return lhs > row.rhs + 1e-6
    if row.sense == ">":
        return lhs < row.rhs - 1e-6
    return abs(lhs - row.rhs) > 1e-6


def add_lazy(model, vs, row, r):
    lhs = tp.quicksum(c * vs[j] for j, c in row.coefs.items())
    if r.random() < 0.5:
        model.cbLazy(lhs, row.sense, row.rhs)
    else:
        model.cbLazy({"<": lhs <= row.rhs, ">": lhs >= row.rhs, "=": lhs == row.rhs}[row.sense])


def damaged(path, damage, r):
    if not path.exists():
        return
    data = path.read_bytes()
    if damage == "truncate":
        path.write_bytes(data[:r.randrange(len(data) + 1)])
    elif damage == "garble":
        data = bytearray(data)
        for _ in range(r.randint(1, 8)):
            if data:
                data[r.randrange(len(data))] = r.randrange(256)
        path.write_bytes(bytes(data))
    elif damage == "not utf-8":
        path.write_bytes(b"\xff\xfe\x00" + data[3:])
    elif damage == "empty":
        path.write_bytes(b"")
    elif damage == "delete":
        path.unlink()
    else:
        path.write_bytes(b'{"SolutionInfo": [1, {"Status": "x"}], "Vars": 3}')


# Calls that would be sound within model a; with y of model b they must be refused.
MIXED_FORMS = [
    ("x + y", lambda a, x, y, z, bx, n: a.addConstr(x + y <= 1)),
    ("x - y", lambda a, x, y, z, bx, n: a.addConstr(x - y <= 1)),
    ("compact 2 x + 1 + y", lambda a, x, y, z, bx, n: a.addConstr(2 * x + 1 + y <= 1)),
    ("A @ x + A @ y", lambda a, x, y, z, bx, n: a.addConstr(np.eye(n) @ x + 2 * np.eye(n) @ y <= 1)),
    ("compact y.sum() + x[0]", lambda a, x, y, z, bx, n: a.addConstr((2 * y).sum() + x[0].item() <= 3)),
    ("x + one Var of b", lambda a, x, y, z, bx, n: a.addConstr(x + y[0].item() <= 1)),
    ("concatenate (full form)", lambda a, x, y, z, bx, n: a.addConstr(
        tp.concatenate([x[:n - 1] + 0.0, y[n - 1:] + 0.0]) <= 1)),
    ("hstack of MVars", lambda a, x, y, z, bx, n: a.addConstr(tp.hstack([x, y]) <= 1)),
    ("MVar.fromlist over both", lambda a, x, y, z, bx, n: a.addConstr(
        MVar.fromlist([x[0].item(), y[0].item()]) <= 1)),
    ("addMConstr over y", lambda a, x, y, z, bx, n: a.addMConstr(np.ones((1, n)), y, "<", np.ones(1))),
    ("addMConstr over hstack", lambda a, x, y, z, bx, n: a.addMConstr(sp.csr_matrix(np.ones((1, 2 * n))),
                                                                      tp.hstack([x, y]), "<", np.ones(1))),
    ("x * y", lambda a, x, y, z, bx, n: a.addConstr(x * y <= 1)),
    ("x @ y", lambda a, x, y, z, bx, n: a.addConstr(x @ y <= 1)),
    ("addMQConstr", lambda a, x, y, z, bx, n: a.addMQConstr(np.eye(n), None, "<", 1.0, x, y, None)),
    ("addMQConstr linear part", lambda a, x, y, z, bx, n: a.addMQConstr(np.eye(n), np.ones(n), "<", 1.0, x, x, y)),
    ("sin(x) + y", lambda a, x, y, z, bx, n: a.addConstr(nlfunc.sin(x) + y <= 1)),
    ("indicator", lambda a, x, y, z, bx, n: a.addGenConstrIndicator(bx, True, x + y, "<", 1.0)),
    ("indicator >>", lambda a, x, y, z, bx, n: a.addConstr((bx == 1) >> (x + 2 * y <= 1))),
    ("max over Vars of b", lambda a, x, y, z, bx, n: a.addGenConstrMax(z[0].item(), y.tolist())),
    ("z == max_", lambda a, x, y, z, bx, n: a.addConstr(z[0].item() == max_(y.tolist(), constant=1))),
    ("abs", lambda a, x, y, z, bx, n: a.addGenConstrAbs(z[0].item(), y[0].item())),
    ("nonlinear", lambda a, x, y, z, bx, n: a.addGenConstrNL(z[0].item(), nlfunc.exp(y[0].item()) + x[0].item())),
    ("setMObjective", lambda a, x, y, z, bx, n: a.setMObjective(None, np.ones(n), 0.0, None, None, y, TVR.MINIMIZE)),
    ("setObjective", lambda a, x, y, z, bx, n: a.setObjective((x + y).sum())),
]

# Ways to add the rows A x sense b (with a constant: A x + c sense b) over one model's MVar x.
MATRIX_FORMS = [
    ("addMConstr", False, lambda m, A, x, b, c, sense, name: m.addMConstr(A, x, sense, b, name)),
    ("addMConstr sparse", False, lambda m, A, x, b, c, sense, name: m.addMConstr(sp.csr_matrix(A), x, sense, b, name)),
    ("A @ x", False, lambda m, A, x, b, c, sense, name: m.addConstr(compare(A @ x, sense, b), name)),
    ("A @ x + c", True, lambda m, A, x, b, c, sense, name: m.addConstr(compare(A @ x + c, sense, b), name)),
    ("A @ compact (2 x + 1)", True, lambda m, A, x, b, c, sense, name: m.addConstr(
        compare(0.5 * (A @ (2 * x + 1)) + (c - 0.5 * A.sum(axis=1)), sense, b), name)),
    ("sparse A @ x + c", True, lambda m, A, x, b, c, sense, name: m.addConstr(
        compare(sp.csr_matrix(A) @ x + c, sense, b), name)),
]


def compare(lhs, sense, rhs):
    return lhs <= rhs if sense == "<" else lhs >= rhs if sense == ">" else lhs == rhs
