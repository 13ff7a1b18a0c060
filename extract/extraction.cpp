#include "extract/extraction.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/edit_history.h"
#include "analysis/extraction_params.h"
#include "channels/loaded.h"
#include "platform/status_line.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "settings/settings.h"

namespace {

struct ExtractionState {
  bool writesIniFile = true;
};

ExtractionState& State() {
  static ExtractionState state;
  return state;
}

void StoreIniFile() {
  if (!State().writesIniFile) return;
  WriteIniFile(0);
  ReloadIniFile();
}

// Threshold cursors of raw graph g (raw graph g always shows channel slot g),
// in whatever view is shown: the raw graphs keep their cursors meanwhile. A
// graph beyond this recording's channels shows nothing, whatever cursors an
// earlier recording with more channels left on it.
int RawCursorCount(int g) {
  if (g >= GetNumRawChannels()) return 0;
  return GetCursorCount(GetMainPanel(), GetRawGraph(g));
}

// Nerves are known by the first three letters of the name, all lower or all
// upper case.
bool IsNerve(const std::string& name, const char* lower, const char* upper) {
  std::string head = name.substr(0, 3);
  return head == lower || head == upper;
}

// Hand corrections and filter results live in the spike channels an
// extraction frees: the user decides before they go. True to go ahead.
bool ConfirmReextraction(const std::vector<int>& rawChannels) {
  int edits = 0;
  bool filtered = false;
  std::string names;
  for (int ch : rawChannels) {
    int chEdits = 0;
    bool chFiltered = false;
    for (int i = 0; i < GetNumChildren(ch); ++i) {
      chEdits += GetChanHandEdits(GetChild(ch, i));
      chFiltered = chFiltered || GetChanFiltered(GetChild(ch, i)) != 0;
    }
    if (chEdits == 0 && !chFiltered) continue;
    edits += chEdits;
    filtered = filtered || chFiltered;
    names += (names.empty() ? "" : ", ") + GetChanName(ch);
  }
  if (edits == 0 && !filtered) return true;
  std::string what;
  if (edits > 0) what = paths::Format("%d hand correction%s", edits, edits == 1 ? "" : "s");
  if (filtered) what += what.empty() ? "filter results" : " and filter results";
  // Saved, they stay in the spike files; the table's copy alone goes.
  const char* fate = history::IsClean() ? "They are saved in the spike files, which stay as they are."
                                        : "These will be lost.";
  return ConfirmLoss("Warning",
                      paths::Format("Extracting again replaces the spike channels of %s, which "
                                    "hold %s.\n%s Extract anyway?",
                                    names.c_str(), what.c_str(), fate)) == 1;
}

}  // namespace

void SetExtractionWritesIniFile(bool on) { State().writesIniFile = on; }
bool GetExtractionWritesIniFile() { return State().writesIniFile; }

bool ExtDlgHasFirstRegion(const ExtDlgValues& values) {
  for (int order : values.regionOrder)
    if (order == 1) return true;
  return false;
}

std::array<int, 4> OrderedRegions(const std::array<int, 4>& regionOrder, int& count) {
  std::array<std::pair<int, int>, 4> pairs;  // (order number, region)
  for (int i = 0; i < 4; ++i) pairs[static_cast<size_t>(i)] = {regionOrder[static_cast<size_t>(i)], i + 1};
  // The dialog's own exchange sort: equal order numbers keep the outcome of
  // these swaps, not a stable order.
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      if (pairs[i].first > pairs[j].first) std::swap(pairs[i], pairs[j]);
  std::array<int, 4> regions{0, 0, 0, 0};
  count = 0;
  for (const auto& p : pairs)
    if (p.first != 0) regions[static_cast<size_t>(count++)] = p.second;
  return regions;
}

namespace {

// The raw channel the extraction dialog stands for: the active graph's
// channel, or its parent when that is a spike channel.
int ExtDlgChannel() {
  const int ch = GetGraphChan(GetActiveGraph());
  return GetParent(ch) != -1 ? GetParent(ch) : ch;
}

}  // namespace

void ReadExtDlg(const ExtDlgValues& v) {
  int graph = GetActiveGraph();
  const int ch = ExtDlgChannel();

  ClearThreshs(ch);
  ClearRegions(ch);
  int panel = GetMainPanel();
  int control = GetGraph(graph);
  int cursors = GetCursorCount(panel, control);
  for (int i = 1; i <= cursors; ++i)
    AddThresh(ch, static_cast<int>(std::trunc(GetCursorPos(panel, control, i))));

  int count = 0;
  std::array<int, 4> regions = OrderedRegions(v.regionOrder, count);
  for (int i = 0; i < count; ++i) AddRegion(ch, regions[static_cast<size_t>(i)]);

  SetChanAnalysisParam(ch, kMaxISI, v.maxISI);
  SetChanAnalysisParam(ch, kMinBD, v.minBD);
  SetChanAnalysisParam(ch, kMinSpikes, v.minSpikes);
  SetMinSpikes(v.minSpikes);
  SetMinSpikes1(v.minSpikes1);
  SetMinSpikes2(v.minSpikes2);
  SetChanAnalysisParam(ch, kMinISI, v.minISI);
  SetChanAnalysisParam(ch, kIdealSpikeWidth, v.idealSpikeWidth);
  SetChanAnalysisParam(ch, kMaxSpikes, v.maxSpikes);
  SetChanAnalysisParam(ch, kICChecked, v.special[0]);
  SetChanAnalysisParam(ch, kVDChecked, v.special[1]);
  SetChanAnalysisParam(ch, kAhead, v.special[2]);
  SetChanAnalysisParam(ch, kBehind, v.special[3]);
  SetPercentageOff(v.percentageOff);
}

int ExtDlgConfirm(const ExtDlgValues& values, const std::function<void()>& hideDialog) {
  if (!ExtDlgHasFirstRegion(values)) {
    MessagePopup("Notice", "You must select at least one region to extract!");
    return -1;
  }
  if (!CheckAnalysisRange()) return -1;
  {
    // The values stored go back with the channels when the step is undone.
    history::Scope step("Extract Channel", true);
    ReadExtDlg(values);
    StoreIniFile();
    if (hideDialog) hideDialog();
    // The channel the values went into (a slot, not the graph that shows it).
    ExtractChannel(ExtDlgChannel());
    if (values.adjustBursts) AdjustBursts();
  }
  EnterExtMode(1);
  return 1;
}

int ExtractChannel(int ch) {
  ClearChildren(ch);
  int result = FindSpikes(ch);
  FindBursts(ch);
  return result;
}

int ExtractAll() {
  if (!CheckAnalysisRange()) return -1;
  if (DataLoaded() > 2) {
    // Spike files hold no signal: only their bursts can be found again.
    history::Scope step("Find Bursts");
    for (int i = 0; i < GetNumRawChannels(); ++i) {
      int ch = GetRawChannel(i);
      if (GetNumChildren(ch) > 0) {
        FindBursts(ch);
        ProcessDrawEvents();
      }
    }
    return 1;
  }

  struct Candidate {
    int graph;
    int thresholds;
    int regions;
  };
  std::vector<Candidate> candidates;
  for (int g = 0; g < kMaxRawChannels; ++g) {
    int cursors = RawCursorCount(g);
    if (cursors < 1) continue;
    Candidate c{g, GetNumThresh(g), GetNumRegions(g)};
    if (cursors != c.thresholds) {
      MessagePopup("Notice",
                   paths::Format("Channel not set up!\nChannel %d (%s) has %d threshold cursor%s "
                                 "but %d stored threshold%s.",
                                 g, GetChanName(g).c_str(), cursors, cursors == 1 ? "" : "s",
                                 c.thresholds, c.thresholds == 1 ? "" : "s"));
      return -1;
    }
    candidates.push_back(c);
  }
  if (candidates.empty()) {
    MessagePopup("Notice", "There are no channels to extract!");
    return -1;
  }
  for (const Candidate& c : candidates) {
    if (c.thresholds < 1 || c.regions < 1 || c.regions != c.thresholds) {
      MessagePopup("Notice", "At least one channel is not set up!");
      return -1;
    }
  }

  std::vector<int> channels;
  for (const Candidate& c : candidates) channels.push_back(c.graph);
  if (!ConfirmReextraction(channels)) return 0;

  StoreIniFile();
  {
    history::Scope step("Extract All", true);
    for (const Candidate& c : candidates) ExtractChannel(c.graph);
  }
  ProcessDrawEvents();
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  return 1;
}

void DoExtraction2() {
  int ch = GetGraphChan(GetActiveGraph());
  if (GetChanDataType(ch) == 1) ch = GetParent(ch);
  history::Scope step("Find Bursts");
  FindBursts(ch);
}

void AdjustBursts() {
  int pd = -1, py = -1, lv = -1, mv1 = -1, mv2 = -1;
  // Ascending slots: a later match replaces an earlier one.
  for (int s = 0; s < kMaxSlots; ++s) {
    std::string name = GetChanName(s);
    int first = GetChild(s, 0);
    int second = GetChild(s, 1);
    if (IsNerve(name, "pdn", "PDN") && first != -1) pd = first;
    if (IsNerve(name, "pyn", "PYN") && first != -1 && second != -1) py = first;
    if (IsNerve(name, "lvn", "LVN") && first != -1) lv = first;
    if (IsNerve(name, "mvn", "MVN") && first != -1) {
      // Both come from the same (latest) mvn channel, so a later mvn channel
      // without a second child leaves no stale mv2 of an earlier one.
      mv1 = first;
      mv2 = second;
    }
  }
  if (pd == -1) {
    // Without a pd nerve the lvn's second unit stands in for PD: the first
    // lvn channel that has one.
    for (int s = 0; s < kMaxSlots; ++s) {
      if (IsNerve(GetChanName(s), "lvn", "LVN") && GetChild(s, 1) != -1) {
        pd = GetChild(s, 1);
        break;
      }
    }
  }
  // The user hears what the command did, or why it did nothing.
  if (pd == -1 || lv == -1) {
    SetStatusMsg("Adjust Bursts needs a PD unit (on pdn, or lvn's second unit) and an lvn unit: "
                 "nothing changed", 0, 0, 0, nullptr);
    return;
  }

  history::Scope step("Adjust Bursts");
  bool redone = false;
  int removed = 0;
  std::string units;
  for (int i = 0; i < GetNumSpkChannels(); ++i) {
    int f = GetSpkChannel(i);
    if (f == pd || f == py || f == lv || f == mv1 || f == mv2) continue;
    const int before = GetChanNumSpikes(f);
    if (!DeleteBurst(pd, lv, f)) continue;
    redone = true;
    const int gone = before - GetChanNumSpikes(f);
    if (gone <= 0) continue;
    removed += gone;
    units += paths::Format("%s%s %d", units.empty() ? "" : ", ", UnitName(f).c_str(), gone);
  }
  if (redone) DrawAllGraphs();
  SetStatusMsg(removed > 0 ? paths::Format("Adjust Bursts removed %d spikes inside %s's bursts: %s",
                                           removed, UnitName(pd).c_str(), units.c_str())
                           : paths::Format("Adjust Bursts: no spike of another unit lay inside %s's "
                                           "bursts; nothing changed",
                                           UnitName(pd).c_str()),
               0, 0, 0, nullptr);
}
