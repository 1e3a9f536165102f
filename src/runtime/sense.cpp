/*
 * Reduces a constraint sense to one byte by matching its whole text against the accepted forms.
 * sense_of_text() views the object's own bytes without copying them and either returns the code or
 * throws through refuse_sense().
 */
#include "tvr/sense.h"

#include "tvr/objects.h"
#include "tvr/tavrin_error.h"

namespace tvr {

char accepted_sense(std::string_view text) {
  // The first character is the code, so "<=" and "<" both give '<'.
  for (std::string_view form : {"<", ">", "=", "<=", ">=", "=="})
    if (text == form) return form[0];
  return 0;
}

char sense_of_text(PyObject* sense) {
  std::string_view text;
  if (PyUnicode_Check(sense)) {
    Py_ssize_t n = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(sense, &n);
    if (!utf8) throw error_already_set{};
    // The explicit length counts zero bytes, so "<" followed by one matches no form.
    text = {utf8, static_cast<size_t>(n)};
  } else if (PyBytes_Check(sense)) {
    text = {PyBytes_AS_STRING(sense), static_cast<size_t>(PyBytes_GET_SIZE(sense))};
  } else if (PyByteArray_Check(sense)) {
    text = {PyByteArray_AS_STRING(sense), static_cast<size_t>(PyByteArray_GET_SIZE(sense))};
  } else {
    return 0;
  }
  char code = accepted_sense(text);
  if (!code) refuse_sense(sense);
  return code;
}

void refuse_sense(PyObject* sense) {
  Ref text = check(PyObject_Repr(sense));
  Ref message = check(PyUnicode_FromFormat(
      "Invalid constraint sense %U: use TVR.LESS_EQUAL, TVR.GREATER_EQUAL or TVR.EQUAL (or '<=', '>=', '==')",
      text.get()));
  Ref code = getattr(import_from("tavrinpy._tvr", "TVR").get(), "ERROR_INVALID_ARGUMENT");
  long c = PyLong_AsLong(code.get());
  // -1 is also a valid long, so only a pending exception proves failure.
  if (c == -1 && PyErr_Occurred()) throw error_already_set{};
  raise_tavrin_error(c, message.get());
}

}  // namespace tvr
