// Basis files: each basic variable is paired, in order, with a nonbasic row (XU when the row
// is at its upper side, XL otherwise); a nonbasic variable at its upper bound is UL; at its lower
// bound it is the default and not written.
#include "basis_files.hpp"

#include <string>
#include <vector>

#include "engine.hpp"
#include "failure.hpp"
#include "model_files.hpp"

namespace tvr {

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
  std::vector<std::string> vars = file_names(m.vars.name, nvars, "C"), rows = file_names(m.rows.name, nrows, "R");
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

}  // namespace tvr
