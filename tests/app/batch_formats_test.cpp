// The batch command on SCP files, text recordings and spike files: the loader
// comes from the format table, and the same extraction, saving and analysis run.
#include "app/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/support/fixture.h"
#include "tools/synth_abf.h"
#include "tools/synth_formats.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

class BatchFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    fs::current_path(dir_.path());
    fs::create_directory("out");
    cfg_.duration_s = 20.0;
    cfg_.seed = 3;
    std::string text = ReadAll(std::string(TARV_SOURCE_DIR) + "/tools/demo/Kelvoro.ini.in");
    for (size_t at; (at = text.find("@DATADIR@")) != std::string::npos;) text.replace(at, 9, fs::absolute("out").string());
    WriteAll("demo.ini", text);
  }
  void TearDown() override { fs::current_path(oldCwd_); }
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    testing_support::ResetModules();  // each run starts as a fresh process
    return batch::Run(args, out_, err_, false);
  }

  testing_support::TempDir dir_;
  fs::path oldCwd_;
  synth::PatternConfig cfg_;
  std::ostringstream out_, err_;
};

// An SCP recording of the demo's nerves extracts as its ABF twin does.
TEST_F(BatchFormatsTest, ScpRecordingExtractsLikeItsAbfTwin) {
  ASSERT_TRUE(synth::WriteSyntheticAbf("rec.abf", cfg_));
  ASSERT_TRUE(synth::WriteSyntheticScp("twin.scp", cfg_, 713, nullptr, 2));
  ASSERT_EQ(Run({"--settings", "demo.ini", "rec.abf", "twin.scp"}), 0) << err_.str();
  for (const char* unit : {"lvn.LP", "pdn.PD", "pyn.PY", "mvn.IC", "mvn.VD"}) {
    const std::string a = ReadAll(std::string("out/rec.") + unit + ".spk.txt");
    const std::string b = ReadAll(std::string("out/twin.") + unit + ".spk.txt");
    ASSERT_FALSE(a.empty()) << unit;
    // Same bodies; the headers differ in the recording's name and the date,
    // which SCP files give as year, month and day digits one after the other.
    EXPECT_TRUE(a.substr(a.find("start=")) == b.substr(b.find("start="))) << unit;
    EXPECT_NE(b.find("\r\ndate=2024115\r\n"), std::string::npos) << unit;
  }
}

// A file that begins with "ABF" is an ABF recording whatever its name; text
// recordings take --rate for the rate question.
TEST_F(BatchFormatsTest, InfoOnEveryFormat) {
  cfg_.duration_s = 0.5;
  ASSERT_TRUE(synth::WriteSyntheticAbf("disguised.txt", cfg_));
  ASSERT_TRUE(synth::WriteSyntheticText("rec.asc", cfg_));
  ASSERT_TRUE(synth::WriteSyntheticScp("rec.scp", cfg_, 734));
  ASSERT_EQ(Run({"--settings", "demo.ini", "--info", "--rate", "10000", "disguised.txt", "rec.asc", "rec.scp"}), 0)
      << err_.str();
  const std::string out = out_.str();
  EXPECT_NE(out.find("comment: synthetic recording"), std::string::npos) << out;
  EXPECT_NE(out.find("comment: Text File"), std::string::npos) << out;
  EXPECT_NE(out.find("channel 0: Ch0"), std::string::npos) << out;
  EXPECT_NE(out.find("channel 0: lvn"), std::string::npos) << out;
  EXPECT_EQ(out.find("time per sample: 0.4 ms"), std::string::npos) << out;

  ASSERT_EQ(Run({"--settings", "demo.ini", "--info", "rec.asc"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("time per sample: 0.4 ms"), std::string::npos) << out_.str();
  EXPECT_EQ(Run({"--settings", "demo.ini", "--info", "rec.dat"}), 1);
  EXPECT_NE(err_.str().find("Error: file open error"), std::string::npos) << err_.str();
}

// Spike files of every unit: imported together, analysed against PD and
// written back under their own names.
TEST_F(BatchFormatsTest, SpikeFilesAnalysedAndSavedBack) {
  const auto files = synth::WriteSyntheticSpikeFiles(dir_.str(), "gen", cfg_);
  ASSERT_EQ(files.size(), 5u);
  std::vector<std::string> args = {"--settings", "demo.ini", "--spike-files", "--save-dir", "out",
                                   "--min-spikes", "2", "--phase", "#0", "--suspicious", "skip"};
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(Run(args), 0) << err_.str() << out_.str();
  for (const std::string& f : files) {
    const std::string name = fs::path(f).filename().string();
    EXPECT_TRUE(fs::exists("out/" + name)) << name;
  }
  bool results = false;
  for (const auto& e : fs::directory_iterator("out"))
    results = results || e.path().string().find(".res.txt") != std::string::npos;
  EXPECT_TRUE(results) << out_.str();
  EXPECT_EQ(Run({"--spike-files", "--rate", "0", "x"}), 2);
}

// A long series of short cycles, past 10,000: every burst goes into the
// burst files and every cycle into the results file and the table.
TEST_F(BatchFormatsTest, EveryCycleOfALongRecording) {
  cfg_.cycle_period_s = 0.05;
  cfg_.seed = 1;
  cfg_.duration_s = 619.98;  // ends between two PD bursts, as the recording starts
  synth::GeneratedTruth truth;
  const auto files = synth::WriteSyntheticSpikeFiles(dir_.str(), "long", cfg_, &truth);
  ASSERT_EQ(files.size(), 5u);
  const size_t cycles = truth.cycle_starts.size();
  ASSERT_GT(cycles, 12000u);
  ASSERT_EQ(truth.FindUnit("PD")->burst_starts.size(), cycles);
  // A MaxISI of 15 ms keeps the 50 ms cycles' bursts apart.
  std::string text = ReadAll("demo.ini");
  for (size_t at; (at = text.find("MaxISI = 300")) != std::string::npos;) text.replace(at, 12, "MaxISI = 15");
  WriteAll("short.ini", text);
  std::vector<std::string> args = {"--settings", "short.ini", "--spike-files", "--save-dir", "out",
                                   "--min-spikes", "2", "--phase", "#0", "--table", "long.csv"};
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(Run(args), 0) << err_.str() << out_.str();

  auto lines = [](const std::string& path) {
    const std::string text = ReadAll(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  EXPECT_EQ(lines("out/long.PD.spk.bst.txt"), 4 + cycles);  // four header lines
  std::string results;
  for (const auto& e : fs::directory_iterator("out"))
    if (e.path().string().ends_with(".res.txt")) results = e.path().string();
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(lines(results), 6 + cycles - 1);  // a row for each cycle with a following one
  EXPECT_EQ(lines("out/long.csv"), 1 + cycles * 5);  // every cycle of every channel
}

}  // namespace
