// `Model.message` and `_splitlongmessage`: lines of text into the log of the model's environment.
#include "../model.h"

#include <tvr/objects.h>
#include <tvr/text.h>

#include <vector>

namespace tavrinpy::model {
namespace {

PyObject* message(PyObject* const* a) {
  PyObject* self = a[0];
  tvr::Ref newline = tvr::str("\n");
  tvr::Ref line = tvr::check(PyNumber_Add(a[1], newline.get()));
  tvr::Ref bytes = tvr::call(global("_stringtobytes"), {line.get()});
  // A freed model has no log: say so rather than drop the text.
  require_live(self);
  if (!PyBytes_Check(bytes.get())) tvr::raise(PyExc_TypeError, "_stringtobytes() must return bytes");
  TVRmsg(TVRgetenv(model_of(self)), tvr::library_text(bytes.get()));
  return Py_NewRef(Py_None);
}

void write_line(PyObject* self, PyObject* text) { tvr::call_method(self, "message", {text}); }

tvr::Ref slice(PyObject* text, Py_ssize_t start, Py_ssize_t end) {
  return tvr::check(PyUnicode_Substring(text, start, end));
}

PyObject* _splitlongmessage(PyObject* const* a) {
  PyObject* self = a[0];
  PyObject* text = a[1];
  if (!PyUnicode_Check(text)) tvr::raise(PyExc_TypeError, "longstring must be a str");
  tvr::Ref separators = tvr::check(PySequence_List(a[2]));
  Py_ssize_t length = PyNumber_AsSsize_t(a[3], PyExc_OverflowError);
  if (length == -1 && PyErr_Occurred()) throw tvr::error_already_set{};
  Py_ssize_t size = PyUnicode_GET_LENGTH(text);
  Py_ssize_t start = 0, end = length;
  while (end < size) {
    // The cut is the largest of the separators' positions, and no separators have none.
    if (PyList_GET_SIZE(separators.get()) == 0) tvr::raise(PyExc_ValueError, "max() arg is an empty sequence");
    Py_ssize_t cut = -1;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(separators.get()); ++k) {
      Py_ssize_t found = PyUnicode_Find(text, PyList_GET_ITEM(separators.get(), k), start, end, -1);
      if (found == -2) throw tvr::error_already_set{};
      if (found > cut) cut = found;
    }
    // A window without a separator past its start is cut hard at its end, so the text always
    // advances.
    if (cut <= start) cut = end > start ? end : start + 1;
    tvr::Ref piece = slice(text, start, cut);
    tvr::Ref stripped = tvr::call_method(piece.get(), "strip", {});
    write_line(self, stripped.get());
    start = cut;
    end = cut + length;
  }
  if (start < size) {
    tvr::Ref rest = slice(text, start, size);
    write_line(self, rest.get());
  }
  return Py_NewRef(Py_None);
}

tvr::Ref split_defaults() {
  tvr::Ref blank = tvr::str(" ");
  tvr::Ref width = tvr::check(PyLong_FromLong(90));
  return tvr::tuple({blank.get(), width.get()});
}

constexpr const char* kMessageDoc =
    "ROUTINE:\n"
    "  message(msg)\n"
    "\n"
    "PURPOSE:\n"
    "  Append a message to the solver's log file.\n"
    "\n"
    "ARGUMENTS:\n"
    "  msg (string): The message to append.\n"
    "\n"
    "RETURN VALUE:\n"
    "  None.\n"
    "\n"
    "EXAMPLE:\n"
    "  model.message(\"Starting phase 2\")\n";

const RegisterMember registered[] = {
    RegisterMember(Member{{"_splitlongmessage", "self, longstring, sep, length", _splitlongmessage},
                          Member::Kind::Method,
                          split_defaults}),
    RegisterMember(Member{{"message", "self, msg", message, kMessageDoc}}),
};

}  // namespace
}  // namespace tavrinpy::model
