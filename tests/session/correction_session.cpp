/*
 * Drives a fixed correction session through the program's own commands. A synthetic three-channel
 * recording is written, then opened, thresholded and extracted. Numbered corrections are applied
 * one at a time, and the files a save writes are read back as name-to-bytes maps. OpenAndExtract
 * must run first: it leaves the all-extractions view showing, and GraphOf searches that view while
 * ClickAt measures clicks on it.
 */
#include "tests/session/correction_session.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/analysis.h"
#include "channels/channels.h"
#include "display/display.h"
#include "export/spike_files.h"
#include "extract/extraction.h"
#include "session/editing.h"
#include "session/open_recording.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace fs = std::filesystem;

namespace correction {

namespace {

// Copies the slot's spike samples; a slot without a spike array gives an empty vector.
std::vector<int> Spikes(int slot) {
  const int32_t* p = GetChanSpkPtr(slot);
  return p ? std::vector<int>(p, p + GetChanNumSpikes(slot)) : std::vector<int>();
}

// The graph of the all-extractions view that shows spike channel k.
int GraphOf(int k) {
  // Returns the first graph showing k's spike channel, or -1 when no graph of the view shows it.
  for (int g = 0; g < kExtGraphs; ++g)
    if (GetGraphChan(g) == GetSpkChannel(k)) return g;
  return -1;
}

// The first click marks the start of a range and the second deletes the spikes between the two
// samples, both on the same graph.
void DeleteBetween(int k, int from, int to) {
  const int g = GraphOf(k);
  DeleteSpike(g, ClickAt(from));
  DeleteSpike(g, ClickAt(to));
}

// A spike in the middle of the channel's widest gap.
void AddInWidestGap(int k) {
  const std::vector<int> s = Spikes(GetSpkChannel(k));
  // at ends as the index i with the largest s[i + 1] - s[i]; for spikes 100, 200, 500, 600 the
  // gaps are 100, 300 and 100, so at = 1 and the spike goes at 350.
  size_t at = 0;
  for (size_t i = 1; i + 1 < s.size(); ++i)
    if (s[i + 1] - s[i] > s[at + 1] - s[at]) at = i;
  // Makes k's graph active first, because ClickAt measures the click on the active graph.
  SetActiveExtGraph(GraphOf(k));
  AddSpike(GetSpkChannel(k), ClickAt((s[at] + s[at + 1]) / 2));
}

}  // namespace

bool WriteRecording(const std::string& path, double seconds, unsigned seed) {
  synth::PatternConfig cfg;
  cfg.channels = 3;
  cfg.names = {"lvn", "pdn", "pyn"};
  cfg.duration_s = seconds;
  cfg.seed = seed;
  return synth::WriteSyntheticAbf(path, cfg);
}

bool OpenAndExtract(const std::string& path) {
  if (OpenRecording(path) != 1) return false;
  for (int k = 0; k < GetNumRawChannels(); ++k) {
    const int16_t* raw = GetChanRawDataPtr(k);
    const int n = GetChanNumPoints(k);
    // The largest raw sample, or 0 when the channel has no data; a top of 1000 puts the threshold
    // at 600.
    const int top = raw ? *std::max_element(raw, raw + n) : 0;
    SetActiveRawGraph(k);
    AddCursor(GetMainPanel(), GetGraph(k));
    SetCursorPos(GetMainPanel(), GetGraph(k), 1, top * 0.6);
    // Old thresholds and regions are cleared so this one threshold is all the extraction uses.
    ClearThreshs(k);
    ClearRegions(k);
    AddThresh(k, static_cast<int>(top * 0.6));
    AddRegion(k, 1);
  }
  if (ExtractAll() != 1) return false;
  EnterExtAllMode();
  for (int k = 0; k < GetNumSpkChannels(); ++k)
    if (GetChanNumSpikes(GetSpkChannel(k)) < 10) return false;
  return GetNumSpkChannels() == 3;
}

int ClickAt(int sample) {
  SetXPos(sample);
  // With no active graph (negative), graph 0 is measured. The click goes at the plot area's left
  // edge, which lands exactly on the window start; kGraphLeft is the fallback when there is no
  // model or its width is 0.
  const graph::GraphModel* m = GetGraphModel(GetGraph(GetActiveGraph() < 0 ? 0 : GetActiveGraph()));
  return m && m->Attrs().width > 0 ? m->Attrs().left : kGraphLeft;
}

void Correct(int i) {
  const auto spikes = [](int k) { return Spikes(GetSpkChannel(k)); };
  // Undo and redo act on the steps before them: 3 undoes the filter, 5 undoes deletion 4 and 6
  // redoes it. Any i from 11 on is another undo.
  switch (i) {
    case 0: DeleteBetween(0, spikes(0)[2], spikes(0)[5]); break;
    case 1: AddInWidestGap(1); break;
    case 2: FilterBursts(GetSpkChannel(0), GetSpkChannel(2), 0, 50); break;
    case 3: UndoAction(); break;
    case 4: DeleteBetween(2, spikes(2)[0], spikes(2)[4]); break;
    case 5: UndoAction(); break;
    case 6: RedoAction(); break;
    case 7: DeleteBurst(GetSpkChannel(0), GetSpkChannel(1), GetSpkChannel(2)); break;
    case 8: AddInWidestGap(0); break;
    case 9: DeleteBetween(1, spikes(1)[0], spikes(1)[2]); break;
    case 10: UndoAction(); break;
    default: UndoAction(); break;
  }
}

std::map<std::string, std::string> SaveInto(const std::string& dir) {
  fs::create_directories(dir);
  // SaveSpikes writes into the settings' save path, so it is pointed at dir for the call and
  // restored afterwards.
  const std::string old = GetIniSavePath();
  SetIniSavePath(dir);
  SaveSpikes(-1, 1);
  SetIniSavePath(old);
  std::map<std::string, std::string> files;
  // Reads every file in dir in binary, including any that were there before the call.
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

}  // namespace correction
