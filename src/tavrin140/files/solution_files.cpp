#include "files/solution_files.hpp"

#include <cstdio>

#include "engine/engine.hpp"
#include "store/failure.hpp"
#include "files/model_files.hpp"

namespace tvr {
namespace {

const Solution &with_solution(const TVRmodel &m) {
  if (!m.solution || m.solution->x.empty()) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No solution available");
  return *m.solution;
}

std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// "name": value pairs of the values that exist (TVR_UNDEFINED: left out).
class JsonObject {
 public:
  JsonObject &add(const char *name, double value) {
    if (value != TVR_UNDEFINED) field(name) += number(value);
    return *this;
  }
  JsonObject &add(const char *name, const std::string &text) {
    field(name) += quoted(text);
    return *this;
  }
  JsonObject &raw(const char *name, const std::string &json) {
    field(name) += json;
    return *this;
  }
  std::string done() const { return "{" + body_ + "}"; }

 private:
  std::string &field(const char *name) {
    if (!body_.empty()) body_ += ", ";
    return body_ += quoted(name) + ": ";
  }
  std::string body_;
};

double at(const std::vector<double> &v, int i) { return v.empty() ? TVR_UNDEFINED : v[i]; }

template <class Element>
std::string json_list(int n, Element element) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + element(i);
  return out + "]";
}

}  // namespace

void write_solution(const TVRmodel &m, std::ostream &out) {
  const Solution &s = with_solution(m);
  int n = m.applied[kVar];
  auto names = file_names(m.vars.name, n, "C", NameFormat::kMps);
  out << "# Solution for model " << comment_text(m.name) << "\n# Objective value = " << number(s.objval) << "\n";
  for (int j = 0; j < n; ++j) out << j << " " << names[j] << " " << number(s.x[j]) << "\n";
}

std::string json_solution(const TVRmodel &m) {
  const Solution &s = with_solution(m);
  JsonObject info;
  info.add("Status", s.status).add("Runtime", s.runtime).add("ObjVal", s.objval).add("ObjBound", s.objbound);
  info.add("MIPGap", s.mipgap).add("IterCount", s.itercount).add("NodeCount", s.nodecount).add("SolCount", s.solcount);
  std::string vars = json_list(m.applied[kVar], [&](int j) {
    return JsonObject().add("VarName", m.vars.name[j]).add("X", s.x[j]).add("RC", at(s.rc, j)).done();
  });
  std::string constrs = json_list(m.applied[kConstr], [&](int i) {
    return JsonObject().add("ConstrName", m.rows.name[i]).add("Slack", at(s.slack, i)).add("Pi", at(s.pi, i)).done();
  });
  return JsonObject().raw("SolutionInfo", info.done()).raw("Vars", vars).raw("Constrs", constrs).done() + "\n";
}

}  // namespace tvr
