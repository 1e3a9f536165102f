// The last solve's results as files: .sol (index, name and value per variable, as COIN-OR's
// solution readers take them) and JSON (TVRgetjsonsolution and .json).
#pragma once
#include <ostream>
#include <string>

#include "store/model.hpp"

namespace tvr {

// Both throw Failure (TVR_ERROR_DATA_NOT_AVAILABLE) without a solution.
void write_solution(const TVRmodel &m, std::ostream &out);
// Every element, or only the tagged ones (a batch solution); tags appear where set.
enum class JsonElements { all, tagged };
std::string json_solution(const TVRmodel &m, JsonElements which = JsonElements::all);

}  // namespace tvr
