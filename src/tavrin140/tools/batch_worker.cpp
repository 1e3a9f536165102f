// tavrin140-batch-worker: solves batch requests from a job store until stopped (SIGINT, SIGTERM).
//
//   tavrin140-batch-worker --server redis://host:port   the shared queue on a Redis server
//   tavrin140-batch-worker --dir /path/to/jobs           a local job directory
//   options: --max-jobs N (stop after N requests), --once (stop when the queue is empty)
//   The Redis password, if the server needs one, is read from the environment variable
//   TAVRIN140_BATCH_PASSWORD, never from the command line (where other users could see it).
#include <tavrin140.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile int stop_requested = 0;

extern "C" void request_stop(int) { stop_requested = 1; }

int usage(const char *program) {
  std::fprintf(stderr, "usage: %s (--server HOST:PORT | --dir DIRECTORY) [--max-jobs N] [--once]\n", program);
  return 2;
}

int fail(TVRenv *env, const char *what) {
  std::fprintf(stderr, "tavrin140-batch-worker: %s: %s\n", what, TVRgeterrormsg(env));
  TVRfreeenv(env);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::string server, dir;
  int max_jobs = 0;
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--server" && i + 1 < argc) {
      server = argv[++i];
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--max-jobs" && i + 1 < argc) {
      max_jobs = std::atoi(argv[++i]);
    } else if (arg == "--once") {
      once = true;
    } else {
      return usage(argv[0]);
    }
  }
  if (server.empty() == dir.empty()) return usage(argv[0]);

  TVRenv *env = nullptr;
  if (TVRemptyenv(&env) != 0) {
    std::fprintf(stderr, "tavrin140-batch-worker: cannot create an environment\n");
    return 1;
  }
  TVRsetintparam(env, "OutputFlag", 0);
  const char *password = std::getenv("TAVRIN140_BATCH_PASSWORD");
  if ((!server.empty() && TVRsetstrparam(env, "BatchServer", server.c_str()) != 0) ||
      (!dir.empty() && TVRsetstrparam(env, "BatchDir", dir.c_str()) != 0) ||
      (password && TVRsetstrparam(env, "BatchPassword", password) != 0) || TVRstartenv(env) != 0)
    return fail(env, "invalid settings");

  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
  int taken = 0;
  if (TVRbatchworker(env, max_jobs, once ? 0.0 : 0.2, &stop_requested, &taken) != 0)
    return fail(env, "stopped by an error");
  std::fprintf(stderr, "tavrin140-batch-worker: %d requests taken\n", taken);
  TVRfreeenv(env);
  return 0;
}
