// Files of start values (.mst) and parameter settings (.prm).
#pragma once
#include <istream>
#include <ostream>

#include "store/model.hpp"

namespace tvr {

void write_start(const TVRmodel &m, std::ostream &out);
// Queues Start values for the variables named in the file (names as the model files write them;
// unknown names are skipped).
void read_start(TVRmodel &m, std::istream &in);
// Changed parameters; passwords never, and where batch requests go only when asked.
void write_params(const TVRenv &env, std::ostream &out, bool with_connection = true);
// All settings or none.
void read_params(TVRenv &env, std::istream &in);

}  // namespace tvr
