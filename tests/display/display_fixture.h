// A headless main panel with a small synthetic recording: "given this
// recording, the display shows this".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "platform/paths.h"
#include "channels/channels.h"
#include "display/display.h"
#include "display/display_internal.h"
#include "files/abf_file.h"
#include "tests/support/fixture.h"

class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = &testing_support::InstallScriptedForTest();
    InitStatus();
    InitializeChannels();
    DisplayInit();
  }
  // Subscriptions outlive DisplayInit; drop the ones a test made.
  void TearDown() override {
    SetDisplayObserver(nullptr);
    SetEditActionResetHandler(nullptr);
  }

  // n raw channels of `samples` samples each, loaded as a loader leaves them,
  // then shown (DataLoadSuccess, DisplayNewFile).
  void Load(int n, int samples, float tps, const std::string& file = "exp-07.abf",
            int kind = 1) {
    FreeSpkChannels();
    FreeRawChannels();
    ASSERT_EQ(AllocRawChannels(n, samples), 1);
    const char* names[] = {"lvn", "mvn", "pyn", "pdn"};
    for (int k = 0; k < n; ++k) {
      SetChanName(k, k < 4 ? std::string(names[k]) : paths::Format("c%d", k));
      int16_t* d = GetChanRawDataPtr(k);
      for (int i = 0; i < samples; ++i) d[i] = static_cast<int16_t>(k * 100 + i % 50);
    }
    SetSamplesPerChan(samples);
    SetTimePerSample(tps);
    SetFileName(file);
    SetStartDate(20240131);
    SetStartTime(3600);
    SetStartMsec(5);
    SetComment("synthetic");
    DataLoadSuccess(kind);
    DisplayNewFile();
  }

  // A spike child of `parent` with its spikes and bursts; region 0 leaves the
  // parent without a region at the child's position.
  int AddSpikeChild(int parent, const std::vector<int>& spikes,
                    const std::vector<std::pair<int, int>>& bursts = {}, int region = 1,
                    const std::string& name = "") {
    if (region > 0) AddRegion(parent, region);
    int slot = AllocSpkChannel(parent, static_cast<int>(spikes.size()));
    EXPECT_GE(slot, 0);
    if (slot < 0) return slot;
    int32_t* p = GetChanSpkPtr(slot);
    for (size_t i = 0; i < spikes.size(); ++i) p[i] = spikes[i];
    if (!bursts.empty()) {
      AllocBstArrays(slot, static_cast<int>(bursts.size()));
      for (size_t i = 0; i < bursts.size(); ++i) {
        GetChanBstStartsPtr(slot)[i] = bursts[i].first;
        GetChanBstEndsPtr(slot)[i] = bursts[i].second;
      }
    }
    if (!name.empty()) SetChanName(slot, name);
    return slot;
  }

  // The graph model of graph `index` of the current mode.
  graph::GraphModel& G(int index) { return *GetGraphModel(GetGraph(index)); }
  const PanelControl& C(ControlRole role) { return *GetPanelControl(GetControlByRole(role)); }

  template <class T>
  std::vector<const T*> PlotsOf(const graph::GraphModel& m) {
    std::vector<const T*> out;
    for (const graph::Plot& p : m.Plots())
      if (const T* t = std::get_if<T>(&p.shape)) out.push_back(t);
    return out;
  }
  std::vector<std::string> Texts(const graph::GraphModel& m) {
    std::vector<std::string> out;
    for (const graph::Text* t : PlotsOf<graph::Text>(m)) out.push_back(t->text);
    return out;
  }

  rt::ScriptedRuntime* runtime = nullptr;
};
