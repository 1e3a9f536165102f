/*
 * Gives the printable name of a status code by its distance from TVR_LOADED.
 */
#include "store/catalogues/status_names.hpp"

#include "tavrin140.h"

namespace tvr {

const char *status_name(int status) {
  static const char *const names[] = {"LOADED",      "OPTIMAL",         "INFEASIBLE", "INF_OR_UNBD", "UNBOUNDED",
                                      "CUTOFF",      "ITERATION_LIMIT", "NODE_LIMIT", "TIME_LIMIT",  "SOLUTION_LIMIT",
                                      "INTERRUPTED", "NUMERIC",         "SUBOPTIMAL", "INPROGRESS",  "USER_OBJ_LIMIT",
                                      "WORK_LIMIT",  "MEM_LIMIT"};
  // The names must follow the numeric order of the codes; this catches a wrong count, not two
  // names swapped.
  static_assert(sizeof(names) / sizeof(names[0]) == TVR_MEM_LIMIT - TVR_LOADED + 1);
  if (status < TVR_LOADED || status > TVR_MEM_LIMIT) return "UNKNOWN";
  return names[status - TVR_LOADED];
}

}  // namespace tvr
