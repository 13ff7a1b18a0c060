// Byte offsets of the version 1 ABF header fields the reader takes, shared by
// the version 2 reader, which holds its recording in a version 1 header block
// so that everything reading the header (names, export) works the same.
#pragma once

#include <cstddef>

namespace abf1 {

inline constexpr std::size_t kOffVersion = 4;
inline constexpr std::size_t kOffOperationMode = 8;
inline constexpr std::size_t kOffAcqLength = 10;
inline constexpr std::size_t kOffStartDate = 20;
inline constexpr std::size_t kOffStartTime = 24;
inline constexpr std::size_t kOffDataBlock = 40;
inline constexpr std::size_t kOffDataFormat = 100;
inline constexpr std::size_t kOffNumChannels = 120;
inline constexpr std::size_t kOffSampleInterval = 122;
inline constexpr std::size_t kOffAdcRange = 244;
inline constexpr std::size_t kOffAdcResolution = 252;
inline constexpr std::size_t kOffOldComment = 310;
inline constexpr std::size_t kOffStartMillisecs = 366;
inline constexpr std::size_t kOffSamplingSeq = 410;
inline constexpr std::size_t kOffChannelNames = 442;
// Per physical channel: its unit text, and what turns a sample into a value
// in that unit (only the Python module's physical values read these).
inline constexpr std::size_t kOffAdcUnits = 602;             // 16 x 8 characters
inline constexpr std::size_t kOffProgrammableGain = 730;     // 16 x float32
inline constexpr std::size_t kOffInstrumentScale = 922;      // 16 x float32, V per unit
inline constexpr std::size_t kOffInstrumentOffset = 986;     // 16 x float32
inline constexpr std::size_t kOffSignalGain = 1050;          // 16 x float32
inline constexpr std::size_t kOffSignalOffset = 1114;        // 16 x float32
inline constexpr std::size_t kOffTelegraphEnable = 4512;     // 16 x int16
inline constexpr std::size_t kOffTelegraphGain = 4576;       // 16 x float32
inline constexpr std::size_t kOffNewComment = 5154;

inline constexpr int kBlockSize = 512;
inline constexpr int kMaxAbfChannels = 16;
inline constexpr std::size_t kChannelNameLength = 10;
inline constexpr std::size_t kUnitLength = 8;
inline constexpr std::size_t kCommentLength = 56;
inline constexpr std::size_t kNewCommentLength = 128;

}  // namespace abf1
