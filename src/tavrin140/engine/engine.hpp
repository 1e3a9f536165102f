// The solve engines: the applied model taken as a Problem, the run that solves it in the way
// solve_way.hpp chooses (CLP, CBC, Ipopt, Bonmin, the global search, objective levels), and what
// a solve leaves behind. The engine never touches the store while it runs: it works on a Problem
// taken from the store on the calling thread.
#pragma once
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/callback.hpp"
#include "store/model.hpp"
#include "store/results/solve_results.hpp"

namespace tvr {

struct GeneralModel;   // reformulation/reformulation.hpp
struct NonlinearPart;  // nlp/problem.hpp

struct IntegerLattice;  // integer_lattice.hpp

// COIN-OR's infinity: the bound or row side that is not there.
constexpr double kNoBound = std::numeric_limits<double>::max();

// Below this share of a row's terms a row's value is a rounding of them: a point that keeps a row
// within it keeps the model (verdict_gate.hpp).
constexpr double kRoundingShare = 1e-9;

// What the doubles' rounding leaves of a value of this size after a row's sums: 64 of their steps
// there (CLP's absolute tolerances are finer than that where sides or terms reach 1e10).
inline double doubles_rounding(double magnitude) { return 64.0 * std::numeric_limits<double>::epsilon() * magnitude; }

// A model's bound as the engines take it.
inline double engine_bound(double v) { return v >= kInfinite ? kNoBound : v <= -kInfinite ? -kNoBound : v; }

// The model as the engines take it: always minimised (a maximised objective is negated), rows as
// lower <= a'x <= upper, infinite values as COIN's infinity.
struct Problem {
  int numcols = 0, numrows = 0;
  int sense = 1;  // of the model: results are turned back with it
  double objcon = 0.0;
  // obj, the quadratic objective and the nonlinear part's objective are the model's objective
  // (times sense) times this: see with_objective_scaled
  double objective_scale = 1.0;
  std::vector<double> obj, collb, colub, rowlb, rowub;
  std::vector<int64_t> colbeg;  // column-wise matrix
  std::vector<int> colrow;
  std::vector<double> colval;
  std::vector<char> integer;  // per column
  // quadratic objective (already negated when maximising): half of the symmetric H by column,
  // each pair i != j once, diagonal entries H_ii
  std::vector<int64_t> qbeg;
  std::vector<int> qrow;
  std::vector<double> qval;
  // SOS constraints
  std::vector<int> sostype;
  std::vector<int64_t> sosbeg;
  std::vector<int> sosind;
  std::vector<double> sosweight;
  // for Slack: the right-hand side as the model states it
  std::vector<double> rhs;
  // multiple objectives: each objective in the model's sense (for ObjNVal), and the levels to
  // solve in turn, highest priority first (one level blends the objectives of one priority)
  struct Linear {
    std::vector<double> coeffs;
    double constant = 0.0;
  };
  struct Level {
    std::vector<double> coeffs;  // of the engine's (minimised) objective
    double constant = 0.0;       // in the model's sense
    double abstol = 0.0, reltol = 0.0;
  };
  std::vector<Linear> objectives;
  std::vector<Level> levels;
  // a start basis for an LP, in the codes of VBasis and CBasis; used only while it has one entry
  // per column and row
  std::vector<int> start_vbasis, start_cbasis;
  // the share of the LP that changed since the start basis was optimal (see changed_share); -1
  // where that is not known
  double start_changed_share = -1.0;
  // a start for a MIP: the last solve's incumbent, one value per column of the model
  // (model_cols()), TVR_UNDEFINED where unknown; used where it is feasible
  std::vector<double> start_x;
  // the user's MIP start (the variables' Start values) of a MIP, a QP or a model with a nonlinear
  // part, one value per column of the model, TVR_UNDEFINED where not given; empty where none is given
  std::vector<double> mip_start;
  // The status of the limit or stop (TVR_TIME_LIMIT, TVR_INTERRUPTED) that cut the judging of the
  // quadratic parts' convexity short, 0 where none did: the solve ends at that status, no engine
  // taking a model whose convexity nobody knows.
  int cut_short = 0;
  // General constraints and piecewise-linear objectives add columns and rows after the model's
  // own (reformulation/reformulation.hpp); callbacks and results show only the model's own.
  int model_numcols = -1, model_numrows = -1;  // -1: nothing added
  std::shared_ptr<const GeneralModel> general;
  // the bounds that the rows imply cross: no point meets them (found while reformulating)
  bool rows_contradict_bounds = false;
  // Per column (those beyond its end: 0): the sums of integer columns that the search branches on
  // first (integer_sums.hpp).
  std::vector<char> branched_sums;
  // The rows that equality rows make together over integer columns open on a side, for the
  // search's cuts (integer_lattice.hpp); over this Problem's columns.
  std::shared_ptr<const IntegerLattice> lattice;
  int model_cols() const { return model_numcols < 0 ? numcols : model_numcols; }
  int model_rows() const { return model_numrows < 0 ? numrows : model_numrows; }
  // quadratic and nonlinear rows, a nonlinear objective; set also for a nonconvex quadratic objective
  std::shared_ptr<const NonlinearPart> nonlinear;
  bool is_mip() const { return !sostype.empty() || std::find(integer.begin(), integer.end(), 1) != integer.end(); }
  bool is_qp() const { return !qval.empty(); }
  // x'Hx/2 as terms q[k] x[a[k]] x[b[k]], appended to a, b and q.
  void append_quadratic_terms(std::vector<int> &a, std::vector<int> &b, std::vector<double> &q) const;
  // A value of the engine's objective (without the constant) in the model's sense and units.
  double model_objective(double engine_value) const { return sense * engine_value / objective_scale + objcon; }
  // A dual value (reduced cost, row price) of the engine's objective for the model's.
  double model_dual(double engine_value) const { return sense * engine_value / objective_scale; }
};

// Bounds an engine adds for its own sake, none of them the model's (Solution::added_bounds), and
// the local search that proves no infeasibility either.
enum AddedBound : unsigned {
  kFlatRayWindows = 1,  // integer columns held to windows along rays of no cost (cbc/flat_rays.hpp)
  kOpenReachBound = 2,  // added columns of the general constraints held at the open reach
  kLocalSearch = 4,     // a part known nonconvex searched locally (Ipopt, Bonmin over it), no point found
};

struct Limits {
  double time = 1e100, iterations = 1e100, nodes = 1e100;
  int solutions = 2000000000;
  // mip_gap_abs is in the units of the objective the engine sees (solve_in_scale takes it there)
  double mip_gap = 1e-4, mip_gap_abs = 1e-10;
  double feasibility_tol = 1e-7, optimality_tol = 1e-7, int_feas_tol = 1e-5;
  int seed = 0;
  bool logging = true;  // OutputFlag
  // Method, Presolve, Cuts, Heuristics, Threads: -1 lets the engine choose (see the header)
  int method = -1, presolve = -1, cuts = -1, heuristics = -1, threads = 0;
  bool lazy = false;  // LazyConstraints: the callback may reject candidate solutions with rows
  // The nonlinear engine's points within the bounds as given: Ipopt relaxes each bound by a
  // fraction of its size, and the projection of a point onto the bounds breaks its rows by as much.
  bool exact_bounds = false;
  // Integer columns may be held to windows along rays of no cost (cbc/flat_rays.hpp).
  bool flat_windows = true;
};

// What a running engine reads: the stop flag (TVRterminate), where its log lines go, and the
// solve callback. A callback that fails stops the solve.
struct SolveControl {
  std::atomic<bool> stop{false};
  // Set before stop by every stop asked of the solve (terminate(), a callback that failed), and
  // never cleared: the levels of a multi-objective solve clear the stop of one step
  // (cbStopOneMultiObj) but keep one asked meanwhile.
  std::atomic<bool> asked{false};
  void ask_stop() {
    asked = true;
    stop = true;
  }
  // The solve this one runs within (a quiet solve of its own, as of a node's relaxation): its stop
  // stops this one too.
  const SolveControl *within = nullptr;
  bool stopping() const { return stop.load(std::memory_order_relaxed) || (within != nullptr && within->stopping()); }
  // Held (StopHeldOff) while a solution the search found is taken back to the problem (the way back
  // from a reduced model): the LPs of that run to their end, or a stop would lose what was found.
  std::atomic<int> taking_back{0};
  // Whether a StopHeldOff holds this solve's stop, or that of the solve it runs within.
  bool held_off() const {
    return taking_back.load(std::memory_order_relaxed) > 0 || (within != nullptr && within->held_off());
  }
  // Whether the LPs of this solve stop now.
  bool lps_stopping() const { return stopping() && !held_off(); }
  std::function<void(const std::string &)> log;
  // A line of the log, its newline added, where there is a log.
  void log_line(const std::string &line) const {
    if (log) log(line + "\n");
  }
  CallbackChannel callback;
  // Lazy constraints the callback added during this solve: rows of the model from then on, which
  // every later search (a restart, the next objective level) and the final solution hold to.
  std::vector<CallbackRow> lazy;
  // Cuts the callback added during this solve: the node relaxations that every later search shows
  // the callback hold to them.
  std::vector<CallbackRow> cuts;
  bool wants(int where) const { return callback.wants(where); }
  void report(int where, const Answer &answer, const Submit *submit = nullptr, const AddRow *add_row = nullptr) {
    if (callback.report(where, answer, submit, add_row) != 0) ask_stop();
  }
};

// What may cut the judging of a model's convexity short (a dense quadratic part of thousands of
// columns takes seconds): the status of the limit or stop that does (TVR_TIME_LIMIT,
// TVR_INTERRUPTED), 0 while neither has come. Empty: nothing does.
using JudgingWatch = std::function<int()>;

// Throws Failure (TVR_ERROR_NOT_SUPPORTED) for what the engines cannot solve.
// Without the objective (a feasibility problem) the objectives are neither taken nor checked, nor
// the general constraints (see find_iis). `exact_general`: none of them one-sided, for a problem
// handed on as a model (reformulation/reformulation.hpp). A judging of convexity that `watch` cuts
// short leaves the Problem's cut_short set, and its convexity unjudged.
Problem build_problem(const TVRmodel &m, bool with_objective = true, bool exact_general = false,
                      const JudgingWatch &watch = {});
// The LP p is, kept with the basis its solve leaves; none where p is no plain LP.
std::shared_ptr<const SolvedLp> solved_lp(const Problem &p);
// The share of the objective coefficients, bounds and row sides in use (finite and nonzero in
// `before` or in p) that p changed; -1 where the two differ in size.
double changed_share(const SolvedLp &before, const Problem &p);
Limits read_limits(const ParamValues &params);
// The threads a solve runs on for the Threads parameter: 0 the cores this process may run on, else
// the parameter, at most those cores.
int solve_threads(const Limits &limits);
// Sets the process's heap to keep the engines' freed work arrays for reuse (once; glibc only).
void keep_freed_memory_for_reuse();
// Runs one engine; runs are serialised process-wide. Runtime is left to the caller.
Solution run_engine(const Problem &p, const Limits &limits, SolveControl &control);

// The screen every Problem passes before an engine or COIN-OR's presolve sees it (their assertions
// end the process). Coefficients and SOS weights of magnitude 1e25 or more (or NaN) are refused
// (Failure TVR_ERROR_NUMERIC), and so are SOS members whose bounds exclude 0
// (TVR_ERROR_NOT_SUPPORTED). kInfeasible: bounds that no value meets (an empty interval of a
// column, a row or a nonlinear row, bounds that the rows imply crossing, an infinite lower bound or upper bound on the
// wrong side, a row without coefficients whose range excludes 0; integer bounds are rounded inward as the problem is
// built); such a problem is never handed on.
enum class Screened { kPassed, kInfeasible };
Screened screen(const Problem &p);
// What COIN-OR's presolve may make of an LP's numbers, fed with its row sides, column bounds and
// terms. Its implied-free step asserts on a side past 1e20 (the process ends).
class PresolveReach {
 public:
  explicit PresolveReach(int rows) : rows_(rows, 0.0) {}
  void stated(double bound);  // each column's bounds, once
  void side(int row, double lower, double upper);
  void term(int row, double coefficient, double column_lower, double column_upper);
  // A row's side, once presolve folds the columns it fixes into it (each term at its column's
  // farthest finite bound), may pass 1e20: integer preprocessing, whose probing and presolve fix
  // columns, is not run there.
  bool folds_beyond() const;
  // That, or a substitution moves a side so far (times the spread of the coefficients), or a term's
  // coefficient times a bound of its column, stated or implied through a row (the largest finite bound
  // or side stated, times the spread), may (presolve moves the column to that bound): CLP's presolve
  // is not run there.
  bool shifts_beyond() const;

 private:
  double farthest_side() const;
  std::vector<double> rows_;  // each row's farthest side after folding
  double far_ = 0.0, largest_ = 0.0, least_ = kNoBound;
};
// PresolveReach of p. An LP that shifts beyond is solved without presolve, a MIP's relaxation
// without CLP's; the LPs inside the search are screened as they stand (cbc/screened_lp).
PresolveReach presolve_reach(const Problem &p);
// The problem without its rows that constrain nothing, when it has any: rows of no coefficient
// (whose ranges hold 0 once the screen has passed) and rows without a finite bound. CBC's
// strong branching trips over them.
std::optional<Problem> without_idle_rows(const Problem &p);
// An integer column that may be negative, with a range that is infinite or wider than a million.
bool has_wide_integers(const Problem &p);
// Whether one of the n coefficients lies ten million or more from 1, either way: CLP's simplex takes no
// pivot below 1e-7 at first, and meets its tolerances on a problem scaled over them.
bool far_from_unit(const double *values, size_t n);
// The problem with a copy of each column for every further SOS constraint holding it, tied to it
// by a row, when a column is in more than one (CBC fails on shared members). The copies and rows
// come after the given ones, which stay the model's (model_numcols, model_numrows).
std::optional<Problem> with_private_sos_members(const Problem &p);
// p without the SOS constraints not marked in keep (one flag per set).
Problem with_sos(const Problem &p, const std::vector<char> &keep);
// Whether x meets p's SOS constraints: in each SOS1 set at most one member beyond tol of 0, in each
// SOS2 set at most two, neighbours in the order of their weights.
bool sets_hold(const Problem &p, const double *x, double tol);
// Columns and rows added to q from now on come after the model's own (model_numcols, model_numrows).
void keep_model_size(Problem &q);
// q's objectives, levels and quadratic objective with no terms in the columns added last (up to
// numcols), and without its start basis, which has none of them.
void extend_to_added_columns(Problem &q);
// The problem with each member of an SOS set that may be negative replaced in its set by a column
// m >= 0 with -m <= x <= m (sos/magnitudes.cpp), the columns and rows after the given ones
// (model_numcols, model_numrows); nullopt where every member is nonnegative.
std::optional<Problem> with_signed_sets_over_magnitudes(const Problem &p);

// p with its objective (linear, quadratic and nonlinear) scaled by the power of ten
// (objective_scale) that brings its largest coefficient to [1, 10), when that is below 1 or
// 1e8 and more (1e4 for the nonlinear engines). The engines' absolute tolerances (reduced costs,
// CBC's least improvement, Ipopt's dual infeasibility) miss the optimum of small objectives and
// cannot be met beside large ones.
// An expression tree counts with its largest partial derivative where Ipopt starts. A power of
// ten keeps decimal costs decimal, whose least step CBC then still finds.
std::optional<Problem> with_objective_scaled(const Problem &p);
// One way of solving a Problem: an engine entry point below.
using EngineSolve = Solution (*)(const Problem &, const Limits &, SolveControl &);
// p solved by `solve` with its objective scaled (with_objective_scaled) and MIPGapAbs with it; a
// continuous QP whose objective terms at the optimum are below 1 is solved again with them scaled
// to [1, 10). The engines report objective values, bounds and duals in the model's units
// (model_objective, model_dual), also to callbacks, and judge gaps in the scaled units, relative to
// the model's objective value (allowed_gap).
Solution solve_in_scale(EngineSolve solve, const Problem &p, const Limits &limits, SolveControl &control);
// How far the engine's objective value v may stand from the optimum, in the engine's units: MIPGap
// relative to the model's value of v, or MIPGapAbs.
double allowed_gap(const Problem &p, const Limits &limits, double v);

// The answer s of a search from start, a solution of p whose engine objective is value (empty for
// none): the start where the search ended with a worse point or none (a limit, a stop, a numerical
// failure), with s's bound only where the start leaves it one (none where it lies beyond the start
// by more than the gaps allow) and OPTIMAL only where the start is within the gaps of that bound
// (else SUBOPTIMAL). An unbounded relaxation (INF_OR_UNBD) beside the start makes the model
// UNBOUNDED; a verdict of infeasible is the search's failure (NUMERIC, the start the answer);
// UNBOUNDED stays as it is, without a solution. Each change with a log line.
void keep_start(const Problem &p, const Limits &limits, const std::vector<double> &start, double value,
                SolveControl &control, Solution &s);
// An engine's search from its start (as for keep_start; empty for none), the first incumbent: it counts
// as a solution found, a solution limit of 1, a time limit of 0 or a stop ends with it before search()
// runs, and the answer keeps it where the search ended worse (keep_start). search() runs with the
// start as a solution of its own (an incumbent or a cutoff) and counts it.
Solution search_from_start(const Problem &p, const Limits &limits, const std::vector<double> &start, double value,
                           SolveControl &control, const std::function<Solution()> &search);
// The user's start (p.mip_start) of p without a nonlinear part where it sets every column of p and keeps
// its rows and bounds (keeps_rows_and_bounds), integer columns and sets, put within the bounds;
// value: its engine objective there (c'x + x'Hx/2). Empty where not.
std::vector<double> satisfying_linear_start(const Problem &p, const Limits &limits, double &value);
// The same of a model with a nonlinear part too, whose rows it keeps as a nonlinear engine's answer
// must (within ten times the feasibility tolerance); value: its engine objective there. The answer
// of a stop that came before anything judged the model's convexity.
std::vector<double> start_keeping_every_row(const Problem &p, const Limits &limits, double &value);
// The log line on the user's start (p.mip_start, none where it is empty) of a search over a nonlinear
// model: taken as its first incumbent (of engine objective value), or not.
void log_nonlinear_start(const Problem &p, bool taken, double value, SolveControl &control);

// The callback out of reach of a solve that the user did not ask for, until the end of the scope.
class CallbackSetAside {
 public:
  explicit CallbackSetAside(SolveControl &control) : control_(control), kept_(std::move(control.callback)) {
    control.callback = CallbackChannel();
  }
  ~CallbackSetAside() { control_.callback = std::move(kept_); }
  CallbackSetAside(const CallbackSetAside &) = delete;
  CallbackSetAside &operator=(const CallbackSetAside &) = delete;

 private:
  SolveControl &control_;
  CallbackChannel kept_;
};

// The stop out of reach of the LPs of this solve until the end of the scope (see taking_back).
class StopHeldOff {
 public:
  explicit StopHeldOff(SolveControl &control) : control_(control) { ++control_.taking_back; }
  ~StopHeldOff() { --control_.taking_back; }
  StopHeldOff(const StopHeldOff &) = delete;
  StopHeldOff &operator=(const StopHeldOff &) = delete;

 private:
  SolveControl &control_;
};

// Engine entry points (one file each).
Solution solve_continuous(const Problem &p, const Limits &limits, SolveControl &control);
Solution solve_mip(const Problem &p, const Limits &limits, SolveControl &control);
// A linear or convex quadratic model: solve_mip for a MIP, else solve_continuous, each beside no
// column that no row constrains and whose objective improves without limit (CLP fails beside one):
// such columns are held at a finite value, and the model is unbounded where the rest is feasible. A
// lazy constraint over a held column frees it: the model is then solved again.
Solution solve_with_open_columns_held(const Problem &p, const Limits &limits, SolveControl &control);
// solve_with_open_columns_held for a MIP, its SOS members held within a reach on each side without a
// bound (sos/reach.cpp): each verdict proven without the reach (unbounded by an improving ray, the
// optimum and bound where nothing beyond the reach is better), the reach grown where not.
Solution solve_with_open_members_held(const Problem &p, const Limits &limits, SolveControl &control);
// Smooth nonlinear models (p.nonlinear set) with Ipopt: optimal where p.nonlinear->convex, else a
// local optimum.
Solution solve_nonlinear(const Problem &p, const Limits &limits, SolveControl &control);
// solve_nonlinear from the user's start (p.mip_start) where it sets every column and satisfies the
// model: its first incumbent (search_from_start), Ipopt's start in any case.
Solution solve_nonlinear_from_start(const Problem &p, const Limits &limits, SolveControl &control);
// The same with integer variables or SOS constraints, by branch and bound (minlp/).
Solution solve_minlp(const Problem &p, const Limits &limits, SolveControl &control);
// A nonconvex quadratic model (SolveWay::kGlobal), continuous or not, to a global optimum within
// MIPGap and MIPGapAbs by a spatial branch and bound over linear relaxations (global/).
Solution solve_global(const Problem &p, const Limits &limits, SolveControl &control);
// Multiple objectives: each level solved with the earlier ones held within their degradation.
Solution solve_levels(const Problem &p, const Limits &limits, SolveControl &control);
// Objectives 0, 1, ... of a multi-objective model, grouped into levels.
void take_objectives(const TVRmodel &m, Problem &p);

// Flags per row, lower and upper bound: the rows and bounds a proof of infeasibility rests on.
struct ProofMembers {
  std::vector<char> rows, lb, ub;
};
// What a proof that p's rows and bounds meet no point rests on, its integrality, SOS and general
// constraints left aside: multipliers of the LP's rows found by CLP (see clp/optimality.hpp),
// taken process-wide in turn with the runs of run_engine. nullopt where the LP has a point, none
// was found, the screen finds bounds that no value meets, or a stop or limit came first.
std::optional<ProofMembers> lp_infeasibility_proof(const Problem &p, const Limits &limits, SolveControl &control);

// Deletion filter over the general constraints (every one of the model's, in its order), rows,
// finite bounds and SOS constraints of a feasibility problem; throws Failure
// (TVR_ERROR_IIS_NOT_INFEASIBLE) for a feasible one.
IIS find_iis(const Problem &p, const GeneralModel &general, const Limits &limits, SolveControl &control);

// Slack (rhs - activity) and the objective values from x.
void finish_primal(const Problem &p, Solution &s);

// a'x of each linear row of p.
std::vector<double> row_activities(const Problem &p, const std::vector<double> &x);
// The solution's values of the first cols columns and rows rows only.
void keep_leading(Solution &s, int cols, int rows);
// MIPGap: |objval - objbound| / |objval|, infinite without a bound or with a zero objective.
double mip_gap(double objval, double objbound);

// Appends rows over p's columns to p (the column-wise matrix rebuilt once).
void append_rows(Problem &p, const std::vector<CallbackRow> &rows);
// How far x breaks the row (0 when it holds), and the size of the values compared.
struct RowBreach {
  double amount = 0.0, scale = 0.0;
};
RowBreach row_breach(const CallbackRow &row, const double *x);

}  // namespace tvr
