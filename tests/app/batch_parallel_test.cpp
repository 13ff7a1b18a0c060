// Batch commands side by side over one save directory (GNU parallel) write
// exactly what one command writes running the recordings one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

#ifndef _WIN32
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

bool HaveParallel() {
  return std::system("parallel --version >/dev/null 2>&1") == 0;
}

int Shell(const std::string& command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Every file of a directory by name, with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = ReadAll(e.path().string());
  return files;
}

// Recordings of the demo's four nerves, each its own seed, and the demo
// settings, in a fresh directory.
class BatchParallelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveParallel()) GTEST_SKIP() << "GNU parallel is not installed";
    std::string text = ReadAll(std::string(TARV_SOURCE_DIR) + "/tools/demo/Kelvoro.ini.in");
    for (size_t at; (at = text.find("@DATADIR@")) != std::string::npos;)
      text.replace(at, 9, dir_.str());
    WriteAll(dir_.file("demo.ini"), text);
  }

  std::string MakeRecording(const std::string& name, unsigned seed) {
    synth::PatternConfig cfg;
    cfg.duration_s = 8.0;
    cfg.seed = seed;
    const std::string path = dir_.file(name);
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(synth::WriteSyntheticAbf(path, cfg, nullptr)) << path;
    return path;
  }

  // The batch command's options for a save directory, as a shell word list.
  std::string Batch(const std::string& saveDir) const {
    return std::string(TARV_BATCH_EXE) + " --settings " + dir_.file("demo.ini") + " --save-dir " +
           saveDir + " --phase PD --suspicious skip";
  }

  TempDir dir_;
};

TEST_F(BatchParallelTest, EightRecordingsFourAtATimeWriteWhatOneRunWrites) {
  std::string recordings;
  for (unsigned i = 0; i < 8; ++i) {
    // Appended piece by piece: a chain of + here trips a compiler false alarm.
    std::string name = "r";
    name += std::to_string(i);
    name += ".abf";
    recordings += ' ';
    recordings += MakeRecording(name, 20 + i);
  }
  fs::create_directory(dir_.file("one"));
  fs::create_directory(dir_.file("side"));

  // With the series table: one command's --table, the parallel runs' parts joined.
  ASSERT_EQ(Shell(Batch(dir_.file("one")) + " --table series.csv" + recordings + " >/dev/null 2>&1"), 0);
  ASSERT_EQ(Shell("parallel --will-cite -j 4 " + Batch(dir_.file("side")) + " --table-part {} :::" +
                  recordings + " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(Shell(std::string(TARV_BATCH_EXE) + " --save-dir " + dir_.file("side") +
                  " --join-tables series.csv " + dir_.file("side") + "/*.table-part.csv >/dev/null 2>&1"),
            0);

  auto one = Files(dir_.file("one"));
  const auto side = Files(dir_.file("side"));
  // 8 recordings: 5 units with spike and burst files, statistics and results;
  // the table, its summary, JSON and phase statistics (per recording and
  // across); beside the parallel runs' files, 8 parts.
  EXPECT_EQ(one.size(), 8u * 12u + 5u);
  ASSERT_EQ(side.size(), one.size() + 8u);
  one.erase("series.json");  // its command line differs
  for (const auto& [name, bytes] : one) {
    auto it = side.find(name);
    ASSERT_NE(it, side.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs";
  }
}

// Two recordings of one name from two folders save under the same names: run
// side by side, each file is one run's whole file, never a mix of both.
TEST_F(BatchParallelTest, SameNamesFromTwoFoldersLeaveWholeFiles) {
  const std::string a = MakeRecording("a/rec.abf", 31);
  const std::string b = MakeRecording("b/rec.abf", 32);
  fs::create_directory(dir_.file("from-a"));
  fs::create_directory(dir_.file("from-b"));
  ASSERT_EQ(Shell(Batch(dir_.file("from-a")) + " " + a + " >/dev/null 2>&1"), 0);
  ASSERT_EQ(Shell(Batch(dir_.file("from-b")) + " " + b + " >/dev/null 2>&1"), 0);
  const auto fromA = Files(dir_.file("from-a"));
  const auto fromB = Files(dir_.file("from-b"));

  for (int round = 0; round < 3; ++round) {
    const std::string side = dir_.file("side" + std::to_string(round));
    fs::create_directory(side);
    ASSERT_EQ(Shell("parallel --will-cite -j 2 " + Batch(side) + " {} ::: " + a + " " + b + " " + a +
                    " " + b + " >/dev/null 2>&1"),
              0);
    const auto written = Files(side);
    EXPECT_EQ(written.size(), fromA.size());  // no temporary file left behind
    for (const auto& [name, bytes] : written) {
      const bool whole = (fromA.count(name) && fromA.at(name) == bytes) ||
                         (fromB.count(name) && fromB.at(name) == bytes);
      EXPECT_TRUE(whole) << name << " is neither run's file";
    }
  }
}

}  // namespace
#endif
