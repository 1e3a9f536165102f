// Python text handed to the solver library as C strings: every name, option, message, id and file
// name is checked here once, so that the library never reads a shorter or undecodable text than
// the caller wrote.
#pragma once

#include "tvr/ref.h"

namespace tvr {

// The C string of `text` (the object keeps it alive): a str by its UTF-8 form, a bytes or bytearray
// as it is. A zero byte inside would end the text early: ValueError "embedded null character".
// Bytes that are not UTF-8 raise the decoding error (a ValueError), since the library hands its
// texts back to be decoded. Other objects raise TypeError "expected bytes, <type> found".
const char* library_text(PyObject* text);

// The C string of a file name from `os.fsencode`: any bytes, as the file system takes them, but a
// zero byte inside, which raises ValueError "embedded null byte" as `open` does. Other objects
// raise TypeError "os.fsencode() must return bytes".
const char* library_file_name(PyObject* name);

}  // namespace tvr
