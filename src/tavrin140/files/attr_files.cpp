/*
 * Writes and reads two text formats with one name and value per line: start values of a model's
 * variables, and parameter settings of an environment. Both readers get their lines from
 * for_each_line and report a bad one through bad_line. Each gathers its results in a local and
 * hands them over after the last line, so a line that throws changes nothing.
 */
#include "files/attr_files.hpp"

#include <sstream>
#include <string>
#include <unordered_map>

#include "store/checks.hpp"
#include "files/model_files.hpp"

namespace tvr {
namespace {

// Non-empty lines without comments, as (line number, text).
template <class F>
void for_each_line(std::istream &in, F f) {
  std::string line;
  // Skipped lines are counted too, so the number in an error matches the file.
  for (int number = 1; std::getline(in, line); ++number) {
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    f(number, line);
  }
}

[[noreturn]] void bad_line(int number, const std::string &why) {
  fail(TVR_ERROR_FILE_READ, "Line " + std::to_string(number) + ": " + why);
}

}  // namespace

void write_start(const TVRmodel &m, std::ostream &out) {
  int n = m.applied[kVar];
  // Unnamed variables get a default name, such as C3 for index 3; read_start builds its list the
  // same way, so names match.
  auto names = file_names(m.vars.name, n, "C", NameFormat::kMps);
  out << "# MIP start\n";
  for (int j = 0; j < n; ++j)
    if (m.vars.start[j] != TVR_UNDEFINED) out << names[j] << " " << number(m.vars.start[j]) << "\n";
}

void read_start(TVRmodel &m, std::istream &in) {
  int n = m.applied[kVar];
  auto names = file_names(m.vars.name, n, "C", NameFormat::kMps);
  std::unordered_map<std::string, int> index;
  for (int j = 0; j < n; ++j) index.emplace(names[j], j);
  std::vector<std::pair<int, double>> starts;
  for_each_line(in, [&](int number, const std::string &line) {
    std::istringstream words(line);
    std::string name, rest;
    double value;
    // The extra read rejects trailing words: "x 1.5 2" fails, "x 1.5" passes.
    if (!(words >> name >> value) || (words >> rest)) bad_line(number, "expected a name and a value");
    if (std::isnan(value)) bad_line(number, "NaN value");
    auto it = index.find(name);
    if (it != index.end()) starts.emplace_back(it->second, value);
  });
  // Only queued here; the closure owns the pairs because it outlives this call, and sets them in
  // file order.
  m.pending_changes.push_back([starts = std::move(starts)](TVRmodel &model) {
    for (const auto &[j, value] : starts) model.vars.start.set(j, value);
  });
}

void write_params(const TVRenv &env, std::ostream &out, bool with_connection) {
  out << "# Parameter settings\n";
  for (int id = 0; id < param_count(); ++id) {
    const ParamDef &def = param_def(id);
    if (def.secret || (def.connection && !with_connection)) continue;
    if (def.type == TVR_PARAM_STRING) {
      if (env.params.text(id) != def.default_text) out << def.name << " " << env.params.text(id) << "\n";
    } else if (env.params.number(id) != def.default_value) {
      out << def.name << " " << number(env.params.number(id)) << "\n";
    }
  }
}

void read_params(TVRenv &env, std::istream &in) {
  // Starting from the current values keeps settings that the file doesn't name.
  ParamValues values = env.params;
  for_each_line(in, [&](int number, const std::string &line) {
    std::istringstream words(line);
    std::string name, text;
    words >> name;
    int id = find_param(name);
    if (id < 0) bad_line(number, "unknown parameter '" + name + "'");
    // Takes the rest of the line, so a string value may contain blanks.
    std::getline(words >> std::ws, text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
    try {
      if (param_def(id).type == TVR_PARAM_STRING) {
        values.set_text(id, text);
        return;
      }
      size_t used = 0;
      double value = std::stod(text, &used);
      // stod stops at the first unusable character: "5x" gives used 1 against size 2.
      if (used != text.size()) bad_line(number, "invalid value '" + text + "'");
      values.set_double(id, value);
    } catch (const Failure &f) {
      // Already carries its line number; other failures get one below.
      if (f.status == TVR_ERROR_FILE_READ) throw;
      bad_line(number, f.what());
    } catch (const std::logic_error &) {  // stod: no number
      // Also reached when a number is out of range, such as 1e999.
      bad_line(number, "invalid value '" + text + "'");
    }
  });
  env.params = values;
}

}  // namespace tvr
