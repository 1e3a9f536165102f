/*
 * Holds the table of parameters with their types, defaults and ranges, and checks what is written
 * to a set of values against it. An id is at once the row's index, the number of its Param and the
 * index into both value vectors, so a user's name needs only find_param to reach everything.
 * Integer and double parameters share the vector of doubles, and strings have their own. The
 * setters test type and range before they store, so a refused write throws and leaves the old
 * value in place.
 */
#include "store/params.hpp"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "store/failure.hpp"
#include "tavrin140.h"

namespace tvr {
namespace {

// The largest 32-bit int. A double holds it exactly, so comparing an int with a bound from the
// table loses nothing.
constexpr double kIntMax = 2147483647.0;

// Each row gives id, name, type, default, minimum, maximum and default text, then the secret and
// connection flags, which are false where left out. String rows carry 0 for the three numbers,
// because set_text looks at neither bound. A new row needs its enumerator at the same place in
// Param.
constexpr ParamDef kParams[] = {
    {Param::UpdateMode, "UpdateMode", TVR_PARAM_INT, 1, 0, 1, nullptr},
    {Param::OutputFlag, "OutputFlag", TVR_PARAM_INT, 1, 0, 1, nullptr},
    {Param::LogToConsole, "LogToConsole", TVR_PARAM_INT, 1, 0, 1, nullptr},
    {Param::LogFile, "LogFile", TVR_PARAM_STRING, 0, 0, 0, ""},
    {Param::ObjNumber, "ObjNumber", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    {Param::ScenarioNumber, "ScenarioNumber", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    // read by the solve
    {Param::TimeLimit, "TimeLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    {Param::IterationLimit, "IterationLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    {Param::NodeLimit, "NodeLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    {Param::SolutionLimit, "SolutionLimit", TVR_PARAM_INT, 2000000000, 1, 2000000000, nullptr},
    {Param::MIPGap, "MIPGap", TVR_PARAM_DOUBLE, 1e-4, 0, TVR_INFINITY, nullptr},
    {Param::MIPGapAbs, "MIPGapAbs", TVR_PARAM_DOUBLE, 1e-10, 0, TVR_INFINITY, nullptr},
    {Param::FeasibilityTol, "FeasibilityTol", TVR_PARAM_DOUBLE, 1e-7, 1e-9, 1e-2, nullptr},
    {Param::OptimalityTol, "OptimalityTol", TVR_PARAM_DOUBLE, 1e-7, 1e-9, 1e-2, nullptr},
    {Param::IntFeasTol, "IntFeasTol", TVR_PARAM_DOUBLE, 1e-5, 1e-9, 1e-1, nullptr},
    {Param::Method, "Method", TVR_PARAM_INT, -1, -1, 2, nullptr},
    {Param::Presolve, "Presolve", TVR_PARAM_INT, -1, -1, 2, nullptr},
    {Param::Cuts, "Cuts", TVR_PARAM_INT, -1, -1, 2, nullptr},
    {Param::Heuristics, "Heuristics", TVR_PARAM_INT, -1, -1, 0, nullptr},
    {Param::Threads, "Threads", TVR_PARAM_INT, 0, 0, 1024, nullptr},
    {Param::Seed, "Seed", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    {Param::LazyConstraints, "LazyConstraints", TVR_PARAM_INT, 0, 0, 1, nullptr},
    // 0: every LP solve starts cold; 1: from the last basis or the one VBasis and CBasis give
    {Param::LPWarmStart, "LPWarmStart", TVR_PARAM_INT, 1, 0, 1, nullptr},
    // models not proven convex: -1 a global solve where quadratic, 1 a local one, 0 refused
    {Param::NonConvex, "NonConvex", TVR_PARAM_INT, -1, -1, 1, nullptr},
    // accepted for callback cuts, which need no translation here (see tavrin140.h)
    {Param::PreCrush, "PreCrush", TVR_PARAM_INT, 0, 0, 1, nullptr},
    // read by the tuning
    {Param::TuneTimeLimit, "TuneTimeLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    // batch requests: the job directory of the local queue ("" for the per-user default), the
    // Redis server ("" for the local queue, else "redis://host:port" or "host:port"), its password,
    // and the worker threads a process that submits to the local queue runs
    {Param::BatchDir, "BatchDir", TVR_PARAM_STRING, 0, 0, 0, "", false, true},
    {Param::BatchServer, "BatchServer", TVR_PARAM_STRING, 0, 0, 0, "", false, true},
    {Param::BatchPassword, "BatchPassword", TVR_PARAM_STRING, 0, 0, 0, "", true, true},
    {Param::BatchWorkers, "BatchWorkers", TVR_PARAM_INT, 1, 0, 64, nullptr, false, true},
    // piecewise-linear approximation of function constraints (each can be set in their options)
    {Param::FuncPieces, "FuncPieces", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    {Param::FuncPieceLength, "FuncPieceLength", TVR_PARAM_DOUBLE, 0, 0, TVR_INFINITY, nullptr},
    {Param::FuncPieceError, "FuncPieceError", TVR_PARAM_DOUBLE, 1e-3, 1e-9, TVR_INFINITY, nullptr},
};

constexpr int kParamCount = sizeof(kParams) / sizeof(kParams[0]);

// Evaluated at compile time. Lookups by Param index the table and the value vectors directly, so a
// row out of place would silently hand out another parameter's definition and value.
constexpr bool rows_in_enumeration_order() {
  if (kParamCount != static_cast<int>(Param::Count)) return false;
  for (int id = 0; id < kParamCount; ++id)
    if (kParams[id].param != static_cast<Param>(id)) return false;
  return true;
}
static_assert(rows_in_enumeration_order(), "the table has one row per Param, in the enumeration's order");

// Returns the id so that the check fits inside an index expression. The -1 that find_param gives
// for an unknown name is refused here as well.
int checked(int id) {
  if (id < 0 || id >= kParamCount) fail(TVR_ERROR_UNKNOWN_PARAMETER, "Unknown parameter id " + std::to_string(id));
  return id;
}

// An infinite value passes, since floor leaves it as it is; the range test next to the call has to
// stop it. NaN does not pass, as it equals nothing.
bool is_int_value(double v) { return std::floor(v) == v; }

}  // namespace

int param_count() { return kParamCount; }
const ParamDef &param_def(int id) { return kParams[checked(id)]; }
// Unchecked, unlike the overload for ids: the static_assert proves a row for every real
// enumerator, so the caller must not pass Param::Count.
const ParamDef &param_def(Param p) { return kParams[static_cast<int>(p)]; }

int find_param(std::string_view name) {
  for (int id = 0; id < kParamCount; ++id) {
    const char *candidate = kParams[id].name;
    // The lengths must agree first, because strncasecmp looks only at the first name.size()
    // characters: without this test "Cut" would find "Cuts". Passing the length also means that
    // name need not end in a null character.
    if (std::char_traits<char>::length(candidate) == name.size() &&
        strncasecmp(candidate, name.data(), name.size()) == 0)
      return id;
  }
  return -1;
}

ParamValues::ParamValues() { reset(); }

double ParamValues::number(int id) const { return numbers_[checked(id)]; }
const std::string &ParamValues::text(int id) const { return texts_[checked(id)]; }

// Both vectors get a slot for every id whatever its type, so one id indexes either of them.
// Reading a parameter through the wrong type therefore gives 0 or an empty string, not an access
// out of bounds. The constructor relies on this for the sizes too.
void ParamValues::reset() {
  numbers_.assign(kParamCount, 0.0);
  texts_.assign(kParamCount, std::string());
  for (int id = 0; id < kParamCount; ++id) {
    numbers_[id] = kParams[id].default_value;
    // Numeric rows have a null default_text, and a std::string must not be assigned from a null
    // pointer.
    if (kParams[id].default_text) texts_[id] = kParams[id].default_text;
  }
}

namespace {

// Limits such as 1e100 read better in %g form than as 100 digits.
std::string number_text(double value) {
  char text[32];
  // Six significant digits are kept, so kIntMax appears in a message as 2.14748e+09, and such a
  // text fits easily in 32 bytes.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void ParamValues::set_int(int id, int value) {
  const ParamDef &def = param_def(id);
  // An int is welcome for a double parameter: 60 for TimeLimit is stored as 60.0, after set_double
  // has tested the range.
  if (def.type == TVR_PARAM_DOUBLE) return set_double(id, value);
  if (def.type != TVR_PARAM_INT)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + def.name + " is not an integer parameter");
  if (value < def.min || value > def.max)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE, "Unable to set parameter " + std::string(def.name) + " to " +
                                           std::to_string(value) + " (minimum is " + number_text(def.min) +
                                           ", maximum is " + number_text(def.max) + ")");
  numbers_[id] = value;
}

void ParamValues::set_double(int id, double value) {
  const ParamDef &def = param_def(id);
  if (def.type == TVR_PARAM_STRING)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + def.name + " is not a numeric parameter");
  // Tested before the range because both comparisons with NaN are false, so a double parameter
  // would otherwise accept it.
  if (std::isnan(value)) fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + def.name + " cannot be NaN");
  if (def.type == TVR_PARAM_INT) {
    // A whole number in double form is accepted: for Method, 2.0 is stored, while 2.5 fails the
    // first test and 3.0 the last. Every stored value thus fits an int, which the cast in get_int
    // depends on.
    if (!is_int_value(value) || value < def.min || value > def.max)
      fail(TVR_ERROR_VALUE_OUT_OF_RANGE, std::string("Unable to set parameter ") + def.name + " to " +
                                             number_text(value) + " (not an integer in its range)");
    numbers_[id] = value;
    return;
  }
  // Both ends belong to the range, so a limit can be put back to TVR_INFINITY.
  if (value < def.min || value > def.max)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE, std::string("Unable to set parameter ") + def.name + " to " +
                                           number_text(value) + " (minimum is " + number_text(def.min) +
                                           ", maximum is " + number_text(def.max) + ")");
  numbers_[id] = value;
}

void ParamValues::set_text(int id, const std::string &value) {
  const ParamDef &def = param_def(id);
  if (def.type != TVR_PARAM_STRING)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + def.name + " is not a string parameter");
  // A value of exactly TVR_MAX_STRLEN bytes is refused too; the longest one accepted is a byte
  // shorter.
  if (value.size() >= TVR_MAX_STRLEN)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE, std::string("Value of parameter ") + def.name + " is too long");
  texts_[id] = value;
}

}  // namespace tvr
