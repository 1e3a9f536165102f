/*
 * Writes the model's stored solution as plain text lines or as JSON. The JSON is built from the
 * inside out: each variable or constraint becomes a JsonObject's text, json_list joins these, and
 * an outer object takes the finished pieces through raw. Values equal to TVR_UNDEFINED drop out on
 * the way, so a reader must expect missing fields.
 */
#include "files/solution_files.hpp"

#include <cstdio>
#include <optional>
#include <string_view>

#include "store/results/solve_results.hpp"
#include "store/failure.hpp"
#include "files/model_files.hpp"

namespace tvr {
namespace {

// A solution record without values in x counts as none here; the returned reference points into
// the model.
const Solution &with_solution(const TVRmodel &m) {
  if (!m.solution || m.solution->x.empty()) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No solution available");
  return *m.solution;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fall into the
  // control-character branch.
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
  JsonObject &add(const char *name, std::string_view text) {
    field(name) += quoted(text);
    return *this;
  }
  JsonObject &raw(const char *name, const std::string &json) {
    // The text goes in unquoted, so it must already be valid JSON.
    field(name) += json;
    return *this;
  }
  std::string done() const { return "{" + body_ + "}"; }

 private:
  // Returns the body ending in "name": so the caller must append a value at once, or the object is
  // malformed.
  std::string &field(const char *name) {
    if (!body_.empty()) body_ += ", ";
    return body_ += quoted(name) + ": ";
  }
  std::string body_;
};

// An empty vector means the solve gave no such values; otherwise i must be within it.
double at(const std::vector<double> &v, int i) { return v.empty() ? TVR_UNDEFINED : v[i]; }

// The elements that `element` gives (nullopt leaves one out).
template <class Element>
std::string json_list(int n, Element element) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    std::optional<std::string> item = element(i);
    if (!item) continue;
    // Tests what has been written rather than i, so left-out elements leave no stray comma.
    if (out.size() > 1) out += ", ";
    out += *item;
  }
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

std::string json_solution(const TVRmodel &m, JsonElements which) {
  // A batch solution reports how every solve ended, also one that found no values.
  if (which == JsonElements::all) with_solution(m);
  if (!m.solution) fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No solution available");
  const Solution &s = *m.solution;
  // Without values both lists get length 0, so the lambdas below never index x, and SolutionInfo
  // is still written.
  const bool values = !s.x.empty();
  JsonObject info;
  info.add("Status", s.status).add("Runtime", s.runtime).add("ObjVal", s.objval).add("ObjBound", s.objbound);
  info.add("MIPGap", s.mipgap).add("IterCount", s.itercount).add("NodeCount", s.nodecount).add("SolCount", s.solcount);
  auto listed = [&](const NameList &tags, int i) { return which == JsonElements::all || !tags[i].empty(); };
  // Hands back the same object so that calls can be chained; an empty tag adds no field.
  auto tagged = [](JsonObject &o, const char *field, std::string_view tag) -> JsonObject & {
    return tag.empty() ? o : o.add(field, tag);
  };
  std::string vars = json_list(values ? m.applied[kVar] : 0, [&](int j) -> std::optional<std::string> {
    if (!listed(m.vars.tag, j)) return std::nullopt;
    JsonObject o;
    o.add("VarName", m.vars.name[j]);
    return tagged(o, "VTag", m.vars.tag[j]).add("X", s.x[j]).add("RC", at(s.rc, j)).done();
  });
  std::string constrs = json_list(values ? m.applied[kConstr] : 0, [&](int i) -> std::optional<std::string> {
    if (!listed(m.rows.tag, i)) return std::nullopt;
    JsonObject o;
    o.add("ConstrName", m.rows.name[i]);
    return tagged(o, "CTag", m.rows.tag[i]).add("Slack", at(s.slack, i)).add("Pi", at(s.pi, i)).done();
  });
  return JsonObject().raw("SolutionInfo", info.done()).raw("Vars", vars).raw("Constrs", constrs).done() + "\n";
}

}  // namespace tvr
