#include <iostream>
#include <streambuf>

#include "engine/handlers.hpp"

namespace tvr {
namespace {

// This thread's sink while a CoutToLog lives on it, and its line so far.
thread_local const LogSink *thread_sink = nullptr;
thread_local std::string thread_line;

void emit_line() {
  if (*thread_sink) (*thread_sink)(thread_line + "\n");
  thread_line.clear();
}

// std::cout's buffer from the first CoutToLog on: a thread with a sink writes lines to it, any other
// passes through to the buffer std::cout had.
class Router : public std::streambuf {
 public:
  explicit Router(std::streambuf *through) : through_(through) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (!thread_sink) return through_->sputc(static_cast<char>(c));
    if (c == '\n') {
      emit_line();
    } else {
      thread_line.push_back(static_cast<char>(c));
    }
    return c;
  }
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    if (!thread_sink) return through_->sputn(s, n);
    for (std::streamsize k = 0; k < n; ++k) overflow(traits_type::to_int_type(s[k]));
    return n;
  }
  int sync() override { return thread_sink ? 0 : through_->pubsync(); }

 private:
  std::streambuf *through_;
};

}  // namespace

CoutToLog::CoutToLog(const LogSink &sink) : outer_(thread_sink) {
  // never freed: a thread may write while the process exits
  static Router *router = [] {
    auto *r = new Router(std::cout.rdbuf());
    std::cout.rdbuf(r);
    return r;
  }();
  (void)router;
  if (outer_ && !thread_line.empty()) emit_line();
  thread_sink = &sink;
}

CoutToLog::~CoutToLog() {
  if (!thread_line.empty()) emit_line();
  thread_sink = outer_;
}

}  // namespace tvr
