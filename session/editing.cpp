#include "platform/status_line.h"
#include "session/editing.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "analysis/analysis.h"
#include "analysis/edit_history.h"
#include "platform/runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"

namespace {

struct EditState {
  int undo = 0;        // 1 a deletion, 2 an addition can be undone; else none
  int editedGraph = 0;
  int addedSpike = 0;
  // The times the last deletion removed, ascending. Sized to what was taken,
  // so a deletion of any length fits.
  std::vector<std::int32_t> deleted;
};

EditState& State() {
  static EditState state;
  return state;
}

// The graph's plot area as laid out on the panel; the standard one when the
// graph has no model.
void PlotArea(int graphIndex, int& left, int& width) {
  left = kGraphLeft;
  width = kGraphWidth;
  if (const graph::GraphModel* m = GetGraphModel(GetGraph(graphIndex))) {
    if (m->Attrs().width > 0) {
      left = m->Attrs().left;
      width = m->Attrs().width;
    }
  }
}

int SampleOfClick(int graphIndex, int x) {
  int left = 0, width = 0;
  PlotArea(graphIndex, left, width);
  return ClickToSample(x, left, width);
}

// Spike width in samples from the channel's IdealSpikeWidth.
int SpikeWidth(int ch) {
  const float w = static_cast<float>(GetChanAnalysisParam(ch, kIdealSpikeWidth)) / GetTimePerSample();
  return std::isfinite(w) && std::fabs(w) < 2.0e9f ? static_cast<int>(w) : 0;
}

// Index of the first spike at or after t, count when none.
int FirstAtOrAfter(const std::int32_t* s, int n, int t) {
  return static_cast<int>(std::lower_bound(s, s + n, t) - s);
}

void RefindBursts(int ch) {
  const int parent = GetParent(ch);
  if (GetChanNumBursts(ch) > 0 && parent != -1) FindBursts(parent);
}

void Redraw(int graphIndex) {
  ForceRedraw(graphIndex);
  DrawOneGraph(graphIndex, 0);
}

bool IsSpikeChannel(int ch) { return ch >= 0 && GetChanDataType(ch) == 1; }

}  // namespace

int ClickToSample(int x, int plotLeft, int plotWidth) {
  const float secondsPerSample = GetTimePerSample() / 1000;
  const float samplesPerPixel = GetXRange() / secondsPerSample / static_cast<float>(plotWidth);
  const float sample = static_cast<float>(GetXPos()) + static_cast<float>(x - plotLeft) * samplesPerPixel;
  if (!std::isfinite(sample) || std::fabs(sample) >= 2.0e9f) return -1;
  return static_cast<int>(sample);
}

void AddSpike(int ch, int x) {
  if (!IsSpikeChannel(ch)) return;
  EditState& st = State();
  const int w = std::max(SpikeWidth(ch), 1);
  const int h = w / 2;
  int m = SampleOfClick(GetActiveGraph(), x);
  if (m >= GetSamplesPerChan() - h) return;
  if (m < h) m = h + 1;

  const std::int32_t* s = GetChanSpkPtr(ch);
  const int n = s ? GetChanNumSpikes(ch) : 0;
  const int i = s ? FirstAtOrAfter(s, n, m - w - h) : 0;
  // A spike already within one and a half spike widths.
  if (i < n && s[i] <= m + w + h) return;

  SetStatusMsg("Adding Spike and recalculating...", 0, 0, 0, nullptr);
  {
    history::Scope step("Add Spike");
    if (AddNewSpike(ch, m - h) != 1) {
      SetStatusMsg("Idle", 0, 0, 0, nullptr);
      return;
    }
    st.undo = 2;
    st.addedSpike = m - h;
    AddChanHandEdits(ch, 1);
    RefindBursts(ch);
  }

  SetWaitCursor(true);
  Redraw(GetActiveGraph());
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
  SetWaitCursor(false);
}

void DeleteSpike(int graphIndex, int x) {
  EditState& st = State();
  const int ch = GetGraphChan(graphIndex);
  if (!IsSpikeChannel(ch)) return;
  const int w = SpikeWidth(ch);
  const int m = SampleOfClick(graphIndex, x);
  if (m >= GetSamplesPerChan() - w / 2) return;

  if (GetEditRange(0) == -1) {
    SetEditRange(0, m);
    // Arming a deletion forgets what the last one removed.
    st.deleted.clear();
    SetStatusMsg("Set Delete Start...", 0, 0, 0, nullptr);
    return;
  }
  if (m < GetEditRange(0)) return;

  SetStatusMsg("Deleting spikes and recalculating...", 0, 0, 0, nullptr);
  const int start = std::max(GetEditRange(0), 0);
  const int end = m;
  SetEditRange(0, -1);
  SetEditRange(1, -1);

  std::vector<std::int32_t>().swap(st.deleted);
  history::Scope step("Delete Spikes");
  std::int32_t* s = GetChanSpkPtr(ch);
  const int n = s ? GetChanNumSpikes(ch) : 0;
  if (n > 0) {
    const int first = FirstAtOrAfter(s, n, start);
    int last = first;
    while (last < n && s[last] <= end) ++last;
    if (last > first) {
      try {
        st.deleted.assign(s + first, s + last);
      } catch (const std::bad_alloc&) {
        // Without room to keep them the spikes stay: a deletion never loses
        // what its undo would need.
        MessagePopup("Rats!!", "Error allocating spike array");
        SetStatusMsg("Idle", 0, 0, 0, nullptr);
        return;
      }
      st.undo = 1;
      std::copy(s + last, s + n, s + first);
      SetChanNumSpikes(ch, n - (last - first));
      AddChanHandEdits(ch, 1);
    }
  }

  SetWaitCursor(true);
  RefindBursts(ch);
  Redraw(graphIndex);
  SetWaitCursor(false);
  SetStatusMsg("Idle", 0, 0, 0, nullptr);
}

namespace {

// After a step was taken back or made again: a step that made or freed spike
// channels sets the extraction view up again for the channels there are now;
// otherwise the graphs are drawn again.
void ShowHistoryChange(bool layout) {
  EditState& st = State();
  st.undo = -1;
  st.addedSpike = -1;
  std::vector<std::int32_t>().swap(st.deleted);
  SetEditRange(0, -1);
  SetEditRange(1, -1);
  SetWaitCursor(true);
  if (layout && GetDisplayMode() == 1) {
    if (GetNumSpkChannels() == 0) {
      LeaveExtMode();  // nothing extracted is left to show
    } else if (GetDisplayExtAllMode() == 1) {
      EnterExtAllMode();
    } else {
      LeaveExtMode();
      EnterExtMode(1);
    }
  } else {
    DrawAllGraphs();
  }
  SetWaitCursor(false);
}

int RunHistory(bool undo) {
  const history::Step* step = undo ? history::UndoStep() : history::RedoStep();
  if (!step) return 0;
  const bool layout = step->ChangesLayout();
  const std::string label = step->label;
  const int result = undo ? history::Undo() : history::Redo();
  if (result < 0) {
    MessagePopup("Undo",
                 "The spikes and bursts no longer match the steps recorded; the undo history "
                 "has been cleared.");
    return -1;
  }
  ShowHistoryChange(layout);
  SetStatusMsg((undo ? "Undone: " : "Redone: ") + label, 0, 0, 0, nullptr);
  return 1;
}

}  // namespace

int UndoAction() { return RunHistory(true); }
int RedoAction() { return RunHistory(false); }

std::string UndoMenuText() {
  return history::CanUndo() ? "Undo " + history::UndoLabel() : std::string("Undo");
}
std::string RedoMenuText() {
  return history::CanRedo() ? "Redo " + history::RedoLabel() : std::string("Redo");
}

void SetIndex(int graphIndex) { State().editedGraph = graphIndex; }
void SetActionFlag(int value) { State().undo = value; }
int GetActionFlag() { return State().undo; }
int GetEditedGraph() { return State().editedGraph; }
int GetAddedSpike() { return State().addedSpike; }
const std::vector<std::int32_t>& GetDeletedSpikes() { return State().deleted; }
void ResetEditing() { State() = EditState{}; }
