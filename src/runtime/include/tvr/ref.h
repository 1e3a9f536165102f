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
