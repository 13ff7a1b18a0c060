// Inner loops of the ABF reader: multiplexed values to per-channel samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace abf {

// Hands out count multiplexed values whose first one is value number start of
// the data section: value k goes to channel k mod n as its sample k div n.
// dst holds n channel arrays; 1 <= n <= 16.
void Demultiplex(const int16_t* src, size_t count, int64_t start, int n, int16_t* const* dst);

// A float value's sample: the float32 product 3000 x value, truncated toward
// zero, kept as its low 16 bits (0 for NaN).
int16_t FloatToSample(float value);
void FloatsToSamples(const float* src, size_t count, int16_t* out);

// Little-endian file values to host order, in place (nothing to do on
// little-endian hosts).
void FromLittleEndian(int16_t* values, size_t count);
void FromLittleEndian(float* values, size_t count);

}  // namespace abf
