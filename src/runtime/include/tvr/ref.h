// Owning object references and the C++ side of Python errors.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <utility>

namespace tvr {

// A Python exception is already set; unwinds to the nearest native entry point, which returns
// the error indicator to the interpreter.
struct error_already_set {};

// One strong reference, released when the owner goes away.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* p) { return Ref(p); }
  static Ref borrow(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }

  Ref(const Ref& o) : p_(o.p_) { Py_XINCREF(p_); }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  // Hands the reference to the caller (for results returned to the interpreter).
  PyObject* release() { return std::exchange(p_, nullptr); }
  PyObject* new_ref() const {
    Py_XINCREF(p_);
    return p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

// Takes a new reference returned by a C API call; a null result means an exception is set.
inline Ref check(PyObject* p) {
  if (!p) throw error_already_set{};
  return Ref::steal(p);
}

inline void check_status(int status) {
  if (status < 0) throw error_already_set{};
}

[[noreturn]] inline void raise(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  throw error_already_set{};
}

template <class... Args>
[[noreturn]] void raise_format(PyObject* type, const char* format, Args... args) {
  PyErr_Format(type, format, args...);
  throw error_already_set{};
}

// The pending exception, normalised and with its traceback attached, taken off the error indicator;
// null when none is pending.
inline Ref take_exception() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return Ref::steal(value);
}

// Makes an exception that `take_exception` gave pending again, with its traceback; null clears the
// error indicator.
inline void restore_exception(Ref exception) {
  PyObject* value = exception.release();
  if (!value) return PyErr_Restore(nullptr, nullptr, nullptr);
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))), value, PyException_GetTraceback(value));
}

// Raises `type(message)` with `cause` as its cause, as `raise ... from cause` does: for a failed
// conversion whose own message does not say what the caller gave.
[[noreturn]] inline void raise_from(PyObject* type, PyObject* message, Ref cause) {
  PyErr_SetObject(type, message);
  if (cause) {
    Ref error = take_exception();
    PyException_SetCause(error.get(), Py_NewRef(cause.get()));
    PyException_SetContext(error.get(), cause.release());
    restore_exception(std::move(error));
  }
  throw error_already_set{};
}

// Puts the error indicator aside for its lifetime and back afterwards, so that clean-up may call
// the interpreter on an error path; whatever error the clean-up leaves is dropped.
class ErrorAside {
 public:
  ErrorAside() { PyErr_Fetch(&type_, &value_, &traceback_); }
  ~ErrorAside() { PyErr_Restore(type_, value_, traceback_); }
  ErrorAside(const ErrorAside&) = delete;
  ErrorAside& operator=(const ErrorAside&) = delete;

 private:
  PyObject *type_, *value_, *traceback_;
};

// Runs native work for the interpreter: C++ exceptions become Python exceptions here and only here.
template <class F>
PyObject* guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const error_already_set&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_SystemError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "unexpected native exception");
  }
  return nullptr;
}

}  // namespace tvr
