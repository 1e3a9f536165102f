// The text of an LP file made ready for COIN-OR's LP reader, which crashes on a file without End and
// on words of some hundred characters, skips what comes before the objective, and reads no
// quadratic parts: checked, and the quadratic parts ([ ... ], "/ 2" after the objective's) taken out
// and blanked, line breaks kept. A constraint left without terms gets the term "0 x" of its first
// quadratic variable.
#pragma once
#include <string>
#include <vector>

#include "files/file_model.hpp"

namespace tvr {

struct LpQuadTerm {
  int row;           // the constraint's position, -1 for the objective
  std::string x, y;  // names as written
  double q;          // of x * y in the row, or in the objective (the "/ 2" applied)
};

struct LpText {
  std::string model_name;  // of the first line "\ Model <name>" that the package writes
  std::vector<LpQuadTerm> quad;
  int constraints = 0;
  std::vector<std::string> labels;    // each constraint's "name:" as written, or empty
  std::vector<std::string> binaries;  // names in Binaries sections, as written
  WrittenSets written_sets;
};

// Throws through unreadable() for what COIN-OR's reader would crash on or misread.
LpText prepare_lp_text(std::string &text, const std::string &path);

}  // namespace tvr
