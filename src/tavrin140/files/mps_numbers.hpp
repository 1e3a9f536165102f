// The numbers of an MPS file as the file holds them. COIN-OR's reader converts about one number in
// ten to a neighbouring double (0.3 to 0.30000000000000004); each value it took from a number of
// the file goes back to that number's exact value, found by where the number stands.
#pragma once
#include <CoinMpsIO.hpp>

#include <string>
#include <vector>

#include "files/file_model.hpp"

namespace tvr {

// A number of the COLUMNS, RHS or BOUNDS section and its place (names as written). RANGES are
// left: a ranged row's far side is computed from them.
struct PlacedNumber {
  enum class Place { coefficient, rhs, lower, upper, fixed } place;
  std::string column, row;  // a right-hand side has no column, a bound no row
  std::string text;
};

// The placed numbers of a free-format data line of `section` (COLUMNS, RHS or BOUNDS), appended to
// `out`; a line of another layout gives none.
void place_numbers(const std::string &section, const std::vector<std::string> &words, std::vector<PlacedNumber> &out);

// Sets each value of f that `reader` took from a placed number to the number's exact value.
void take_exact_numbers(const std::vector<PlacedNumber> &numbers, CoinMpsIO &reader, const std::string &path,
                        FileModel &f);

}  // namespace tvr
