#include "store/params.hpp"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "store/failure.hpp"
#include "tavrin140.h"

namespace tvr {
namespace {

constexpr double kIntMax = 2147483647.0;

const ParamDef kParams[] = {
    {"UpdateMode", TVR_PARAM_INT, 1, 0, 1, nullptr},
    {"OutputFlag", TVR_PARAM_INT, 1, 0, 1, nullptr},
    {"LogToConsole", TVR_PARAM_INT, 1, 0, 1, nullptr},
    {"LogFile", TVR_PARAM_STRING, 0, 0, 0, ""},
    {"ObjNumber", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    {"ScenarioNumber", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    // read by the solve
    {"TimeLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    {"IterationLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    {"NodeLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    {"SolutionLimit", TVR_PARAM_INT, 2000000000, 1, 2000000000, nullptr},
    {"MIPGap", TVR_PARAM_DOUBLE, 1e-4, 0, TVR_INFINITY, nullptr},
    {"MIPGapAbs", TVR_PARAM_DOUBLE, 1e-10, 0, TVR_INFINITY, nullptr},
    {"FeasibilityTol", TVR_PARAM_DOUBLE, 1e-7, 1e-9, 1e-2, nullptr},
    {"OptimalityTol", TVR_PARAM_DOUBLE, 1e-7, 1e-9, 1e-2, nullptr},
    {"IntFeasTol", TVR_PARAM_DOUBLE, 1e-5, 1e-9, 1e-1, nullptr},
    {"Method", TVR_PARAM_INT, -1, -1, 2, nullptr},
    {"Presolve", TVR_PARAM_INT, -1, -1, 2, nullptr},
    {"Cuts", TVR_PARAM_INT, -1, -1, 2, nullptr},
    {"Heuristics", TVR_PARAM_INT, -1, -1, 0, nullptr},
    {"Threads", TVR_PARAM_INT, 0, 0, 1024, nullptr},
    {"Seed", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    {"LazyConstraints", TVR_PARAM_INT, 0, 0, 1, nullptr},
    // 0: every LP solve starts cold; 1: from the last basis or the one VBasis and CBasis give
    {"LPWarmStart", TVR_PARAM_INT, 1, 0, 1, nullptr},
    // models not proven convex: -1 a global solve where quadratic, 1 a local one, 0 refused
    {"NonConvex", TVR_PARAM_INT, -1, -1, 1, nullptr},
    // accepted for callback cuts, which need no translation here (see tavrin140.h)
    {"PreCrush", TVR_PARAM_INT, 0, 0, 1, nullptr},
    // read by the tuning
    {"TuneTimeLimit", TVR_PARAM_DOUBLE, TVR_INFINITY, 0, TVR_INFINITY, nullptr},
    // batch requests: the job directory of the local queue ("" for the per-user default), the
    // Redis server ("" for the local queue, else "redis://host:port" or "host:port"), its password,
    // and the worker threads a process that submits to the local queue runs
    {"BatchDir", TVR_PARAM_STRING, 0, 0, 0, "", false, true},
    {"BatchServer", TVR_PARAM_STRING, 0, 0, 0, "", false, true},
    {"BatchPassword", TVR_PARAM_STRING, 0, 0, 0, "", true, true},
    {"BatchWorkers", TVR_PARAM_INT, 1, 0, 64, nullptr, false, true},
    // piecewise-linear approximation of function constraints (each can be set in their options)
    {"FuncPieces", TVR_PARAM_INT, 0, 0, kIntMax, nullptr},
    {"FuncPieceLength", TVR_PARAM_DOUBLE, 0, 0, TVR_INFINITY, nullptr},
    {"FuncPieceError", TVR_PARAM_DOUBLE, 1e-3, 1e-9, TVR_INFINITY, nullptr},
};

constexpr int kParamCount = sizeof(kParams) / sizeof(kParams[0]);

bool is_int_value(double v) { return std::floor(v) == v; }

}  // namespace

int param_count() { return kParamCount; }
const ParamDef &param_def(int id) { return kParams[id]; }

int find_param(std::string_view name) {
  for (int id = 0; id < kParamCount; ++id) {
    const char *candidate = kParams[id].name;
    if (std::char_traits<char>::length(candidate) == name.size() &&
        strncasecmp(candidate, name.data(), name.size()) == 0)
      return id;
  }
  return -1;
}

ParamValues::ParamValues() { reset(); }

void ParamValues::reset() {
  numbers_.assign(kParamCount, 0.0);
  texts_.assign(kParamCount, std::string());
  for (int id = 0; id < kParamCount; ++id) {
    numbers_[id] = kParams[id].default_value;
    if (kParams[id].default_text) texts_[id] = kParams[id].default_text;
  }
}

namespace {

// Limits such as 1e100 read better in %g form than as 100 digits.
std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void ParamValues::set_int(int id, int value) {
  if (kParams[id].type == TVR_PARAM_DOUBLE) return set_double(id, value);
  if (kParams[id].type != TVR_PARAM_INT)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + kParams[id].name + " is not an integer parameter");
  if (value < kParams[id].min || value > kParams[id].max)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE, "Unable to set parameter " + std::string(kParams[id].name) + " to " +
                                           std::to_string(value) + " (minimum is " + number_text(kParams[id].min) +
                                           ", maximum is " + number_text(kParams[id].max) + ")");
  numbers_[id] = value;
}

void ParamValues::set_double(int id, double value) {
  const ParamDef &def = param_def(id);
  if (def.type == TVR_PARAM_STRING)
    fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + def.name + " is not a numeric parameter");
  if (std::isnan(value)) fail(TVR_ERROR_INVALID_ARGUMENT, std::string("Parameter ") + def.name + " cannot be NaN");
  if (def.type == TVR_PARAM_INT) {
    if (!is_int_value(value) || value < def.min || value > def.max)
      fail(TVR_ERROR_VALUE_OUT_OF_RANGE, std::string("Unable to set parameter ") + def.name + " to " +
                                             number_text(value) + " (not an integer in its range)");
    numbers_[id] = value;
    return;
  }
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
  if (value.size() >= TVR_MAX_STRLEN)
    fail(TVR_ERROR_VALUE_OUT_OF_RANGE, std::string("Value of parameter ") + def.name + " is too long");
  texts_[id] = value;
}

}  // namespace tvr
