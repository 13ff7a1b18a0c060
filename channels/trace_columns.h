// Samples on an x axis and the pixel columns they fall into: the arithmetic
// the min/max summaries answer by and the graphs paint by. Pixel columns are
// numbered 0..width-1 from the plot area's left edge; the axis spans the area
// exactly.
#pragma once

#include <cstdint>

// int16 samples shown as a trace: sample k at x = xStart + k * xIncrement,
// y = the sample value. The samples are not copied: `samples` points into the
// owner's array (normally a raw channel of the Channel table), which must stay
// alive while the trace is shown. sourceSlot/sourceOffset name that channel and
// the index of samples[0] in it, so the painter can use the channel's min/max
// summaries and check that the array is still the one plotted (-1: not a
// channel; then the owner guarantees the lifetime).
struct SampleTrace {
  const std::int16_t* samples = nullptr;
  int count = 0;
  double xStart = 0.0;
  double xIncrement = 1.0;
  int sourceSlot = -1;
  int sourceOffset = 0;
};

// The pixel column in which x falls: floor((x - min) * width / (max - min)).
// May lie outside 0..width-1 for x outside the axis; 0 for an empty axis.
// floor() of a double into int64 without overflow at the extremes.
std::int64_t FloorToInt64(double v);

std::int64_t PixelOfX(double x, double min, double max, int width);
// The x value at the left edge of pixel column px.
double XOfPixel(double px, double min, double max, int width);
// First sample index k (0..count) with PixelOfX(x_k) >= column, for a trace
// with positive xIncrement: the samples of column c are [boundary(c), boundary(c+1)).
std::int64_t FirstSampleOfColumn(const SampleTrace& w, int column, double min, double max,
                                 int width);
