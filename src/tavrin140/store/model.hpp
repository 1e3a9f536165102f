// The model store: flat arrays per element kind (no heap object per term), plus what waits for
// the next TVRupdatemodel.
//
// Numbering before an update ("staged"): each kind's applied elements in the numbering of the
// last update, then its queued additions in append order; variables for range constraints come
// after all of them and are made by the update. The element arrays hold applied and queued
// elements together; `applied` counts the former.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/catalogues/defaulted_values.hpp"
#include "store/env.hpp"
#include "store/name_list.hpp"
#include "store/pod_vector.hpp"
#include "store/results/warm_start.hpp"

namespace tvr {

// A model's bounds and right-hand sides of this size or more are infinite.
constexpr double kInfinite = 1e25;

enum Kind { kVar = 0, kConstr = 1, kSos = 2, kQConstr = 3, kGenConstr = 4, kNLConstr = 5, kKinds = 6 };

const char *kind_noun(Kind kind);  // "variable", "linear constraint", ...

struct VarTable {
  DefaultedValues obj{0.0}, lb{0.0}, ub{TVR_INFINITY}, start{TVR_UNDEFINED};
  PodVector<char> vtype;
  NameList name;
  NameList tag;  // marks the elements whose values a batch solution reports
  int size() const { return static_cast<int>(obj.size()); }
  // n variables; a null array gives each the default (objective 0, bounds 0 and TVR_INFINITY,
  // continuous, no name).
  void append(int n, const double *o, const double *l, const double *u, const char *t, const char *const *names);
  void append(double o, double l, double u, char t, const char *n) { append(1, &o, &l, &u, &t, &n); }
  void truncate(int n);
};

// Rows in compressed row form, each sorted by column without duplicates or zeros.
struct RowTable {
  PodVector<int64_t> beg{0};
  PodVector<int> ind;
  PodVector<double> val;
  PodVector<char> sense;
  PodVector<double> rhs;
  PodVector<double> range_lower;  // lower side of a two-sided row without range variable, else -INFINITY
  NameList name;
  NameList tag;
  int size() const { return static_cast<int>(sense.size()); }
  void truncate(int n);
};

struct QConstrTable {
  std::vector<int64_t> lbeg{0}, qbeg{0};
  std::vector<int> lind, qrow, qcol;
  std::vector<double> lval, qval;
  std::vector<char> sense;
  std::vector<double> rhs;
  NameList name;
  NameList tag;
  int size() const { return static_cast<int>(sense.size()); }
  void truncate(int n);
};

struct SosTable {
  std::vector<int> type;
  std::vector<int64_t> beg{0};
  std::vector<int> ind;
  std::vector<double> weight;
  int size() const { return static_cast<int>(type.size()); }
  void truncate(int n);
};

// General constraints of every family in one record: the family's layout of the int and double
// arrays is described in genconstr_families.hpp.
struct GenConstrTable {
  std::vector<int> family;
  std::vector<int64_t> ibeg{0}, dbeg{0};
  std::vector<int> ints;
  std::vector<double> dbls;
  NameList name;
  std::vector<std::string> options;
  int size() const { return static_cast<int>(family.size()); }
  void truncate(int n);
};

// Expression trees in array form: node i has opcode[i], data[i] and parent[i] (-1 for the root).
struct NLConstrTable {
  std::vector<int64_t> beg{0};
  std::vector<int> opcode, parent;
  std::vector<double> data;
  std::vector<char> sense;
  std::vector<double> rhs;
  NameList name;
  int size() const { return static_cast<int>(sense.size()); }
  void truncate(int n);
};

struct QuadTerms {
  std::vector<int> row, col;
  std::vector<double> val;
};

struct PwlObjective {
  int col;
  std::vector<double> x, y;
};

struct ObjectiveSettings {  // how one objective of a multi-objective model ranks
  int priority = 0;
  double weight = 1.0, abstol = 1e-6, reltol = 0.0;
  std::string name;
};

struct ExtraObjective {  // objectives 1, 2, ... (0 is the main one: Obj, ObjCon)
  ObjectiveSettings settings;
  double constant = 0.0;
  std::vector<double> coeffs;  // one per variable
};

struct NLTree {
  std::vector<int> opcode, parent;
  std::vector<double> data;
};

// The applied rows in column form, made on the first column read after an update.
struct ColumnView {
  std::vector<int64_t> beg;
  std::vector<int> row;
  std::vector<double> val;
};

struct CoefChange {
  int row, col;
  double val;
};

struct Solution;     // results/solve_results.hpp
struct IIS;          // results/solve_results.hpp
struct TuneResults;  // results/solve_results.hpp

struct SolveCallback {  // TVRsetcallbackfunc; not copied with the model
  int (*func)(void *model, void *cbdata, int where, void *usrdata) = nullptr;
  void *usrdata = nullptr;
  uint32_t wheremask = 0xffffffffu;
};

struct PendingRange {  // the variable of a range row, made by the update
  int row;
  double lower, upper;
};

}  // namespace tvr

struct TVRmodel {
  TVRenv *env = nullptr;  // the model's own, freed with it
  std::string last_error = "No error";
  std::string name;
  int sense = 1;  // 1 minimize, -1 maximize
  double objcon = 0.0;

  tvr::VarTable vars;
  tvr::RowTable rows;
  tvr::QConstrTable qconstrs;
  tvr::SosTable sos;
  tvr::GenConstrTable genconstrs;
  tvr::NLConstrTable nlconstrs;
  tvr::QuadTerms qobj;
  std::vector<tvr::PwlObjective> pwlobj;
  tvr::ObjectiveSettings main_objective;
  std::vector<tvr::ExtraObjective> extra_objectives;
  int staged_objectives = 1;  // NumObj once the queued changes are applied
  tvr::NLTree nlobj;

  // environments for the concurrent solves and the objective priorities, owned by the model
  std::vector<TVRenv *> concurrent_envs, multiobj_envs;

  // applied elements per kind as of the last update
  std::array<int, tvr::kKinds> applied{};
  // queued until the next update, in staged numbering
  std::vector<tvr::PendingRange> pending_ranges;
  std::vector<tvr::CoefChange> pending_coefs;
  std::vector<std::function<void(TVRmodel &)>> pending_changes;  // run in order
  std::array<std::vector<int>, tvr::kKinds> pending_deletions;
  std::optional<tvr::NLTree> pending_nlobj;  // kept apart so the update can check it before applying

  std::optional<tvr::ColumnView> columns;  // dropped by every update
  tvr::SolveCallback callback;
  std::shared_ptr<const tvr::Solution> solution;
  tvr::WarmStart warm_start;                             // what the next solve starts from
  std::shared_ptr<const tvr::TuneResults> tune_results;  // of the last TVRtunemodel
  std::shared_ptr<const tvr::IIS> iis;  // of the last TVRcomputeIIS; dropped like the solution  // of the last solve;
                                        // dropped by an update that changes the model
  // Set by the solve runs as a solve of the model starts: true while one runs. The store asks it
  // before changing what a running solve's results refer to.
  bool (*solve_running)(const TVRmodel &m) = nullptr;
};

namespace tvr {

// Runs `store`, which appends to `table`; when it throws, what it appended is dropped again.
template <class Table, class Store>
void store_all_or_nothing(Table &table, Store &&store) {
  int first = table.size();
  try {
    store();
  } catch (...) {
    table.truncate(first);
    throw;
  }
}

// A column's bounds as the engine solves it (a binary's within [0, 1]): what LB and UB read and
// what the files write.
struct Bounds {
  double lb, ub;
};
Bounds column_bounds(const TVRmodel &m, int j);

int element_count(const TVRmodel &m, Kind kind);  // applied + queued
bool has_pending_changes(const TVRmodel &m);
// Highest index + 1 that calls may name now: queued elements count only in update mode 1.
int addressable(const TVRmodel &m, Kind kind);
void check_index(const TVRmodel &m, Kind kind, int index);  // against addressable()
// Refuses additions that would number elements beyond the int range.
void check_room(const TVRmodel &m, Kind kind, long long more);
// Reads see the model as of the last update; queued elements are refused with this advice.
inline constexpr const char *kAwaitingUpdate = "awaiting model update: call update() or optimize()";
void check_applied_index(const TVRmodel &m, Kind kind, int index);  // against the last update
// Index list ind[n] of addressable elements; NULL only when n is 0.
void check_indices(const TVRmodel &m, Kind kind, int n, const int *ind);
// Term list ind/val[n] of addressable variables without NaN; NULL arrays only when n is 0.
void check_terms(const TVRmodel &m, int n, const int *ind, const double *val);
// A block of `count` constraints of `kind`, each with its sense and right-hand side: the count, the
// room for them and those two arrays. False for an empty block, whose arrays may be NULL.
bool check_block(const TVRmodel &m, Kind kind, int count, const char *senses, const double *rhs);

}  // namespace tvr
