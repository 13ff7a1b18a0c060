/*
 * Runs a program as a child process and measures it from outside, then sums up repeated
 * measurements. Exec forks, sends the child's standard output and error to /dev/null, execs
 * args[0] (a path, since execv does no PATH search) and waits for it with wait4. That wait gives
 * wall time from before the fork and the child's own user plus system CPU time. Of turns a list of
 * samples into median, quartiles and range, and Print writes one aligned line of them.
 */
#include "bench/process_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {

using Clock = std::chrono::steady_clock;

Run Exec(const std::vector<std::string>& args) {
  // execv takes non-const char pointers, so the strings are copied and their data() pointers
  // collected, with the null terminator execv requires.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // If /dev/null cannot be opened the child keeps the parent's output streams.
    if (std::FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the parent's atexit handlers and stdio flushing
    // in the child, and 127 becomes the run's status.
    _exit(127);
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  Run r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  r.cpuMs = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
            static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
  // A child ended by a signal reports -1, so callers treating any nonzero status as failure catch
  // it too.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Stats Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) {
    // Linear interpolation between neighbouring sorted values: with 4 values and q 0.5, pos is 1.5
    // and the result is v[1] + 0.5 * (v[2] - v[1]). v must not be empty.
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<size_t>(pos);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
  };
  return Stats{at(0.5), at(0.25), at(0.75), v.front(), v.back()};
}

void Print(const char* what, const Stats& s, const char* unit) {
  std::printf("  %-26s median %8.2f%s  quartiles %8.2f - %8.2f  range %8.2f - %8.2f\n", what,
              s.median, unit, s.q1, s.q3, s.min, s.max);
}

}  // namespace bench
