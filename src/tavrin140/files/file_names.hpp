// How model files carry the names of variables and constraints.
#pragma once
#include <string>
#include <vector>

#include "store/name_list.hpp"

namespace tvr {

// Longest field (name or number) of an MPS file that COIN-OR's reader takes.
constexpr size_t kMpsFieldLimit = 159;

enum class NameFormat {
  // A name of at most kMpsFieldLimit bytes without white space or control characters that does not
  // begin with '$' and is not "+" or "-", as it is.
  kMps,
  // Letters, digits and !"#$%&(),.;?@_'`{} as they are. Every other byte, the escape character
  // '~' itself, a leading digit or '.', and the first letter of a word that LP readers take as a
  // keyword (end, free, inf, bounds, st, semi, ...) become '~' and two upper-case hex digits:
  // "x[0,1]" is written x~5B0,1~5D, "2nd" ~32nd, "end" ~65nd. Reading reverses it byte by byte.
  kLp,
};

// Whether an MPS file holds the name as it is (see NameFormat::kMps).
bool mps_keeps(const std::string &name);

// The names of elements 0..n-1 in a file of that format. An empty or repeated name, one that the
// format cannot hold (in MPS: see kMps; in LP: longer than 100 characters once written) becomes
// the default name: prefix and position (C3, R0), made unique with trailing '_'.
std::vector<std::string> file_names(const NameList &names, int n, const char *prefix, NameFormat format);

// The name that a name in an LP file stands for: each '~' and two hex digits is that byte again.
std::string lp_name_decoded(const std::string &written);

}  // namespace tvr
