/*
 * Picks where batch requests are kept and makes and checks their ids. A configured server wins
 * over the local directory, and job_store_place follows the same choice as open_job_store, so
 * messages name the store really used; change both together. Ids from new_job_id have exactly the
 * form check_job_id accepts.
 */
#include "batch/job_store.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "store/failure.hpp"

namespace tvr {
std::string job_directory(const TVRenv &env) {
  const std::string &dir = env.params.get_text(Param::BatchDir);
  if (!dir.empty()) return dir;
  // A variable that is set but empty counts as unset and falls through to HOME.
  if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/tavrin140/batch";
  const char *home = std::getenv("HOME");
  if (!home || !*home) fail(TVR_ERROR_INVALID_ARGUMENT, "No job directory: set the parameter BatchDir");
  return std::string(home) + "/.local/share/tavrin140/batch";
}

std::string job_store_place(const TVRenv &env) {
  const std::string &server = env.params.get_text(Param::BatchServer);
  return server.empty() ? "the job directory '" + job_directory(env) + "'" : "the batch server " + server;
}

std::unique_ptr<JobStore> open_job_store(const TVRenv &env) {
  const std::string &server = env.params.get_text(Param::BatchServer);
  if (!server.empty()) return open_redis_store(server, env.params.get_text(Param::BatchPassword));
  return open_local_store(job_directory(env));
}

std::string new_job_id() {
  unsigned char bytes[16];
  std::ifstream random("/dev/urandom", std::ios::binary);
  if (!random.read(reinterpret_cast<char *>(bytes), sizeof bytes))
    fail(TVR_ERROR_INTERNAL, "Cannot read the system's random source");
  std::string id;
  char hex[3];
  for (unsigned char b : bytes) {
    // The zero padding keeps two digits per byte, so 10 becomes "0a" and 16 bytes give 32
    // characters.
    std::snprintf(hex, sizeof hex, "%02x", b);
    id += hex;
  }
  return id;
}

void check_job_id(const std::string &id) {
  bool ok = id.size() == 32;
  // Only lowercase hex passes, so an id cannot contain a slash or dot when it becomes part of a
  // path.
  for (char c : id) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!ok) job_not_available(id);
}

void job_not_available(const std::string &id) {
  fail(TVR_ERROR_DATA_NOT_AVAILABLE, "No batch request with ID '" + id + "' is available");
}

}  // namespace tvr
