// The update: queued changes applied, in the numbering rules of update.cpp.
#pragma once
#include "store/model.hpp"

namespace tvr {

// Applies every queued change; refused while a solve of m runs.
void apply_pending(TVRmodel &m);
// Queues the deletion of elements ind[0..num) of one kind until the next update.
void queue_deletions(TVRmodel &m, Kind kind, int num, const int *ind);

}  // namespace tvr
