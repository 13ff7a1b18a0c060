/*
 * Records undoable edits to the channel table. When the outermost Scope opens, it snapshots every
 * slot's metadata, its spike and burst arrays, and the extraction values. When it closes, it diffs
 * that snapshot against the table into a Step that holds only the changed metadata and the changed
 * middle of each array. Steps go onto a bounded done list: Undo applies a step's inverse and moves
 * the step to the redo list, Redo applies it again, and any new step empties the redo list. Apply
 * checks that the table still holds each change's old contents before writing, and a failure to
 * capture or apply wipes the whole history. Serials let IsClean tell whether the table is back at
 * the state marked on saving, and a listener and an observer hear of every change.
 */
#include "analysis/edit_history.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <new>
#include <utility>

#include "analysis/extraction_params.h"

namespace history {

namespace {

// A single static instance, reached through H(), is shared by every function here; depth, before,
// label, extraction and imageMissing only matter while a Scope is open.
struct HistoryState {
  std::deque<Step> done;    // oldest first
  std::vector<Step> undone; // the next redo last
  int depth = 0;            // scopes open
  Image before;             // the outermost open scope's image
  std::string label;
  bool extraction = false;
  bool imageMissing = false;  // no room for the image: the step cannot be kept
  std::function<void(Event, const Step&)> listener;
  std::function<void()> observer;
  // Serials start at 1 and only grow, so Current() can use 0 for an empty done list.
  std::uint64_t nextSerial = 1;
  std::uint64_t clean = 0;  // the serial of the newest done step when saved; 0 none
};


HistoryState& H() {
  static HistoryState state;
  return state;
}
// Set when a failure wipes the history. Current() returns 0 or a serial counted up from 1, so
// IsClean stays false until the next MarkClean.
constexpr std::uint64_t kNeverClean = ~std::uint64_t{0};

// The serial of the state the table is in: its newest done step's.
std::uint64_t Current() {
  const HistoryState& h = H();
  return h.done.empty() ? 0 : h.done.back().serial;
}

// The observer hears only that something changed. The listener, through Announce, also gets the
// step.
void Notify() {
  if (H().observer) H().observer();
}

SlotMeta CaptureMeta(int s) {
  SlotMeta m;
  m.usage = GetChanUsage(s);
  m.parent = GetParent(s);
  m.childCount = GetNumChildren(s);
  for (int i = 0; i < 4; ++i) {
    // Links beyond the count are kept too: a fifth child is made but not listed.
    m.children[static_cast<size_t>(i)] = i < m.childCount ? GetChild(s, i) : -1;
  }
  m.name = GetChanName(s);
  m.dataType = GetChanDataType(s);
  m.handEdits = GetChanHandEdits(s);
  m.filtered = GetChanFiltered(s);
  m.numThresh = GetNumThresh(s);
  for (int i = 0; i < 3; ++i) m.thresholds[static_cast<size_t>(i)] = GetThresh(s, i);
  m.numRegions = GetNumRegions(s);
  // At most four regions are kept, and ApplyMeta adds back at most four.
  for (int i = 0; i < m.numRegions && i < 4; ++i) m.regions[static_cast<size_t>(i)] = GetRegion(s, i);
  for (int p = 0; p < kNumAnalysisParams; ++p) m.params[static_cast<size_t>(p)] = GetChanAnalysisParam(s, p);
  m.doubleThresh = GetChanBurstParam(s, 0);
  m.missingThresh = GetChanBurstParam(s, 1);
  m.y = GetY(s);
  m.gain = GetChanGain(s);
  m.offset = GetChanOffset(s);
  m.threshLock = GetChanThreshLock(s);
  return m;
}

std::vector<std::int32_t> CaptureArray(int s, int a) {
  const std::int32_t* p = nullptr;
  int n = 0;
  if (a == kSpikes) {
    p = GetChanSpkPtr(s);
    n = GetChanNumSpikes(s);
  } else {
    // Any array number other than kSpikes and kBurstStarts reads burst ends, and starts and ends
    // both take the burst count.
    p = a == kBurstStarts ? GetChanBstStartsPtr(s) : GetChanBstEndsPtr(s);
    n = GetChanNumBursts(s);
  }
  // A null pointer or a count of 0 or less gives an empty vector, which WriteSpikes and
  // WriteBursts turn back into a count of 0.
  return p && n > 0 ? std::vector<std::int32_t>(p, p + n) : std::vector<std::int32_t>();
}

ExtractionValues CaptureExtraction() {
  return {GetMinSpikes(), GetMinSpikes1(), GetMinSpikes2(), GetPercentageOff()};
}

void RestoreExtraction(const ExtractionValues& v) {
  SetMinSpikes(v[0]);
  SetMinSpikes1(v[1]);
  SetMinSpikes2(v[2]);
  SetPercentageOff(v[3]);
}

// Sets the fields where `from` and `to` differ, so that a setting changed
// outside the history since (a graph's gain) stays as the user left it.
void ApplyMeta(int s, const SlotMeta& from, const SlotMeta& to) {
  // Links have no per-entry diff: all four are rewritten, then the count.
  if (from.children != to.children || from.childCount != to.childCount) {
    for (int i = 0; i < 4; ++i) SetChild(s, i, to.children[static_cast<size_t>(i)]);
    SetNumChildren(s, to.childCount);
  }
  if (from.parent != to.parent) SetParent(s, to.parent);
  if (from.name != to.name) SetChanName(s, to.name);
  if (from.dataType != to.dataType) SetChanDataType(s, to.dataType);
  // Added as a delta from the table's current count, so the count ends at to.handEdits whatever
  // edits happened since.
  if (from.handEdits != to.handEdits) AddChanHandEdits(s, to.handEdits - GetChanHandEdits(s));
  if (from.filtered != to.filtered) SetChanFiltered(s, to.filtered);
  if (from.thresholds != to.thresholds || from.numThresh != to.numThresh) {
    // All three values are read whatever the count: set them, then drop to it.
    ClearThreshs(s);
    for (int i = 0; i < 3; ++i) AddThresh(s, to.thresholds[static_cast<size_t>(i)]);
    // With to.numThresh 1 this runs for i = 3 and 2, dropping two of the three values just added.
    for (int i = 3; i > to.numThresh; --i) ClearOneThresh(s);
  }
  if (from.regions != to.regions || from.numRegions != to.numRegions) {
    ClearRegions(s);
    for (int i = 0; i < to.numRegions && i < 4; ++i) AddRegion(s, to.regions[static_cast<size_t>(i)]);
  }
  for (int p = 0; p < kNumAnalysisParams; ++p) {
    const size_t i = static_cast<size_t>(p);
    if (from.params[i] != to.params[i]) SetChanAnalysisParam(s, p, to.params[i]);
  }
  if (from.doubleThresh != to.doubleThresh || from.missingThresh != to.missingThresh)
    SetChanBurstParams(s, to.doubleThresh, to.missingThresh);
  if (from.y != to.y) SetY(s, to.y);
  if (from.gain != to.gain) SetChanGain(s, to.gain);
  if (from.offset != to.offset) SetChanOffset(s, to.offset);
  if (from.threshLock != to.threshLock) SetChanThreshLock(s, to.threshLock);
  // Usage is handled last. A slot becoming unused loses its spike and burst arrays before it is
  // marked so.
  if (from.usage != to.usage) {
    if (to.usage == 0) {
      FreeChanSpk(s);
      FreeChanBst(s);
    }
    SetChanUsage(s, to.usage);
  }
}

bool WriteSpikes(int s, const std::vector<std::int32_t>& v) {
  const int n = static_cast<int>(v.size());
  // An empty list only zeroes the count and keeps any allocated array.
  if (n == 0) {
    SetChanNumSpikes(s, 0);
    return true;
  }
  // Capacity is ensured before the count is raised and the data copied, so the pointer has room
  // for n entries.
  if (EnsureChanSpkCapacity(s, n) != 1) return false;
  SetChanNumSpikes(s, n);
  std::copy(v.begin(), v.end(), GetChanSpkPtr(s));
  return true;
}

// Burst starts and ends share one count, so they are written together.
bool WriteBursts(int s, const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& ends) {
  // Lists of unequal length write only as many pairs as the shorter holds.
  const int n = static_cast<int>(std::min(starts.size(), ends.size()));
  if (n == 0) {
    SetChanNumBursts(s, 0);
    return true;
  }
  if (n > GetChanBstCapacity(s)) {
    if (AllocBstArrays(s, n) != 1) return false;
  } else {
    SetChanNumBursts(s, n);
  }
  std::copy(starts.begin(), starts.begin() + n, GetChanBstStartsPtr(s));
  std::copy(ends.begin(), ends.begin() + n, GetChanBstEndsPtr(s));
  return true;
}

bool WriteArrays(int s, const std::array<std::vector<std::int32_t>, kNumArrays>& a) {
  // When the spikes cannot be written, the bursts are not tried.
  return WriteSpikes(s, a[kSpikes]) && WriteBursts(s, a[kBurstStarts], a[kBurstEnds]);
}

std::array<std::vector<std::int32_t>, kNumArrays> CaptureArrays(int s) {
  return {CaptureArray(s, kSpikes), CaptureArray(s, kBurstStarts), CaptureArray(s, kBurstEnds)};
}

// Keeps only what lies between the common head and tail. With x = [1,2,3,4] and y = [1,5,4], head
// is 1 and tail is 1, so prefix = 1, before = [2,3], after = [5].
ArrayChange DiffArray(int slot, int a, const std::vector<std::int32_t>& x, const std::vector<std::int32_t>& y) {
  const size_t n = std::min(x.size(), y.size());
  size_t head = 0;
  while (head < n && x[head] == y[head]) ++head;
  size_t tail = 0;
  while (tail < n - head && x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) ++tail;
  ArrayChange c;
  c.slot = slot;
  c.array = a;
  c.prefix = static_cast<std::int32_t>(head);
  c.before.assign(x.begin() + static_cast<std::ptrdiff_t>(head), x.end() - static_cast<std::ptrdiff_t>(tail));
  c.after.assign(y.begin() + static_cast<std::ptrdiff_t>(head), y.end() - static_cast<std::ptrdiff_t>(tail));
  return c;
}

void Announce(Event event, const Step& applied) {
  if (H().listener) H().listener(event, applied);
  Notify();
}

void PushDone(Step step) {
  HistoryState& h = H();
  h.done.push_back(std::move(step));
  while (h.done.size() > kMaxSteps) h.done.pop_front();
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool Step::ChangesLayout() const {
  for (const MetaChange& m : meta) {
    if (m.before.usage != m.after.usage || m.before.parent != m.after.parent ||
        m.before.childCount != m.after.childCount || m.before.children != m.after.children ||
        m.before.name != m.after.name)
      return true;
  }
  return false;
}

// An estimate from sizeof and the vectors' and strings' capacities, not their sizes.
std::size_t Step::Bytes() const {
  std::size_t bytes = sizeof(Step) + label.capacity();
  for (const MetaChange& m : meta) bytes += sizeof(MetaChange) + m.before.name.capacity() + m.after.name.capacity();
  for (const ArrayChange& a : arrays)
    bytes += sizeof(ArrayChange) + (a.before.capacity() + a.after.capacity()) * sizeof(std::int32_t);
  return bytes;
}

Image CaptureImage() {
  Image image;
  for (int s = 0; s < kMaxSlots; ++s) {
    image.meta[static_cast<size_t>(s)] = CaptureMeta(s);
    // Unused slots without array storage keep empty arrays in the image.
    if (GetChanUsage(s) == 0 && GetChanSpkCapacity(s) == 0 && GetChanBstCapacity(s) == 0) continue;
    for (int a = 0; a < kNumArrays; ++a)
      image.arrays[static_cast<size_t>(s)][static_cast<size_t>(a)] = CaptureArray(s, a);
  }
  image.extraction = CaptureExtraction();
  return image;
}

void RestoreImage(const Image& image) {
  for (int s = 0; s < kMaxSlots; ++s) {
    const size_t i = static_cast<size_t>(s);
    // Arrays go in first. ApplyMeta then frees them for a slot the image marks unused while the
    // table has it in use.
    WriteArrays(s, image.arrays[i]);
    const SlotMeta now = CaptureMeta(s);
    // The diff runs from the table as it is now, so only fields that differ from the image are
    // set.
    ApplyMeta(s, now, image.meta[i]);
  }
  RestoreExtraction(image.extraction);
}

Step Diff(const Image& before, const Image& after) {
  Step step;
  for (int s = 0; s < kMaxSlots; ++s) {
    const size_t i = static_cast<size_t>(s);
    for (int a = 0; a < kNumArrays; ++a) {
      const auto& x = before.arrays[i][static_cast<size_t>(a)];
      const auto& y = after.arrays[i][static_cast<size_t>(a)];
      // Whole arrays are compared first, so an unchanged array costs no ArrayChange.
      if (x != y) step.arrays.push_back(DiffArray(s, a, x, y));
    }
    if (!(before.meta[i] == after.meta[i])) step.meta.push_back({s, before.meta[i], after.meta[i]});
  }
  if (before.extraction != after.extraction) {
    step.extractionChanged = true;
    step.extractionBefore = before.extraction;
    step.extractionAfter = after.extraction;
  }
  return step;
}

// The prefix stays as it is, since both sides of a change share it. extractionChanged is copied
// unchanged.
Step Inverse(const Step& step) {
  Step inv = step;
  for (MetaChange& m : inv.meta) std::swap(m.before, m.after);
  for (ArrayChange& a : inv.arrays) std::swap(a.before, a.after);
  std::swap(inv.extractionBefore, inv.extractionAfter);
  return inv;
}

// The change's old middle replaced by its new one; false, and v untouched,
// when v does not hold the old middle where the change says.
bool Splice(std::vector<std::int32_t>& v, const ArrayChange& c) {
  if (c.prefix < 0) return false;
  const size_t end = static_cast<size_t>(c.prefix) + c.before.size();
  // The old middle must lie within v and match entry for entry. Otherwise v is left untouched.
  if (end > v.size() || !std::equal(c.before.begin(), c.before.end(), v.begin() + c.prefix)) return false;
  const auto at = v.begin() + c.prefix;
  v.erase(at, at + static_cast<std::ptrdiff_t>(c.before.size()));
  v.insert(v.begin() + c.prefix, c.after.begin(), c.after.end());
  return true;
}

bool Apply(const Step& step) {
  // Every new array from the table as it is, checked first: a table that does
  // not hold the step's start is left alone.
  std::vector<std::pair<int, std::array<std::vector<std::int32_t>, kNumArrays>>> slots;
  // Splices go into copies of each touched slot's arrays, one copy per slot however many changes
  // name it. Nothing is written until every splice has matched.
  for (const ArrayChange& c : step.arrays) {
    auto it = std::find_if(slots.begin(), slots.end(), [&](const auto& p) { return p.first == c.slot; });
    if (it == slots.end()) {
      slots.emplace_back(c.slot, CaptureArrays(c.slot));
      it = slots.end() - 1;
    }
    std::vector<std::int32_t>& v = it->second[static_cast<size_t>(c.array)];
    if (!Splice(v, c)) return false;
  }
  // A slot's usage or child count differing from the step's start means the table is not where the
  // step begins.
  for (const MetaChange& m : step.meta)
    if (GetChanUsage(m.slot) != m.before.usage || GetNumChildren(m.slot) != m.before.childCount) return false;

  // Only now is the table written: arrays first, then metadata, then extraction values.
  for (const auto& [slot, arrays] : slots)
    if (!WriteArrays(slot, arrays)) return false;
  for (const MetaChange& m : step.meta) ApplyMeta(m.slot, m.before, m.after);
  if (step.extractionChanged) RestoreExtraction(step.extractionAfter);
  return true;
}

bool ApplyToImage(Image& image, const Step& step) {
  Image next = image;
  for (const ArrayChange& c : step.arrays) {
    // Out-of-range slot or array numbers reject the step, and the image stays as it was, because
    // all work is done on the copy next.
    if (c.slot < 0 || c.slot >= kMaxSlots || c.array < 0 || c.array >= kNumArrays) return false;
    std::vector<std::int32_t>& v = next.arrays[static_cast<size_t>(c.slot)][static_cast<size_t>(c.array)];
    if (!Splice(v, c)) return false;
  }
  for (const MetaChange& m : step.meta) {
    if (m.slot < 0 || m.slot >= kMaxSlots) return false;
    next.meta[static_cast<size_t>(m.slot)] = m.after;
  }
  if (step.extractionChanged) next.extraction = step.extractionAfter;
  image = std::move(next);
  return true;
}

Scope::Scope(std::string label, bool extraction) {
  HistoryState& h = H();
  // Nested scopes only count depth, so their edits fold into the outermost scope's single step.
  if (h.depth++ > 0) return;
  h.label = std::move(label);
  h.extraction = extraction;
  h.imageMissing = false;
  try {
    h.before = CaptureImage();
  } catch (const std::bad_alloc&) {
    h.before = Image{};
    h.imageMissing = true;
  }
}

Scope::~Scope() {
  HistoryState& h = H();
  if (--h.depth > 0) return;
  try {
    // Taken into the catch below, the same path as running out of memory during the diff.
    if (h.imageMissing) throw std::bad_alloc();
    Step step = Diff(h.before, CaptureImage());
    h.before = Image{};
    // A scope that changed nothing records no step and leaves the redo list alone.
    if (step.Empty()) return;
    step.label = h.label;
    step.extraction = h.extraction;
    step.time = NowMs();
    step.serial = h.nextSerial++;
    // A new edit ends the redo branch.
    h.undone.clear();
    PushDone(std::move(step));
    Announce(Event::Done, h.done.back());
  } catch (const std::bad_alloc&) {
    // Without room for the step the older ones no longer lead back from here.
    h.before = Image{};
    // The clean mark is set after Clear, which would otherwise reset it to 0 and call the empty
    // history clean.
    Clear();
    h.clean = kNeverClean;
  }
}

bool CanUndo() { return !H().done.empty(); }
bool CanRedo() { return !H().undone.empty(); }
std::string UndoLabel() { return CanUndo() ? H().done.back().label : std::string(); }
std::string RedoLabel() { return CanRedo() ? H().undone.back().label : std::string(); }
const Step* UndoStep() { return CanUndo() ? &H().done.back() : nullptr; }
const Step* RedoStep() { return CanRedo() ? &H().undone.back() : nullptr; }

int Undo() {
  HistoryState& h = H();
  if (h.done.empty()) return 0;
  // The inverse swaps before and after, so Apply checks that the table matches the step's end
  // state.
  const Step inverse = Inverse(h.done.back());
  // A table that no longer matches cannot be stepped back safely through older steps either, so
  // the whole history goes.
  if (!Apply(inverse)) {
    Clear();
    h.clean = kNeverClean;
    return -1;
  }
  h.undone.push_back(std::move(h.done.back()));
  h.done.pop_back();
  // The listener gets the inverse, the change that was actually made to the table.
  Announce(Event::Undone, inverse);
  return 1;
}

int Redo() {
  HistoryState& h = H();
  if (h.undone.empty()) return 0;
  // Redo applies the step as recorded, which requires the table to hold its start state.
  if (!Apply(h.undone.back())) {
    Clear();
    h.clean = kNeverClean;
    return -1;
  }
  PushDone(std::move(h.undone.back()));
  h.undone.pop_back();
  Announce(Event::Redone, h.done.back());
  return 1;
}

void Clear() {
  HistoryState& h = H();
  h.done.clear();
  h.undone.clear();
  // An emptied history counts as clean: Current() is then 0 too.
  h.clean = 0;
  Notify();
}

// A step built elsewhere gets a fresh serial and ends the redo branch. Only the observer is told,
// not the listener.
void Push(Step step) {
  step.serial = H().nextSerial++;
  H().undone.clear();
  PushDone(std::move(step));
  Notify();
}

void MarkClean() { H().clean = Current(); }
// Serials are unique, so undoing back to a saved state is clean again. With a save at serial 5, a
// step 6 and then an undo, Current() is 5 once more.
bool IsClean() { return H().clean == Current(); }

std::size_t UndoDepth() { return H().done.size(); }
std::size_t RedoDepth() { return H().undone.size(); }

std::size_t MemoryBytes() {
  std::size_t bytes = 0;
  for (const Step& s : H().done) bytes += s.Bytes();
  for (const Step& s : H().undone) bytes += s.Bytes();
  return bytes;
}

void SetListener(std::function<void(Event, const Step&)> listener) { H().listener = std::move(listener); }
void SetObserver(std::function<void()> observer) { H().observer = std::move(observer); }

// Unlike Clear, this also restarts serials, ends any open scope count, and drops the listener and
// observer.
void ResetHistory() {
  HistoryState& h = H();
  h.done.clear();
  h.undone.clear();
  h.nextSerial = 1;
  h.clean = 0;
  h.depth = 0;
  h.before = Image{};
  h.label.clear();
  h.listener = nullptr;
  h.observer = nullptr;
}

}  // namespace history
