/*
 * Keeps an on-disk journal of the undo stack's steps for the loaded recording, so hand corrections
 * survive a crash, and offers them back when the recording is opened again. InstallJournal makes
 * OnStep the history listener. The first step after an extraction or a save makes Start write the
 * mark, an identity frame and a base frame, and each later step is appended as one framed record
 * and synced to disk. Everything shares one JournalState, and a failed write stops journalling
 * until CloseJournal. OfferRecovery checks a journal's age, integrity and identity before asking,
 * replays it with the replaying flag raised so nothing is journalled twice, and then reopens the
 * file for appending.
 */
#include "session/journal.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "analysis/edit_history.h"
#include "channels/channels.h"
#include "channels/loaded.h"
#include "display/display.h"
#include "export/save_options.h"
#include "export/spike_files.h"
#include "files/abf_file.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/sha256.h"
#include "platform/status_line.h"
#include "session/journal_format.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace journal {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// One shared state. failed is set only by StopWriting and cleared by CloseJournal or ResetJournal.
// steps counts the step records written since Start, not the two header frames. sync is what
// SetJournalSync swaps.
struct JournalState {
  bool installed = false;
  bool replaying = false;
  bool failed = false;  // a write failed: no more journalling of this recording
  std::unique_ptr<std::FILE, FileCloser> file;
  std::string path;
  int steps = 0;
  SyncCall sync = sys::SyncFile;
};

JournalState& J() {
  static JournalState state;
  return state;
}

// Recordings only: spike-file data has no recording to name a journal after.
bool Journalled() { return J().installed && (DataLoaded() == 1 || DataLoaded() == 2); }

// A recording is recognised by its name, file size, a SHA-256 of its first 64 KiB (fewer bytes
// when the file is shorter, since gcount trims head), and its sample and raw-channel counts.
// OfferRecovery refuses a journal whose stored identity differs in any of these. A size that
// cannot be read counts as 0.
Identity LoadedIdentity() {
  Identity id;
  const std::string path = GetCurLoadName();
  id.name = paths::FileName(path);
  std::error_code ec;
  id.size = fs::file_size(path, ec);
  if (ec) id.size = 0;
  std::ifstream in(path, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  id.headHash = hashing::Sha256Hex(head);
  id.samplesPerChan = GetSamplesPerChan();
  id.rawChannels = GetNumRawChannels();
  return id;
}

// Down to the disk, not only to the system: a crash of the machine keeps it too.
bool SyncToDisk(std::FILE* f) {
  // fflush runs first so the stdio buffer reaches the system before the sync is asked for; a
  // failed flush skips the sync.
  return std::fflush(f) == 0 && J().sync(f);
}

// Closes the file but leaves it on disk. The failed flag then makes OnStep ignore every later step
// of this recording.
void StopWriting(const std::string& why) {
  JournalState& j = J();
  j.file.reset();
  j.failed = true;
  SetStatusMsg(paths::Format("Hand corrections are no longer journalled: %s", why.c_str()), 0, 0, 0,
               nullptr);
}

// An append counts only once it is synced. Without an open file this returns false and does not
// mark the journal as failed.
bool Write(const std::string& bytes) {
  std::FILE* f = J().file.get();
  if (!f) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || !SyncToDisk(f)) {
    StopWriting(J().path + " cannot be written");
    return false;
  }
  return true;
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A new journal whose base is the table before `first` was made.
bool Start(const history::Step& first) {
  JournalState& j = J();
  // The listener runs after first is already on the table, so applying first's inverse to a
  // capture gives the table it started from. When that fails nothing is written and the file stays
  // closed, so the next step tries Start again with its own base.
  history::Image base = history::CaptureImage();
  if (!history::ApplyToImage(base, history::Inverse(first))) return false;
  j.path = JournalPath();
  // "wb" replaces any journal left at this path.
  j.file.reset(std::fopen(j.path.c_str(), "wb"));
  if (!j.file) {
    StopWriting(j.path + " cannot be made");
    return false;
  }
  j.steps = 0;
  return Write(std::string(kMark, kMarkSize) + Frame(EncodeIdentity(LoadedIdentity())) +
               Frame(EncodeBase(base)));
}

void OnStep(history::Event event, const history::Step& applied) {
  JournalState& j = J();
  // Steps reported while Replay runs, after a write failure, or for spike-file data are not
  // journalled.
  if (j.replaying || j.failed || !Journalled()) return;
  if (event == history::Event::Done && applied.extraction) {
    // A new extraction starts the corrections afresh.
    j.file.reset();
    // The old journal is removed, not kept. With the file closed, the next step's Start writes a
    // fresh base taken after the new extraction.
    if (!j.path.empty()) RemoveFile(j.path);
    j.steps = 0;
    return;
  }
  // The journal is started lazily on the first step; if Start fails, this step is not recorded.
  if (!j.file && !Start(applied)) return;
  const RecordKind kind = event == history::Event::Done     ? RecordKind::Done
                          : event == history::Event::Undone ? RecordKind::Undone
                                                            : RecordKind::Redone;
  // steps grows only for records that reached the disk.
  if (Write(Frame(EncodeStep(kind, applied)))) ++j.steps;
}

// Local time to the second, used as the suffix of names given to journals that are set aside.
std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  const std::tm t = sys::LocalTime(now);
  char text[32] = "";
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &t);
  return text;
}

// Takes milliseconds since the epoch, as stored in a step's time, and drops the fraction of a
// second.
std::string LocalTime(std::int64_t ms) {
  const std::time_t when = static_cast<std::time_t>(ms / 1000);
  const std::tm t = sys::LocalTime(when);
  char text[32] = "";
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  return text;
}

// Moves the journal aside; its new name, or "" when it stayed.
std::string SetAside(const std::string& path, const char* why) {
  // The new name adds the reason and Stamp after a dot and a dash. An empty result means the
  // rename failed and the file is still at path, which Refuse then reports.
  const std::string aside = path + "." + why + "-" + Stamp();
  std::error_code ec;
  fs::rename(path, aside, ec);
  return ec ? std::string() : aside;
}

void Refuse(const std::string& path, const std::string& reason) {
  const std::string aside = SetAside(path, "refused");
  MessagePopup("Recover Hand Corrections",
               paths::Format("The journal %s was not applied: %s.\n", path.c_str(), reason.c_str()) +
                   (aside.empty() ? std::string("It was left where it is.")
                                  : paths::Format("It has been kept as %s.", aside.c_str())));
}

// The newest spike or burst file of the recording loaded, by its names.
fs::file_time_type NewestSpikeFile() {
  // Starts at the minimum time, so when no file matches, the stale check in OfferRecovery never
  // fires.
  fs::file_time_type newest = fs::file_time_type::min();
  // A file counts as the recording's when its name starts with the base name minus its first
  // character plus a dot, and ends in .spk.txt or .bst. The length checks keep compare inside the
  // name.
  const std::string stem = GetBaseName(GetCurLoadName()).substr(1) + ".";
  const std::string dir = GetIniSavePath().empty() ? std::string(".") : GetIniSavePath();
  std::error_code ec;
  // A directory that cannot be read ends the scan without an error. A file whose time cannot be
  // read yields the minimum time and so changes nothing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool ours = name.compare(0, stem.size(), stem) == 0 &&
                      ((name.size() > 8 && name.compare(name.size() - 8, 8, ".spk.txt") == 0) ||
                       (name.size() > 4 && name.compare(name.size() - 4, 4, ".bst") == 0));
    std::error_code tec;
    if (ours) newest = std::max(newest, it->last_write_time(tec));
  }
  return newest;
}

// Whether the stack's step is the one a record took back or made again.
bool Same(const history::Step* stacked, const history::Step& recorded) {
  // Steps are matched by time and label only.
  return stacked && stacked->time == recorded.time && stacked->label == recorded.label;
}

}  // namespace

// The base replaces the table first, so each record applies to the state it was written against.
int Replay(const Contents& c) {
  history::RestoreImage(c.base);
  int replayed = 0;
  for (const StepRecord& r : c.steps) {
    bool ok = false;
    if (r.kind == RecordKind::Done) {
      ok = history::Apply(r.step);
      // A Done record is applied and then pushed, which rebuilds the undo stack as it was.
      if (ok) history::Push(r.step);
    } else if (r.kind == RecordKind::Undone && Same(history::UndoStep(), r.step)) {
      ok = history::Undo() == 1;
    } else if (r.kind == RecordKind::Redone && Same(history::RedoStep(), r.step)) {
      ok = history::Redo() == 1;
    } else {
      // Taken back past where the journal began: its own record holds the change.
      ok = history::Apply(r.step);
    }
    // Replay stops at the first record that fails; the count tells OfferRecovery how many steps
    // fit.
    if (!ok) break;
    ++replayed;
  }
  return replayed;
}

// From here on OnStep hears every step, and a save of the spike files removes the journal.
void InstallJournal() {
  JournalState& j = J();
  j.installed = true;
  history::SetListener(OnStep);
  SetSpikesSavedHandler([] { JournalSaved(); });
}

bool JournalInstalled() { return J().installed; }

// Derived from whichever recording is loaded at the time of the call: its base name without the
// first character plus ".journal", in SaveDir.
std::string JournalPath() {
  return paths::Join(GetIniSavePath(), GetBaseName(GetCurLoadName()).substr(1) + ".journal");
}

// The file stays on disk for a later offer. Clearing failed lets the next recording journal again.
void CloseJournal() {
  JournalState& j = J();
  j.file.reset();
  j.path.clear();
  j.failed = false;
  j.steps = 0;
}

// The file is closed and removed. The next step after the save starts a new journal whose base is
// the saved state.
void JournalSaved() {
  JournalState& j = J();
  j.file.reset();
  if (!j.path.empty()) RemoveFile(j.path);
  j.steps = 0;
}

// Removes the file while its path is still known, then clears the rest.
void DiscardJournal() {
  JournalSaved();
  CloseJournal();
}

int JournalSteps() { return J().steps; }

// A null argument restores the system's sync call.
void SetJournalSync(SyncCall sync) { J().sync = sync ? sync : sys::SyncFile; }

Offer OfferRecovery() {
  // Any journal still open for the previous recording is closed first, so none of its steps go to
  // this recording's path.
  CloseJournal();
  if (!Journalled()) return Offer::None;
  const std::string path = JournalPath();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return Offer::None;

  // When the write time cannot be read, the staleness check is skipped.
  const fs::file_time_type written = fs::last_write_time(path, ec);
  // A journal older than the newest spike or burst file comes from before the last save, so it is
  // set aside without asking.
  if (!ec && written < NewestSpikeFile()) {
    const std::string aside = SetAside(path, "stale");
    SetStatusMsg(paths::Format("The spike files are newer than the journal of hand corrections; it "
                               "was kept as %s",
                               aside.c_str()),
                 0, 0, 0, nullptr);
    return Offer::Refused;
  }

  const Contents c = ReadJournal(path);
  if (c.status != ReadStatus::Ok) {
    Refuse(path, "it is damaged (" + c.problem + ")");
    return Offer::Refused;
  }
  const Identity loaded = LoadedIdentity();
  // The refusal message tells apart two cases: the same file name with a different size, head or
  // counts, or another name altogether.
  if (!(c.identity == loaded)) {
    Refuse(path, c.identity.name == loaded.name
                     ? "it was written for another recording of the name " + c.identity.name
                     : "it was written for the recording " + c.identity.name);
    return Offer::Refused;
  }
  // A header with no step records, including one whose first step was torn, holds nothing to
  // recover.
  if (c.steps.empty()) {
    RemoveFile(path);  // begun, but no step reached the disk
    return Offer::None;
  }

  const int n = static_cast<int>(c.steps.size());
  const int answer = GenericMessagePopup(
      "Recover Hand Corrections",
      paths::Format("The journal of %s holds %d step%s of hand corrections that were not saved; "
                    "the last was made on %s.\nRecover them, or discard the journal?",
                    c.identity.name.c_str(), n, n == 1 ? "" : "s",
                    LocalTime(c.steps.back().step.time).c_str()),
      {"Recover", "Discard"}, 1, 2);
  // Any answer other than the first button discards the journal.
  if (answer != 1) {
    RemoveFile(path);
    SetStatusMsg("Journal of hand corrections discarded", 0, 0, 0, nullptr);
    return Offer::Discarded;
  }

  JournalState& j = J();
  // While replaying is set, OnStep skips the steps that history reports during Replay, since the
  // journal already holds them.
  j.replaying = true;
  const int replayed = Replay(c);
  j.replaying = false;
  // The corrections are seen at once, as after an extraction.
  if (GetNumSpkChannels() > 0)
    EnterExtAllMode();
  else
    DrawAllGraphs();
  // The journal is set aside and the file stays closed, so the next step starts a fresh journal
  // from the table as replayed.
  if (replayed < n) {
    // What could be replayed stays; the journal is kept for a look.
    Refuse(path, paths::Format("only %d of its %d steps fit the recording", replayed, n));
    return Offer::Refused;
  }
  // Go on writing where the last whole record ended.
  if (c.tornTail) fs::resize_file(path, c.completeBytes, ec);
  j.path = path;
  // If this open fails, j.file stays null, and the next step's Start recreates the journal with
  // "wb" and a new base, dropping the recovered records from it.
  j.file.reset(std::fopen(path.c_str(), "ab"));
  // steps carries on from the recovered records, as if they had been written in this session.
  j.steps = n;
  SetStatusMsg(paths::Format("Recovered %d step%s of hand corrections", n, n == 1 ? "" : "s"), 0, 0, 0,
               nullptr);
  return Offer::Recovered;
}

// This also closes any open file through the unique_ptr and puts the system sync back.
void ResetJournal() {
  J() = JournalState{};
}

}  // namespace journal
