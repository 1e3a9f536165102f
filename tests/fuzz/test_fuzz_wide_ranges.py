"""Seeded random LPs and MIPs whose coefficients span 1e8 to 1e20 (tests/fuzz/wide_ranges.py), each in its
own interpreter, so that a solve that ends the process is seen as such. `make test` runs a few; `make fuzz`
many (TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 125 models from TAVRINPY_FUZZ_SEED * 1000 on,
and as many of the second kind from 10,000,000 beyond, of the third from 20,000,000, of the fourth from
20,100,000 and of the fifth from 30,000,000 beyond, TAVRINPY_FUZZ_JOBS batches at a time)."""
import pytest

from tavrinpy import TVR, Model

from .interpreters import fuzz_jobs, started_fixture
from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family
from .wide_ranges import HUGE_TERMS, OFF_ROOT, OPEN_INTEGERS, TINY_BESIDE_HUGE

MODELS = max(1, STEPS // 125)
FIRSTS = [FIRST_BATCH * 1000 + k * MODELS for k in range(BATCHES)]
# and as many of the second kind, integer columns open on a side beside coefficients of 1e15..1e20, of
# the third, equality rows beside a coefficient of 1e17..1e22 under each Presolve and Method, and of the
# fourth, MIPs with coefficients of 1e-22..1e-15 and 1e10..1e20 in the same rows, and of the fifth, MIPs
# whose optima lie off the relaxation's over rows of 1e-21..1e12
FIRSTS += [kind + first for kind in (OPEN_INTEGERS, HUGE_TERMS, TINY_BESIDE_HUGE, OFF_ROOT) for first in FIRSTS]


def run_batch(first):
    run_family("tests.fuzz.wide_ranges", first, MODELS, 60 + 30 * MODELS)


batches = started_fixture(run_batch, FIRSTS, fuzz_jobs())


@pytest.mark.parametrize("first", FIRSTS)
def test_models_of_wide_ranges_answer_within_the_model(first, batches):
    batches[first].result()


# Models that once failed. 200186: CLP's presolve of the search's relaxation wrote outside its arrays
# in its way back (SIGSEGV); the relaxation goes without it where presolve may move a row's side past
# 1e20. 200203: an LP called optimal 5% short, a row price of -3.6e-13 of the wrong sign beside a
# coefficient of 8.3e11 (now NUMERIC). 200492: a MIP ended at -3.6e11 where -7.25e15 holds, with its
# integer preprocessing turned off beside such a row. 200832: CglTwomir's own lines on stdout before the
# answer. 200050, 200258, 3100134: faults of the oracle, HiGHS's binary at 8.6e-11 beside a coefficient of
# 4.7e9 making up a row, a ray that falls by 1e-13 over its unit length, and x1 = 3 in 5.8e-15 x1 <= 0
# (breaking the row by all of its terms, 1.7e-14, within the tolerance). 500073: glibc's "double free"
# (two integers of coefficients 0.3 beside 3.5e9 on a column free below to 1e15); 600103: an LP with a
# coefficient of 4.6e11 beside 2 called infeasible, HiGHS's point at 1e15 and 2.3e26 holding it.
# 500199: CLP asserted on a lower bound of 1.2e304 that the rows' implied bounds had run off to (no
# point meets them); 10000175: preprocessing's probing asserted on an integer column open above in a
# row of coefficients 8e17 and 1. Called infeasible, each feasible: 300250 (-1.9e11 x1 <= 1e10 beside
# terms of 1e-11: CLP found no pivot to move x1, fixed at 0 and basic at -0.05, and 600259 (2.8e12 x0 -
# 4.3e-9 x1 == 2, x0 fixed at 0 and basic at 1.5e-6), nodes called infeasible; 200474, x3 fixed at 0 and
# left at 5.7e-13 beside a coefficient of 7.9e11 (0.45 off its row), the candidate turned down and its
# node dropped. 300526: an LP called optimal at 2.005 where 2 holds, a reduced cost of -2.5e-12 (a price
# of 4.9e-13 beside 1.5e13) passing as 0 within the dual tolerance. 300502: a MIP 4% short, its
# relaxation scaled over terms of 2e-16 and 8e-19 stopped with a column of cost -0.3 between its bounds.
# 947412: CoinPresolve's implied-free step asserted on 7.25 x0 + 2 x1 + 0.3 x2 - 2.8e19 x3 == 0 (x1 free, of
# cost -5) in the way back from integer preprocessing, which solves the model with x3 fixed at 10: the row's
# side went to 2.8e20, past the 1e20 presolve holds finite (optimal at -7.0632e20, as glpsol has it).
# Called optimal above the optimum, with that bound: 731065, min 5 x0 + 5 x1 over 5 x0 + 2.4e-20 x1 >=
# -2.5 and -2 x0 - 1.7e11 x1 >= -2 (x0 integer, x1 >= 0) at 5 where 0 holds, CBC's first LP ending at
# x0 = 1, its upper bound, every row basic and the reduced cost 5; 947381 at 10.25 where -7 holds, a
# coefficient of 6.4e-20 beside 7.25 in an equality row. 20100774: CLP's crunch asserted on an LP of two
# rows and two columns that such an LP, solved again, handed back to the dual simplex. 20003010:
# CglProbing asserted (up > down) in integer preprocessing on -x1 - x2 + 5 x3 + 1.8e18 x4 == -1.14e19
# (x2 and x3 fixed at 1, x1 free of cost -5, x4 binary), the row implying x1 near 1e19. 5000027: called
# optimal at -1.0499976 with that bound, where C0 = 2, C1 = 0 holds the model at -1.0499998 (a cost of
# 1e-7 on C0; terms of 2.4e11 and 8e-19), answered since the search settles LPs as for 731065. 3100306:
# an LP called optimal at -150 where GLPK's exact simplex finds -1.33e18, its free columns at 2.7e27 and
# 1.1e27 beside coefficients of 5.2e9 and 5.2e12, now settled in exact arithmetic. Called infeasible:
# 3200129, 0.3 x0 - 7.0e13 x1 == 2 met at x1 = 0 (integer), x0 = 6.67, the relaxation's optimum at
# x1 = -2.8e-14 and x0 = 0 (within the tolerance), which CBC's LP from it then found infeasible (now the
# point from that optimum rounded, without a bound); 20100217 and 20100641, their optima at 6.7e29 and
# -1.9e33, CBC's check of the candidate (the integers rounded, the rest solved again) lost beyond CLP's
# infinity and the candidate turned down, though it held the model (now kept). 20165063 (under both BLAS):
# min 7.25 x0 + 5 x1 - 5 x2 over -2.66e11 x0 - 8.7e-21 x1 + 1.37e12 x2 <= 0 (x0 in [-3.5, 3.5] and x2 free,
# integers) called optimal at -17.5 with x0 = x2 = 0 at its root, where x0 = -3, x2 = -1 holds it at -34.25:
# the root's Gomory and two-step MIR cuts, derived over those terms, cut the optimum off; 30000223 the same,
# called optimal at -130.8 where -145 holds. 30010179: called optimal at -20 where -645.75 holds, its first LP
# (terms of 7.6e-20, 5.7e-10 and 1.3e10 in its rows) called optimal at -20 where -650 holds, by CLP scaled and
# again unscaled, and strong branching's LP of a branch the same: now settled exactly, and such a branch read
# as unfinished. 30041194 (under both BLAS): 5.0e-4 x1 + 2.2e8 x2 - 3.5e8 x3 == 5 over integers, x1 free below,
# called infeasible: no whole point meets the row exactly, and the nearest ones (x1 near -1.8e11 or -2.6e11)
# leave it 2.1e-6 off, 6e-15 of its terms; the search again with integrality held tighter turned a candidate
# down too, which proves nothing (now NUMERIC). 30050288 (under both BLAS): called optimal at -6 with that
# bound where -48.75 holds; reduced by integer preprocessing to the model of
# test_optimum_of_a_near_integral_root, whose search lost it so. 71500000: a column without an upper bound
# beside a coefficient of 2e-18 takes the relaxation's objective to -1.9e31; an incumbent below -1e30 made
# a cutoff on which CGL's probing asserted (the process ended): probing now stays out of such a search.
@pytest.mark.parametrize("seed", [200050, 200186, 200203, 200258, 200474, 200492, 200832, 300250, 300502, 300526,
                                  500073, 500199, 600103, 600259, 731065, 947381, 947412, 3100134, 3100306,
                                  3200129, 5000027, 10000175, 20003010, 20100217, 20100641, 20100774, 20165063,
                                  30000223, 30010179, 30041194, 30050288, 71500000])
def test_models_that_once_failed(seed):
    run_family("tests.fuzz.wide_ranges", seed, 1, 120)


# Open: 30040799 (under both BLAS), min -5 x0 + x1 + x2 - 7.25 x3 + 5 x4 over 7.25 x1 - 1.28e11 x2 - 5 x3 -
# 3.11e10 x4 >= 0 and 2 x0 + 1633687.887 x1 - 3321275.647 x2 - 2 x4 == 1e10 (x0 free, x1 in [-3.5, 3.5], x2 in
# [-10, 10], x4 binary, integers; x3 in [-3.5, 3.5]), called optimal at -2.5e10 (x0 = 5e9, the rest 0, which
# meet every row exactly; its search, x0 moved near 0, holds the others to whole values), where the oracle's
# x0 = 5000789895, x1 = -3, x2 = -1, x3 = 3.5, x4 = 1 breaks the equality row by 0.014 (7e-13 of its terms)
# and holds it at -25003949499.375. (Called infeasible before: x0 at 5e9 held the search's integrality to the
# doubles' step there, 2.2e-6, a node's x2 = -5e-7 read as integral, its candidate turned down and the node
# dropped.)
@pytest.mark.xfail(reason="a MIP called optimal at its exact optimum, a point within the tolerances better",
                   strict=True)
@pytest.mark.parametrize("seed", [30040799])
def test_open_models(seed):
    run_family("tests.fuzz.wide_ranges", seed, 1, 120)


# A node whose relaxation reads as integral within the tolerance, dropped for its worse point: min -5 x1 -
# 7.25 x3 over -0.3 x1 - 4405245.55 x3 >= 0 (x1 in [0, 10], x3 integer in [-3, 0]) was called optimal at 0 with
# that bound under either Presolve, where x3 = -1, x1 = 10 holds it at -42.75. The root's x3 = -6.8e-7 read
# as integral, CBC fixed x3 at 0, solved again to the worse x1 = 0, took that as the node's solution and
# dropped the node; such a node now counts as a candidate turned down, and the search runs again with
# integrality held tighter.
@pytest.mark.readers_disagree  # glpsol takes the root's x3 = -6.8e-7 for integral, at -50
@pytest.mark.parametrize("presolve", [-1, 0])
def test_optimum_of_a_near_integral_root(presolve):
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.Presolve = presolve
    x1 = m.addVar(lb=0, ub=10, obj=-5)
    x3 = m.addVar(lb=-3, ub=0, obj=-7.25, vtype=TVR.INTEGER)
    m.addConstr(-0.3 * x1 - 4405245.551248294 * x3 >= 0)
    m.optimize()
    assert m.Status == TVR.OPTIMAL and m.ObjVal == pytest.approx(-42.75) and m.ObjBound <= -42.75 + 1e-6


# A node whose relaxation has whole integers and breaks a row within the tolerance, dropped for its worse
# point: min -10 x - y over -1e-7 x - 1e4 y >= 0 (x in [0, 1], y integer in [-3, 0]) was called optimal at 0
# with that bound under either Presolve, where y = -1, x = 1 holds it at -9. The root's relaxation, x = 1 and
# y exactly 0, breaks the row by 1e-7 within CLP's tolerance; CBC checked it again at a tighter one, to the
# worse x = 0, and dropped the node. Such a node now counts as a candidate turned down, and the search runs
# again with its LPs held tighter too, where the root's y = -1e-11 is branched on (with integrality held
# as tight already, too).
@pytest.mark.readers_disagree  # glpsol answers -7
@pytest.mark.parametrize("int_feas_tol", [1e-5, 1e-9])
@pytest.mark.parametrize("presolve", [-1, 0])
def test_optimum_of_an_integral_root_within_the_tolerance(presolve, int_feas_tol):
    m = Model()
    m.Params.OutputFlag = 0
    m.Params.Presolve = presolve
    m.Params.IntFeasTol = int_feas_tol
    x = m.addVar(lb=0, ub=1, obj=-10)
    y = m.addVar(lb=-3, ub=0, obj=-1, vtype=TVR.INTEGER)
    m.addConstr(-1e-7 * x - 1e4 * y >= 0)
    m.optimize()
    assert m.Status != TVR.OPTIMAL or (m.ObjVal <= -9 + 1e-6 and m.ObjBound <= -9 + 1e-6)


# An incumbent that the way back from preprocessing solved again to a worse point: min 5 y1 - 0.3 y2 - 10 x
# over 1.083 y1 - 2821.29 y2 - 1.07e-7 x >= -2818.041 (y1 integer in [3, 5], y2 binary, x in [0, 1]) was called
# optimal at 14.7 with a bound of 5 and below, where y1 = 3, y2 = 0, x = 1 holds it at 5. The preprocessed
# search's point at 4.7 broke the row by 1.07e-7 within the tolerance, and its continuous column solved again
# over the model gave 14.7; the search's OPTIMAL was for its own point. Now SUBOPTIMAL where the bound lies
# below the answer beyond the gap.
def test_an_incumbent_solved_again_worse_is_not_called_optimal():
    m = Model()
    m.Params.OutputFlag = 0
    y1 = m.addVar(lb=3, ub=5, obj=5, vtype=TVR.INTEGER)
    y2 = m.addVar(lb=0, ub=1, obj=-0.3, vtype=TVR.INTEGER)
    x = m.addVar(lb=0, ub=1, obj=-10)
    m.addConstr(1.0830078125 * y1 - 2821.2900390625 * y2 - 1.0724939705382036e-07 * x >= -2818.041015625)
    m.optimize()
    assert m.Status != TVR.OPTIMAL or m.ObjVal <= 5 + 1e-6
    assert m.Status not in (TVR.OPTIMAL, TVR.SUBOPTIMAL) or m.ObjBound <= 5 + 1e-6
