// Live handles. A freed pointer cannot be inspected safely, so every call looks its handle up here
// before touching it.
#pragma once

namespace tvr {

enum class HandleKind { env, model, batch };

void register_handle(const void *handle, HandleKind kind);
void unregister_handle(const void *handle);
bool is_live(const void *handle, HandleKind kind);

}  // namespace tvr
