#include "analysis/bursts.h"

namespace {

// The index of the last spike of the run starting at i whose intervals are at
// most maxISI, or -1. The interval before the last spike is never looked at.
int FindBurstEnd(const int32_t* t, int n, int i, int64_t maxIsi) {
  int k = i + 1;
  if (i >= n || k >= n) return -1;
  while (k < n - 1 && static_cast<int64_t>(t[k]) - t[k - 1] <= maxIsi) ++k;
  return k - 1;
}

}  // namespace

BurstResult FindBurstsIn(std::span<const int32_t> times, const BurstParams& params) {
  BurstResult out;
  const int n = static_cast<int>(times.size());
  if (n <= 0) return out;
  const int32_t* t = times.data();
  const int64_t minBD = params.minBD;
  const int64_t maxIsi = params.maxIsi;
  const int minSpikes = params.minSpikes;
  int i = 0;
  while (t[i] < params.start && i < n - 1) ++i;
  int e = 0;
  int runStart = -1;  // a rejected start retried inside the same run ends where it did
  int runEnd = -1;
  while (i < n) {
    if (t[i] > params.end || t[e] > params.end) break;
    if (runStart >= 0 && i > runStart && i <= runEnd)
      e = runEnd;
    else
      e = FindBurstEnd(t, n, i, maxIsi);
    if (e == -1) break;
    runStart = i;
    runEnd = e;
    const int k = e - i + 1;
    const int64_t d = static_cast<int64_t>(t[e]) - t[i];
    if (k < minSpikes) {
      ++i;
    } else if (minSpikes != 1 && d < minBD) {
      ++i;
    } else {
      out.starts.push_back(t[i]);
      out.ends.push_back(t[e]);
      i = e + 1;
    }
  }
  return out;
}
