// The bytes of a journal of hand corrections: an 8-byte mark, then records,
// each a 32-bit length, a CRC-32 of its payload and the payload. The first
// record names the recording, the second holds the spikes and bursts the
// journal starts from, and each further one is a step as made (done, undone
// or redone). A crash can tear the last record only; it is then left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/edit_history.h"

namespace journal {

inline constexpr char kMark[] = "TARVJRN1";  // 8 bytes, no terminator written
inline constexpr std::size_t kMarkSize = 8;

// Which recording a journal belongs to.
struct Identity {
  std::string name;        // the recording's file name, without directory
  std::uint64_t size = 0;  // its size in bytes
  std::string headHash;    // SHA-256 (hex) of its first 64 KiB
  std::int32_t samplesPerChan = 0;
  std::int32_t rawChannels = 0;
  bool operator==(const Identity&) const = default;
};

enum class RecordKind : std::uint8_t { Done = 'S', Undone = 'U', Redone = 'R' };

struct StepRecord {
  RecordKind kind = RecordKind::Done;
  history::Step step;  // the change as made to the table
};

std::string EncodeIdentity(const Identity& id);
std::string EncodeBase(const history::Image& image);
std::string EncodeStep(RecordKind kind, const history::Step& step);
// A payload framed as a record.
std::string Frame(const std::string& payload);

std::uint32_t Crc32(const std::string& bytes);

enum class ReadStatus { Ok, Missing, Damaged };

struct Contents {
  ReadStatus status = ReadStatus::Missing;
  std::string problem;            // what is wrong when damaged
  Identity identity;
  history::Image base;
  std::vector<StepRecord> steps;
  bool tornTail = false;          // the last record was cut short and left out
  std::uint64_t completeBytes = 0;  // where the last complete record ends
};

// Reads a journal file: Missing when there is none, Damaged when the mark,
// the first two records or any record but the last is not whole.
Contents ReadJournal(const std::string& path);
// The same from bytes.
Contents ParseJournal(const std::string& bytes);

}  // namespace journal
