/*
 * Supplies the helpers that turn a model into file text: a check that the formats can hold it, the
 * folding of quadratic terms, and the spelling of comments and numbers. The functions keep no
 * state and work from their arguments. The LP writer chooses the constant's column in its
 * constructor, then runs the check before it writes its first line.
 */
#include "files/model_files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "store/failure.hpp"

namespace tvr {

void check_writable_model(const TVRmodel &m) {
  if (m.applied[kGenConstr] > 0 || m.applied[kNLConstr] > 0 || !m.nlobj.opcode.empty() || !m.pwlobj.empty() ||
      !m.extra_objectives.empty())
    fail(TVR_ERROR_NOT_SUPPORTED,
         "Model files cannot hold general or nonlinear constraints, nonlinear, piecewise-linear or multiple "
         "objectives");
}

UpperTerms upper_triangle(const std::vector<int> &row, const std::vector<int> &col, const std::vector<double> &val,
                          int64_t first, int64_t last) {
  // The ordered map also sorts the result by row, then column.
  std::map<std::pair<int, int>, double> merged;
  for (int64_t k = first; k < last; ++k) merged[{std::min(row[k], col[k]), std::max(row[k], col[k])}] += val[k];
  UpperTerms t;
  for (const auto &[key, v] : merged) {
    // Terms that cancel vanish: 2 at (0,1) and -2 at (1,0) leave no entry, so the result can be
    // empty.
    if (v == 0.0) continue;
    t.row.push_back(key.first);
    t.col.push_back(key.second);
    t.val.push_back(v);
  }
  return t;
}

std::string constant_column(const TVRmodel &m, const std::vector<std::string> &vars) {
  if (m.objcon == 0.0) return "";
  std::string name = "ObjConstant";
  while (std::find(vars.begin(), vars.end(), name) != vars.end()) name += "_";
  return name;
}

std::string comment_text(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = ' ';
  return out;
}

std::string number(double v) {
  if (v == 0.0) return "0";  // also -0, which an engine may leave behind
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  // 0.1 stops at one digit, while 17 digits would print 0.10000000000000001.
  for (int digits = 1; digits < 17; ++digits) {  // fewer digits when they read back the same
    char shorter[32];
    std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
    if (std::strtod(shorter, nullptr) == v) return shorter;
  }
  return text;
}

std::string side_number(double v) {
  if (v >= TVR_INFINITY) return "1e30";
  if (v <= -TVR_INFINITY) return "-1e30";
  return number(v);
}

}  // namespace tvr
