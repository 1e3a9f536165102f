// Names of many indexed members, a head ("x[") then the index text and "]": with an ASCII head
// and ASCII index texts (the usual case) each name is copied as bytes instead of formatted.
#pragma once

#include "tvr/ref.h"

#include <string>

namespace tvr {

class NameWriter {
 public:
  // `head`: a str, borrowed for the life of the writer.
  explicit NameWriter(PyObject* head);

  // The index text is appended to what begin() returns, then end() makes the name.
  std::string& begin() {
    text_.resize(head_size_);
    return text_;
  }
  Ref end();

  // For an ASCII head: appends the whole name of a key that append_key takes (head, index text,
  // "]") to `out`; false for any other key, with `out` as it was.
  bool append_name(std::string& out, PyObject* key) const;

  // Appends the index text of a key that is an int, an ASCII str without a zero character or a
  // tuple of those (its items joined by ","), as str() writes each; false for any other key, whose
  // text is then partly written.
  static bool append_key(std::string& text, PyObject* key);
  static void append_number(std::string& text, long long value);

 private:
  PyObject* head_;
  bool ascii_;
  std::string text_;  // the head's bytes when ASCII, then the index text
  std::size_t head_size_ = 0;
};

// A str of ASCII bytes.
Ref ascii_text(const std::string& bytes);

}  // namespace tvr
