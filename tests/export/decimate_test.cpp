// Decimation: the file's seven header lines and body, the panel's checks,
// the range, the batch and its log, and failed writes.
#include "platform/status_line.h"
#include "export/decimate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "analysis/analysis.h"
#include "export/spike_files.h"
#include "tests/export/export_fixture.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;

namespace {

// Splits text into lines that each end in CR LF. A trailing piece without CR LF fails the test and
// is dropped by the break, so every returned line was complete. Empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Recordings come from the export fixture's Write and are read in through Load. Saved, Popups,
// Sample and SavedNames come from the same fixture.
class DecimateTest : public export_test::ExportFixture {
 protected:
  // One channel at 0.1 ms per sample.
  std::string Recording(bool isFloat = false, const std::string& name = "exp07.abf",
                        const std::string& channel = "lvn", int samples = 20000) {
    // 100 µs per sample makes 20000 samples last 2 s. The start fields become the header's
    // "datafile start" line: 125 s plus 700 ms reads 125.7.
    synth::AbfHeader h;
    h.sample_interval_us = 100.0f;
    h.start_date = 20240115;
    h.start_time_s = 125;
    h.start_millisecs = 700;
    return Write(name, {channel}, samples, h, isFloat);
  }
};

TEST_F(DecimateTest, WritesSevenHeaderLinesAndEveryPthSample) {
  const std::string src = Recording();
  ASSERT_EQ(Load(src), 1);
  // X1 and X2 are set, but the third argument of DecimateFile is 0, so the body still runs over
  // the whole recording. That gives 20000 / 25 = 800 lines after the seven header lines, and the
  // range shows only in the seventh header line.
  SetX1(0.5);
  SetX2(1.25);
  GetChanRawDataPtr(0)[25] = -1234;
  ASSERT_EQ(DecimateFile(0, 25, 0), 1) << Popups();
  const std::vector<std::string> lines = Lines(ReadAll(Saved("exp07.lvn.dec")));
  ASSERT_EQ(lines.size(), 7u + 800u);
  EXPECT_EQ(lines[0], "datafile=" + src);
  EXPECT_EQ(lines[1], "date=20240115");
  EXPECT_EQ(lines[2], "datafile start=125.7");
  EXPECT_EQ(lines[3], "datafile digirate=0.000100");
  EXPECT_EQ(lines[4], "datafile time=2.000000");
  EXPECT_EQ(lines[5], "decimate interval (sec)=0.002500");
  EXPECT_EQ(lines[6], "decimate range (X1 X2)= 0.500000 1.250000");
  EXPECT_EQ(lines[7], "0.000000 " + std::to_string(Sample(0, 0)));
  EXPECT_EQ(lines[8], "0.002500 -1234");
  // The last sample written is 799 × 25 = 19975, at 1.9975 s.
  EXPECT_EQ(lines[7 + 799], "1.997500 " + std::to_string(Sample(0, 19975)));

  ASSERT_EQ(DecimateFile(0, 5, 0), 1);
  EXPECT_EQ(Lines(ReadAll(Saved("exp07.lvn.dec")))[7 + 12345 / 5],
            "1.234500 " + std::to_string(Sample(0, 12345)));
}

// A time is the sample number times the 32-bit seconds per sample, formed in
// double precision, as in the spike files: the same sample, the same text.
// (As 32-bit products, 58350 would read 5.835001 and 99998 9.999801.)
TEST_F(DecimateTest, TimesAgreeWithTheSpikeFiles) {
  // 99999 samples at 0.1 ms reach 9.9998 s, where a 32-bit product would differ in the sixth
  // decimal.
  ASSERT_EQ(Load(Recording(false, "exp07.abf", "lvn", 99999)), 1);
  const struct {
    int sample;
    const char* time;
  } cases[] = {{58350, "5.835000"}, {99998, "9.999800"}, {12345, "1.234500"}, {50000, "5.000000"}};
  const int spk = AllocSpkChannel(0, 4);
  ASSERT_GE(spk, 0);
  SetChanName(spk, "LP");
  for (int i = 0; i < 4; ++i) GetChanSpkPtr(spk)[i] = cases[i].sample;
  ASSERT_EQ(SaveSpikes(-1, 0), 1) << Popups();
  const std::vector<std::string> spikeLines = Lines(ReadAll(Saved("exp07.lvn.LP.spk.txt")));
  ASSERT_EQ(spikeLines.size(), 4u + 4u);

  ASSERT_EQ(DecimateFile(0, 1, 0), 1) << Popups();
  const std::vector<std::string> lines = Lines(ReadAll(Saved("exp07.lvn.dec")));
  ASSERT_EQ(lines.size(), 7u + 99999u);
  for (int i = 0; i < 4; ++i) {
    const auto& c = cases[i];
    const std::string& line = lines[7 + static_cast<size_t>(c.sample)];
    EXPECT_EQ(line, std::string(c.time) + " " + std::to_string(Sample(0, c.sample))) << c.sample;
    EXPECT_EQ(spikeLines[4 + static_cast<size_t>(i)], c.time) << c.sample;
  }
  // A header line that is a 32-bit value stays one: 99999 samples in double
  // would read 9.999900.
  EXPECT_EQ(lines[4], "datafile time=9.999901");
}

TEST_F(DecimateTest, FloatRecordingsWriteTheSampleOver3000) {
  ASSERT_EQ(Load(Recording(true)), 1);
  // -1234 / 3000 printed to six decimals reads -0.411333.
  GetChanRawDataPtr(0)[0] = -1234;
  ASSERT_EQ(DecimateFile(0, 100, 0), 1);
  EXPECT_EQ(Lines(ReadAll(Saved("exp07.lvn.dec")))[7], "0.000000 -0.411333");
}

TEST_F(DecimateTest, RangeRunsFromTruncatedX1ToTruncatedX2AndStopsAtTheEnd) {
  ASSERT_EQ(Load(Recording()), 1);
  struct Case {
    double x1, x2;
    int p;
    std::vector<int> samples;  // first, second, last; count
    size_t count;
  } cases[] = {
      // 0.01 / 0.0001f is just below 100.
      {0.01, 0.02, 10, {99, 109, 199}, 11},
      // X2 past the recording ends at its last sample.
      {1.9995, 50.0, 1, {19994, 19995, 19999}, 6},
      {-3.0, 0.0003, 1, {0, 1, 2}, 3},
  };
  // Each case rewrites the file with the range in use. The text after the space on the first,
  // second and last body lines must equal the recording's samples at the listed positions. In the
  // second case, X2 at 50 s lies past the 2 s end and stops at sample 19999. In the third, the
  // negative X1 starts at sample 0.
  for (const Case& c : cases) {
    SetX1(c.x1);
    SetX2(c.x2);
    ASSERT_EQ(DecimateFile(0, c.p, 1), 1);
    std::vector<std::string> lines = Lines(ReadAll(Saved("exp07.lvn.dec")));
    ASSERT_EQ(lines.size(), 7 + c.count) << c.x1;
    auto sampleOf = [&](const std::string& line) {
      return std::stoi(line.substr(line.find(' ') + 1));
    };
    EXPECT_EQ(sampleOf(lines[7]), Sample(0, c.samples[0]));
    EXPECT_EQ(sampleOf(lines[8]), Sample(0, c.samples[1]));
    EXPECT_EQ(sampleOf(lines.back()), Sample(0, c.samples[2]));
  }
  // X1 above X2 leaves an empty range, and DecimateFile answers -1.
  SetX1(5.0);
  SetX2(1.0);
  EXPECT_EQ(DecimateFile(0, 1, 1), -1);
}

TEST_F(DecimateTest, PanelChecksAnswerInNoticesAndStoreTheSettings) {
  ASSERT_EQ(Load(Recording()), 1);
  DecimateChoice choice;
  // The recording has one channel, so index 1 is out of range. doDecimate refuses it and sets
  // choice.channel back to 0.
  choice.channel = 1;  // the channel count
  choice.samplesPerInterval = 4;
  choice.interval = 0.0004;
  EXPECT_EQ(doDecimate(choice, 0), -1);
  EXPECT_EQ(choice.channel, 0);
  // 20001 samples at 0.1 ms is longer than the 2 s recording. The refusal leaves choice.interval
  // at 1.0.
  choice.samplesPerInterval = 20001;
  EXPECT_EQ(doDecimate(choice, 0), -1);
  EXPECT_EQ(choice.interval, 1.0);
  // With the range in use, X1 not below X2 is refused before anything is stored.
  choice.samplesPerInterval = 4;
  // Each of the three refusals adds one Notice line to the transcript checked below.
  choice.useRange = 1;
  SetX1(5.0);
  SetX2(1.0);
  EXPECT_EQ(doDecimate(choice, 0), -1);
  EXPECT_EQ(Popups(),
            "Notice: Selected channel is not in this file!\n"
            "Notice: Selected interval greater than max time in file!\n"
            "Notice: The analysis range is empty: X1 (5.000 s) must lie below X2 (1.000 s).\n");
  // No output file and no ini file exist after the refusals, so nothing is written or stored until
  // every check passes.
  EXPECT_TRUE(SavedNames().empty());
  EXPECT_FALSE(fs::exists(GetIniFile()));
  choice.useRange = 0;

  // Samples per interval 0 is taken as 1: every sample is written.
  runtime_->ClearTranscript();
  // The interval is zeroed as well, so no stale value from the refused choices gets stored.
  choice.samplesPerInterval = 0;
  choice.interval = 0.0;
  OpenStatusLine();  // as the main panel does
  EXPECT_EQ(doDecimate(choice, 0), 1);
  // On success the status line names the file written and the save directory.
  EXPECT_EQ(runtime_->Status().text, "exp07.lvn.dec saved in " + saveDir_);
  EXPECT_EQ(Lines(ReadAll(Saved("exp07.lvn.dec"))).size(), 7u + 20000u);
  // Only a successful run stores the channel and interval, both in memory and as an ini line with
  // four decimals ended by CR LF.
  EXPECT_EQ(GetIniDecimateChan(), 0);
  EXPECT_EQ(GetIniDecimateInt(), 0.0f);
  EXPECT_NE(ReadAll(GetIniFile()).find("DecimateInterval = 0.0000\r\n"), std::string::npos);
}

// At 0.1 ms per sample, 0.0025 s is 25 samples. 0.00251 s is 25.1 samples and gives the next whole
// count, 26. Zero gives the minimum of one sample, and 1 s gives 10000.
TEST_F(DecimateTest, IntervalAndSamplesPerIntervalFollowEachOther) {
  ASSERT_EQ(Load(Recording()), 1);
  EXPECT_EQ(SamplesForInterval(0.0025), 25);
  EXPECT_EQ(SamplesForInterval(0.00251), 26);
  EXPECT_EQ(SamplesForInterval(0.0), 1);
  EXPECT_EQ(SamplesForInterval(1.0), 10000);
  // IntervalForSamples multiplies in 32-bit float before widening, so the expected value is formed
  // the same way.
  EXPECT_EQ(IntervalForSamples(25), static_cast<double>(DecimateSecondsPerSample() * 25.0f));
}

TEST_F(DecimateTest, ChannelNamesFromTheRecordingStayInSaveDir) {
  ASSERT_EQ(Load(Recording(false, "exp07.abf", "../x")), 1);
  ASSERT_EQ(DecimateFile(0, 100, 0), 1);
  // The slash in the channel name "../x" becomes an underscore while the dots stay, so the output
  // name cannot leave SaveDir.
  EXPECT_EQ(SavedNames(), std::vector<std::string>{"exp07..._x.dec"});
  // An empty SaveDir is the current directory.
  SetIniSavePath("");
  ASSERT_EQ(DecimateFile(0, 100, 0), 1);
  EXPECT_TRUE(fs::exists("exp07..._x.dec"));
}

TEST_F(DecimateTest, BatchLogsEveryAutoFile) {
  const std::string a = Recording(false, "a.abf");
  const std::string b = Write("b.abf", {"lvn", "pdn"}, 20000);
  const std::string missing = work_.file("gone.abf");
  ASSERT_EQ(Load(b), 1);
  // b is loaded first, and choice.channel 1 is its second channel. a has only one channel and
  // fails in the batch, and gone.abf does not exist.
  ChooseAutoFiles({b, a, missing});
  DecimateChoice choice;
  choice.channel = 1;
  choice.samplesPerInterval = 1000;
  choice.interval = 0.1;
  OpenStatusLine();
  EXPECT_EQ(doDecimate(choice, 1), 1);
  // Only the missing file raises a popup. a's failure shows only in the log.
  EXPECT_EQ(Popups(), "Error: file open error - loadPath\n" + missing + ": No such file or directory\n");
  // The status line names the last file saved and where the log was written.
  EXPECT_EQ(runtime_->Status().text,
            "b.pdn.dec saved in " + saveDir_ + ", log in " + Saved("Kelvoro.log"));
  EXPECT_EQ(ReadAll(Saved("Kelvoro.log")),
            "Decimation:\r\n" + b + " decimated --> " + b + ".pdn.dec\r\n** " + a +
                " ERROR! --> skipped\r\n** " + missing + " not found! --> skipped **\r\n");
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"Kelvoro.log", "b.pdn.dec"}));
}

TEST_F(DecimateTest, FailedWritesAreReportedAndLeaveNoPartialFile) {
  const std::string src = Recording(false, "exp07.abf", "lvn", 400000);
  const std::string srcBytes = ReadAll(src);
  ASSERT_EQ(Load(src), 1);
  DecimateChoice choice;
  choice.samplesPerInterval = 1;
  // SaveDir lies below a regular file, so opening the output fails with a not-a-directory reason.
  SetIniSavePath((fs::path(src) / "sub").string());
  EXPECT_EQ(doDecimate(choice, 0), -1);
  EXPECT_EQ(Popups(), "Error: Decimation Cancelled - problem opening file\n" +
                          (fs::path(src) / "sub" / "exp07.lvn.dec").string() + ": " +
                          testing_support::ReasonNotADirectory() + "\n");
#ifndef _WIN32
  {
    runtime_->ClearTranscript();
    SetIniSavePath(saveDir_);
    ASSERT_EQ(doDecimate(choice, 0), 1);
    // The size of a complete output fixes the second limit, one byte short of the whole file.
    const auto whole = static_cast<rlim_t>(ReadAll(Saved("exp07.lvn.dec")).size());
    // The disk fills up while the lines are written, or only when the last
    // buffered lines reach it as the file is closed.
    for (rlim_t limit : {rlim_t{64 * 1024}, whole - 1}) {
      SCOPED_TRACE(limit);
      runtime_->ClearTranscript();
      // An older file of the output's name is planted first. After each failure it still holds
      // "older" and is the only file in SaveDir, so a failed run neither truncates it nor leaves a
      // partial file beside it.
      testing_support::WriteAll(Saved("exp07.lvn.dec"), "older");
      int result = 0;
      {
        // While full is in scope, a write past limit bytes fails with "File too large". The file
        // size limit is dropped again at the closing brace.
        export_test::FileSizeLimit full(limit);
        ASSERT_TRUE(full.Active());
        result = doDecimate(choice, 0);
      }
      EXPECT_EQ(result, -1);
      EXPECT_EQ(Popups(),
                "Error: Decimation Cancelled - problem writing " + Saved("exp07.lvn.dec") + "\n" +
                    Saved("exp07.lvn.dec") + ": File too large\n");
      EXPECT_EQ(SavedNames(), std::vector<std::string>{"exp07.lvn.dec"});
      EXPECT_EQ(ReadAll(Saved("exp07.lvn.dec")), "older");
    }
  }
#endif
  // No run, failed or not, touched the source recording.
  EXPECT_EQ(ReadAll(src), srcBytes);
}

}  // namespace
