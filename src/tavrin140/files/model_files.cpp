#include "files/model_files.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>

#include "store/failure.hpp"

namespace tvr {

std::vector<std::string> file_names(const NameList &names, int n, const char *prefix) {
  std::vector<std::string> out(n);
  std::unordered_set<std::string> seen;
  for (int i = 0; i < n; ++i) {
    const std::string &name = names[i];
    bool ok = !name.empty() && name.size() < 256 && !std::isdigit(static_cast<unsigned char>(name[0])) &&
              name[0] != '.' && name.find_first_of(" \t\r\n:[]<>=+-*/^\\") == std::string::npos;
    if (ok) ok = seen.insert(name).second;
    out[i] = ok ? name : prefix + std::to_string(i);
  }
  // a default name may collide with a user's name: make it unique
  for (int i = 0; i < n; ++i)
    if (out[i] != names[i])
      while (!seen.insert(out[i]).second) out[i] += "_";
  return out;
}

void check_writable_model(const TVRmodel &m) {
  if (m.applied[kGenConstr] > 0 || m.applied[kNLConstr] > 0 || !m.nlobj.opcode.empty() || !m.pwlobj.empty() ||
      !m.extra_objectives.empty())
    fail(TVR_ERROR_NOT_SUPPORTED,
         "Model files cannot hold general or nonlinear constraints, nonlinear, piecewise-linear or multiple "
         "objectives");
}

UpperTerms upper_triangle(const std::vector<int> &row, const std::vector<int> &col, const std::vector<double> &val,
                          int64_t first, int64_t last) {
  std::map<std::pair<int, int>, double> merged;
  for (int64_t k = first; k < last; ++k) merged[{std::min(row[k], col[k]), std::max(row[k], col[k])}] += val[k];
  UpperTerms t;
  for (const auto &[key, v] : merged) {
    if (v == 0.0) continue;
    t.row.push_back(key.first);
    t.col.push_back(key.second);
    t.val.push_back(v);
  }
  return t;
}

std::string number(double v) {
  if (v == 0.0) return "0";  // also -0, which an engine may leave behind
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  for (int digits = 1; digits < 17; ++digits) {  // fewer digits when they read back the same
    char shorter[32];
    std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
    if (std::strtod(shorter, nullptr) == v) return shorter;
  }
  return text;
}

}  // namespace tvr
