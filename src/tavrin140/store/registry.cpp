/*
 * Keeps one map for the whole process from the address of each live handle to its kind, guarded by
 * one mutex, so that a stale pointer is judged by its address alone and never read through.
 */
#include "store/registry.hpp"

#include <mutex>
#include <unordered_map>

namespace tvr {
namespace {

std::mutex registry_mutex;

std::unordered_map<const void *, HandleKind> &live_handles() {
  static std::unordered_map<const void *, HandleKind> handles;
  return handles;
}

}  // namespace

void register_handle(const void *handle, HandleKind kind) {
  std::lock_guard lock(registry_mutex);
  live_handles()[handle] = kind;
}

void unregister_handle(const void *handle) {
  std::lock_guard lock(registry_mutex);
  live_handles().erase(handle);
}

bool is_live(const void *handle, HandleKind kind) {
  if (handle == nullptr) return false;
  std::lock_guard lock(registry_mutex);
  auto it = live_handles().find(handle);
  // The kind must match too: a live model does not pass for an environment.
  return it != live_handles().end() && it->second == kind;
}

}  // namespace tvr
