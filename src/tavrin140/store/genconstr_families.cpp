/*
 * Looks up the fixed description of a general constraint family by its number.
 */
#include "store/genconstr_families.hpp"

namespace tvr {

// The number is the table index, so family must lie in 0 to kGenConstrFamilies - 1 and the entries
// must keep their order: 0 gives Max, 6 gives Indicator.
const GenConstrFamily &genconstr_family(int family) {
  static const GenConstrFamily families[kGenConstrFamilies] = {
      {"Max", 1, 0, true, false},       {"Min", 1, 0, true, false},   {"Abs", 2, 0, false, false},
      {"And", 1, 0, true, false},       {"Or", 1, 0, true, false},    {"Norm", 1, 0, true, false},
      {"Indicator", 1, 2, true, false}, {"PWL", 2, 0, false, false},  {"Poly", 2, 0, false, false},
      {"Exp", 2, 0, false, false},      {"ExpA", 2, 0, false, false}, {"Log", 2, 0, false, false},
      {"LogA", 2, 0, false, false},     {"Pow", 2, 0, false, false},  {"Logistic", 2, 0, false, false},
      {"Sin", 2, 0, false, false},      {"Cos", 2, 0, false, false},  {"Tan", 2, 0, false, false},
      {"NL", 1, 0, false, true},
  };
  return families[family];
}

}  // namespace tvr
