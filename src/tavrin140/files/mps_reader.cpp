// MPS files, free and fixed: COIN-OR's reader takes the sections it knows (rows, columns,
// right-hand sides, ranges, bounds, SOS); the objective sense (OBJSENSE) and the quadratic sections
// (QUADOBJ and QMATRIX of the objective, QCMATRIX of a constraint) are read here, their lines made
// comments for COIN-OR's reader, which ignores the sense and stops at the first quadratic section.
// A quadratic section may also follow ENDATA (COIN-OR's programs read one appended so).
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "files/coin_readers.hpp"
#include "files/file_names.hpp"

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

struct MpsExtras {
  int sense = 0;  // 0 not given
  std::vector<QuadEntry> quad;
  std::vector<std::string> binaries;  // columns of BV bounds
  std::unordered_set<std::string> numbers;  // the words of COIN-OR's sections that are numbers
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
      if (header) {
        has_columns_ = has_columns_ || upper(words[0]) == "COLUMNS";
        has_rhs_ = has_rhs_ || upper(words[0]) == "RHS";
      }
      if (header ? this->header(words) : data(words)) {
        text_[at] = '*';  // a comment for COIN-OR's reader
      } else if (!header) {
        for (const std::string &w : words) {
          char *end = nullptr;
          std::strtod(w.c_str(), &end);
          if (*end == '\0') out_.numbers.insert(w);
        }
      }
    }
    if (has_columns_ && !has_rhs_) unreadable(path_, "it has no RHS section (COIN-OR's reader needs one, if only its header)");
    both_triangles();
    return std::move(out_);
  }

 private:
  enum class Section { other, sense, quadobj, qmatrix, qcmatrix, bounds };

  [[noreturn]] void bad(const std::string &why) const {
    unreadable(path_, "line " + std::to_string(line_) + ": " + why);
  }

  // Whether the line is read here.
  bool header(const std::vector<std::string> &words) {
    std::string key = upper(words[0]);
    section_ = key == "OBJSENSE"  ? Section::sense
               : key == "QUADOBJ" ? Section::quadobj
               : key == "QMATRIX" ? Section::qmatrix
               : key == "QCMATRIX" ? Section::qcmatrix
               : key == "BOUNDS"  ? Section::bounds
                                  : Section::other;
    if (key == "QSECTION" || key == "CSECTION") bad("the section " + key + " is not read");
    if (section_ == Section::qcmatrix) {
      if (words.size() < 2) bad("QCMATRIX names no constraint");
      qc_row_ = words[1];
    }
    if (section_ == Section::sense && words.size() > 1) set_sense(words[1]);
    return section_ != Section::other && section_ != Section::bounds;
  }

  bool data(const std::vector<std::string> &words) {
    switch (section_) {
      case Section::sense:
        set_sense(words[0]);
        return true;
      case Section::quadobj:
      case Section::qmatrix:
      case Section::qcmatrix:
        quadratic(words);
        return true;
      case Section::bounds:
        if (upper(words[0]) == "BV" && words.size() > 1) out_.binaries.push_back(words[std::min<size_t>(2, words.size() - 1)]);
        return false;
      default:
        return false;
    }
  }

  void set_sense(const std::string &word) {
    std::string w = upper(word);
    if (out_.sense != 0) bad("a second objective sense");
    if (w == "MAX" || w == "MAXIMIZE") out_.sense = -1;
    else if (w == "MIN" || w == "MINIMIZE") out_.sense = 1;
    else bad("'" + word + "' is no objective sense (MIN or MAX)");
  }

  // QUADOBJ lists one triangle of Q and QMATRIX all of it, for x'Qx/2; QCMATRIX all of it, for x'Qx.
  void quadratic(const std::vector<std::string> &words) {
    if (words.size() != 3) bad("a quadratic entry needs two columns and a value");
    char *end = nullptr;
    double v = std::strtod(words[2].c_str(), &end);
    if (*end != '\0') bad("'" + words[2] + "' is not a number");
    bool square = words[0] == words[1];
    double q = section_ == Section::qcmatrix ? v : section_ == Section::qmatrix || square ? v / 2 : v;
    out_.quad.push_back({line_, section_ == Section::qcmatrix ? qc_row_ : "", words[0], words[1], q,
                         section_ == Section::quadobj && !square});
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
  Section section_ = Section::other;
  std::string qc_row_;
  int line_ = 0;
  size_t line_end_ = 0;
  bool has_columns_ = false, has_rhs_ = false;
};

// COIN-OR's reader converts about one number in ten to a neighbouring double (0.3 to
// 0.30000000000000004): each value it gives for a number of the file goes back to the number's
// exact value, unless another number of the file has that value exactly.
class ExactNumbers {
 public:
  ExactNumbers(const std::unordered_set<std::string> &numbers, const std::string &path, MpsTextReader &reader) {
    CoinMpsCardReader converter(new TextInput(path, ""), &reader);
    std::unordered_set<double> exact_values;
    std::vector<std::pair<double, double>> misread;
    for (const std::string &text : numbers) {
      double exact = std::strtod(text.c_str(), nullptr);
      if (!std::isfinite(exact)) continue;
      exact_values.insert(exact);
      std::vector<char> buffer(text.begin(), text.end());
      buffer.push_back('\0');
      char *end = nullptr;
      double coin = converter.osi_strtod(buffer.data(), &end, 0);
      if (coin != exact) misread.emplace_back(coin, exact);
    }
    std::unordered_set<double> ambiguous;
    for (auto [coin, exact] : misread) {
      auto [it, added] = exact_.emplace(coin, exact);
      if (exact_values.count(coin) || (!added && it->second != exact)) ambiguous.insert(coin);
    }
    for (double coin : ambiguous) exact_.erase(coin);
  }

  double operator()(double v) const {
    auto it = exact_.find(v);
    return it == exact_.end() ? v : it->second;
  }
  void repair(std::vector<double> &values) const {
    if (exact_.empty()) return;
    for (double &v : values) v = (*this)(v);
  }

 private:
  std::unordered_map<double, double> exact_;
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
  SetsOwner sets;
  int errors = reader.read(new TextInput(path, std::move(text)), sets.n, sets.sets);
  if (errors != 0) unreadable(path, log.first_problem().empty() ? "it is not an MPS file" : log.first_problem());

  FileModel f;
  f.name = reader.getProblemName();
  f.sense = extras.sense < 0 ? -1 : 1;
  ExactNumbers exact(extras.numbers, path, reader);
  double offset = exact(reader.objectiveOffset());
  f.objcon = offset == 0.0 ? 0.0 : -offset;  // the objective row's right-hand side is minus the constant
  take_linear_part(reader, f, path);
  for (std::vector<double> *values : {&f.obj, &f.lb, &f.ub, &f.row_lower, &f.row_upper, &f.row_val})
    exact.repair(*values);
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
  take_sets(sets.sets, sets.n, f);
  exact.repair(f.sos_weight);
  return f;
}

}  // namespace tvr
