/*
 * Creates and deletes registered environments and routes log text to a callback or stdout, and to
 * a log file, as the parameters say.
 */
#include "store/env.hpp"

#include <cstdio>
#include <memory>

#include "store/failure.hpp"
#include "store/registry.hpp"

namespace tvr {

TVRenv *new_env() {
  auto env = std::make_unique<TVRenv>();
  // Should this throw, the unique_ptr still frees the environment.
  register_handle(env.get(), HandleKind::env);
  return env.release();
}

void delete_env(TVRenv *env) noexcept {
  // Comes before the delete so the registry does not keep a handle to freed memory.
  unregister_handle(env);
  delete env;
}

void log_text(TVRenv &env, const std::string &text) {
  if (env.params.get_int(Param::OutputFlag) == 0) return;
  if (env.params.get_int(Param::LogToConsole) != 0) {
    if (env.log_callback) {
      std::string copy = text;  // the callback takes a writable text
      env.log_callback(copy.data(), env.log_usrdata);
    } else {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
    }
  }
  const std::string &file = env.params.get_text(Param::LogFile);
  if (!file.empty()) {
    // Opened and closed on each call; a file that cannot be opened is skipped here, whereas
    // start_env refuses it.
    std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(file.c_str(), "a"), &std::fclose);
    if (out) std::fputs(text.c_str(), out.get());
  }
}

void start_env(TVRenv &env) {
  const std::string &file = env.params.get_text(Param::LogFile);
  if (!file.empty()) {
    std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(file.c_str(), "a"), &std::fclose);
    if (!out) fail(TVR_ERROR_FILE_WRITE, "Unable to open log file '" + file + "'");
  }
  env.started = true;
}

}  // namespace tvr
