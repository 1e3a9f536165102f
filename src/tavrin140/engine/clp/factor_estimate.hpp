// The Cholesky factor of A A' that CLP's barrier computes at each of its iterations, estimated
// before the barrier starts: one factorization looks at no stop flag, and a densely filling one
// takes seconds to minutes.
#pragma once
#include <cstdint>
#include <vector>

namespace tvr {

struct FactorEstimate {
  enum Outcome {
    kWhole,    // every row eliminated: the counts are the factor's
    kEnough,   // the flops passed `enough` on the way: the factor takes at least that
    kTooLong,  // the count took more steps than it may: nothing known
  };
  Outcome outcome = kWhole;
  double nonzeros = 0.0;  // of the factor's lower triangle, its diagonal included
  double flops = 0.0;     // of one factorization: c (c + 2) for a column of c entries below the diagonal
};

// The factor of A A' for the pattern of A (rows x columns, by columns: colbeg[columns + 1] starts
// into colrow) with its rows eliminated in a minimum degree order, as the barrier orders them.
// The count stops once the flops pass `enough`, or after `steps` steps of its own (each about a
// nanosecond). `order`, where given, receives the rows in the order they were eliminated.
FactorEstimate estimate_normal_factor(int rows, int columns, const int64_t *colbeg, const int *colrow, double enough,
                                      double steps, std::vector<int> *order = nullptr);

}  // namespace tvr
