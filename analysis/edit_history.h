// The undo stack of the recording loaded: every command that changes spikes or
// bursts runs inside a history::Scope, which records what the command changed
// as one step. A step keeps, per changed array, only the run that differs
// (the common head and tail are counted, not copied), and per changed slot its
// small settings before and after, so memory follows what changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channels/channels.h"

namespace history {

// A slot's editable settings apart from its arrays.
struct SlotMeta {
  int usage = 0;
  int parent = -1;
  int childCount = 0;
  std::array<int, 4> children{-1, -1, -1, -1};
  std::string name;
  int dataType = 0;
  int handEdits = 0;
  int filtered = 0;
  int numThresh = 0;
  std::array<int, 3> thresholds{0, 0, 0};
  int numRegions = 0;
  std::array<int, 4> regions{0, 0, 0, 0};
  std::array<int, kNumAnalysisParams> params{};
  float doubleThresh = 0.0f;
  float missingThresh = 0.0f;
  double y = 0.0;
  double gain = 0.0;
  double offset = 0.0;
  int threshLock = 0;
  bool operator==(const SlotMeta&) const = default;
};

// The arrays of a slot a step may change.
enum Array { kSpikes = 0, kBurstStarts = 1, kBurstEnds = 2 };
inline constexpr int kNumArrays = 3;

// MinSpikes, MinSpikes_1, MinSpikes_2, PercentageOff.
using ExtractionValues = std::array<int, 4>;

// Everything a step can change, for every slot.
struct Image {
  std::array<SlotMeta, kMaxSlots> meta;
  std::array<std::array<std::vector<std::int32_t>, kNumArrays>, kMaxSlots> arrays;
  ExtractionValues extraction{};
  bool operator==(const Image&) const = default;
};

Image CaptureImage();
// Sets the table to the image: slots, arrays and extraction values.
void RestoreImage(const Image& image);

struct ArrayChange {
  int slot = 0;
  int array = kSpikes;
  std::int32_t prefix = 0;            // entries both share at the head
  std::vector<std::int32_t> before;   // the run that differed, before
  std::vector<std::int32_t> after;    // and after
};

struct MetaChange {
  int slot = 0;
  SlotMeta before;
  SlotMeta after;
};

struct Step {
  std::string label;          // "Delete Spikes", "Extract All", ...
  bool extraction = false;    // made new spike channels from the signal
  std::int64_t time = 0;      // ms since the epoch when it was made
  std::uint64_t serial = 0;   // this run's number of the step (not stored)
  std::vector<MetaChange> meta;
  std::vector<ArrayChange> arrays;
  bool extractionChanged = false;
  ExtractionValues extractionBefore{};
  ExtractionValues extractionAfter{};

  bool Empty() const { return meta.empty() && arrays.empty() && !extractionChanged; }
  // Whether slots appeared, went or were linked differently.
  bool ChangesLayout() const;
  std::size_t Bytes() const;
};

// The step that leads from one image to the other.
Step Diff(const Image& before, const Image& after);
// The step the other way round.
Step Inverse(const Step& step);
// Applies the step to the table, which must hold its `before` state. False
// (nothing changed) when it does not.
bool Apply(const Step& step);

// The same on an image: false (image unchanged) when it does not hold the
// step's start.
bool ApplyToImage(Image& image, const Step& step);

// Runs a command as one step: the outermost scope takes an image when it
// starts and records the difference when it ends; nested scopes join it. A
// command that changed nothing records nothing.
class Scope {
 public:
  explicit Scope(std::string label, bool extraction = false);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// At least this many steps are kept; the oldest go beyond it.
inline constexpr std::size_t kMaxSteps = 10000;

bool CanUndo();
bool CanRedo();
std::string UndoLabel();  // "" when none
std::string RedoLabel();
const Step* UndoStep();   // the step Undo would take back, or null
const Step* RedoStep();
// 1 done; 0 nothing to do; -1 the table no longer matched the step (the
// history is then cleared, the table untouched).
int Undo();
int Redo();
// Forgets every step (another recording opened).
void Clear();
// Records a step already applied (a journal replayed); redo steps go.
void Push(Step step);
std::size_t UndoDepth();
std::size_t RedoDepth();
std::size_t MemoryBytes();

// The table as it stands now is the one saved in the spike files; IsClean
// until a step is made, taken back or made again away from it (back to it by
// undo or redo: clean again). A cleared history is clean (a recording just
// opened); one cleared because a step no longer fitted is not.
void MarkClean();
bool IsClean();

enum class Event { Done, Undone, Redone };
// Told after each recorded, undone or redone step (the journal), with the
// change as made to the table (for Undone: the inverse of the step).
void SetListener(std::function<void(Event, const Step& applied)> listener);
// Told whenever what Undo and Redo offer may have changed (the Edit menu).
void SetObserver(std::function<void()> observer);

// Back to the state before start-up (tests).
void ResetHistory();

}  // namespace history
