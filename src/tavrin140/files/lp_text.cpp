#include "files/lp_text.hpp"

#include <cstdlib>
#include <cstring>

#include "files/file_model.hpp"

namespace tvr {
namespace {

// Longest word handed on: COIN-OR's reader overflows a buffer with a word of about 450 characters.
constexpr size_t kLongestWord = 255;

bool is_space(char c) { return std::strchr(" \t\n\r\f\v", c) != nullptr && c != '\0'; }

std::string lower(std::string word) {
  for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

bool is_number(const std::string &word, double &value) {
  if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.')) return false;
  char *end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return *end == '\0';
}

enum class Section { none, objective, constraints, bounds, integers, binaries, semis, sos, end };

// The section that a keyword of COIN-OR's reader opens; `words` 2 for "subject to".
bool keyword(const std::string &word, const std::string &next, Section &section, int &words) {
  static const struct {
    const char *word;
    Section section;
  } keywords[] = {{"min", Section::objective},     {"minimize", Section::objective},
                  {"max", Section::objective},     {"maximize", Section::objective},
                  {"st", Section::constraints},    {"s.t.", Section::constraints},
                  {"st.", Section::constraints},   {"bound", Section::bounds},
                  {"bounds", Section::bounds},     {"general", Section::integers},
                  {"generals", Section::integers}, {"integer", Section::integers},
                  {"integers", Section::integers}, {"binary", Section::binaries},
                  {"binaries", Section::binaries}, {"semi", Section::semis},
                  {"semis", Section::semis},       {"semi-continuous", Section::semis},
                  {"sos", Section::sos},           {"end", Section::end}};
  words = 1;
  if (word == "subject" && next == "to") {
    section = Section::constraints;
    words = 2;
    return true;
  }
  for (const auto &k : keywords)
    if (word == k.word) {
      section = k.section;
      return true;
    }
  return false;
}

bool is_relation(char c) { return c == '<' || c == '>' || c == '='; }

class LpScanner {
 public:
  LpScanner(std::string &text, const std::string &path) : text_(text), path_(path) {}

  LpText scan() {
    if (text_.rfind("\\ Model ", 0) == 0) {
      size_t line_end = text_.find_first_of("\r\n");
      out_.model_name = text_.substr(8, line_end == std::string::npos ? std::string::npos : line_end - 8);
    }
    Section section = Section::none;
    for (std::string word = next_word(); !word.empty(); word = next_word()) {
      Section opened;
      int words;
      std::string key = lower(word);
      if (keyword(key, key == "subject" ? lower(peek_word()) : "", opened, words)) {
        if (section == Section::none && opened != Section::objective) break;
        // COIN-OR's reader looks for these keywords only where a section may end: elsewhere it reads
        // on to the end of the text and beyond
        if (section == Section::objective && opened != Section::constraints)
          bad("the objective is not followed by Subject To");
        if (expect_rhs_) bad("a constraint's sense without its right-hand side");
        if (has_terms_ || !label_.empty()) bad("a constraint without its sense and right-hand side");
        section = opened;
        if (words == 2) next_word();
        if (section == Section::end) {
          text_ += "\nEnd\n";  // where COIN-OR's reader misses the End above, it ends here, not beyond the text
          return std::move(out_);
        }
        sign_at_ = std::string::npos;
        continue;
      }
      if (section == Section::none) break;
      if (section == Section::objective || section == Section::constraints) {
        terms_word(word, section == Section::constraints);
      } else if (section == Section::binaries) {
        out_.binaries.push_back(word);
      } else if (section == Section::sos) {
        set_word(word);
      }
    }
    if (section == Section::none) unreadable(path_, "it does not begin with Minimize or Maximize");
    unreadable(path_, "it does not end with End (is it cut short?)");
  }

 private:
  int line() const {
    int n = 1;
    for (size_t k = 0; k < word_at_; ++k) n += text_[k] == '\n';
    return n;
  }
  [[noreturn]] void bad(const std::string &why) const {
    unreadable(path_, "line " + std::to_string(line()) + ": " + why);
  }

  // The next word, comments ('\' or '/' beginning a word, to the end of the line) skipped; empty
  // at the end of the text.
  std::string next_word() {
    for (;;) {
      while (at_ < text_.size() && is_space(text_[at_])) ++at_;
      if (at_ >= text_.size()) return "";
      if (text_[at_] != '\\' && text_[at_] != '/') break;
      at_ = text_.find('\n', at_);
      if (at_ == std::string::npos) at_ = text_.size();
    }
    word_at_ = at_;
    while (at_ < text_.size() && !is_space(text_[at_])) ++at_;
    if (at_ - word_at_ > kLongestWord) bad("a word of more than " + std::to_string(kLongestWord) + " characters");
    return text_.substr(word_at_, at_ - word_at_);
  }
  std::string peek_word() {
    size_t at = at_, word_at = word_at_;
    std::string word = next_word();
    at_ = at;
    word_at_ = word_at;
    return word;
  }

  // A word of the objective or of a constraint.
  void terms_word(const std::string &word, bool in_constraint) {
    if (word[0] == '[') return quadratic_part(in_constraint);
    if (word.find_first_of("[]") != std::string::npos) bad("'[' or ']' out of place in '" + word + "'");
    bool sign = word == "+" || word == "-";
    sign_at_ = sign ? word_at_ : std::string::npos;
    sign_ = word[0];
    if (!in_constraint) return;
    if (expect_rhs_) {
      right_hand_side(word);
    } else if (is_relation(word[0])) {
      size_t ops = word.find_first_not_of("<>=");
      if (ops == std::string::npos)
        expect_rhs_ = true;  // the right-hand side is the next word
      else
        right_hand_side(word.substr(ops));
    } else if (word.back() == ':' && !has_terms_ && label_.empty()) {
      label_ = word.substr(0, word.size() - 1);
    } else if (!sign) {
      has_terms_ = true;
    }
  }

  // COIN-OR's reader takes the sense and then a number, and prints to the console what it finds else.
  void right_hand_side(const std::string &word) {
    char *end = nullptr;
    std::strtod(word.c_str(), &end);
    if (*end != '\0')
      bad("'" + word + "' where a constraint's right-hand side should be (a number after its one sense)");
    end_constraint();
  }

  // "name: S1:: x:1 y:2": a word ending in "::" opens a set, "column:weight" adds a member
  void set_word(const std::string &word) {
    size_t colon = word.rfind(':');
    if (word.size() > 2 && word.compare(word.size() - 2, 2, "::") == 0)
      out_.written_sets.emplace_back();
    else if (colon != std::string::npos && colon + 1 < word.size() && !out_.written_sets.empty())
      out_.written_sets.back().push_back({word.substr(0, colon), word.substr(colon + 1)});
  }

  void end_constraint() {
    out_.labels.push_back(label_);
    ++out_.constraints;
    label_.clear();
    has_terms_ = expect_rhs_ = false;
  }

  // [ terms ] at word_at_, in the objective optionally followed by "/ d": its terms noted, its text
  // (with a sign before it) blanked.
  void quadratic_part(bool in_constraint) {
    size_t open = word_at_, close = text_.find(']', open);
    if (close == std::string::npos) bad("'[' without ']'");
    double factor = sign_at_ != std::string::npos && sign_ == '-' ? -1.0 : 1.0;
    size_t first = sign_at_ != std::string::npos ? sign_at_ : open, last = close + 1;
    if (!in_constraint) {
      size_t k = text_.find_first_not_of(" \t", last);
      if (k != std::string::npos && text_[k] == '/') {
        const char *digits = text_.c_str() + k + 1;
        char *end = nullptr;
        double divisor = std::strtod(digits, &end);
        if (end == digits || !(divisor > 0)) bad("'/' after ']' needs a positive number");
        factor /= divisor;
        last = end - text_.c_str();
      }
    }
    size_t added = out_.quad.size();
    terms(text_.substr(open + 1, close - open - 1), in_constraint ? out_.constraints : -1, factor);
    for (size_t k = first; k < last; ++k)
      if (text_[k] != '\n') text_[k] = ' ';
    at_ = last;
    sign_at_ = std::string::npos;
    // a constraint needs a term before its sense
    if (in_constraint && !has_terms_ && out_.quad.size() > added) {
      std::string sense = peek_word();
      if (!sense.empty() && is_relation(sense[0])) {
        std::string placeholder = "0 " + out_.quad[added].x;
        text_.replace(first, placeholder.size(), placeholder);  // fits: the part held that name and more
        has_terms_ = true;
      }
    }
  }

  // q x ^ 2 and q x * y terms, signs between them.
  void terms(const std::string &inner, int row, double factor) {
    std::vector<std::string> words;
    for (size_t k = 0; k < inner.size();) {
      if (is_space(inner[k])) {
        ++k;
      } else if (inner[k] == '^' || inner[k] == '*' || inner[k] == '+' || inner[k] == '-') {
        words.emplace_back(1, inner[k++]);
      } else {
        size_t end = k;
        while (end < inner.size() && !is_space(inner[end]) && !std::strchr("^*+-", inner[end])) ++end;
        // an exponent's sign belongs to its number
        while (end < inner.size() && (inner[end] == '+' || inner[end] == '-') &&
               (inner[end - 1] == 'e' || inner[end - 1] == 'E') &&
               (std::isdigit(static_cast<unsigned char>(inner[k])) || inner[k] == '.')) {
          ++end;
          while (end < inner.size() && !is_space(inner[end]) && !std::strchr("^*+-", inner[end])) ++end;
        }
        words.push_back(inner.substr(k, end - k));
        k = end;
      }
    }
    auto is_name = [](const std::string &w) {
      double v;
      return !w.empty() && !std::strchr("^*+-", w[0]) && !is_number(w, v);
    };
    for (size_t i = 0; i < words.size();) {
      double q = factor, value;
      for (; i < words.size() && (words[i] == "+" || words[i] == "-"); ++i)
        if (words[i] == "-") q = -q;
      if (i < words.size() && is_number(words[i], value)) {
        q *= value;
        ++i;
      }
      if (i >= words.size() || !is_name(words[i])) bad("a quadratic term without its variable");
      std::string x = words[i++], y;
      if (i + 1 < words.size() && words[i] == "^" && is_number(words[i + 1], value) && value == 2.0) {
        y = x;
      } else if (i + 1 < words.size() && words[i] == "*" && is_name(words[i + 1])) {
        y = words[i + 1];
      } else {
        bad("a quadratic term of '" + x + "' is neither '" + x + " ^ 2' nor '" + x + " * y'");
      }
      i += 2;
      out_.quad.push_back({row, x, y, q});
    }
  }

  std::string &text_;
  const std::string &path_;
  LpText out_;
  size_t at_ = 0, word_at_ = 0;
  size_t sign_at_ = std::string::npos;  // a "+" or "-" word just before
  char sign_ = '+';
  // the constraint being read
  std::string label_;
  bool has_terms_ = false, expect_rhs_ = false;
};

// COIN-OR's reader takes a long line in pieces of about a thousand characters and fails on a piece
// of blanks alone: a run of blanks (a blanked quadratic part among them) becomes one.
void squeeze_blanks(std::string &text) {
  size_t kept = 0;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t';
    if (blank && kept > 0 && text[kept - 1] == ' ') continue;
    text[kept++] = blank ? ' ' : c;
  }
  text.resize(kept);
}

}  // namespace

LpText prepare_lp_text(std::string &text, const std::string &path) {
  LpText lp = LpScanner(text, path).scan();
  squeeze_blanks(text);
  return lp;
}

}  // namespace tvr
