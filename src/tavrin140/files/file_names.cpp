#include "files/file_names.hpp"

#include <strings.h>

#include <cstring>
#include <unordered_set>

namespace tvr {
namespace {

// Longest name that COIN-OR's LP reader takes.
constexpr size_t kLpNameLimit = 100;

bool lp_keeps(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("!\"#$%&(),.;?@_'`{}", c) != nullptr);
}

// Words that COIN-OR's LP reader refuses as names, in any case.
bool lp_keyword(const std::string &name) {
  static const char *const words[] = {"subject", "st",       "s.t.",    "st.",      "bound",   "bounds",
                                      "binary",  "binaries", "general", "generals", "integer", "integers",
                                      "semi",    "semis",    "sos",     "end",      "free",    "inf"};
  for (const char *w : words)
    if (strcasecmp(name.c_str(), w) == 0) return true;
  return false;
}

std::string lp_name(const std::string &name) {
  static const char hex[] = "0123456789ABCDEF";
  bool keyword = lp_keyword(name);
  std::string out;
  out.reserve(name.size());
  for (size_t k = 0; k < name.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(name[k]);
    bool leading = k == 0 && ((c >= '0' && c <= '9') || c == '.' || keyword);
    if (lp_keeps(c) && !leading) {
      out += static_cast<char>(c);
    } else {
      out += '~';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

// Fields are separated by white space and readers refuse control characters; GLPK's reader takes
// a field that begins with '$' as the start of a comment; COIN-OR's refuses a sign alone and
// overflows a buffer on a longer field than kMpsFieldLimit.
bool mps_keeps(const std::string &name) {
  for (unsigned char c : name)
    if (c <= ' ' || c == 0x7F) return false;
  return !name.empty() && name.size() <= kMpsFieldLimit && name[0] != '$' && name != "+" && name != "-";
}

std::vector<std::string> file_names(const NameList &names, int n, const char *prefix, NameFormat format) {
  std::vector<std::string> out(n);
  std::vector<char> given(n, 0);
  std::unordered_set<std::string> seen;
  for (int i = 0; i < n; ++i) {
    if (names[i].empty()) continue;
    std::string name(names[i]);
    std::string written = format == NameFormat::kMps ? (mps_keeps(name) ? name : "") : lp_name(name);
    if (written.empty() || (format == NameFormat::kLp && written.size() > kLpNameLimit)) continue;
    if (!seen.insert(written).second) continue;
    out[i] = std::move(written);
    given[i] = 1;
  }
  // a default name may be someone's given name: make it unique
  for (int i = 0; i < n; ++i) {
    if (given[i]) continue;
    out[i] = prefix + std::to_string(i);
    while (!seen.insert(out[i]).second) out[i] += "_";
  }
  return out;
}

std::string lp_name_decoded(const std::string &written) {
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  std::string out;
  out.reserve(written.size());
  for (size_t k = 0; k < written.size(); ++k) {
    int high = k + 2 < written.size() ? hex(written[k + 1]) : -1, low = high >= 0 ? hex(written[k + 2]) : -1;
    if (written[k] == '~' && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      k += 2;
    } else {
      out += written[k];
    }
  }
  return out;
}

}  // namespace tvr
