// Which of a channel's recorded bursts belongs to which cycle. A channel may
// burst twice in a cycle or miss one: rows are matched by the cycle each
// burst was found in, never by counting bursts.
#pragma once

#include <cstddef>
#include <vector>

#include "phase/phase_compute.h"

// Per cycle 0..cycles-1, the index in r.entries of the first burst found in
// that cycle, or -1 where the channel has none there.
inline std::vector<int> FirstBurstOfEachCycle(const PhaseResult& r, int cycles) {
  std::vector<int> first(cycles > 0 ? static_cast<std::size_t>(cycles) : 0, -1);
  for (std::size_t e = r.entries.size(); e-- > 0;) {
    const int c = r.entries[e].cycle;
    if (c >= 0 && c < cycles) first[static_cast<std::size_t>(c)] = static_cast<int>(e);
  }
  return first;
}

// The cycles in which the channel has more than one burst, ascending, and the
// largest number of bursts found in one cycle.
inline std::vector<int> CyclesWithSeveralBursts(const PhaseResult& r, int& most) {
  std::vector<int> cycles;
  most = 0;
  for (std::size_t e = 0; e < r.entries.size();) {
    std::size_t f = e + 1;
    while (f < r.entries.size() && r.entries[f].cycle == r.entries[e].cycle) ++f;
    const int n = static_cast<int>(f - e);
    if (n > 1) cycles.push_back(r.entries[e].cycle);
    if (n > most) most = n;
    e = f;
  }
  return cycles;
}
