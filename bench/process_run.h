// Whole processes timed from outside: wall and CPU time of one run of a
// program, and the spread of many rounds.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Run {
  double ms = 0;
  double cpuMs = 0;
  int status = -1;
};

// Runs args[0] with the arguments that follow, its output thrown away.
Run Exec(const std::vector<std::string>& args);

struct Stats {
  double median = 0, q1 = 0, q3 = 0, min = 0, max = 0;
};

Stats Of(std::vector<double> v);

void Print(const char* what, const Stats& s, const char* unit);

}  // namespace bench
