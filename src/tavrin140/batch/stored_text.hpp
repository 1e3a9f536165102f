// Text read back from a job store reaches callers as C text in UTF-8, the library's promise for
// every text it hands out. A store's copy can be damaged (a file edited by hand, another writer of
// the server's keys): it is checked here before it leaves the library.
#pragma once
#include <string>

namespace tvr {

// True when `text` holds no zero byte and is UTF-8 as a strict decoder reads it (no overlong
// forms, no surrogates, nothing beyond U+10FFFF).
bool is_c_text(const std::string &text);

// `text` with every byte that breaks that rule replaced by U+FFFD, as a tolerant decoder shows it.
std::string readable_text(const std::string &text);

}  // namespace tvr
