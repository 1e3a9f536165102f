// Nonlinear constraints: an expression tree in array form, a sense and a right-hand side.
#include <algorithm>

#include "api/border/call_border.hpp"
#include "store/checks.hpp"
#include "store/model.hpp"
#include "store/nl_tree.hpp"

namespace tvr {
namespace {

// Used for single and batch adds alike. It takes the model as const and reports problems by
// throwing, so it can run before anything is stored.
void check_nlconstr(const TVRmodel &m, int nnodes, const int *opcode, const double *data, const int *parent, char sense,
                    double rhs) {
  check_tree(m, nnodes, opcode, data, parent);
  check_sense(sense);
  check_not_nan(rhs, "Right-hand side");
}

// Stores one checked constraint; the caller undoes a partial one.
void store_nlconstr(NLConstrTable &t, int nnodes, const int *opcode, const double *data, const int *parent, char sense,
                    double rhs, const char *name) {
  // The nodes of all constraints lie end to end in three parallel arrays, and constraint i owns
  // the range from beg[i] to beg[i + 1]. Adding 3 nodes and then 5 to an empty table makes beg 0,
  // 3, 8.
  t.opcode.insert(t.opcode.end(), opcode, opcode + nnodes);
  t.parent.insert(t.parent.end(), parent, parent + nnodes);
  t.data.insert(t.data.end(), data, data + nnodes);
  // Must follow the opcode insert: the new size is the end of this constraint and the start of the
  // next.
  t.beg.push_back(static_cast<int64_t>(t.opcode.size()));
  t.sense.push_back(sense);
  t.rhs.push_back(rhs);
  t.name.push_back(name);
}

void append_nlconstr(TVRmodel &m, int nnodes, const int *opcode, const double *data, const int *parent, char sense,
                     double rhs, const char *name) {
  check_room(m, kNLConstr, 1);
  check_nlconstr(m, nnodes, opcode, data, parent, sense, rhs);
  // An insert can fail halfway, for example when memory runs out, which would leave the arrays
  // with different lengths; the wrapper prevents that.
  store_all_or_nothing(m.nlconstrs,
                       [&] { store_nlconstr(m.nlconstrs, nnodes, opcode, data, parent, sense, rhs, name); });
}

// Appends `count` constraints, constraint i holding the nodes [beg[i], beg[i+1]). Every constraint
// is checked before the first is stored. All or nothing.
void append_nlconstrs(TVRmodel &m, int count, int numnodes, const int *beg, const int *opcode, const double *data,
                      const int *parent, const char *senses, const double *rhs, const char *const *names) {
  check_count(numnodes, "number of nodes");
  if (!check_block(m, kNLConstr, count, senses, rhs)) return;
  // The starts are checked before the loop below uses them as offsets into the node arrays.
  check_starts(count, beg, numnodes, "node starts");
  for (int i = 0; i < count; ++i) {
    // The last constraint ends at numnodes: with beg 0, 3 and numnodes 8, the ranges are [0, 3)
    // and [3, 8).
    int end = block_end(i, count, beg, numnodes);
    check_nlconstr(m, end - beg[i], opcode + beg[i], data + beg[i], parent + beg[i], senses[i], rhs[i]);
  }
  store_all_or_nothing(m.nlconstrs, [&] {
    for (int i = 0; i < count; ++i) {
      int end = block_end(i, count, beg, numnodes);
      // Parent values are stored as given, without adding beg[i], so they mean the same here as in
      // a single add. Without a names array each constraint gets a null name.
      store_nlconstr(m.nlconstrs, end - beg[i], opcode + beg[i], data + beg[i], parent + beg[i], senses[i], rhs[i],
                     names ? names[i] : nullptr);
    }
  });
}

}  // namespace
}  // namespace tvr

using tvr::call;

extern "C" {

int TVRaddnlconstr(TVRmodel *model, int nnodes, int *opcode, double *data, int *parent, char sense, double rhs,
                   const char *constrname) {
  return call("TVRaddnlconstr", model,
              [&](TVRmodel &m) { tvr::append_nlconstr(m, nnodes, opcode, data, parent, sense, rhs, constrname); });
}

int TVRaddnlconstrs(TVRmodel *model, int numconstrs, int numnodes, int *beg, int *opcode, double *data, int *parent,
                    char *sense, double *rhs, char **constrnames) {
  return call("TVRaddnlconstrs", model, [&](TVRmodel &m) {
    tvr::append_nlconstrs(m, numconstrs, numnodes, beg, opcode, data, parent, sense, rhs, constrnames);
  });
}

// Each output array may be null and is then skipped, so a caller can first ask for the node count
// alone and then pass arrays of that size.
int TVRgetnlconstr(TVRmodel *model, int constr, int *nnodesP, int *opcode, double *data, int *parent) {
  return call("TVRgetnlconstr", model, [&](TVRmodel &m) {
    // Only applied constraints can be read. The check also guards the reads of beg[constr] and
    // beg[constr + 1] below.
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
