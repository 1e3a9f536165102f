// MPS files, free and fixed: COIN-OR's reader takes the sections it knows (rows, columns,
// right-hand sides, ranges, bounds, SOS); the objective sense (OBJSENSE) and the quadratic sections
// (QUADOBJ and QMATRIX of the objective, QCMATRIX of a constraint) are read here, their lines made
// comments for COIN-OR's reader, which ignores the sense and stops at the first quadratic section.
// A quadratic section may also follow ENDATA (COIN-OR's programs read one appended so).
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "files/coin_readers.hpp"
#include "files/file_names.hpp"
#include "files/mps_numbers.hpp"

namespace tvr {
namespace {

// Reads from a TextInput through the card reader that COIN-OR's reader keeps; frees it.
class MpsTextReader : public CoinMpsIO {
 public:
  int read(CoinFileInput *input, int &nsets, CoinSet **&sets) {
    cardReader_ = new CoinMpsCardReader(input, this);
    return readMps(nsets, sets);
  }
};

struct QuadEntry {
  int line;
  std::string row, x, y;  // row empty: the objective
  double q;               // of x * y
  bool one_triangle;      // of QUADOBJ, off the diagonal
};

// What the file holds beyond what COIN-OR's reader gives, or more exactly.
struct MpsExtras {
  int sense = 0;  // 0 not given
  std::vector<QuadEntry> quad;
  std::vector<std::string> binaries;  // columns of BV bounds
  std::vector<PlacedNumber> numbers;
  WrittenSets written_sets;
  // Bounds that cross the other bound of their column (an infeasible column, as a model may hold):
  // COIN-OR's reader refuses them, so they are set here.
  struct CrossedBound {
    std::string column;
    bool upper;
    double value;
  };
  std::vector<CrossedBound> crossed;
};

std::string upper(std::string word) {
  for (char &c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

class ExtraSections {
 public:
  ExtraSections(std::string &text, const std::string &path) : text_(text), path_(path) {}

  MpsExtras take() {
    for (size_t at = 0; at < text_.size(); at = line_end_ + 1) {
      ++line_;
      line_end_ = text_.find('\n', at);
      if (line_end_ == std::string::npos) line_end_ = text_.size();
      if (at < line_end_ && text_[at] == '*') continue;
      std::istringstream fields(text_.substr(at, line_end_ - at));
      std::vector<std::string> words;
      for (std::string w; fields >> w;) {
        if (w.size() > kMpsFieldLimit) bad("a word of more than " + std::to_string(kMpsFieldLimit) + " characters");
        words.push_back(w);
      }
      if (words.empty()) continue;
      bool header = !std::isspace(static_cast<unsigned char>(text_[at]));
      if (header ? this->header(words) : data(words)) text_[at] = '*';  // a comment for COIN-OR's reader
    }
    if (seen_.count("COLUMNS") && !seen_.count("RHS"))
      unreadable(path_, "it has no RHS section (COIN-OR's reader needs one, if only its header)");
    both_triangles();
    return std::move(out_);
  }

 private:
  [[noreturn]] void bad(const std::string &why) const {
    unreadable(path_, "line " + std::to_string(line_) + ": " + why);
  }

  bool read_here() const { return key_ == "OBJSENSE" || key_ == "QUADOBJ" || key_ == "QMATRIX" || key_ == "QCMATRIX"; }

  // Whether the line is read here (and hidden from COIN-OR's reader).
  bool header(const std::vector<std::string> &words) {
    key_ = upper(words[0]);
    seen_.insert(key_);
    if (key_ == "QSECTION" || key_ == "CSECTION") bad("the section " + key_ + " is not read");
    if (key_ == "QCMATRIX") {
      if (words.size() < 2) bad("QCMATRIX names no constraint");
      qc_row_ = words[1];
    }
    if (key_ == "OBJSENSE" && words.size() > 1) set_sense(words[1]);
    return read_here();
  }

  bool data(const std::vector<std::string> &words) {
    if (key_ == "BOUNDS" && crossed_bound(words)) return true;
    if (key_ == "OBJSENSE")
      set_sense(words[0]);
    else if (key_ == "QUADOBJ" || key_ == "QMATRIX" || key_ == "QCMATRIX")
      quadratic(words);
    else if (key_ == "SOS")
      set_member(words);
    else
      place_numbers(key_, words, out_.numbers);
    if (key_ == "BOUNDS" && upper(words[0]) == "BV" && words.size() > 1)
      out_.binaries.push_back(words[std::min<size_t>(2, words.size() - 1)]);
    return read_here();
  }

  // An LO or UP bound beyond the other bound its column has so far, recorded to be set after the read.
  bool crossed_bound(const std::vector<std::string> &words) {
    size_t n = words.size();
    std::string type = upper(words[0]);
    if ((type != "LO" && type != "UP") || (n != 3 && n != 4)) return false;
    char *end = nullptr;
    double v = std::strtod(words[n - 1].c_str(), &end);
    if (*end != '\0') return false;
    const std::string &column = words[n - 2];
    bool up = type == "UP";
    auto &mine = up ? upper_seen_ : lower_seen_;
    auto &other = up ? lower_seen_ : upper_seen_;
    auto it = other.find(column);
    if (it != other.end() && (up ? v < it->second : v > it->second)) {
      out_.crossed.push_back({column, up, v});
      return true;
    }
    mine[column] = v;
    return false;
  }

  void set_sense(const std::string &word) {
    std::string w = upper(word);
    if (out_.sense != 0) bad("a second objective sense");
    if (w == "MAX" || w == "MAXIMIZE")
      out_.sense = -1;
    else if (w == "MIN" || w == "MINIMIZE")
      out_.sense = 1;
    else
      bad("'" + word + "' is no objective sense (MIN or MAX)");
  }

  // " S1 name" opens a set, "column weight" adds a member
  void set_member(const std::vector<std::string> &words) {
    std::string first = upper(words[0]);
    if (first == "S1" || first == "S2")
      out_.written_sets.emplace_back();
    else if (!out_.written_sets.empty())
      out_.written_sets.back().push_back({words[0], words.size() > 1 ? words[1] : ""});
  }

  // QUADOBJ lists one triangle of Q and QMATRIX all of it, for x'Qx/2; QCMATRIX all of it, for x'Qx.
  void quadratic(const std::vector<std::string> &words) {
    if (words.size() != 3) bad("a quadratic entry needs two columns and a value");
    char *end = nullptr;
    double v = std::strtod(words[2].c_str(), &end);
    if (*end != '\0') bad("'" + words[2] + "' is not a number");
    bool square = words[0] == words[1];
    double q = key_ == "QCMATRIX" ? v : key_ == "QMATRIX" || square ? v / 2 : v;
    out_.quad.push_back(
        {line_, key_ == "QCMATRIX" ? qc_row_ : "", words[0], words[1], q, key_ == "QUADOBJ" && !square});
  }

  // A QUADOBJ section that lists a pair in both orders lists all of Q, as QMATRIX does.
  void both_triangles() {
    std::set<std::pair<std::string, std::string>> pairs;
    for (const QuadEntry &e : out_.quad)
      if (e.one_triangle) pairs.emplace(e.x, e.y);
    for (const auto &[x, y] : pairs)
      if (pairs.count({y, x})) {
        for (QuadEntry &e : out_.quad)
          if (e.one_triangle) e.q /= 2;
        return;
      }
  }

  std::string &text_;
  const std::string &path_;
  MpsExtras out_;
  std::string key_;  // of the current section
  std::set<std::string> seen_;
  std::map<std::string, double> lower_seen_, upper_seen_;  // LO and UP bounds read so far, by column
  std::string qc_row_;
  int line_ = 0;
  size_t line_end_ = 0;
};

struct SetsOwner {
  int n = 0;
  CoinSet **sets = nullptr;
  ~SetsOwner() {
    for (int k = 0; k < n; ++k) delete sets[k];
    delete[] sets;
  }
};

}  // namespace

FileModel read_mps(std::string text, const std::string &path) {
  MpsExtras extras = ExtraSections(text, path).take();
  ReaderLog log;
  MpsTextReader reader;
  reader.passInMessageHandler(&log);
  reader.setSmallElementValue(0.0);  // a coefficient of 1e-16 is the model's, not noise
  SetsOwner sets;
  int errors = reader.read(new TextInput(path, std::move(text)), sets.n, sets.sets);
  if (errors != 0) unreadable(path, log.first_problem().empty() ? "it is not an MPS file" : log.first_problem());

  FileModel f;
  f.name = reader.getProblemName();
  f.sense = extras.sense < 0 ? -1 : 1;
  f.objcon =
      reader.objectiveOffset() == 0.0 ? 0.0 : -reader.objectiveOffset();  // the right-hand side is minus the constant
  take_linear_part(reader, f, path);
  take_exact_numbers(extras.numbers, reader, path, f);
  for (const MpsExtras::CrossedBound &b : extras.crossed) {
    int j = reader.columnIndex(b.column.c_str());
    if (j >= 0) (b.upper ? f.ub : f.lb)[j] = b.value;
  }
  for (const std::string &name : extras.binaries) {
    int j = reader.columnIndex(name.c_str());
    if (j >= 0 && f.vtype[j] == TVR_INTEGER && f.lb[j] == 0.0 && f.ub[j] == 1.0) f.vtype[j] = TVR_BINARY;
  }
  for (const QuadEntry &e : extras.quad) {
    auto column = [&](const std::string &name) {
      int j = reader.columnIndex(name.c_str());
      if (j < 0) unreadable(path, "line " + std::to_string(e.line) + ": no column '" + name + "'");
      return j;
    };
    int row = -1;
    if (!e.row.empty()) {
      row = reader.rowIndex(e.row.c_str());
      if (row < 0 || row >= reader.getNumRows())
        unreadable(path, "line " + std::to_string(e.line) + ": no constraint '" + e.row + "'");
    }
    f.quad.push_back({row, column(e.x), column(e.y), e.q});
  }
  take_sets(sets.sets, sets.n, extras.written_sets, f);
  return f;
}

}  // namespace tvr
