#include "batch/stored_text.hpp"

namespace tvr {
namespace {

// The length of the UTF-8 character that starts at `i`, or 0 when the bytes there are none.
size_t character_length(const std::string &text, size_t i) {
  auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  auto continuation = [&](size_t k) { return (byte(k) & 0xc0) == 0x80; };
  unsigned char lead = byte(i);
  if (lead >= 0x01 && lead <= 0x7f) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return continuation(i + 1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    unsigned char second = byte(i + 1);
    // E0 needs A0..BF (else overlong); ED needs 80..9F (else a surrogate).
    bool ok = lead == 0xe0   ? second >= 0xa0 && second <= 0xbf
              : lead == 0xed ? second >= 0x80 && second <= 0x9f
                             : continuation(i + 1);
    return ok && continuation(i + 2) ? 3 : 0;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    unsigned char second = byte(i + 1);
    // F0 needs 90..BF (else overlong); F4 needs 80..8F (else beyond U+10FFFF).
    bool ok = lead == 0xf0   ? second >= 0x90 && second <= 0xbf
              : lead == 0xf4 ? second >= 0x80 && second <= 0x8f
                             : continuation(i + 1);
    return ok && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
  }
  return 0;  // a zero byte, a stray continuation byte, C0, C1 or F5 and above
}

}  // namespace

bool is_c_text(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = character_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string readable_text(const std::string &text) {
  std::string readable;
  readable.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = character_length(text, i);
    if (n == 0) {
      readable += "\xef\xbf\xbd";
      ++i;
    } else {
      readable.append(text, i, n);
      i += n;
    }
  }
  return readable;
}

}  // namespace tvr
