// The BLAS's own threads while the engines run. A threaded BLAS (OpenBLAS built with pthreads, the
// libblas.so.3 of a fresh Debian) runs even the small calls of CLP's dense factorization and of
// MUMPS on a thread per core, which multiplies the engine's Threads and, on a busy machine, made an
// LP forty times slower than under the reference BLAS.
#pragma once

namespace tvr {

// The BLAS held to one thread, in every engine thread, while any holder lives: the first holder of
// the process keeps the count it finds, the last gives it back (what numpy, sharing the library, was
// set to). A BLAS without a thread count of its own is left as it is.
class BlasHeld {
 public:
  BlasHeld();
  ~BlasHeld();
  BlasHeld(const BlasHeld &) = delete;
  BlasHeld &operator=(const BlasHeld &) = delete;
};

}  // namespace tvr
