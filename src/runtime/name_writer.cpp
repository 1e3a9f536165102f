#include "tvr/name_writer.h"

#include <charconv>
#include <cstring>

namespace tvr {
namespace {

// Names go on as zero-terminated bytes: a text with a zero inside is left to the general path.
bool append_ascii_text(std::string& text, PyObject* s) {
  if (!PyUnicode_IS_ASCII(s)) return false;
  const char* data = static_cast<const char*>(PyUnicode_DATA(s));
  Py_ssize_t length = PyUnicode_GET_LENGTH(s);
  if (std::memchr(data, 0, length)) return false;
  text.append(data, length);
  return true;
}

// An exact int or an exact ASCII str: what str() of it gives, without calling it.
bool append_item(std::string& text, PyObject* item) {
  if (PyLong_CheckExact(item)) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (overflow) return false;
    NameWriter::append_number(text, value);
    return true;
  }
  return PyUnicode_CheckExact(item) && append_ascii_text(text, item);
}

}  // namespace

NameWriter::NameWriter(PyObject* head) : head_(head), ascii_(PyUnicode_IS_ASCII(head)) {
  if (ascii_) text_.assign(static_cast<const char*>(PyUnicode_DATA(head)), PyUnicode_GET_LENGTH(head));
  head_size_ = text_.size();
}

Ref NameWriter::end() {
  text_ += ']';
  if (ascii_) return ascii_text(text_);
  return check(PyUnicode_FromFormat("%U%s", head_, text_.c_str()));
}

bool NameWriter::append_name(std::string& out, PyObject* key) const {
  std::size_t start = out.size();
  out.append(text_, 0, head_size_);
  if (!append_key(out, key)) {
    out.resize(start);
    return false;
  }
  out += ']';
  return true;
}

bool NameWriter::append_key(std::string& text, PyObject* key) {
  // A text key, of a subclass too, is written as it is.
  if (PyUnicode_Check(key)) return append_ascii_text(text, key);
  if (!PyTuple_CheckExact(key)) return append_item(text, key);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(key); ++i) {
    if (i) text += ',';
    if (!append_item(text, PyTuple_GET_ITEM(key, i))) return false;
  }
  return true;
}

void NameWriter::append_number(std::string& text, long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

Ref ascii_text(const std::string& bytes) {
  Ref s = check(PyUnicode_New(static_cast<Py_ssize_t>(bytes.size()), 127));
  std::memcpy(PyUnicode_DATA(s.get()), bytes.data(), bytes.size());
  return s;
}

}  // namespace tvr
