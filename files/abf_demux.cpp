#include "files/abf_demux.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TARV_HAVE_SSE2 1
#endif

namespace abf {
namespace {

// Whole frames, one channel at a time: sequential writes, the chunk itself stays
// in cache. A compile-time channel count lets the compiler unroll the stride.
template <int N>
void Frames(const int16_t* src, size_t frames, int64_t sample, int16_t* const* dst) {
  for (int c = 0; c < N; ++c) {
    int16_t* out = dst[c] + sample;
    const int16_t* in = src + c;
    for (size_t f = 0; f < frames; ++f) out[f] = in[f * N];
  }
}

[[maybe_unused]] uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
[[maybe_unused]] uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

using FramesFn = void (*)(const int16_t*, size_t, int64_t, int16_t* const*);

template <int... I>
constexpr auto MakeFramesTable(std::integer_sequence<int, I...>) {
  return std::array<FramesFn, sizeof...(I)>{&Frames<I + 1>...};
}

}  // namespace

void Demultiplex(const int16_t* src, size_t count, int64_t start, int n, int16_t* const* dst) {
  static constexpr auto kFrames = MakeFramesTable(std::make_integer_sequence<int, 16>());
  int c = static_cast<int>(start % n);
  int64_t sample = start / n;
  size_t k = 0;
  // A chunk may begin inside a frame.
  while (c != 0 && k < count) {
    dst[c][sample] = src[k++];
    if (++c == n) {
      c = 0;
      ++sample;
    }
  }
  const size_t frames = (count - k) / static_cast<size_t>(n);
  kFrames[static_cast<size_t>(n - 1)](src + k, frames, sample, dst);
  k += frames * static_cast<size_t>(n);
  sample += static_cast<int64_t>(frames);
  // ... and end inside one.
  for (c = 0; k < count; ++c) dst[c][sample] = src[k++];
}

bool DemultiplexBlocks8(const int16_t* src, int64_t frame, int64_t blocks, int16_t* const* dst,
                        MinMax* const* level1) {
#if defined(TARV_HAVE_SSE2)
  const auto load = [](const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  for (int64_t b = 0; b < blocks; ++b, src += 128) {
    // A frame of 8 channels is one vector: the min and max over the block's
    // 16 frames are every channel's level-1 entry at once.
    __m128i lo = load(src), hi = lo;
    for (int f = 1; f < 16; ++f) {
      const __m128i r = load(src + 8 * f);
      lo = _mm_min_epi16(lo, r);
      hi = _mm_max_epi16(hi, r);
    }
    const int64_t block = frame / 16 + b;
    alignas(16) int16_t pairs[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi16(lo, hi));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 8), _mm_unpackhi_epi16(lo, hi));
    for (int c = 0; c < 8; ++c) level1[c][block] = MinMax{pairs[2 * c], pairs[2 * c + 1]};
    // Two 8 x 8 transposes: frames become channel runs.
    for (int half = 0; half < 2; ++half) {
      const int16_t* in = src + 64 * half;
      const __m128i t0 = _mm_unpacklo_epi16(load(in), load(in + 8));
      const __m128i t1 = _mm_unpackhi_epi16(load(in), load(in + 8));
      const __m128i t2 = _mm_unpacklo_epi16(load(in + 16), load(in + 24));
      const __m128i t3 = _mm_unpackhi_epi16(load(in + 16), load(in + 24));
      const __m128i t4 = _mm_unpacklo_epi16(load(in + 32), load(in + 40));
      const __m128i t5 = _mm_unpackhi_epi16(load(in + 32), load(in + 40));
      const __m128i t6 = _mm_unpacklo_epi16(load(in + 48), load(in + 56));
      const __m128i t7 = _mm_unpackhi_epi16(load(in + 48), load(in + 56));
      const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
      const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
      const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
      const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
      const __m128i out[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                              _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                              _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                              _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
      const int64_t at = frame + 16 * b + 8 * half;
      for (int c = 0; c < 8; ++c)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[c] + at), out[c]);
    }
  }
  return true;
#else
  (void)src;
  (void)frame;
  (void)blocks;
  (void)dst;
  (void)level1;
  return false;
#endif
}

int16_t FloatToSample(float value) {
  const float p = value * 3000.0f;
  if (std::isnan(p)) return 0;
  // Beyond the 16-bit range the nearest end, never the low bits: a wrapped
  // sample would turn a large negative value into a large positive one.
  if (p >= 32767.0f) return 32767;
  if (p <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(p));
}

void FloatsToSamples(const float* src, size_t count, int16_t* out, int64_t first, int channels,
                     int64_t* clipped) {
  // Blocks whose products all lie within the 16-bit range (every sound
  // recording) take a loop the compiler can vectorise; any other block goes
  // value by value and counts what it clips.
  constexpr size_t kBlock = 1024;
  for (size_t at = 0; at < count; at += kBlock) {
    const size_t end = std::min(count, at + kBlock);
    bool fits = true;
    for (size_t i = at; i < end; ++i) {
      const float p = src[i] * 3000.0f;
      fits &= (p > -32769.0f) & (p < 32768.0f);
    }
    if (fits) {
      for (size_t i = at; i < end; ++i)
        out[i] = static_cast<int16_t>(static_cast<int32_t>(src[i] * 3000.0f));
      continue;
    }
    for (size_t i = at; i < end; ++i) {
      out[i] = FloatToSample(src[i]);
      const float p = src[i] * 3000.0f;
      if (clipped && !(p > -32769.0f && p < 32768.0f) && !std::isnan(p))
        ++clipped[(first + static_cast<int64_t>(i)) % channels];
    }
  }
}

void FromLittleEndian(int16_t* values, size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < count; ++i)
      values[i] = static_cast<int16_t>(Swap16(static_cast<uint16_t>(values[i])));
  } else {
    (void)values;
    (void)count;
  }
}

void FromLittleEndian(float* values, size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < count; ++i)
      values[i] = std::bit_cast<float>(Swap32(std::bit_cast<uint32_t>(values[i])));
  } else {
    (void)values;
    (void)count;
  }
}

}  // namespace abf
