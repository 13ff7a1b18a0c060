// The journal of hand corrections: what it holds, the replay that gives the
// files the session would have saved, a torn last record, damaged journals
// and journals of other recordings, and a program killed in mid-session.
#include "session/journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#if defined(__linux__)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "analysis/edit_history.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "export/save_mode.h"
#include "export/save_options.h"
#include "export/spike_files.h"
#include "extract/extraction.h"
#include "files/abf_file.h"
#include "files/formats.h"
#include "platform/system.h"
#include "session/editing.h"
#include "session/journal_format.h"
#include "session/open_recording.h"
#include "settings/settings.h"
#include "tests/session/correction_session.h"
#include "tests/support/fixture.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

namespace {

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    InitModules();
    SetExtractionWritesIniFile(false);
    journal::InstallJournal();
    fs::create_directories(Save());
    SetIniSavePath(Save());
    ASSERT_TRUE(correction::WriteRecording(Rec()));
  }
  void TearDown() override {
    FreeResources();
    fs::current_path(oldCwd_);
  }

  std::string Rec() const { return dir_.file("rec.abf"); }
  std::string Save() const { return dir_.file("save"); }
  std::string Journal() const { return dir_.file("save/rec.journal"); }
  Files Saved(const std::string& name) { return correction::SaveInto(dir_.file(name)); }

  // Opens and extracts, then makes corrections 0 to n - 1; the files a save
  // would have written after each (refs[k] after k corrections).
  std::vector<Files> Session(int n) {
    std::vector<Files> refs;
    EXPECT_TRUE(correction::OpenAndExtract(Rec()));
    refs.push_back(Saved("ref0-" + std::to_string(sessions_)));
    for (int i = 0; i < n; ++i) {
      correction::Correct(i);
      refs.push_back(Saved("ref" + std::to_string(i + 1) + "-" + std::to_string(sessions_)));
    }
    ++sessions_;
    return refs;
  }

  std::string LastPopup() const {
    const auto& t = runtime_->Transcript();
    return t.empty() ? std::string() : t.back().title + ": " + t.back().text;
  }

  std::vector<std::string> KeptAside(const std::string& kind) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Save())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("rec.journal." + kind + "-", 0) == 0) names.push_back(e.path().string());
    }
    return names;
  }

  rt::ScriptedRuntime* runtime_ = nullptr;
  testing_support::TempDir dir_;
  fs::path oldCwd_;
  int sessions_ = 0;
};

TEST_F(JournalTest, HoldsTheStepsAfterTheExtractionFromTheStateTheyStartedAt) {
  ASSERT_TRUE(correction::OpenAndExtract(Rec()));
  EXPECT_FALSE(fs::exists(Journal()));  // an extraction is no correction
  const history::Image extracted = history::CaptureImage();
  for (int i = 0; i < 6; ++i) correction::Correct(i);

  const journal::Contents c = journal::ReadJournal(Journal());
  ASSERT_EQ(c.status, journal::ReadStatus::Ok) << c.problem;
  EXPECT_EQ(c.identity.name, "rec.abf");
  EXPECT_EQ(c.identity.size, fs::file_size(Rec()));
  EXPECT_TRUE(c.base == extracted);
  // Delete, add, filter, undo, delete, undo.
  using K = journal::RecordKind;
  const std::vector<K> kinds{K::Done, K::Done, K::Done, K::Undone, K::Done, K::Undone};
  ASSERT_EQ(c.steps.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(c.steps[i].kind, kinds[i]) << i;
  EXPECT_EQ(c.steps[0].step.label, "Delete Spikes");
  EXPECT_FALSE(c.tornTail);
  EXPECT_EQ(journal::JournalSteps(), 6);
}

// Recovering gives the files the session would have saved, keeps its undo
// steps and goes on journalling into the same file.
TEST_F(JournalTest, RecoverGivesTheFilesTheSessionWouldHaveSaved) {
  for (int n : {1, 5, correction::kCorrections}) {
    SCOPED_TRACE(n);
    const std::vector<Files> refs = Session(n);
    const std::string undoText = UndoMenuText();
    runtime_->QueueGeneric(1);
    runtime_->ClearTranscript();
    ASSERT_EQ(OpenRecording(Rec()), 1);
    EXPECT_EQ(runtime_->PendingAnswers(), 0u);
    EXPECT_NE(LastPopup().find("Recover Hand Corrections: The journal of rec.abf holds " +
                               std::to_string(n) + (n == 1 ? " step " : " steps ")),
              std::string::npos)
        << LastPopup();
    EXPECT_EQ(Saved("recovered-" + std::to_string(n)), refs.back());
    EXPECT_EQ(UndoMenuText(), undoText);

    correction::Correct(0);
    const Files more = Saved("more-" + std::to_string(n));
    runtime_->QueueGeneric(1);
    ASSERT_EQ(OpenRecording(Rec()), 1);
    EXPECT_EQ(Saved("again-" + std::to_string(n)), more);
    journal::CloseJournal();  // an open file cannot be removed on Windows
    fs::remove(Journal());
  }
}

TEST_F(JournalTest, DiscardRemovesTheJournalAndLeavesTheRecordingAsOpened) {
  Session(3);
  runtime_->QueueGeneric(2);
  ASSERT_EQ(OpenRecording(Rec()), 1);
  EXPECT_FALSE(fs::exists(Journal()));
  EXPECT_EQ(GetNumSpkChannels(), 0);
  EXPECT_FALSE(history::CanUndo());
}

TEST_F(JournalTest, SavingRemovesItAndANewExtractionStartsAfresh) {
  Session(2);
  ASSERT_TRUE(fs::exists(Journal()));
  SetSaveAsk(0);
  SetSaveMode(1);
  ASSERT_EQ(SaveCommand(), 1);
  EXPECT_FALSE(fs::exists(Journal()));

  // The next correction starts a journal from the state saved.
  const history::Image saved = history::CaptureImage();
  correction::Correct(4);
  const journal::Contents c = journal::ReadJournal(Journal());
  ASSERT_EQ(c.status, journal::ReadStatus::Ok) << c.problem;
  EXPECT_TRUE(c.base == saved);
  EXPECT_EQ(c.steps.size(), 1u);

  runtime_->QueueGeneric(1);  // "Yes": give up the hand corrections
  ASSERT_EQ(ExtractAll(), 1);
  EXPECT_FALSE(fs::exists(Journal()));
}

// Steps made before the journal began (before a save) and undone and redone
// after it: the journal holds their changes itself.
TEST_F(JournalTest, UndoAndRedoPastWhereTheJournalBeganAreReplayed) {
  ASSERT_TRUE(correction::OpenAndExtract(Rec()));
  correction::Correct(0);  // delete
  SetSaveAsk(0);
  SetSaveMode(1);
  ASSERT_EQ(SaveCommand(), 1);
  correction::Correct(1);  // add: the journal begins
  ASSERT_EQ(UndoAction(), 1);
  ASSERT_EQ(UndoAction(), 1);  // the deletion, from before the journal
  ASSERT_EQ(RedoAction(), 1);
  const Files deletedOnly = Saved("deleted-only");
  ASSERT_EQ(RedoAction(), 1);
  ASSERT_EQ(UndoAction(), 1);
  ASSERT_EQ(UndoAction(), 1);
  const Files expected = Saved("expected");
  ASSERT_NE(expected, deletedOnly);
  // The spike files of the save are older than the journal.
  fs::last_write_time(Journal(), fs::file_time_type::clock::now() + std::chrono::seconds(5));

  runtime_->QueueGeneric(1);
  ASSERT_EQ(OpenRecording(Rec()), 1);
  EXPECT_NE(LastPopup().find("holds 7 steps"), std::string::npos) << LastPopup();
  EXPECT_EQ(Saved("recovered"), expected);
  // Steps from before the journal are not on the recovered stack.
  EXPECT_EQ(RedoMenuText(), "Redo Add Spike");
}

// A crash while the last record was written: the whole ones are recovered
// and the journal goes on from the last of them.
TEST_F(JournalTest, ATornLastRecordIsLeftOut) {
  struct Case {
    const char* what;
    std::function<void(std::string&, size_t lastStart)> tear;
  } cases[] = {
      {"cut inside its payload", [](std::string& b, size_t) { b.resize(b.size() - 3); }},
      {"cut inside its length", [](std::string& b, size_t last) { b.resize(last + 2); }},
      {"written but not its last bytes", [](std::string& b, size_t) { b.back() = static_cast<char>(b.back() ^ 0x5a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Files> refs = Session(5);
    journal::CloseJournal();
    std::string bytes = testing_support::ReadAll(Journal());
    const journal::Contents whole = journal::ParseJournal(bytes);
    ASSERT_EQ(whole.steps.size(), 5u);
    // Where the last record starts: the file without it has four steps.
    const std::string lastFrame =
        journal::Frame(journal::EncodeStep(whole.steps.back().kind, whole.steps.back().step));
    const size_t lastStart = bytes.size() - lastFrame.size();
    c.tear(bytes, lastStart);
    testing_support::WriteAll(Journal(), bytes);

    runtime_->QueueGeneric(1);
    ASSERT_EQ(OpenRecording(Rec()), 1);
    EXPECT_NE(LastPopup().find("holds 4 steps"), std::string::npos) << LastPopup();
    EXPECT_EQ(Saved("torn-" + std::to_string(sessions_)), refs[4]);
    correction::Correct(8);
    const journal::Contents next = journal::ReadJournal(Journal());
    EXPECT_EQ(next.status, journal::ReadStatus::Ok) << next.problem;
    EXPECT_EQ(next.steps.size(), 5u);
    EXPECT_FALSE(next.tornTail);
    journal::CloseJournal();  // an open file cannot be removed on Windows
    fs::remove(Journal());
  }
}

// Damage anywhere but in the last record, and journals of other recordings:
// refused with a message, kept aside byte for byte, nothing applied.
// Where each record of a journal starts.
std::vector<size_t> RecordStarts(const std::string& bytes) {
  std::vector<size_t> starts;
  for (size_t at = journal::kMarkSize; at + 8 <= bytes.size();) {
    starts.push_back(at);
    uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    at += 8 + length;
  }
  return starts;
}

// The journal with its base record (well framed, right checksum) holding the
// image as changed by `change`.
std::string WithBase(const std::string& bytes, const std::function<void(history::Image&)>& change) {
  journal::Contents c = journal::ParseJournal(bytes);
  EXPECT_EQ(c.status, journal::ReadStatus::Ok) << c.problem;
  change(c.base);
  const std::vector<size_t> starts = RecordStarts(bytes);
  return bytes.substr(0, starts[1]) + journal::Frame(journal::EncodeBase(c.base)) + bytes.substr(starts[2]);
}

TEST_F(JournalTest, DamagedOrForeignJournalsAreRefusedAndKeptAside) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;  // the journal's bytes
    bool otherRecording;                      // opened as the journal of another recording
    std::function<void()> replace;            // or the recording replaced
    const char* said;
  } cases[] = {
      {"a byte of a step record between others",
       [](std::string& b) { b[RecordStarts(b)[3] + 12] ^= 0x01; }, false, nullptr, "damaged"},
      {"a byte of the spikes it starts from",
       [](std::string& b) { b[RecordStarts(b)[1] + 40] ^= 0x10; }, false, nullptr, "damaged"},
      {"not a journal", [](std::string& b) { b.replace(0, 4, "JUNK"); }, false, nullptr, "damaged"},
      // Well framed, but beyond what a channel can hold: applied, these would
      // read past fixed arrays.
      {"a region count of a billion",
       [](std::string& b) { b = WithBase(b, [](history::Image& i) { i.meta[0].numRegions = 1000000000; }); },
       false, nullptr, "more children, thresholds or regions"},
      {"a region count of 64",
       [](std::string& b) { b = WithBase(b, [](history::Image& i) { i.meta[0].numRegions = 64; }); }, false,
       nullptr, "more children, thresholds or regions"},
      {"a threshold count of -1",
       [](std::string& b) { b = WithBase(b, [](history::Image& i) { i.meta[1].numThresh = -1; }); }, false,
       nullptr, "more children, thresholds or regions"},
      {"a child in a slot that does not exist",
       [](std::string& b) { b = WithBase(b, [](history::Image& i) { i.meta[0].children[1] = kMaxSlots; }); },
       false, nullptr, "links a channel to one that does not exist"},
      {"cut inside the spikes it starts from", [](std::string& b) { b.resize(RecordStarts(b)[1] + 50); },
       false, nullptr, "damaged"},
      {"another recording's journal", nullptr, true, nullptr, "it was written for the recording rec.abf"},
      {"the recording replaced by another of its name", nullptr, false,
       [&] { ASSERT_TRUE(correction::WriteRecording(Rec(), 6.0, 9)); },
       "another recording of the name rec.abf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(correction::WriteRecording(Rec()));
    Session(4);
    journal::CloseJournal();
    std::string open = Rec();
    std::string journalPath = Journal();
    if (c.spoil) {
      std::string bytes = testing_support::ReadAll(Journal());
      c.spoil(bytes);
      testing_support::WriteAll(Journal(), bytes);
    }
    if (c.otherRecording) {
      ASSERT_TRUE(correction::WriteRecording(dir_.file("rec2.abf"), 6.0, 9));
      open = dir_.file("rec2.abf");
      journalPath = dir_.file("save/rec2.journal");
      fs::rename(Journal(), journalPath);
    }
    if (c.replace) c.replace();
    const std::string kept = testing_support::ReadAll(journalPath);
    const std::string stem = fs::path(journalPath).filename().string();

    runtime_->ClearTranscript();
    ASSERT_EQ(OpenRecording(open), 1);
    ASSERT_EQ(runtime_->Transcript().size(), 1u);
    EXPECT_EQ(runtime_->Transcript()[0].kind, rt::PopupKind::Message);
    EXPECT_EQ(runtime_->Transcript()[0].title, "Recover Hand Corrections");
    EXPECT_NE(LastPopup().find("was not applied"), std::string::npos) << LastPopup();
    EXPECT_NE(LastPopup().find(c.said), std::string::npos) << LastPopup();
    EXPECT_EQ(GetNumSpkChannels(), 0);
    EXPECT_FALSE(fs::exists(journalPath));
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(Save()))
      if (e.path().filename().string().rfind(stem + ".refused-", 0) == 0) aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(LastPopup().find(aside[0]), std::string::npos);
    EXPECT_EQ(testing_support::ReadAll(aside[0]), kept);
    for (const std::string& a : aside) fs::remove(a);
  }
}

// Any spike or burst file of the recording newer than the journal makes it
// stale: a save of the bursts alone too.
TEST_F(JournalTest, AJournalOlderThanTheSpikeFilesIsNotOffered) {
  const struct Case {
    const char* what;
    bool spikeFilesOlder;  // only the burst files are newer than the journal
  } cases[] = {
      {"spike and burst files saved later", false},
      {"only the burst files saved later", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session(3);
    journal::CloseJournal();
    ASSERT_EQ(SaveSpikes(-1, 1), 1);  // files of a later save
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(Journal(), now - std::chrono::hours(1));
    int bursts = 0;
    for (const auto& e : fs::directory_iterator(Save())) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".bst")) ++bursts;
      if (c.spikeFilesOlder && name.ends_with(".spk.txt")) fs::last_write_time(e.path(), now - std::chrono::hours(2));
    }
    ASSERT_GT(bursts, 0);
    runtime_->ClearTranscript();
    ASSERT_EQ(OpenRecording(Rec()), 1);
    EXPECT_TRUE(runtime_->Transcript().empty());
    EXPECT_FALSE(fs::exists(Journal()));
    const std::vector<std::string> stale = KeptAside("stale");
    EXPECT_EQ(stale.size(), 1u);
    for (const std::string& a : stale) fs::remove(a);
  }
}

// The checksum is the published CRC-32, not merely one writer and reader
// agree on.
TEST(JournalFormatTest, TheChecksumIsTheStandardCrc32) {
  const struct Case {
    const char* bytes;
    std::uint32_t crc;
  } cases[] = {{"", 0x00000000u}, {"a", 0xE8B7BE43u}, {"123456789", 0xCBF43926u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(journal::Crc32(c.bytes), c.crc);
  }
  // The frame stores it little-endian after the length.
  const std::string frame = journal::Frame("123456789");
  EXPECT_EQ(frame.substr(0, 8), std::string("\x09\0\0\0\x26\x39\xF4\xCB", 8));
}

// A length that runs past the bytes that are left: a cut last record is left
// out as torn, anywhere else the journal is damaged; never read past.
TEST_F(JournalTest, ARecordLongerThanWhatIsLeftIsTornOrDamaged) {
  Session(5);
  journal::CloseJournal();
  const std::string whole = testing_support::ReadAll(Journal());
  const std::vector<size_t> starts = RecordStarts(whole);
  ASSERT_EQ(starts.size(), 7u);
  const size_t last = starts.back();
  const auto longer = [](std::string& b, size_t at) {
    std::uint32_t n = 0;
    for (size_t i = 4; i-- > 0;) n = (n << 8) | static_cast<unsigned char>(b[at + i]);
    ++n;
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(n >> (8 * i));
  };
  const struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    bool torn;  // else damaged
  } cases[] = {
      {"last record cut inside its payload", [&](std::string& b) { b.resize(b.size() - 3); }, true},
      {"last record cut inside its checksum", [&](std::string& b) { b.resize(last + 6); }, true},
      {"last record cut after its checksum", [&](std::string& b) { b.resize(last + 8); }, true},
      {"last record's length one byte too long", [&](std::string& b) { longer(b, last); }, true},
      {"a middle record's length one byte too long", [&](std::string& b) { longer(b, starts[4]); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = whole;
    c.spoil(bytes);
    const journal::Contents read = journal::ParseJournal(bytes);
    if (c.torn) {
      EXPECT_EQ(read.status, journal::ReadStatus::Ok) << read.problem;
      EXPECT_TRUE(read.tornTail);
      EXPECT_EQ(read.steps.size(), 4u);
      EXPECT_EQ(read.completeBytes, last);
    } else {
      EXPECT_EQ(read.status, journal::ReadStatus::Damaged);
      EXPECT_TRUE(read.steps.empty());
    }
  }
}

// Each append is synced to the disk, not only handed to the system.
int syncs = 0;
long syncedTo = -1;
bool CountingSync(std::FILE* f) {
  ++syncs;
  syncedTo = std::ftell(f);
  return sys::SyncFile(f);
}

TEST_F(JournalTest, EveryAppendIsSyncedToTheDisk) {
  syncs = 0;
  syncedTo = -1;
  journal::SetJournalSync(CountingSync);
  ASSERT_TRUE(correction::OpenAndExtract(Rec()));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    correction::Correct(i);
    // The mark and the journal's first two records go in one append.
    EXPECT_EQ(syncs, journal::JournalSteps() + 1);
    EXPECT_EQ(syncedTo, static_cast<long>(fs::file_size(Journal())));
  }
  journal::SetJournalSync(nullptr);
}

// Opening another file: the steps and the journal go with the recording they
// belong to once it was released, and stay while it is still loaded.
int ReleaseThenFail(int) {
  FreeRawChannels();
  FreeSpkChannels();
  return -1;
}
const RecordingFormat kBrokenData{"Broken", nullptr, "brk", nullptr, ReleaseThenFail, 1, false};

TEST_F(JournalTest, AnOpenThatReleasedTheRecordingEndsItsStepsAndJournal) {
  runtime_->fallbackAnswer = 0;
  runtime_->onUnexpected = nullptr;
  ASSERT_TRUE(correction::WriteRecording(dir_.file("other.abf"), 2.0, 7));
  testing_support::WriteAll(dir_.file("x.dat"), "1 2\n");
  testing_support::WriteAll(dir_.file("stub.abf"), "ABF 1.8");
  const struct Case {
    const char* what;
    std::string path;
    const RecordingFormat* format;
    int result;
    bool kept;  // the undo steps and the journal
  } cases[] = {
      {"refused: no format reads it", dir_.file("x.dat"), nullptr, 0, true},
      {"broken header", dir_.file("stub.abf"), nullptr, 0, true},
      {"broken data after a good header", Rec(), &kBrokenData, -1, false},
      {"another recording", dir_.file("other.abf"), nullptr, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session(2);
    ASSERT_EQ(journal::JournalSteps(), 2);
    EXPECT_EQ(OpenRecording(c.path, {c.format, true}), c.result);
    EXPECT_EQ(history::CanUndo(), c.kept);
    EXPECT_EQ(journal::JournalSteps(), c.kept ? 2 : 0);
    if (c.kept) {
      correction::Correct(2);
      EXPECT_EQ(journal::JournalSteps(), 3);  // the same journal goes on
    }
    journal::CloseJournal();
    fs::remove(Journal());
  }
}

// An undone extraction starts the journal from the extraction's values (the
// fewest spikes of each region, the adjustment percentage), and recovering
// gives back the values as undone.
TEST_F(JournalTest, AnUndoneExtractionKeepsItsValuesInTheJournal) {
  ASSERT_TRUE(correction::OpenAndExtract(Rec()));
  LeaveExtMode();
  SetActiveRawGraph(2);
  ExtDlgValues v;
  v.regionOrder = {1, 0, 0, 0};
  v.minSpikes = 3;
  v.minSpikes1 = 4;
  v.minSpikes2 = 5;
  v.percentageOff = 20;
  ASSERT_EQ(ExtDlgConfirm(v, nullptr), 1);
  const history::Image extracted = history::CaptureImage();
  ASSERT_EQ(extracted.extraction, (history::ExtractionValues{3, 4, 5, 20}));
  ASSERT_EQ(UndoAction(), 1);
  const history::ExtractionValues undone = history::CaptureImage().extraction;
  ASSERT_NE(undone, extracted.extraction);

  journal::CloseJournal();
  const journal::Contents c = journal::ReadJournal(Journal());
  ASSERT_EQ(c.status, journal::ReadStatus::Ok) << c.problem;
  EXPECT_EQ(c.base.extraction, extracted.extraction);
  EXPECT_TRUE(c.base == extracted);

  runtime_->QueueGeneric(1);
  ASSERT_EQ(OpenRecording(Rec()), 1);
  EXPECT_EQ(history::CaptureImage().extraction, undone);
}

#if defined(__linux__)
// The program killed in the middle of a session of corrections: recovering
// gives the files it would have saved at the moment it died.
TEST_F(JournalTest, AProgramKilledMidSessionLosesNoCorrection) {
  constexpr int kDone = 9;  // of the session's corrections, before the kill
  int out[2];
  int in[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(in), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    dup2(in[0], 0);
    close(out[0]);
    close(in[1]);
    execl(TARV_JOURNAL_CHILD, TARV_JOURNAL_CHILD, dir_.str().c_str(), std::to_string(kDone).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  std::string said;
  char c = 0;
  int reported = 0;
  // A child that stops reporting would leave this read waiting for ever.
  const testing_support::Watchdog watchdog("the journal's child run", std::chrono::seconds(240));
  while (reported < kDone && read(out[0], &c, 1) == 1) {
    if (c != '\n') {
      said += c;
      continue;
    }
    reported = std::atoi(said.c_str());
    said.clear();
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(out[0]);
  close(in[1]);
  ASSERT_EQ(reported, kDone);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  Files expected;
  for (const auto& e : fs::directory_iterator(dir_.file("ref/" + std::to_string(kDone))))
    expected[e.path().filename().string()] = testing_support::ReadAll(e.path().string());
  ASSERT_FALSE(expected.empty());
  runtime_->QueueGeneric(1);
  ASSERT_EQ(OpenRecording(Rec()), 1);
  EXPECT_EQ(runtime_->PendingAnswers(), 0u);
  EXPECT_EQ(Saved("recovered"), expected);
}
#endif

}  // namespace
