// A small recording for the phase-analysis tests: one raw channel and spike
// channels made directly in the channel table with known bursts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "phase/phase.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"

namespace phase_test {

// A burst from start to end with n spikes spread evenly over it (one spike: at start).
struct Burst {
  int start;
  int end;
  int spikes;
};

// Bursts of `length` samples (3 spikes) starting at each of starts.
inline std::vector<Burst> At(const std::vector<int>& starts, int length = 200) {
  std::vector<Burst> out;
  for (int s : starts) out.push_back({s, s + length, 3});
  return out;
}

class PhaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = &testing_support::InstallScriptedForTest();
    InitStatus();
    InitIniFile();
    SetIniSavePath(dir.str());
    InitAnalysisModule();
    InitializeChannels();
    InitFinalModule();
    SetFrequencyAnalysis(0);
    ASSERT_EQ(AllocRawChannels(1, 10), 1);
    // 1 ms per sample, 10 s.
    SetFileName("/data/rec/exp07.abf");
    SetComment("demo comment");
    SetStartTime(36000);
    SetStartMsec(7);
    SetTimePerSample(1.0f);
    SetSamplesPerChan(10000);
    SetX1(0.0);
    SetX2(10.0);
  }

  // A presenter set by a test captures its locals.
  void TearDown() override { SetFinalPanelPresenter(nullptr); }

  // A spike channel of raw channel 0 holding the bursts; its slot.
  static int AddChannel(const std::string& name, const std::vector<Burst>& bursts) {
    std::vector<int32_t> spikes;
    for (const Burst& b : bursts) {
      for (int k = 0; k < b.spikes; ++k) {
        spikes.push_back(b.spikes == 1 ? b.start : b.start + k * (b.end - b.start) / (b.spikes - 1));
      }
    }
    const int slot = AllocSpkChannel(0, static_cast<int>(spikes.size()));
    EXPECT_GE(slot, 0);
    SetChanName(slot, name);
    std::copy(spikes.begin(), spikes.end(), GetChanSpkPtr(slot));
    EXPECT_EQ(AllocBstArrays(slot, static_cast<int>(bursts.size())), 1);
    for (size_t i = 0; i < bursts.size(); ++i) {
      GetChanBstStartsPtr(slot)[i] = bursts[i].start;
      GetChanBstEndsPtr(slot)[i] = bursts[i].end;
    }
    return slot;
  }

  // The hand-checked recording: reference PD with five cycles (periods 1000,
  // 1100, 900, 1000; a single-spike burst), LP with a burst before the first
  // cycle, two in cycle 1 and one after the last, PY with one burst.
  void MakeDemo() {
    pd = AddChannel("PD", {{1000, 1200, 3}, {2000, 2300, 4}, {3100, 3300, 2}, {4000, 4000, 1},
                           {5000, 5200, 3}});
    lp = AddChannel("LP", {{500, 600, 2}, {1300, 1500, 3}, {2500, 2700, 3}, {2900, 2950, 2},
                           {4400, 4600, 3}, {5400, 5600, 3}, {6500, 6600, 2}});
    py = AddChannel("PY", {{3500, 3700, 3}});
  }

  // A reference with uneven bursts and one long cycle (5000 to 7500, put to
  // the user as a possible missing burst); LP and PY have one burst in every
  // cycle, a far-off one in the long cycle, and PY none in the last.
  void MakeUnevenWithLongCycle() {
    pd = AddChannel("PD", {{1000, 1200, 3}, {2000, 2300, 3}, {3100, 3200, 2}, {4000, 4250, 3},
                           {5000, 5800, 5}, {7500, 7800, 4}, {8500, 8600, 3}, {9500, 9700, 3}});
    lp = AddChannel("LP", {{1300, 1500, 3}, {2400, 2700, 4}, {3300, 3500, 3}, {4300, 4600, 3},
                           {6000, 6800, 5}, {7900, 8100, 3}, {8700, 8900, 2}, {9800, 9900, 2}});
    py = AddChannel("PY", {{1500, 1600, 2}, {2500, 2600, 2}, {3500, 3700, 3}, {4500, 4600, 2},
                           {5500, 7000, 4}, {8000, 8200, 3}, {9000, 9100, 2}});
  }

  // The analysis with its trace lines on standard output kept out of the log.
  static int RunQuiet(int reference, const FinalRunOptions& options = {}) {
    testing::internal::CaptureStdout();
    const int result = RunFinalAnalysis(reference, options);
    testing::internal::GetCapturedStdout();
    return result;
  }

  testing_support::TempDir dir;
  rt::ScriptedRuntime* runtime = nullptr;
  int pd = -1, lp = -1, py = -1;
};

// The text a file holds when "\n" is written as "\r\n".
inline std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace phase_test
