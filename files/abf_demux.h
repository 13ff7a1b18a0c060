// Inner loops of the ABF reader: multiplexed values to per-channel samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "channels/trace_summary.h"

namespace abf {

// Hands out count multiplexed values whose first one is value number start of
// the data section: value k goes to channel k mod n as its sample k div n.
// dst holds n channel arrays; 1 <= n <= 16.
void Demultiplex(const int16_t* src, size_t count, int64_t start, int n, int16_t* const* dst);

// Whole blocks of 16 frames of an 8-channel recording, the commonest shape:
// src holds `blocks` x 128 values from frame `frame` (a multiple of 16) on.
// Hands them out as Demultiplex does and writes each channel's level-1 summary
// entries (min and max of 16 samples) of those blocks into level1[c]. False,
// with nothing written, where the processor has no vector unit this is
// written for.
bool DemultiplexBlocks8(const int16_t* src, int64_t frame, int64_t blocks, int16_t* const* dst,
                        MinMax* const* level1);

// A float value's sample: the float32 product 3000 x value, truncated toward
// zero; a product beyond the 16-bit range gives the nearest end (-32768 or
// 32767), NaN gives 0.
int16_t FloatToSample(float value);
// The samples of count values whose first is value number `first` of a
// recording of `channels` channels; clipped[c] (when given) counts channel
// c's values that lay beyond the 16-bit range.
void FloatsToSamples(const float* src, size_t count, int16_t* out, int64_t first = 0,
                     int channels = 1, int64_t* clipped = nullptr);

// Little-endian file values to host order, in place (nothing to do on
// little-endian hosts).
void FromLittleEndian(int16_t* values, size_t count);
void FromLittleEndian(float* values, size_t count);

}  // namespace abf
