// Models read from model files: free and fixed MPS (.mps) and LP (.lp), either also
// gzip-compressed (.mps.gz, .lp.gz), through COIN-OR's readers. What the package's writers add to
// keep a model readable by other programs is taken back out, so a written model reads back as
// itself: the objective constant's column, a model's empty row and the "_low" rows of .lp files.
#pragma once
#include "store/model.hpp"

namespace tvr {

// Whether the name ends as a model file that read_model reads.
bool is_readable_model_file(const char *filename);
// A new registered model in a copy of env; throws Failure (TVR_ERROR_FILE_READ saying why).
TVRmodel *read_model(const TVRenv &env, const char *filename);

}  // namespace tvr
