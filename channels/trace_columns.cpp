/*
 * Maps x values to pixel columns and finds, for a sampled trace, the first sample falling in a
 * given column.
 */
#include "channels/trace_columns.h"

#include <algorithm>
#include <cmath>

std::int64_t FloorToInt64(double v) {
  if (std::isnan(v)) return 0;
  // Clamping at 9e18, below the int64 limit near 9.22e18, keeps the cast defined; NaN yields 0.
  constexpr double kLimit = 9.0e18;
  if (v >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(std::floor(v));
}

std::int64_t PixelOfX(double x, double min, double max, int width) {
  double span = max - min;
  if (!(span > 0.0) || width <= 0) return 0;
  return FloorToInt64((x - min) * width / span);
}

double XOfPixel(double px, double min, double max, int width) {
  if (width <= 0) return min;
  return min + px * (max - min) / width;
}

std::int64_t FirstSampleOfColumn(const SampleTrace& w, int column, double min, double max,
                                 int width) {
  std::int64_t n = w.count;
  if (n <= 0 || !(w.xIncrement > 0.0)) return 0;
  auto columnOf = [&](std::int64_t k) {
    return PixelOfX(w.xStart + static_cast<double>(k) * w.xIncrement, min, max, width);
  };
  // Estimate from the column's left edge, then settle on the exact boundary
  // that PixelOfX gives, so every sample belongs to exactly one column.
  double edge = XOfPixel(column, min, max, width);
  // Example: xStart 0, xIncrement 0.5, axis 0..10 over 100 columns, column 3 has edge 0.3, so est
  // is ceil(0.6) = 1; sample 0 lies in column 0 and sample 1 in column 5, so neither loop moves
  // and k is 1.
  double est = std::ceil((edge - w.xStart) / w.xIncrement);
  // Clamping in double first keeps an infinite or huge estimate from overflowing the integer cast.
  std::int64_t k = static_cast<std::int64_t>(std::clamp(est, -1.0, static_cast<double>(n)));
  k = std::clamp<std::int64_t>(k, 0, n);
  while (k > 0 && columnOf(k - 1) >= column) --k;
  while (k < n && columnOf(k) < column) ++k;
  return k;
}
