// The batch command's --export and --decimate: the same files and log texts
// as the window's tools, and their failures in the exit status.
#include "export/export_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/batch.h"
#include "tests/export/export_fixture.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;

namespace {

// Each test gets the fixture's temporary save directory and settings, and runs the batch command
// in-process with its output captured in two streams.
class ExportBatchTest : public export_test::ExportFixture {
 protected:
  // Clears both streams first, so each check sees only this run's output, and returns the batch
  // command's exit status.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    testing_support::ResetModules();  // each run starts as a fresh process
    return batch::Run(args, out_, err_, false);
  }
  std::ostringstream out_, err_;
};

// Channel lists accept numbers and names mixed, but refuse an empty list or an empty item. A
// decimate choice is a step, optionally followed by one channel, so a word, a negative step, three
// parts or a trailing comma are refused.
TEST(ExportBatchArgs, ChecksTheValues) {
  std::string error;
  EXPECT_TRUE(ParseExportChannels("0,lvn,3", error));
  EXPECT_FALSE(ParseExportChannels("", error));
  EXPECT_FALSE(ParseExportChannels("0,,1", error));
  EXPECT_FALSE(ParseExportChannels("0,", error));
  EXPECT_TRUE(ParseDecimateChoice("0.001", error));
  EXPECT_TRUE(ParseDecimateChoice("0.001,pdn", error));
  EXPECT_FALSE(ParseDecimateChoice("fast", error));
  EXPECT_FALSE(ParseDecimateChoice("-1", error));
  EXPECT_FALSE(ParseDecimateChoice("0.1,1,2", error));
  EXPECT_FALSE(ParseDecimateChoice("0.1,", error));
}

// The channels are written in the order given, and the saved file carries the "1_" prefix. Channel
// 2 of a is pyn, and it lands in slot 1 with its samples unchanged.
TEST_F(ExportBatchTest, ExportWritesTheNamedChannelsOfEveryRecording) {
  const std::string a = Write("a.abf", {"lvn", "pdn", "pyn"}, 500);
  const std::string b = Write("b.abf", {"pyn", "lvn"}, 500);
  EXPECT_EQ(Run({"--save-dir", saveDir_, "--export", "lvn,2", a}), 0) << err_.str();
  EXPECT_EQ(out_.str(), a + " exported\n  " + Saved("1_a.abf") + "\n");
  ASSERT_EQ(Load(Saved("1_a.abf")), 1);
  EXPECT_EQ(GetChanName(0), "lvn");
  EXPECT_EQ(GetChanName(1), "pyn");
  EXPECT_EQ(Samples(1)[7], Sample(2, 7));

  // b has no channel 2: reported, the others still written, exit status 1.
  EXPECT_EQ(Run({"--save-dir", saveDir_, "--export", "lvn,2", b, a}), 1);
  // The skip line for b comes before a's line, so a later file is still processed after a failed
  // one.
  EXPECT_EQ(out_.str(), "** " + b + " ERROR! --> skipped **\n" + a + " exported\n  " +
                            Saved("1_a.abf") + "\n");
  EXPECT_EQ(err_.str(), "Notice: " + b + " has no channel 2\n");
  EXPECT_FALSE(fs::exists(Saved("1_b.abf")));
}

TEST_F(ExportBatchTest, DecimateWritesDecFilesWithTheRangeWhenGiven) {
  synth::AbfHeader h;
  h.sample_interval_us = 50.0f;  // 0.1 ms per sample with two channels
  const std::string a = Write("a.abf", {"lvn", "pdn"}, 20000, h);
  // The channel is given by name, and pdn is slot 1. At 0.1 ms per sample, a 0.001 s step takes
  // every 10th sample, so the second data line is time 0.001 with Sample(1, 10).
  EXPECT_EQ(Run({"--save-dir", saveDir_, "--decimate", "0.001,pdn", a}), 0) << err_.str();
  EXPECT_EQ(out_.str(), a + " decimated --> " + a + ".pdn.dec\n  " + Saved("a.pdn.dec") + "\n");
  std::string text = ReadAll(Saved("a.pdn.dec"));
  EXPECT_NE(text.find("decimate interval (sec)=0.001000\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n0.001000 " + std::to_string(Sample(1, 10)) + "\r\n"), std::string::npos);

  // Channel 1 given by number names the same a.pdn.dec, which is written over. With X1 and X2
  // given, the header holds the range, and the first time printed is 0.499900, one 0.1 ms sample
  // before X1.
  EXPECT_EQ(Run({"--save-dir", saveDir_, "--x1", "0.5", "--x2", "0.6", "--decimate", "0.01,1", a}),
            0);
  text = ReadAll(Saved("a.pdn.dec"));
  EXPECT_NE(text.find("decimate range (X1 X2)= 0.500000 0.600000\r\n0.499900 "), std::string::npos);

  // A step longer than the recording: the panel's notice.
  EXPECT_EQ(Run({"--save-dir", saveDir_, "--decimate", "5,0", a}), 1);
  // The notice uses the file's name alone, while the skip line on stdout uses the full path and
  // has no closing "**".
  EXPECT_EQ(err_.str(), "a.abf: Notice: Selected interval greater than max time in file!\n");
  EXPECT_EQ(out_.str(), "** " + a + " ERROR! --> skipped\n");
}

}  // namespace
