// Methods left at work when the process exits: exit() would tear down the libraries they run in
// (the BLAS frees its buffers and threads) under them, so the exit ends before any teardown set up
// earlier, with the process's status; a process whose methods have all ended exits in full.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/clp/apart.hpp"

namespace {

int teardown_pipe = -1;

// Stands for a library's teardown, set up before the method was left at work.
void teardown() {
  const char reached = 1;
  (void)!write(teardown_pipe, &reached, 1);
}

struct Exit {
  int status = -1;
  bool teardown = false;
};

// A child that leaves a method at work, which runs on (for good, or until it sees `over`), waits
// until the method's work is done where it ends, and exits with status 7.
Exit exit_after_leaving_a_method(bool method_ends) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    teardown_pipe = fds[1];
    std::atexit(teardown);
    tvr::SolveControl caller;
    std::atomic<bool> done{false};
    {
      auto crew = std::make_shared<tvr::Crew>(caller);
      tvr::LeaveCrew leave(*crew);
      tvr::start(crew, tvr::kBarrierMethod, [&crew = *crew, &done, method_ends] {
        while (!(method_ends && crew.over.load())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done = true;
      });
    }
    while (method_ends && tvr::methods_at_work(tvr::kBarrierMethod) > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(done || !method_ends ? 7 : 1);
  }
  close(fds[1]);
  Exit out;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) out.status = WEXITSTATUS(status);
  char reached = 0;
  out.teardown = read(fds[0], &reached, 1) == 1;
  close(fds[0]);
  return out;
}

TEST(Apart, AProcessThatExitsWithAMethodAtWorkEndsBeforeTheTeardown) {
  Exit out = exit_after_leaving_a_method(false);
  EXPECT_EQ(out.status, 7);
  EXPECT_FALSE(out.teardown);
}

TEST(Apart, AProcessWhoseMethodsHaveEndedExitsInFull) {
  Exit out = exit_after_leaving_a_method(true);
  EXPECT_EQ(out.status, 7);
  EXPECT_TRUE(out.teardown);
}

}  // namespace
