// Builds a model the way the modules do: 10^6 variables in one TVRaddvars call, 10^6 rows of 10
// nonzeros through one TVRaddconstr call each, then TVRupdatemodel. Prints the time and the growth
// of resident memory per nonzero (the caller's arrays are allocated before the first reading).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tavrin140.h"

namespace {

long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

int check(int status, TVRmodel *model) {
  if (status != 0) std::fprintf(stderr, "status %d: %s\n", status, TVRgetmerrormsg(model));
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  const int nvars = argc > 1 ? std::stoi(argv[1]) : 1000000;
  const int nrows = argc > 2 ? std::stoi(argv[2]) : 1000000;
  const int per_row = 10;
  TVRenv *env = nullptr;
  TVRmodel *model = nullptr;
  if (TVRloadenv(&env, nullptr) != 0 ||
      TVRnewmodel(env, &model, "bench", 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return 1;
  std::vector<double> obj(nvars, 1.0), lb(nvars, 0.0), ub(nvars, 10.0);
  std::vector<char> vtype(nvars, 'C');
  std::vector<int> ind(per_row);
  std::vector<double> val(per_row);
  long before = resident_bytes();
  auto start = std::chrono::steady_clock::now();

  if (check(TVRaddvars(model, nvars, 0, nullptr, nullptr, nullptr, obj.data(), lb.data(), ub.data(), vtype.data(),
                       nullptr),
            model))
    return 1;
  unsigned seed = 12345;
  for (int i = 0; i < nrows; ++i) {
    for (int k = 0; k < per_row; ++k) {
      seed = seed * 1103515245u + 12345u;
      ind[k] = static_cast<int>((seed >> 8) % static_cast<unsigned>(nvars));
      val[k] = 1.0 + k;
    }
    if (check(TVRaddconstr(model, per_row, ind.data(), val.data(), '<', 1.0, nullptr), model)) return 1;
  }
  if (check(TVRupdatemodel(model), model)) return 1;

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long growth = resident_bytes() - before;
  double nnz = 0;
  TVRgetdblattr(model, "DNumNZs", &nnz);
  std::printf("vars %d rows %d nonzeros %.0f: %.3f s, %.1f bytes per nonzero\n", nvars, nrows, nnz, seconds,
              growth / nnz);
  TVRfreemodel(model);
  TVRfreeenv(env);
  return 0;
}
