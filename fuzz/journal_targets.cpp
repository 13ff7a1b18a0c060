// The journal of hand corrections on arbitrary bytes: parsed, and where it
// parses, replayed as recovery does, onto an image and onto the table, then
// taken back step by step. The framed target builds whole records from its
// input, so that the fuzzer gets past the checksums.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/edit_history.h"
#include "channels/channels.h"
#include "fuzz/fuzz_support.h"
#include "session/journal.h"
#include "session/journal_format.h"

namespace {

std::string Encode(const journal::Contents& c) {
  std::string bytes(journal::kMark, journal::kMarkSize);
  bytes += journal::Frame(journal::EncodeIdentity(c.identity));
  bytes += journal::Frame(journal::EncodeBase(c.base));
  for (const journal::StepRecord& r : c.steps) bytes += journal::Frame(journal::EncodeStep(r.kind, r.step));
  return bytes;
}

bool SameStep(const history::Step* stacked, const history::Step& recorded) {
  return stacked && stacked->time == recorded.time && stacked->label == recorded.label;
}

// Recovery's replay with an image for the table and a stack of its own.
void ReplayOnImage(const journal::Contents& c) {
  history::Image image = c.base;
  std::vector<history::Step> done, undone;
  for (const journal::StepRecord& r : c.steps) {
    bool ok = false;
    if (r.kind == journal::RecordKind::Done) {
      ok = history::ApplyToImage(image, r.step);
      if (ok) {
        done.push_back(r.step);
        undone.clear();
      }
    } else if (r.kind == journal::RecordKind::Undone && SameStep(done.empty() ? nullptr : &done.back(), r.step)) {
      ok = history::ApplyToImage(image, history::Inverse(done.back()));
      if (ok) {
        undone.push_back(std::move(done.back()));
        done.pop_back();
      }
    } else if (r.kind == journal::RecordKind::Redone &&
               SameStep(undone.empty() ? nullptr : &undone.back(), r.step)) {
      ok = history::ApplyToImage(image, undone.back());
      if (ok) {
        done.push_back(std::move(undone.back()));
        undone.pop_back();
      }
    } else {
      ok = history::ApplyToImage(image, r.step);
    }
    if (!ok) break;
  }
  // Taken back as far as it goes (a step that changes one array twice may not).
  while (!done.empty() && history::ApplyToImage(image, history::Inverse(done.back()))) done.pop_back();
}

void Recover(const std::string& bytes) {
  fuzz::Start();
  ResetChannelTable();
  InitializeChannels();
  history::ResetHistory();

  const journal::Contents c = journal::ParseJournal(bytes);
  if (c.status != journal::ReadStatus::Ok) {
    if (c.problem.empty() || !c.steps.empty()) std::abort();
    return;
  }
  if (c.completeBytes > bytes.size() || c.tornTail == (c.completeBytes == bytes.size())) std::abort();
  // What was read is written again as it was read.
  const std::string again = Encode(c);
  const journal::Contents reread = journal::ParseJournal(again);
  if (reread.status != journal::ReadStatus::Ok || reread.tornTail || Encode(reread) != again) std::abort();
  if (c.tornTail) {
    const journal::Contents whole = journal::ParseJournal(bytes.substr(0, c.completeBytes));
    if (whole.status != journal::ReadStatus::Ok || whole.tornTail || whole.steps.size() != c.steps.size())
      std::abort();
  }

  ReplayOnImage(c);
  const int replayed = journal::Replay(c);
  if (replayed < 0 || replayed > static_cast<int>(c.steps.size())) std::abort();
  // The next command's image, and the user taking every step back.
  history::CaptureImage();
  while (history::Undo() == 1) {
  }
  history::ResetHistory();
  ResetChannelTable();
  InitializeChannels();
}

}  // namespace

int FuzzJournal(const uint8_t* data, size_t size) {
  Recover(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

// The first byte: how many bytes to cut off the journal's end (a torn last
// record). Then payloads, each after its 16-bit little-endian length (the
// last one takes what is left when shorter).
int FuzzJournalFramed(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0];
  std::string bytes(journal::kMark, journal::kMarkSize);
  size_t at = 1;
  while (at < size) {
    size_t n = data[at];
    if (at + 1 < size) n |= static_cast<size_t>(data[at + 1]) << 8;
    at = std::min(size, at + 2);
    n = std::min(n, size - at);
    bytes += journal::Frame(std::string(reinterpret_cast<const char*>(data + at), n));
    at += n;
  }
  bytes.resize(bytes.size() - std::min(cut, bytes.size()));
  Recover(bytes);
  return 0;
}
