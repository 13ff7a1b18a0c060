// The one open of a recording: what it leaves behind when a file fails, for
// every format, and the open commands' file popups.
#include <filesystem>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "display/display.h"
#include "files/formats.h"
#include "session/open_recording.h"
#include "session/spike_file_import.h"
#include "tests/files/import_fixture.h"
#include "tools/synth_abf.h"
#include "tools/synth_formats.h"

namespace {

using import_test::ReaderTest;

// What the user sees of the loaded recording.
struct Seen {
  int kind = 0;
  std::string file;
  std::string title;
  std::string comment;
  int samplesPerChannel = 0;
  float timePerSample = 0.0f;
  double x2 = 0.0;
  std::vector<std::string> names;
  std::vector<std::vector<int16_t>> samples;

  static Seen Now() {
    Seen s;
    s.kind = DataLoaded();
    s.file = GetFileName();
    s.title = GetMainPanelState().title;
    s.comment = GetComment();
    s.samplesPerChannel = GetSamplesPerChan();
    s.timePerSample = GetTimePerSample();
    s.x2 = GetX2();
    for (int i = 0; i < GetNumRawChannels(); ++i) {
      const int slot = GetRawChannel(i);
      s.names.push_back(GetChanName(slot));
      const int16_t* p = GetChanRawDataPtr(slot);
      s.samples.push_back(p ? std::vector<int16_t>(p, p + GetChanNumPoints(slot)) : std::vector<int16_t>());
    }
    return s;
  }
  bool operator==(const Seen&) const = default;
};

class OpenRecordingTest : public ReaderTest {
 protected:
  // A two-channel half-second recording, opened as the open command would.
  Seen OpenGood() {
    synth::PatternConfig cfg;
    cfg.channels = 2;
    cfg.duration_s = 0.5;
    const std::string path = dir_.file("good.abf");
    EXPECT_TRUE(synth::WriteSyntheticAbf(path, cfg));
    EXPECT_EQ(OpenRecording(path), 1) << Popups();
    runtime_->ClearTranscript();
    return Seen::Now();
  }
  // The good recording cut after `keep` bytes, as `name`.
  std::string Cut(const std::string& name, std::uintmax_t keep) {
    const std::string path = dir_.file(name);
    std::filesystem::copy_file(dir_.file("good.abf"), path,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(path, keep);
    return path;
  }
  static int Errors(const std::string& popups) {
    int n = 0;
    for (size_t at = popups.find("Error: "); at != std::string::npos; at = popups.find("Error: ", at + 1))
      ++n;
    return n;
  }
};

// A broken file of each kind opened over a loaded recording: refused with one
// error, and the recording stays as it was (channels, samples, title, view).
TEST_F(OpenRecordingTest, AFailedOpenLeavesThePreviousRecording) {
  const Seen before = OpenGood();
  ASSERT_EQ(before.kind, 1);
  ASSERT_EQ(before.names.size(), 2u);
  ASSERT_NE(before.title, kTitleNoFile);

  synth::PatternConfig cfg;
  cfg.channels = 3;
  cfg.duration_s = 0.2;
  ASSERT_TRUE(synth::WriteSyntheticScp(dir_.file("whole.scp"), cfg, 713));
  std::string scpBytes = testing_support::ReadAll(dir_.file("whole.scp"));
  const std::string scpShort = File("short.scp", scpBytes.substr(0, scpBytes.size() - 10));
  std::string text17;
  for (int i = 0; i < 17; ++i) text17 += "1 ";
  text17 += "\n";

  struct Case {
    const char* what;
    std::string path;
    const char* format;  // forced row; null: by the file
    const char* error;   // the one error box's text begins so
  } cases[] = {
      {"ABF without a header", File("stub.abf", "ABF 1.8"), nullptr, "Error: file read error - fileHeader size"},
      {"ABF cut in its data", Cut("cut.abf", std::filesystem::file_size(dir_.file("good.abf")) - 100),
       nullptr, "Error: File read error - data section"},
      {"ABF that is not one", File("not.abf", "hello world"), "ABF", "Error: Not an ABF file"},
      {"ABF 2 with a broken header", File("broken2.abf", "ABF2" + std::string(600, '\0')), nullptr, "Error: "},
      {"SCP cut in its data", scpShort, nullptr, "Error: File read error - data section"},
      {"SCP without a header", File("stub.scp", "\1\0\0\0"), nullptr, "Error: file read error - fileHeader size"},
      {"SCP that is missing", dir_.file("missing.scp"), nullptr, "Error: file open error - loadPath"},
      {"text of 17 columns", File("wide.txt", text17), nullptr, "Error: "},
      {"text without numbers", File("words.txt", "no numbers here\n"), nullptr, "Error: "},
      {"no known format", File("x.dat", "1 2\n"), nullptr, "Error: file open error - unknown recording format: x.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime_->ClearTranscript();
    const RecordingFormat* forced = c.format ? FindFormatByName(c.format) : nullptr;
    EXPECT_EQ(OpenRecording(c.path, {forced, true}), 0);
    const std::string popups = Popups();
    EXPECT_EQ(Errors(popups), 1) << popups;
    EXPECT_EQ(popups.find(c.error), 0u) << popups;
    EXPECT_TRUE(Seen::Now() == before) << GetFileName() << " " << GetNumRawChannels();
    ExpectConsistentTable();
  }

  // Spike files: a second file that does not read stops the import before the
  // recording is released.
  runtime_->ClearTranscript();
  EXPECT_EQ(ImportSpikeFiles({File("a.spk.txt", "0.1\n0.2\n"), File("b.spk.txt", "none\n")}), -1);
  EXPECT_EQ(Errors(Popups()), 1) << Popups();
  EXPECT_TRUE(Seen::Now() == before);
  ExpectConsistentTable();

  // And the recording still opens over itself afterwards.
  EXPECT_EQ(OpenRecording(dir_.file("good.abf")), 1);
  EXPECT_TRUE(Seen::Now() == before);
}

// Each open command asks with its format's popup and opens the file chosen;
// cancelled, nothing changes.
TEST_F(OpenRecordingTest, OpenCommandsAskAndOpen) {
  const Seen before = OpenGood();
  runtime_->Queue({rt::PopupKind::FileSelect, rt::kNoFileSelected, {}, {}});
  EXPECT_EQ(OpenRecordingCommand(*FindFormatByName("SCP")), 0);
  EXPECT_TRUE(Seen::Now() == before);

  synth::PatternConfig cfg;
  cfg.channels = 3;
  cfg.duration_s = 0.2;
  const std::string scp = dir_.file("rec.scp");
  ASSERT_TRUE(synth::WriteSyntheticScp(scp, cfg, 713));
  runtime_->QueueFile(scp);
  EXPECT_EQ(OpenRecordingCommand(*FindFormatByName("SCP")), 1) << Popups();
  EXPECT_EQ(GetNumRawChannels(), 3);
  EXPECT_EQ(GetFileName(), scp);
  EXPECT_EQ(DataLoaded(), 1);
  EXPECT_NE(GetMainPanelState().title, before.title);
}

}  // namespace
