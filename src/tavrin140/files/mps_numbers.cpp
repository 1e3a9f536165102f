/*
 * Pairs each number text of an MPS data line with its place, then puts correctly rounded values
 * into a model already built from the reader's own conversions. place_numbers runs per line while
 * the text is scanned. take_exact_numbers runs once the rows, columns and bounds of f are filled,
 * and finds each place again by name.
 */
#include "files/mps_numbers.hpp"

#include <cmath>
#include <cstdlib>

#include "files/coin_readers.hpp"

namespace tvr {
namespace {

bool is_number(const std::string &word) {
  char *end = nullptr;
  std::strtod(word.c_str(), &end);
  // On an empty word strtod leaves end on the terminator, which would pass as fully converted, so
  // emptiness is tested apart; "1.5x" stops at x and fails.
  return !word.empty() && *end == '\0';
}

// Bound types with a value, and what they bound.
bool bound_place(const std::string &type, PlacedNumber::Place &place) {
  if (type == "UP" || type == "UI" || type == "SC")
    place = PlacedNumber::Place::upper;
  else if (type == "LO" || type == "LI")
    place = PlacedNumber::Place::lower;
  else if (type == "FX")
    place = PlacedNumber::Place::fixed;
  else
    return false;
  return true;
}

}  // namespace

void place_numbers(const std::string &section, const std::vector<std::string> &words, std::vector<PlacedNumber> &out) {
  using Place = PlacedNumber::Place;
  size_t n = words.size();
  if (section == "COLUMNS" && (n == 3 || n == 5) && words[1] != "'MARKER'") {
    // words[0] is the column and row-value pairs follow: five words give pairs at k = 1 and k = 3.
    for (size_t k = 1; k + 1 < n; k += 2)
      if (is_number(words[k + 1])) out.push_back({Place::coefficient, words[0], words[k], words[k + 1]});
  } else if (section == "RHS" && n >= 2) {
    for (size_t k = n % 2; k + 1 < n; k += 2)  // an odd count begins with the vector's name
      if (is_number(words[k + 1])) out.push_back({Place::rhs, "", words[k], words[k + 1]});
  } else if (section == "BOUNDS" && (n == 3 || n == 4) && is_number(words[n - 1])) {
    std::string type = words[0];
    for (char &c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Place place;
    // Counting from the end finds the column whether or not a bound set's name stands before it.
    if (bound_place(type, place)) out.push_back({place, words[n - 2], "", words[n - 1]});
  }
}

void take_exact_numbers(const std::vector<PlacedNumber> &numbers, CoinMpsIO &reader, const std::string &path,
                        FileModel &f) {
  using Place = PlacedNumber::Place;
  CoinMpsCardReader converter(new TextInput(path, ""), &reader);
  const std::string objective = reader.getObjectiveName() ? reader.getObjectiveName() : "";
  for (const PlacedNumber &p : numbers) {
    std::vector<char> buffer(p.text.begin(), p.text.end());
    buffer.push_back('\0');
    char *end = nullptr;
    // Repeats the reader's conversion to learn which double it would have stored for this text.
    double read = converter.osi_strtod(buffer.data(), &end, 0), exact = std::strtod(p.text.c_str(), nullptr);
    if (read == exact || !std::isfinite(exact)) continue;
    // Only a value equal to the reader's conversion is replaced, so one set by something else,
    // such as a later bound for the same column, stays.
    auto repair = [&](double &v) {
      if (v == read) v = exact;
    };
    int j = p.column.empty() ? -1 : reader.columnIndex(p.column.c_str());
    int i = p.row.empty() || p.row == objective ? -1 : reader.rowIndex(p.row.c_str());
    bool in_rows = i >= 0 && i < f.nrows();
    switch (p.place) {
      case Place::coefficient:
        if (j >= 0 && p.row == objective) repair(f.obj[j]);
        if (j >= 0 && in_rows)
          for (int64_t k = f.row_beg[i]; k < f.row_beg[i + 1]; ++k)
            if (f.row_ind[k] == j) repair(f.row_val[k]);
        break;
      case Place::rhs:
        if (p.row == objective && f.objcon == -read) f.objcon = -exact;  // minus the constant
        if (in_rows) {
          // The right-hand side may stand in either side or both (an equality); the comparison in
          // repair picks the right ones.
          repair(f.row_lower[i]);
          repair(f.row_upper[i]);
        }
        break;
      case Place::lower:
      case Place::upper:
      case Place::fixed:
        if (j < 0) break;
        // A fixed bound passes both tests and so repairs lb and ub.
        if (p.place != Place::upper) repair(f.lb[j]);
        if (p.place != Place::lower) repair(f.ub[j]);
        break;
    }
  }
}

}  // namespace tvr
