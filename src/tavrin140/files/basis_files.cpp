// Basis files: each basic variable is paired, in order, with a nonbasic row (XU when the row
// is at its upper side, XL otherwise); a nonbasic variable at its upper bound is UL; at its lower
// bound it is the default and not written (LL when it is). Rows not named are basic.
#include "files/basis_files.hpp"

#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/results/solve_results.hpp"
#include "store/failure.hpp"
#include "files/model_files.hpp"

namespace tvr {
namespace {

[[noreturn]] void bad_basis_line(int number, const std::string &why) {
  fail(TVR_ERROR_FILE_READ, "Line " + std::to_string(number) + " of the basis file: " + why);
}

// Names as the files write them, to their index; each may be given one code.
class NameIndex {
 public:
  NameIndex(const NameList &names, int n, const char *prefix, const char *noun) : noun_(noun), used_(n, 0) {
    std::vector<std::string> written = file_names(names, n, prefix, NameFormat::kMps);
    for (int k = 0; k < n; ++k) index_.emplace(std::move(written[k]), k);
  }
  int take(int line, const std::string &name) {
    auto it = index_.find(name);
    if (it == index_.end()) bad_basis_line(line, std::string("the model has no ") + noun_ + " '" + name + "'");
    if (used_[it->second]++) bad_basis_line(line, std::string(noun_) + " '" + name + "' appears twice");
    return it->second;
  }

 private:
  const char *noun_;
  std::unordered_map<std::string, int> index_;
  std::vector<char> used_;
};

}  // namespace

const Solution &lp_basis(const TVRmodel &m) {
  const Solution *s = m.solution.get();
  if (!s || s->mip || s->solcount == 0 || s->vbasis.size() != static_cast<size_t>(m.applied[kVar]) ||
      s->cbasis.size() != static_cast<size_t>(m.applied[kConstr]))
    fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No LP basis available: solve the model as an LP first");
  return *s;
}

void write_basis(const TVRmodel &m, std::ostream &out) {
  int nvars = m.applied[kVar], nrows = m.applied[kConstr];
  const Solution *s = &lp_basis(m);
  std::vector<std::string> vars = file_names(m.vars.name, nvars, "C", NameFormat::kMps);
  std::vector<std::string> rows = file_names(m.rows.name, nrows, "R", NameFormat::kMps);
  std::vector<int> nonbasic_rows;
  for (int i = 0; i < nrows; ++i)
    if (s->cbasis[i] != 0) nonbasic_rows.push_back(i);
  out << "NAME " << (m.name.empty() || m.name.find(' ') != std::string::npos ? "model" : m.name) << "\n";
  size_t paired = 0;
  for (int j = 0; j < nvars; ++j) {
    if (s->vbasis[j] == 0 && paired < nonbasic_rows.size()) {
      int i = nonbasic_rows[paired++];
      // a <= row rests at its right-hand side, its upper side
      out << (m.rows.sense[i] == TVR_LESS_EQUAL ? " XU " : " XL ") << vars[j] << " " << rows[i] << "\n";
    } else if (s->vbasis[j] == -2) {
      out << " UL " << vars[j] << "\n";
    }
  }
  out << "ENDATA\n";
}

void read_basis(TVRmodel &m, std::istream &in) {
  StartBasis basis;
  basis.vbasis.assign(m.applied[kVar], -1);
  basis.cbasis.assign(m.applied[kConstr], 0);
  NameIndex vars(m.vars.name, m.applied[kVar], "C", "variable");
  NameIndex rows(m.rows.name, m.applied[kConstr], "R", "constraint");
  bool named = false, ended = false;
  std::string line;
  for (int number = 1; !ended && std::getline(in, line); ++number) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.empty() || words[0][0] == '*') continue;  // blank or comment
    const std::string &code = words[0];
    if (!named) {
      if (code != "NAME") bad_basis_line(number, "expected NAME, found '" + code + "'");
      named = true;
      continue;
    }
    if (code == "ENDATA") {
      ended = true;
    } else if (code == "XU" || code == "XL") {
      if (words.size() != 3) bad_basis_line(number, code + " needs a variable and a constraint name");
      basis.vbasis[vars.take(number, words[1])] = 0;
      basis.cbasis[rows.take(number, words[2])] = code == "XU" ? -2 : -1;
    } else if (code == "UL" || code == "LL") {
      if (words.size() != 2) bad_basis_line(number, code + " needs one variable name");
      basis.vbasis[vars.take(number, words[1])] = code == "UL" ? -2 : -1;
    } else {
      bad_basis_line(number, "unknown record '" + code + "'");
    }
  }
  if (!ended) fail(TVR_ERROR_FILE_READ, named ? "The basis file has no ENDATA" : "The basis file is empty");
  m.warm_start.basis = std::move(basis);
}

}  // namespace tvr
