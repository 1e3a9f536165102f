"""Seeded random models with SOS1 and SOS2 sets whose members may be negative, free or bounded on
one side (tests/fuzz/sos_models.py), against enumeration of the sets' supports solved by HiGHS, in
batches, each in its own interpreter (also models whose optimum lies far out, about the reach within
which the search holds the members). `make test` runs a few batches; `make fuzz` many
(TAVRINPY_FUZZ_SEQUENCES batches of TAVRINPY_FUZZ_STEPS / 10 models, from TAVRINPY_FUZZ_SEED on)."""
import pytest
from numpy import inf

from .model_batches import BATCHES, FIRST_BATCH, STEPS
from .model_batches import run_models as run_family
from .sos_models import FAR_BOUNDS, FAR_OPTIMA, OPEN_COLUMNS, Drawn, check, draw

MODELS = max(1, STEPS // 10)


def run_models(first, count):
    run_family("tests.fuzz.sos_models", first, count, 60 + 30 * count)


@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_sets_over_members_of_either_sign_solve_to_their_optimum(batch):
    run_models(1_000_000 + batch * MODELS, MODELS)


# integer columns free or open on a side outside the sets too, half of the models without sets
@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_models_over_open_integer_columns_solve_to_their_optimum(batch):
    run_models(OPEN_COLUMNS + batch * MODELS, MODELS)


# optima at 1e6..1e10, about the members' reach and beyond, and their unbounded twins
@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_sets_whose_optimum_lies_far_out_solve_to_it(batch):
    run_models(FAR_OPTIMA + batch * MODELS, MODELS)


# the same with each side open there bounded far out, about the members' reach and beyond
@pytest.mark.parametrize("batch", range(FIRST_BATCH, FIRST_BATCH + BATCHES))
def test_sets_bounded_far_out_solve_to_their_optimum(batch):
    run_models(FAR_BOUNDS + batch * MODELS, MODELS)


# Models that once failed. 8, 103: the relaxation without the sets was unbounded, and the search
# gave up on the model (INF_OR_UNBD) where it had an optimum; 188, 313: an integer member that the
# objective pulls without limit in no row, and CLP called the unbounded model infeasible; 214, 230:
# free integer members held too far out, and the search stepped along the ray by units without end;
# 321: the oracle's own fault once (HiGHS's presolve took a continuous column for an integer one);
# 7001746, 10000956: the check's own, which compared the answer with the value of an oracle that ran
# out of time.
@pytest.mark.parametrize("seed", [8, 103, 188, 214, 230, 313, 321, 7001746, 10000956])
def test_sos_models_that_once_failed(seed):
    run_models(seed, 1)


# A free member copied into a second set (the copy tied by a row) beside a free integer column
# outside the sets: CLP solved the relaxation to -1.3e16 instead of calling it unbounded, and the
# search was not started (NUMERIC) on an unbounded model. The family keeps columns outside the sets
# bounded.
def test_a_free_integer_column_beside_a_copied_free_member():
    d = Drawn(vtype=["I", "I", "C", "C", "C", "C", "C"], lb=[-inf, -inf, 0.0, -inf, -inf, 0.0, -1.0],
              ub=[inf, inf, 5.0, inf, inf, 4.0, 3.0], A=[[-3.0, -0.5, 0.0, 0.0, -3.0, -2.0, 2.0]], sense=["<"],
              rhs=[-9.0], sets=[(1, [0, 3], [3.0, 1.0]), (2, [0, 3], [4.0, 3.0]), (1, [6, 0], [1.0, 9.0])],
              obj=[0.0, -2.0, 0.5, 2.0, 3.0, -1.0, 2.0], maximize=True)
    assert check(d) == []


# Found at length: integer sets with members below 0 ended OPTIMAL at a worse point or INFEASIBLE
# under CBC's search over the sets (Heuristics=0 or Threads=1 solved 3001624 right), and unbounded
# models were answered OPTIMAL within the members' reach; such sets reach CBC recast now. Some
# (3000903, 5003927, 5005579) were HiGHS's misses in the oracle, where the answer beat its value.
@pytest.mark.parametrize("seed", [3000903, 3001145, 3001376, 3001624, 3001743, 4000392, 4002049, 4004020, 4004118,
                                  4004676, 4005244, 4005586, 4005906, 4006991, 4007027, 4007569, 4008053,
                                  4008390, 5000555, 5000995, 5001727, 5002432, 5003149, 5003181, 5003927,
                                  5004310, 5004698, 5005511, 5005579, 5006154, 5007468, 5007538])
def test_integer_sets_that_end_off_their_optimum(seed):
    run_models(seed, 1)


# Found at length after the last check of unbounded verdicts: a point without the objective leaves
# every member at 0, through which no ray runs (1225060, 200225155: NUMERIC); each choice of the
# sets' supports with a ray is given a point of its own now.
@pytest.mark.parametrize("seed", [4003652, 4005174, 5003645, 5004444, 5004947, 1225060, 1225096, 200225155,
                                  200225195, 200225205])
def test_unbounded_models_over_members_without_a_bound(seed):
    run_models(seed, 1)


# Found at length: members that only the reach (1e7) bounds, or that the rows bound, in sets taken
# as binaries with big-M rows: the search took a binary within its integrality tolerance for 0 with
# its member 1 away from 0, and preprocessing and cuts over such rows lost the optimum (7000371,
# 10501700: the rows pin a column at one value where an integer is 0). Answers were worse than the
# optimum, INFEASIBLE, or a search without end over free integer members (10001167). Such sets reach
# CBC over the members' magnitudes now.
@pytest.mark.parametrize("seed", [7000371, 7000947, 8000361, 8001854, 10001167, 10500625, 10501570, 10501615,
                                  10501700])
def test_sets_over_members_held_only_by_the_reach(seed):
    run_models(seed, 1)


# Found at length: two SOS1 sets over integer members free below, whose search ran to the time limit
# (optimum -4) under either BLAS: two members of one set went out along a ray at no cost, and CBC
# branched on their integrality a unit a node instead of on the set. Sets are branched on first now.
def test_a_search_over_members_free_below_ends():
    run_models(12100328, 1)


# Found at length: a search over integer columns free on a side (one free, one unbounded above) ran
# to the time limit at the optimum 0.3211 of the model without its sets (bound 0.3634, depth in the
# thousands): the relaxation's optimum runs out along a ray of no cost, and the search stepped along
# it a unit a node. Such columns are held to a window of the ray's step now, with a start outside it
# and without; the model with its sets is still open.
@pytest.mark.parametrize("start", [None, [2.0, 1.3, -2.0, 2.0, 0.0, -0.0422363189816]])
def test_a_search_along_a_ray_of_no_cost_ends(start):
    d = draw(12200258)
    d.sets = []
    assert check(d, start) == []


# The family's own model of that kind: a search without the windows runs to its limit.
def test_a_search_along_a_ray_of_no_cost_ends_in_the_family():
    run_models(100000479, 1)


# A ray of no cost through set members that only some choices of the sets' supports allow: no window
# holds for all of them, and the search stepped along it until its limit.
def test_a_search_over_free_integer_columns_ends():
    run_models(12200258, 1)


# Found at length: one integer point meets two rows of 1.4e10 exactly (x1 = 6904669493, the set's other
# members 0), held within the reach and bounded far out; CLP holds rows within 1e-7, finer than the
# doubles' step there, and the search called the model infeasible. The verdict is searched again at the
# rounding of the row sides now.
@pytest.mark.parametrize("seed", [200086548, 300086548])
def test_an_integer_point_on_rows_of_1e10_is_found(seed):
    run_models(seed, 1)


# HiGHS ended the oracle's interpreter on these (12103423: an uncaught std::length_error after growing
# to gigabytes past its time limit; 12203415: a segmentation fault), and the batch with it. The oracle
# runs apart: such a model is left undecided, its answer still checked against the model.
@pytest.mark.parametrize("seed", [12103423, 12203415])
def test_models_whose_oracle_crashes_run_through(seed):
    run_models(seed - 1, 3)


# Found at length: an SOS1 set over two integer members (max 3 x0 + x1, x1 up to 5) ended OPTIMAL at
# 3, not 5, under Threads 0 alone. The feasibility pump's point breaking the set was shared with the
# other searches of the race as an incumbent before CBC turned it down, and the cutoff by it pruned
# the branch that held the optimum. Racers share the incumbent a node shows now.
def test_a_heuristic_point_breaking_a_set_cuts_off_no_racer():
    run_models(13103700, 1)


# Found while the proofs of the answers within the members' reach were written: a bounded model
# answered UNBOUNDED where its optimum lay at or beyond the reach (200000096 and the rest of the far
# family: optima from 5.9e5 to 3.4e8), and answers that a proof without the reach must not lose to a
# weaker relaxation: sets of the member's private copies (1000316, 1000370), integer points missing
# from a relaxation (200000218, 200000253), a search for them stepping without end along an open
# integer column (200001342, 200010859), a piece beyond the reach that holds the optimum itself along
# a ray of no cost (100002391); an optimum at 6e10 that CBC missed with the members held at 1e11, now
# an answer without a bound at the farthest reach (200051044); a search at 1e9 that steps a free integer
# member by units and keeps the point found nearer at the time limit (200051936, 200052454).
@pytest.mark.parametrize("seed", [1000066, 1000102, 1000249, 1000316, 1000370, 100000181, 100002391, 200000096,
                                  200000218, 200000253, 200001342, 200010859, 200051044, 200051936, 200052454])
def test_answers_within_the_members_reach_proven_without_it(seed):
    run_models(seed, 1)


# Found at length (the same before the last check of verdicts): a model optimal far out called
# INFEASIBLE (200247645: CBC's probing beside a member held at 1e10 cut off the optimum at -8.67e9),
# one answered SUBOPTIMAL at its optimum's value unproven (100248832) and, under SOS2 sets over
# integer members free on a side, 1430061 and 1430573 (the parts beyond the reach bounded by their
# relaxations only, not by a search of their integer points); 200248965 was the oracle's fault, an
# OPTIMAL answer beside HiGHS's integer column a third off an integer at 4.6e8, and so was 200400820,
# whose relaxation with sides at 1e10 HiGHS called unbounded without an improving ray.
@pytest.mark.parametrize("seed", [200247645, 100248832, 200248965, 1430061, 1430573, 200400820])
def test_far_sets_and_open_members_proven_beyond_the_reach(seed):
    run_models(seed, 1)


# Found at length: CBC turned down a candidate within the reach, and the search again with
# integrality held at 1e-9 met a member at the reach (1e7), where the doubles' step passes that
# tolerance: it was not started, and the model, optimal at 0, was answered NUMERIC.
def test_a_search_again_beside_a_member_at_the_reach_runs():
    run_models(200302907, 1)


# Found at length, the same on the build before the last checks of verdicts, under either BLAS: a model
# over free integer columns without sets that ran to its time limit at its optimum 7 (100430993: the
# parity of an equality row over them closes the half a unit to the relaxation), and an integer column
# outside the sets open above beside members far out, searched to the time limit without a bound at
# its optimum (200302130: 2 x1 - 3 x4 over the two open integers must meet a fractional side where the
# sets hold the continuous members at 0); 100501474, 100600579 and 100601517 are of 100430993's kind
# (in the last, 0.5 x0 - 3 x1 + 3 x2 + 2 x3 = -5.5 over free x2, x3 asks x0 odd, and the relaxation
# runs along them). The search branches on the sum of such columns now, and the windows find rays that
# move one open column up and another down.
@pytest.mark.parametrize("seed", [100430993, 100501474, 100600579, 100601517, 200302130])
def test_optima_over_free_members_are_proven(seed):
    run_models(seed, 1)
