// Shared set-up of the reader tests: a scripted run-time with the modules
// started as at start-up, in a temporary current directory (where the
// settings file and the intermediate file of text loading go).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "app/startup.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "files/spike_import.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace import_test {

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    runtime_ = &testing_support::InstallScriptedForTest();
    InitModules();
    // A second start-up in one program warns that the settings are read already.
    runtime_->ClearTranscript();
  }
  void TearDown() override {
    FreeResources();
    InitializeSpkFiles(0);
    std::filesystem::current_path(oldCwd_);
  }

  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = dir_.file(name);
    testing_support::WriteAll(path, bytes);
    return path;
  }
  std::string Popups() const { return runtime_->TranscriptText(); }
  static std::vector<int16_t> Samples(int slot) {
    const int16_t* p = GetChanRawDataPtr(slot);
    return p ? std::vector<int16_t>(p, p + GetChanNumPoints(slot)) : std::vector<int16_t>();
  }
  static std::vector<int32_t> Spikes(int slot) {
    const int32_t* p = GetChanSpkPtr(slot);
    return p ? std::vector<int32_t>(p, p + GetChanNumSpikes(slot)) : std::vector<int32_t>();
  }
  // The table agrees with itself after any load, good or bad.
  static void ExpectConsistentTable() {
    EXPECT_EQ(GetNumChannels(), GetNumRawChannels() + GetNumSpkChannels());
    for (int i = 0; i < GetNumRawChannels(); ++i) {
      const int slot = GetRawChannel(i);
      EXPECT_TRUE(GetChanRawDataPtr(slot) != nullptr || GetChanNumPoints(slot) == 0);
    }
  }

  testing_support::TempDir dir_;
  std::filesystem::path oldCwd_;
  rt::ScriptedRuntime* runtime_ = nullptr;
};

}  // namespace import_test
