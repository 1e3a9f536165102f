// The parameter table and one environment's parameter values.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// Every parameter, in the table's order: the library reads its own by these names, so a misspelt one
// does not compile. Names from users go through find_param.
enum class Param : int {
  UpdateMode,
  OutputFlag,
  LogToConsole,
  LogFile,
  ObjNumber,
  ScenarioNumber,
  TimeLimit,
  IterationLimit,
  NodeLimit,
  SolutionLimit,
  MIPGap,
  MIPGapAbs,
  FeasibilityTol,
  OptimalityTol,
  IntFeasTol,
  Method,
  Presolve,
  Cuts,
  Heuristics,
  Threads,
  Seed,
  LazyConstraints,
  LPWarmStart,
  NonConvex,
  PreCrush,
  TuneTimeLimit,
  BatchDir,
  BatchServer,
  BatchPassword,
  BatchWorkers,
  FuncPieces,
  FuncPieceLength,
  FuncPieceError,
  Count  // not a parameter: their number
};

struct ParamDef {
  Param param;  // the row's own place, checked when the table compiles
  const char *name;
  int type;  // TVR_PARAM_INT, _DOUBLE or _STRING
  double default_value, min, max;
  const char *default_text;
  bool secret = false;      // never written to parameter files or batch requests
  bool connection = false;  // where batch requests go: not sent with them
};

int param_count();
// An id outside the table throws Failure (TVR_ERROR_UNKNOWN_PARAMETER).
const ParamDef &param_def(int id);
const ParamDef &param_def(Param p);
int find_param(std::string_view name);  // -1 when unknown; case is ignored

class ParamValues {
 public:
  ParamValues();
  int get_int(Param p) const { return static_cast<int>(numbers_[static_cast<int>(p)]); }
  double get_double(Param p) const { return numbers_[static_cast<int>(p)]; }
  const std::string &get_text(Param p) const { return texts_[static_cast<int>(p)]; }
  // By the id of a user's name: one outside the table throws Failure.
  double number(int id) const;
  const std::string &text(int id) const;
  // Range- and type-checked writes; throw Failure.
  void set_int(int id, int value);
  void set_int(Param p, int value) { set_int(static_cast<int>(p), value); }
  void set_double(int id, double value);
  void set_text(int id, const std::string &value);
  void set_text(Param p, const std::string &value) { set_text(static_cast<int>(p), value); }
  void reset();

 private:
  std::vector<double> numbers_;  // int and double parameters
  std::vector<std::string> texts_;
};

}  // namespace tvr
