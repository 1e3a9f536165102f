#include "files/coin_readers.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/failure.hpp"

namespace tvr {

TextInput::TextInput(const std::string &path, std::string text) : CoinFileInput(path), text_(std::move(text)) {
  readType_ = "plain";
}

int TextInput::read(void *buffer, int size) {
  size_t n = std::min(static_cast<size_t>(std::max(size, 0)), text_.size() - at_);
  std::memcpy(buffer, text_.data() + at_, n);
  at_ += n;
  return static_cast<int>(n);
}

char *TextInput::gets(char *buffer, int size) {
  if (at_ >= text_.size() || size < 2) return nullptr;
  size_t line_end = text_.find('\n', at_);
  size_t n = (line_end == std::string::npos ? text_.size() : line_end + 1) - at_;
  n = std::min(n, static_cast<size_t>(size - 1));
  std::memcpy(buffer, text_.data() + at_, n);
  buffer[n] = '\0';
  at_ += n;
  return buffer;
}

ReaderLog::ReaderLog() {
  setLogLevel(3);  // every error and warning reaches print()
  setPrefix(false);
}

int ReaderLog::print() {
  if (currentMessage().externalNumber() < 3000) return 0;  // information
  std::string text = messageBuffer();
  text.erase(0, text.find_first_not_of(" #"));
  // the readers see no file name: the message that carries ours says which file
  for (const char *file : {" of file ", " on file "})
    if (size_t at = text.find(file); at != std::string::npos) text.erase(at);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  problems_.push_back(text == "EOF" ? "it ends before ENDATA (is it cut short?)" : text);
  return 0;
}

std::string ReaderLog::first_problem() const { return problems_.empty() ? "" : problems_.front(); }

bool ReaderLog::warned(const char *part) const {
  for (const std::string &p : problems_)
    if (p.find(part) != std::string::npos) return true;
  return false;
}

namespace {

// The members of a set in the file's order with the weights it writes, where each names a column,
// has a weight and the set is the one COIN-OR read (whose members it sorts by weight): a set read back
// as written. False where not.
bool take_written(const CoinSet &s, const std::vector<WrittenMember> &written,
                  const std::unordered_map<std::string, int> &column, std::vector<int> &members,
                  std::vector<double> &weights) {
  if (static_cast<int>(written.size()) != s.numberEntries()) return false;
  for (const WrittenMember &w : written) {
    auto found = column.find(w.column);
    char *end = nullptr;
    double weight = std::strtod(w.weight.c_str(), &end);
    if (found == column.end() || w.weight.empty() || *end != '\0') return false;
    members.push_back(found->second);
    weights.push_back(weight);
  }
  std::vector<int> read(s.which(), s.which() + s.numberEntries()), ours = members;
  std::sort(read.begin(), read.end());
  std::sort(ours.begin(), ours.end());
  return read == ours;
}

}  // namespace

void take_sets(const CoinSet *const *sets, int n, const WrittenSets &written, FileModel &f) {
  std::unordered_map<std::string, int> column;
  for (int j = 0; j < f.ncols(); ++j) column.emplace(f.col_names[j], j);
  for (int k = 0; k < n; ++k) {
    const CoinSet &s = *sets[k];
    std::vector<int> members;
    std::vector<double> weights;
    if (k >= static_cast<int>(written.size()) || !take_written(s, written[k], column, members, weights)) {
      // COIN-OR's members with its own weights, each with its own
      members.assign(s.which(), s.which() + s.numberEntries());
      weights.clear();
      for (int m = 0; m < s.numberEntries(); ++m) weights.push_back(s.weights() ? s.weights()[m] : m + 1.0);
    }
    f.sos_type.push_back(s.setType());
    f.sos_ind.insert(f.sos_ind.end(), members.begin(), members.end());
    f.sos_weight.insert(f.sos_weight.end(), weights.begin(), weights.end());
    f.sos_beg.push_back(static_cast<int64_t>(f.sos_ind.size()));
  }
}

char column_type(int mark, const std::string &path) {
  switch (mark) {
    case 0:
      return TVR_CONTINUOUS;
    case 1:
      return TVR_INTEGER;
    case 3:
      return TVR_SEMICONT;
    case 4:
      return TVR_SEMIINT;
    default:
      unreadable(path, "a column of unknown type");
  }
}

}  // namespace tvr
