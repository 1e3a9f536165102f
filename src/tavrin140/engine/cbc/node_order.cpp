/*
 * Ignores solutions that arrive while the node count is still zero.
 */
#include "engine/cbc/node_order.hpp"

#include <CbcModel.hpp>

namespace tvr {

bool RootSolutionsKeepOrder::newSolution(CbcModel *model, double objective_at_continuous,
                                         int unsatisfied_at_continuous) {
  // False tells CBC the order is unchanged, so nothing needs re-sorting.
  if (model->getNodeCount() == 0) return false;
  return CbcCompareDefault::newSolution(model, objective_at_continuous, unsatisfied_at_continuous);
}

}  // namespace tvr
