// Nonlinear constraints: an expression tree in array form, a sense and a right-hand side.
#include <algorithm>

#include "api/call_border.hpp"
#include "store/checks.hpp"
#include "store/model.hpp"
#include "store/nl_tree.hpp"

using tvr::call;

extern "C" {

int TVRaddnlconstr(TVRmodel *model, int nnodes, int *opcode, double *data, int *parent, char sense, double rhs,
                   const char *constrname) {
  return call("TVRaddnlconstr", model, [&](TVRmodel &m) {
    tvr::check_room(m, tvr::kNLConstr, 1);
    tvr::check_tree(m, nnodes, opcode, data, parent);
    tvr::check_sense(sense);
    tvr::check_not_nan(rhs, "Right-hand side");
    tvr::NLConstrTable &t = m.nlconstrs;
    int index = t.size();
    try {
      t.opcode.insert(t.opcode.end(), opcode, opcode + nnodes);
      t.parent.insert(t.parent.end(), parent, parent + nnodes);
      t.data.insert(t.data.end(), data, data + nnodes);
      t.beg.push_back(static_cast<int64_t>(t.opcode.size()));
      t.sense.push_back(sense);
      t.rhs.push_back(rhs);
      t.name.push_back(constrname);
    } catch (...) {
      t.truncate(index);
      throw;
    }
  });
}

int TVRgetnlconstr(TVRmodel *model, int constr, int *nnodesP, int *opcode, double *data, int *parent) {
  return call("TVRgetnlconstr", model, [&](TVRmodel &m) {
    tvr::check_applied_index(m, tvr::kNLConstr, constr);
    const tvr::NLConstrTable &t = m.nlconstrs;
    tvr::require(nnodesP, "count pointer");
    int64_t first = t.beg[constr], n = t.beg[constr + 1] - first;
    *nnodesP = static_cast<int>(n);
    if (opcode) std::copy(t.opcode.begin() + first, t.opcode.begin() + first + n, opcode);
    if (data) std::copy(t.data.begin() + first, t.data.begin() + first + n, data);
    if (parent) std::copy(t.parent.begin() + first, t.parent.begin() + first + n, parent);
  });
}

}  // extern "C"
