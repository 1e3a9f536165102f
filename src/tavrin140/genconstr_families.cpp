/*
 * Looks up the fixed description of a general-constraint family by its number.
 */
#include "genconstr_families.hpp"

namespace tvr {

const GenConstrFamily &genconstr_family(int family) {
  // The position is the key: rows must stay in the order of the TVR_GENCONSTR_ codes, from Max at
  // 0 to NL at 18. Built on the first call, the table lives until the program ends, so references
  // to its rows stay valid.
  static const GenConstrFamily families[kGenConstrFamilies] = {
      {"Max", 1, 0, 1, true, false, false},      {"Min", 1, 0, 1, true, false, false},
      {"Abs", 2, 0, 0, false, false, false},     {"And", 1, 0, 0, true, false, false},
      {"Or", 1, 0, 0, true, false, false},       {"Norm", 1, 0, 1, true, false, false},
      {"Indicator", 1, 2, 1, true, false, false}, {"PWL", 2, 0, 0, false, false, false},
      {"Poly", 2, 0, 0, false, false, true},     {"Exp", 2, 0, 0, false, false, true},
      {"ExpA", 2, 0, 1, false, false, true},     {"Log", 2, 0, 0, false, false, true},
      {"LogA", 2, 0, 1, false, false, true},     {"Pow", 2, 0, 1, false, false, true},
      {"Logistic", 2, 0, 0, false, false, true}, {"Sin", 2, 0, 0, false, false, true},
      {"Cos", 2, 0, 0, false, false, true},      {"Tan", 2, 0, 0, false, false, true},
      {"NL", 1, 0, 0, false, true, false},
  };
  // No range check: the caller must pass a valid code.
  return families[family];
}

}  // namespace tvr
