// A recording written by the generator and loaded as the open command does,
// with SaveDir in a temporary directory, for the export tools' tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/scripted_runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace export_test {

class ExportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = &testing_support::InstallScriptedForTest();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::create_directory(work_.path() / "cwd");
    std::filesystem::current_path(work_.path() / "cwd");  // no settings file to pick up
    InitStatus();
    // Every test starts from reset modules (test main); the settings point at
    // this test's directory.
    InitIniFile();
    SetIniFile(std::string(), 1);
    SetIniZipPath("pkzip");
    SetIniDecimateChan(0);
    SetIniDecimateInt(1.0f);
    runtime_->ClearTranscript();
    InitFileModule();
    InitializeChannels();
    saveDir_ = work_.file("save");
    std::filesystem::create_directory(saveDir_);
    SetIniSavePath(saveDir_);
  }
  void TearDown() override {
    FreeResources();
    FreeHeader();
    std::filesystem::current_path(oldCwd_);
  }

  // Channel c's sample j: distinct, covering negative and positive values.
  static int16_t Sample(int c, int j) {
    return static_cast<int16_t>((static_cast<int64_t>(j) * 7919 + c * 12347) % 65536 - 32768);
  }

  // Writes a recording of the given channel names and samples per channel.
  std::string Write(const std::string& name, const std::vector<std::string>& names, int samples,
                    synth::AbfHeader h = {}, bool isFloat = false) {
    h.channel_names = names;
    const std::string path = work_.file(name);
    if (isFloat) {
      std::vector<std::vector<float>> data(names.size(), std::vector<float>(samples));
      for (size_t c = 0; c < names.size(); ++c)
        for (int j = 0; j < samples; ++j)
          data[c][static_cast<size_t>(j)] = synth::SampleToAbfFloat(Sample(static_cast<int>(c), j));
      EXPECT_TRUE(synth::WriteAbf1Float(path, h, data));
    } else {
      std::vector<std::vector<int16_t>> data(names.size(), std::vector<int16_t>(samples));
      for (size_t c = 0; c < names.size(); ++c)
        for (int j = 0; j < samples; ++j) data[c][static_cast<size_t>(j)] = Sample(static_cast<int>(c), j);
      EXPECT_TRUE(synth::WriteAbf1(path, h, data));
    }
    return path;
  }

  // The open command's load: 1 loaded.
  int Load(const std::string& path) {
    SetFileName(path);
    int result = LoadABFFile(0);
    if (result == 1) DataLoadSuccess(1);
    return result;
  }

  // The auto files, chosen as the choose-files button does.
  void ChooseAutoFiles(const std::vector<std::string>& files) {
    runtime_->QueueFiles(files);
    ASSERT_EQ(SelectAutoFiles(), 1);
    runtime_->ClearTranscript();
  }

  std::vector<int16_t> Samples(int slot) const {
    const int16_t* p = GetChanRawDataPtr(slot);
    return p ? std::vector<int16_t>(p, p + GetChanNumPoints(slot)) : std::vector<int16_t>();
  }
  std::string Saved(const std::string& name) const { return (std::filesystem::path(saveDir_) / name).string(); }
  std::vector<std::string> SavedNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(saveDir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Popups() const { return runtime_->TranscriptText(); }

  rt::ScriptedRuntime* runtime_ = nullptr;
  testing_support::TempDir work_;
  std::filesystem::path oldCwd_;
  std::string saveDir_;
};

// Whether /dev/full is there to make a disk that is full.
inline bool HaveDevFull() {
  std::error_code ec;
  return std::filesystem::is_character_file("/dev/full", ec);
}

#ifndef _WIN32
// While it lives, no file of this process grows past `bytes`: a write beyond
// fails as on a full disk (the signal that would end the process is ignored).
// The export tools write under names of their own making, so a disk that fills
// up cannot be placed on their path beforehand.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
    rlimit limit = old_;
    limit.rlim_cur = std::min(bytes, old_.rlim_max);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_) std::signal(SIGXFSZ, oldHandler_);
  }
  ~FileSizeLimit() {
    if (!active_) return;
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Active() const { return active_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
  bool active_ = false;
};
#endif

}  // namespace export_test
