#include "engine/blas_threads.hpp"

#include <dlfcn.h>

#include <mutex>

namespace tvr {
namespace {

// OpenBLAS's thread count, found at run time among the libraries this one was loaded with (the
// engines' BLAS), so that the reference BLAS needs nothing. Null where the BLAS has none.
struct BlasThreadCount {
  using Set = void (*)(int);
  using Get = int (*)();
  Set set = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  Get get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  bool present() const { return set != nullptr && get != nullptr; }
};

std::mutex holders_mutex;
int holders = 0;
int kept_count = 0;

const BlasThreadCount &blas_thread_count() {
  static const BlasThreadCount count;
  return count;
}

}  // namespace

BlasHeld::BlasHeld() {
  const BlasThreadCount &count = blas_thread_count();
  if (!count.present()) return;
  std::lock_guard lock(holders_mutex);
  if (holders++ > 0) return;
  kept_count = count.get();
  if (kept_count != 1) count.set(1);
}

BlasHeld::~BlasHeld() {
  const BlasThreadCount &count = blas_thread_count();
  if (!count.present()) return;
  std::lock_guard lock(holders_mutex);
  if (--holders > 0) return;
  if (kept_count != 1) count.set(kept_count);
}

}  // namespace tvr
