// The SCP reader: header layouts by version, divisors, names, start, and
// crafted bad files.
#include <cstring>

#include "files/scp_file.h"
#include "tests/files/import_fixture.h"
#include "tools/synth_abf.h"
#include "tools/synth_formats.h"

namespace {

using import_test::ReaderTest;

// Load points the shared file name at a path before calling the SCP reader, which reads that name.
// Write fails the test, without stopping it, if the synthetic writer fails.
class ScpTest : public ReaderTest {
 protected:
  int Load(const std::string& path) {
    SetFileName(path);
    return LoadSCPFile(0);
  }
  std::string Write(const synth::ScpHeader& h, const std::vector<std::vector<int16_t>>& data,
                    const std::string& name = "rec.scp") {
    std::string path = dir_.file(name);
    EXPECT_TRUE(synth::WriteScp(path, h, data));
    return path;
  }
};

// Divisors from 713 on; the text area at 128, 144 or 224 by version.
TEST_F(ScpTest, HeaderLayoutsByVersion) {
  struct Case {
    int version;
    bool divides;
  } cases[] = {{712, false}, {713, true}, {730, true}, {731, true}, {733, true}, {734, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    synth::ScpHeader h;
    h.version = c.version;
    h.names = {"lvn", "pdnXY"};
    h.comment = "";
    h.divisors = {2, 1};
    // Both channels get the same values, so the divided and undivided channels can be compared
    // directly.
    const std::string path = Write(h, {{-7, 7, 100}, {-7, 7, 100}});
    // Values as stored: the writer multiplies by the divisor where the file has one.
    std::string bytes = testing_support::ReadAll(path);
    if (!c.divides) {
      // Overwrite the data with the raw values, so the divisors' absence shows.
      ASSERT_EQ(Load(path), 1) << Popups();
      EXPECT_EQ(Samples(0), (std::vector<int16_t>{-7, 7, 100}));
    } else {
      // The data are the last 12 bytes: 2 channels x 3 frames x 2 bytes, interleaved by frame, so
      // channel 0 reads -7, 7, 101 and channel 1 the same.
      const size_t data = bytes.size() - 12;
      const int16_t raw[6] = {-7, -7, 7, 7, 101, 101};
      std::memcpy(&bytes[data], raw, sizeof raw);
      testing_support::WriteAll(path, bytes);
      ASSERT_EQ(Load(path), 1) << Popups();
      // Channel 0 divides by 2 (-7 to -3, 101 to 50); channel 1's divisor of 1 leaves its values
      // as read.
      EXPECT_EQ(Samples(0), (std::vector<int16_t>{-3, 3, 50}));  // toward zero
      EXPECT_EQ(Samples(1), (std::vector<int16_t>{-7, 7, 101}));
    }
    EXPECT_EQ(GetSCPVersion(), c.version);
    EXPECT_EQ(GetChanName(0), "lvn");
    // Names are kept to four characters: pdnXY becomes pdnX.
    EXPECT_EQ(GetChanName(1), "pdnX");
    // The header size reads 1024 for every version tested.
    EXPECT_EQ(GetSCPHeaderSize(), 1024);
  }
  EXPECT_EQ(Popups(), "");
}

// The text area found by its offset: names placed by hand behind a comment.
// The comment shown keeps 56 characters; the names follow the whole comment.
TEST_F(ScpTest, NamesFollowTheCommentInTheTextArea) {
  const struct {
    int version;
    size_t text;
    std::string comment;
  } cases[] = {{712, 128, "hello"}, {731, 144, "hello"}, {734, 224, "hello"},
               {734, 224, std::string(56, 'a') + std::string(14, 'b')}};
  for (const auto& c : cases) {
    // A 1024-byte header plus 4 bytes of data: one channel of two 16-bit samples. The fields at
    // 12, 16, 20, 92 and 96 are the channel count, rate, total values, comment length and name
    // length, as the bad-file cases below also use them.
    std::string b(1024 + 4, '\0');
    auto put = [&](size_t off, int32_t v) { std::memcpy(&b[off], &v, 4); };
    put(0, 1);
    int16_t version = static_cast<int16_t>(c.version);
    std::memcpy(&b[10], &version, 2);
    put(12, 1);
    put(16, 2500);
    put(20, 2);
    put(56, 1);
    put(92, static_cast<int32_t>(c.comment.size()));
    put(96, 3);
    const std::string text = c.comment + "pdn";
    // The names start after the whole comment, so with the 70-character comment, pdn is found at
    // the text offset plus 70.
    std::memcpy(&b[c.text], text.data(), text.size());
    ASSERT_EQ(Load(File("t.scp", b)), 1) << Popups();
    EXPECT_EQ(GetChanName(0), "pdn") << c.version << " " << c.comment;
    EXPECT_EQ(GetComment(), c.comment.substr(0, 56));
    // A rate of 2500 gives 1000 / 2500 = 0.4 ms per sample.
    EXPECT_FLOAT_EQ(GetTimePerSample(), 0.4f);
    EXPECT_EQ(GetSamplesPerChan(), 2);
  }
}

TEST_F(ScpTest, StartDateTimeAndScale) {
  struct Case {
    int month, day, hour, minute, second;
    int date, time;
  } cases[] = {{1, 11, 0, 5, 3, 2024111, 303}, {11, 1, 10, 0, 0, 2024111, 36000}, {12, 31, 23, 59, 59, 20241231, 86399}};
  for (const Case& c : cases) {
    synth::ScpHeader h;
    h.year = 2024;
    h.month = c.month;
    h.day = c.day;
    h.hour = c.hour;
    h.minute = c.minute;
    h.second = c.second;
    h.rate_hz = 2500;
    h.names = {"a"};
    h.comment = std::string(70, 'c');
    ASSERT_EQ(Load(Write(h, {{1, 2}})), 1) << Popups();
    EXPECT_EQ(GetStartDate(), c.date);
    EXPECT_EQ(GetStartTime(), c.time);
    EXPECT_EQ(GetStartMsec(), 0);
    EXPECT_FLOAT_EQ(GetTimePerSample(), 0.4f);
    // The expected value is exactly representable as a float, so exact equality holds.
    EXPECT_EQ(GetVoltsPerBit(), 0.00244140625f);
    // The 70-character comment is cut to 56.
    EXPECT_EQ(GetComment(), std::string(56, 'c'));
  }
}

// A generated recording reads back sample for sample, and an ABF loaded
// before it is released (its header block and file).
TEST_F(ScpTest, GeneratedRecordingReadsBackAndReleasesThePreviousOne) {
  synth::PatternConfig cfg;
  cfg.duration_s = 0.5;
  cfg.channels = 3;
  // An ABF is loaded first so the test can see its header block released by the SCP load that
  // follows.
  ASSERT_TRUE(synth::WriteSyntheticAbf(dir_.file("a.abf"), cfg));
  SetFileName(dir_.file("a.abf"));
  ASSERT_EQ(LoadABFFile(0), 1);
  ASSERT_GT(GetABFHeaderSize(), 0);

  synth::GeneratedTruth truth;
  ASSERT_TRUE(synth::WriteSyntheticScp(dir_.file("b.scp"), cfg, 713, &truth, 2));
  ASSERT_EQ(Load(dir_.file("b.scp")), 1) << Popups();
  EXPECT_EQ(GetABFHeaderSize(), 0);
  const auto expected = synth::GenerateSamples(cfg);
  ASSERT_EQ(GetNumRawChannels(), 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Samples(c), expected[static_cast<size_t>(c)]) << c;
  EXPECT_EQ(GetChanName(0), "lvn");
  EXPECT_FLOAT_EQ(GetTimePerSample(), truth.ms_per_sample);
  ExpectConsistentTable();
}

TEST_F(ScpTest, BadFilesEndWithAnErrorBox) {
  synth::ScpHeader good;
  good.names = {"a", "b"};
  // A header for two named channels followed by 8 data bytes forms the valid file that each case
  // alters.
  std::vector<char> header = synth::BuildScpHeader(good, 2, 4);
  std::string valid(header.begin(), header.end());
  valid += std::string(8, '\1');
  // Copies the valid file and overwrites width bytes at off with the first width bytes of v.
  auto with = [&](size_t off, int32_t v, size_t width = 4) {
    std::string b = valid;
    std::memcpy(&b[off], &v, width);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* popup;
  } cases[] = {
      {"three bytes", "\1\0\0", 0, "Error: file read error - fileHeader size"},
      {"header size 0", with(0, 0), 0, "Error: file read error - fileHeader size"},
      {"header size -1", with(0, -1), 0, "Error: file read error - fileHeader size"},
      {"header beyond the file", with(0, 0x7fffffff), 0, "Error: file read error - fileHeader"},
      {"17 channels", with(12, 17), 0, "Error: Too Many Channels"},
      {"0 channels", with(12, 0), 0, "Error: Too Few Channels"},
      {"negative channels", with(12, -3), 0, "Error: Too Few Channels"},
      {"rate 0", with(16, 0), 0, "Error: Bad sampling rate - fileHeader"},
      {"data shorter than announced", with(20, 6), 0, "Error: File read error - data section"},
      {"huge total", with(20, 0x7fffffff), 0, "Error: File read error - data section"},
      {"negative total", with(20, -4), 0, "Error: File read error - data section"},
      {"divisor 0", with(60, 0), 0, "Error: Bad channel divisor - fileHeader"},
      {"huge name length", with(96, 0x7fffffff), 1, ""},
      {"huge comment length", with(92, 0x7fffffff), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with a cleared transcript so only its own error box is compared.
    runtime_->ClearTranscript();
    EXPECT_EQ(Load(File("bad.scp", c.bytes)), c.result);
    EXPECT_EQ(Popups(), c.popup[0] ? std::string(c.popup) + "\n" : "");
    ExpectConsistentTable();
    // A failed load must leave no raw channels behind; the huge name and comment lengths still
    // load with no message.
    if (c.result != 1) {
      EXPECT_EQ(GetNumRawChannels(), 0);
    }
  }
  runtime_->ClearTranscript();
  // A missing file fails at open, and the box carries the path and the system's error text.
  EXPECT_EQ(Load(dir_.file("missing.scp")), 0);
  EXPECT_EQ(Popups(), "Error: file open error - loadPath\n" + dir_.file("missing.scp") +
                          ": No such file or directory\n");
}

TEST_F(ScpTest, OpenCommandAsksAndAnswers) {
  synth::ScpHeader h;
  h.names = {"a"};
  const std::string path = Write(h, {{5}});
  // With no file chosen the command returns 0. A chosen file returns 1 and sets the load path to
  // its folder. A chosen file that cannot be opened returns -1.
  runtime_->QueueFile("", rt::kNoFileSelected);
  EXPECT_EQ(OpenSCPFile(0), 0);
  runtime_->QueueFile(path);
  EXPECT_EQ(OpenSCPFile(0), 1);
  EXPECT_EQ(GetFileName(), path);
  EXPECT_EQ(GetCurLoadPath(), dir_.str());
  runtime_->QueueFile(dir_.file("gone.scp"));
  EXPECT_EQ(OpenSCPFile(0), -1);
  // Each of the three calls shows the open dialog with the .scp filter in the transcript before
  // any error.
  EXPECT_EQ(Popups(), "Open Data File: *.scp\nOpen Data File: *.scp\nOpen Data File: *.scp\n"
                      "Error: file open error - loadPath\n" +
                          dir_.file("gone.scp") + ": No such file or directory\n");
}

}  // namespace
