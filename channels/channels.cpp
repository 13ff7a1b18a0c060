/*
 * A fixed table of kMaxSlots channel slots, built on first use, where each slot is free (usage 0),
 * a raw channel (usage 1) or a spike channel (usage 2). Every SetChanUsage call rebuilds the
 * ascending lists of raw and spike slots, and index-based lookups go through those lists. Raw
 * slots hold shared sample arrays. Spike slots hold spike and burst vectors sized to their count
 * plus kSpareEntries, and each is linked to a parent raw slot that lists at most four children.
 * Accessors check the slot index first, and analysis parameters go either to one slot or, for slot
 * -1, to the table's defaults.
 */
#include "channels/channels.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "channels/loaded.h"
#include "platform/paths.h"
#include "channels/sample_allocator.h"
#include "platform/runtime.h"

namespace {

using SampleVector = channels_detail::SampleArray<int16_t>;

// The defaults here match what InitChan restores in mode 1. A fresh or scratch slot therefore
// reads as a raw channel with display values 1995, 2.0 and 0.0.
struct ChannelSlot {
  int parent = -1;
  // Only the first childCount entries are meaningful; the rest hold -1 or stale values.
  std::array<int, 4> children{-1, -1, -1, -1};
  int childCount = 0;
  std::string name;
  int dataType = 0;
  int numPoints = 0;
  int numSpikes = 0;
  int numBursts = 0;
  int handEdits = 0;
  int filtered = 0;
  // Shared so that a reader on another thread (the detection preview) keeps
  // the samples it reads alive when the slot lets them go.
  std::shared_ptr<SampleVector> raw;
  std::vector<int32_t> spikes;  // size is the capacity: count plus spare room
  // The two burst vectors are always allocated together at the same size, and numBursts never
  // exceeds the size of bstStarts.
  std::vector<int32_t> bstStarts;
  std::vector<int32_t> bstEnds;
  // At most three thresholds (numThresh) and four regions (numRegions) are kept; entries past each
  // count are ignored.
  std::array<int, 3> thresholds{0, 0, 0};
  int numThresh = 0;
  std::array<int, 4> regions{0, 0, 0, 0};
  int numRegions = 0;
  int threshLock = 0;
  int minISI = 8;
  int idealSpikeWidth = 4;
  int maxSpikes = 500;
  int maxISI = 300;
  int minBD = 2;
  int minSpikes = 2;
  float doubleThresh = 0.5f;
  float missingThresh = 2.0f;
  double yRange = 1995;
  double gain = 2.0;
  double offset = 0.0;
  int icChecked = 0;
  int vdChecked = 0;
  int ahead = 30;
  int behind = 25;
  // AllocSpkChannel uses these as the names of children made while DataLoaded() is below 3.
  std::array<std::string, 4> childNames;
};

// Both lists are derived from usage and hold slot numbers in ascending order; a usage other than 1
// or 2 puts a slot in neither list.
struct Table {
  std::array<ChannelSlot, kMaxSlots> slots;
  std::array<int, kMaxSlots> usage{};
  std::vector<int> rawList;
  std::vector<int> spkList;
  AnalysisDefaults defaults;
};

Table& T() {
  static Table table;
  return table;
}

bool Valid(int slot) { return slot >= 0 && slot < kMaxSlots; }

// Out-of-range slots read as a default record and write to a scratch one, so a
// caller's bad index never touches memory it does not own.
ChannelSlot& S(int slot) {
  if (Valid(slot)) return T().slots[static_cast<size_t>(slot)];
  static ChannelSlot scratch;
  // The scratch record is reset on every bad-index call, so anything written through it is lost at
  // the next one. Unchecked getters such as GetY therefore return the defaults for a bad slot.
  scratch = ChannelSlot();
  return scratch;
}

// Swapping with an empty vector gives the memory back, which clear() alone would not.
void ReleaseVector32(std::vector<int32_t>& v) { std::vector<int32_t>().swap(v); }

}  // namespace

// Replaces every slot, the usage flags, both lists and the analysis defaults at once; the old
// arrays go with the old table.
void ResetChannelTable() { T() = Table{}; }

void InitializeChannels() {
  for (int i = 0; i < kMaxSlots; ++i) InitChan(i, 1);
}

// Leaves usage untouched. Mode 1 also restores the analysis and burst parameters, while mode 0
// keeps whatever the slot last held, so a caller like AllocSpkChannel can copy a parent's values
// over them afterwards.
void InitChan(int slot, int mode) {
  if (!Valid(slot)) return;
  ChannelSlot& c = S(slot);
  c.parent = -1;
  c.children = {-1, -1, -1, -1};
  c.childCount = 0;
  c.name = "Ch" + std::to_string(slot);
  c.dataType = 0;
  c.numPoints = 0;
  c.numSpikes = 0;
  c.numBursts = 0;
  c.handEdits = 0;
  c.filtered = 0;
  // Arrays are released in both modes; at start-up there are none.
  c.raw.reset();
  ReleaseVector32(c.spikes);
  ReleaseVector32(c.bstStarts);
  ReleaseVector32(c.bstEnds);
  if (mode == 1) {
    c.minISI = 8;
    c.idealSpikeWidth = 4;
    c.maxSpikes = 500;
    c.maxISI = 300;
    c.minBD = 2;
    c.minSpikes = 2;
    c.doubleThresh = 0.5f;
    c.missingThresh = 2.0f;
    c.icChecked = 0;
    c.vdChecked = 0;
    c.ahead = 30;
    c.behind = 25;
  }
  c.thresholds = {0, 0, 0};
  c.numThresh = 0;
  c.regions = {0, 0, 0, 0};
  c.childNames = {};
  c.numRegions = 0;
  c.yRange = 1995;
  c.gain = 2.0;
  c.offset = 0.0;
  c.threshLock = 0;
}

// Returns the lowest free slot, or -1 when every slot is in use.
int FirstEmptyChan() {
  for (int i = 0; i < kMaxSlots; ++i)
    if (T().usage[static_cast<size_t>(i)] == 0) return i;
  return -1;
}

int GetChanUsage(int slot) { return Valid(slot) ? T().usage[static_cast<size_t>(slot)] : 0; }

// The whole table is scanned on each call, and the total channel count is updated from both lists.
void SetChanUsage(int slot, int usage) {
  if (!Valid(slot)) return;
  Table& t = T();
  t.usage[static_cast<size_t>(slot)] = usage;
  t.rawList.clear();
  t.spkList.clear();
  for (int i = 0; i < kMaxSlots; ++i) {
    if (t.usage[static_cast<size_t>(i)] == 1) t.rawList.push_back(i);
    if (t.usage[static_cast<size_t>(i)] == 2) t.spkList.push_back(i);
  }
  SetNumChannels(static_cast<int>(t.rawList.size() + t.spkList.size()));
}

int GetNumRawChannels() { return static_cast<int>(T().rawList.size()); }
int GetNumSpkChannels() { return static_cast<int>(T().spkList.size()); }

// The index is a position in the raw list, not a slot number; -1 when it is out of range.
int GetRawChannel(int index) {
  if (index < 0 || index >= GetNumRawChannels()) return -1;
  return T().rawList[static_cast<size_t>(index)];
}

int GetSpkChannel(int index) {
  if (index < 0 || index >= GetNumSpkChannels()) return -1;
  return T().spkList[static_cast<size_t>(index)];
}

int GetParent(int slot) { return Valid(slot) ? S(slot).parent : -1; }
void SetParent(int slot, int parent) {
  if (Valid(slot)) S(slot).parent = parent;
}
int GetNumChildren(int slot) { return Valid(slot) ? S(slot).childCount : 0; }
void SetNumChildren(int slot, int n) {
  if (Valid(slot)) S(slot).childCount = std::clamp(n, 0, 4);
}
int GetChild(int slot, int i) {
  if (!Valid(slot) || i < 0 || i >= S(slot).childCount) return -1;
  return S(slot).children[static_cast<size_t>(i)];
}
// Only the 0..3 range is checked here; childCount is not changed, so a child set past the count
// stays hidden from GetChild.
void SetChild(int slot, int i, int child) {
  if (Valid(slot) && i >= 0 && i < 4) S(slot).children[static_cast<size_t>(i)] = child;
}

std::string GetChildName(int rawSlot, int i) {
  // The slot number is compared with the raw channel count, which matches because AllocRawChannels
  // puts the raw channels in slots 0 to n-1.
  if (rawSlot < 0 || rawSlot >= GetNumRawChannels()) return std::string();
  int child = GetChild(rawSlot, i);
  if (child < 0) return std::string();
  return GetChanName(child);
}

// Children are only unlinked here, not freed; ClearChildren frees them.
void ClearChildLinks(int rawSlot) {
  if (!Valid(rawSlot)) return;
  ChannelSlot& c = S(rawSlot);
  for (int i = 0; i < c.childCount; ++i) SetParent(c.children[static_cast<size_t>(i)], -1);
  c.childCount = 0;
}

void ClearParentLink(int spkSlot) {
  if (!Valid(spkSlot)) return;
  int parent = S(spkSlot).parent;
  if (Valid(parent)) {
    ChannelSlot& p = S(parent);
    for (int i = 0; i < p.childCount; ++i) {
      if (p.children[static_cast<size_t>(i)] != spkSlot) continue;
      // The later children shift down to keep the list packed. For example, children {5, 6, 7}
      // with 6 removed become {5, 7, -1}.
      for (int j = i; j + 1 < p.childCount; ++j)
        p.children[static_cast<size_t>(j)] = p.children[static_cast<size_t>(j + 1)];
      p.childCount--;
      p.children[static_cast<size_t>(p.childCount)] = -1;
      break;
    }
  }
  S(spkSlot).parent = -1;
}

void ClearChildren(int rawSlot) {
  if (!Valid(rawSlot)) return;
  ChannelSlot& c = S(rawSlot);
  // Passing unlink 0 keeps FreeSpkChannel from editing this children array while the loop walks
  // it; the count is zeroed once afterwards instead.
  for (int i = 0; i < c.childCount; ++i) FreeSpkChannel(c.children[static_cast<size_t>(i)], 0);
  c.childCount = 0;
}

std::string GetChanName(int slot) { return Valid(slot) ? S(slot).name : std::string(); }
std::string UnitName(int slot) {
  const int parent = GetParent(slot);
  // A child reads as its parent's name, a dot and its own name, for example "Ch0.PD".
  return parent >= 0 ? GetChanName(parent) + "." + GetChanName(slot) : GetChanName(slot);
}
void SetChanName(int slot, const std::string& name) {
  // Names are cut to four characters.
  if (Valid(slot)) S(slot).name = name.substr(0, 4);
}
int GetChanDataType(int slot) { return Valid(slot) ? S(slot).dataType : 0; }
void SetChanDataType(int slot, int type) {
  if (Valid(slot)) S(slot).dataType = type;
}
int GetChanNumPoints(int slot) { return Valid(slot) ? S(slot).numPoints : 0; }
void SetChanNumPoints(int slot, int n) {
  // The count is clamped to the size of the sample array, so it reads 0 when no array is held.
  if (Valid(slot)) S(slot).numPoints = std::clamp(n, 0, static_cast<int>(S(slot).raw ? S(slot).raw->size() : 0));
}
int GetChanNumSpikes(int slot) { return Valid(slot) ? S(slot).numSpikes : 0; }
void SetChanNumSpikes(int slot, int n) {
  // The count never claims more entries than the array holds.
  if (Valid(slot)) S(slot).numSpikes = std::clamp(n, 0, static_cast<int>(S(slot).spikes.size()));
}
int GetChanNumBursts(int slot) { return Valid(slot) ? S(slot).numBursts : 0; }
void SetChanNumBursts(int slot, int n) {
  // Like the spike count, the burst count is clamped to the burst array's size.
  if (Valid(slot)) S(slot).numBursts = std::clamp(n, 0, static_cast<int>(S(slot).bstStarts.size()));
}

int GetChanHandEdits(int slot) { return Valid(slot) ? S(slot).handEdits : 0; }
void AddChanHandEdits(int slot, int delta) {
  // Hand edits never drop below zero.
  if (Valid(slot)) S(slot).handEdits = std::max(S(slot).handEdits + delta, 0);
}
int GetChanFiltered(int slot) { return Valid(slot) ? S(slot).filtered : 0; }
void SetChanFiltered(int slot, int filtered) {
  if (Valid(slot)) S(slot).filtered = filtered != 0 ? 1 : 0;
}

int16_t* GetChanRawDataPtr(int slot) {
  // The slot must also lie below the total channel count, and the result is null when the slot has
  // no points.
  if (!Valid(slot) || slot >= GetNumChannels()) return nullptr;
  ChannelSlot& c = S(slot);
  return c.numPoints > 0 && c.raw && !c.raw->empty() ? c.raw->data() : nullptr;
}
std::shared_ptr<const int16_t> ShareChanRawData(int slot) {
  if (!GetChanRawDataPtr(slot)) return nullptr;
  const std::shared_ptr<SampleVector>& raw = S(slot).raw;
  // The aliasing constructor shares ownership of the vector while pointing at its first sample, so
  // the pointer stays valid after the slot resets or replaces its array.
  return std::shared_ptr<const int16_t>(raw, raw->data());
}
int32_t* GetChanSpkPtr(int slot) {
  if (!Valid(slot)) return nullptr;
  ChannelSlot& c = S(slot);
  // The result is null whenever the count is zero, even if room is allocated. A writer must
  // therefore set the count before it can get the pointer.
  return c.numSpikes > 0 && !c.spikes.empty() ? c.spikes.data() : nullptr;
}
int32_t* GetChanBstStartsPtr(int slot) {
  if (!Valid(slot)) return nullptr;
  ChannelSlot& c = S(slot);
  return c.numBursts > 0 && !c.bstStarts.empty() ? c.bstStarts.data() : nullptr;
}
int32_t* GetChanBstEndsPtr(int slot) {
  if (!Valid(slot)) return nullptr;
  ChannelSlot& c = S(slot);
  return c.numBursts > 0 && !c.bstEnds.empty() ? c.bstEnds.data() : nullptr;
}
int GetChanSpkCapacity(int slot) {
  return Valid(slot) ? static_cast<int>(S(slot).spikes.size()) : 0;
}
int GetChanBstCapacity(int slot) {
  return Valid(slot) ? static_cast<int>(S(slot).bstStarts.size()) : 0;
}

// Resizing keeps the existing entries and adds kSpareEntries of room beyond n, but numSpikes is
// left unchanged. The call returns 1 when the room is already there, and -1 on a bad slot, a
// negative n or a failed allocation.
int EnsureChanSpkCapacity(int slot, int n) {
  if (!Valid(slot) || n < 0) return -1;
  ChannelSlot& c = S(slot);
  if (static_cast<int>(c.spikes.size()) >= n) return 1;
  try {
    c.spikes.resize(static_cast<size_t>(n) + kSpareEntries, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

void FreeChanRawData(int slot) {
  if (!Valid(slot)) return;
  S(slot).raw.reset();
  S(slot).numPoints = 0;
}
// The samples move out to the caller and the slot is left empty with zero points; PutChanRawData
// gives them back and takes the point count from their size.
std::shared_ptr<RawSamples> TakeChanRawData(int slot) {
  if (!Valid(slot)) return nullptr;
  ChannelSlot& c = S(slot);
  std::shared_ptr<RawSamples> out = std::move(c.raw);
  c.numPoints = 0;
  return out;
}

void PutChanRawData(int slot, std::shared_ptr<RawSamples> samples) {
  if (!Valid(slot)) return;
  ChannelSlot& c = S(slot);
  c.raw = std::move(samples);
  c.numPoints = c.raw ? static_cast<int>(c.raw->size()) : 0;
}

void FreeChanSpk(int slot) {
  if (!Valid(slot)) return;
  ReleaseVector32(S(slot).spikes);
  S(slot).numSpikes = 0;
}
void FreeChanBst(int slot) {
  if (!Valid(slot)) return;
  ReleaseVector32(S(slot).bstStarts);
  ReleaseVector32(S(slot).bstEnds);
  S(slot).numBursts = 0;
}

int AllocRawChannels(int numChannels, int samples) {
  // Every raw and spike slot is released first, then slots 0 to n-1 are filled. For example,
  // AllocRawChannels(5, 1) gives five raw slots of one sample each. If any allocation fails,
  // everything is freed again and -1 is returned.
  int n = std::clamp(numChannels, 0, kMaxRawChannels);
  FreeRawChannels();
  if (samples < 0) samples = 0;
  for (int i = 0; i < n; ++i) {
    ChannelSlot& c = S(i);
    try {
      // Zero-valued and untouched: the loader that fills it pays for its pages.
      c.raw = std::make_shared<SampleVector>(static_cast<size_t>(samples));
    } catch (const std::bad_alloc&) {
      FreeRawChannels();
      return -1;
    }
    c.numPoints = samples;
    c.dataType = 0;
    // The slot may have held a spike channel (gain 1.0, y range 1.5): a raw
    // channel starts from the display values of a fresh slot, which the
    // settings then replace where they have a section for it.
    c.parent = -1;
    c.yRange = 1995;
    c.gain = 2.0;
    c.offset = 0.0;
    c.threshLock = 0;
    SetChanUsage(i, 1);
  }
  SetNumChannels(n + GetNumSpkChannels());
  return 1;
}

void FreeRawChannels() {
  // Slots of both kinds are cleared, so every spike channel goes too, and the table then marks
  // that no data is loaded.
  for (int i = 0; i < kMaxSlots; ++i) {
    int u = GetChanUsage(i);
    if (u != 1 && u != 2) continue;
    FreeChanRawData(i);
    ClearChildLinks(i);
    ClearThreshs(i);
    ClearRegions(i);
    // Spike channels leave with the raw channels; release their arrays now.
    FreeChanSpk(i);
    FreeChanBst(i);
    SetChanUsage(i, 0);
  }
  NoDataLoaded();
}

int AllocSpkChannel(int parent, int n) {
  int s = FirstEmptyChan();
  // A full table, or a 21st spike channel, is refused alike.
  if (s < 0 || GetNumSpkChannels() >= kMaxSpkChannels) {
    MessagePopup("Rats!!", "No more free channels");
    return -1;
  }
  // Mode 0 keeps the slot's old analysis parameters, which CopyChanAnalysisParams then replaces
  // when the parent is valid. If allocating the spike array fails, usage was never set, so the
  // slot stays free.
  InitChan(s, 0);
  ChannelSlot& c = S(s);
  if (n > 0) {
    try {
      c.spikes.assign(static_cast<size_t>(n) + kSpareEntries, 0);
    } catch (const std::bad_alloc&) {
      MessagePopup("Rats!!", "Error allocating spike array");
      return -1;
    }
  }
  // n of 0 or less leaves the channel with no spike array and a count of 0.
  c.numSpikes = n > 0 ? n : 0;
  c.dataType = 1;
  SetChanUsage(s, 2);
  c.parent = parent;
  int k = 0;
  if (Valid(parent)) {
    ChannelSlot& p = S(parent);
    k = p.childCount;
    // A raw channel has room for four children; a fifth is made but not listed.
    if (k < 4) {
      p.children[static_cast<size_t>(k)] = s;
      p.childCount++;
    }
    CopyChanAnalysisParams(parent, s);
  }
  // Before DataLoaded() reaches 3, the child takes its parent's stored child name at position k,
  // which is empty unless the parent has more than k regions. After that it is named after the
  // spike channel count, which already includes this slot, so the third spike channel becomes
  // "S3".
  if (DataLoaded() < 3)
    c.name = Valid(parent) ? GetChildrenNames(parent, k).substr(0, 4) : std::string();
  else
    c.name = paths::Format("S%d", GetNumSpkChannels()).substr(0, 4);
  c.gain = 1.0;
  c.yRange = 1.5;
  c.offset = 0.0;
  return s;
}

// Any old burst arrays are dropped first, and both new ones are zero-filled to n plus
// kSpareEntries. An n of 0 or less leaves no arrays, a count of 0 and a return of 1.
int AllocBstArrays(int slot, int n) {
  if (!Valid(slot)) return -1;
  ChannelSlot& c = S(slot);
  if (c.numBursts > 0 || !c.bstStarts.empty()) FreeChanBst(slot);
  if (n >= 1) {
    try {
      c.bstStarts.assign(static_cast<size_t>(n) + kSpareEntries, 0);
      c.bstEnds.assign(static_cast<size_t>(n) + kSpareEntries, 0);
    } catch (const std::bad_alloc&) {
      FreeChanBst(slot);
      MessagePopup("Rats!!", "Error allocating burst arrays");
      return -1;
    }
  }
  c.numBursts = n > 0 ? n : 0;
  return 1;
}

int FreeSpkChannel(int slot, int unlink) {
  if (!Valid(slot)) return -1;
  // Slots whose data type is 0 (raw) are refused with a popup; unlink 1 also removes the slot from
  // its parent's child list.
  if (S(slot).dataType == 0) {
    MessagePopup("Oops!", "Not a Spike channel!");
    return -1;
  }
  FreeChanSpk(slot);
  FreeChanBst(slot);
  SetChanUsage(slot, 0);
  if (unlink == 1) ClearParentLink(slot);
  return 1;
}

void FreeSpkChannels() {
  for (int i = 0; i < kMaxSlots; ++i) {
    if (GetChanUsage(i) != 2) continue;
    // Only a channel that has a parent is unlinked.
    FreeSpkChannel(i, GetParent(i) >= 0 ? 1 : 0);
    SetChanUsage(i, 0);
  }
}

void FreeAllChannels() {
  FreeRawChannels();
  FreeSpkChannels();
}

// Returns 0 on success and -1 once three thresholds are held.
int AddThresh(int slot, int value) {
  if (!Valid(slot)) return -1;
  ChannelSlot& c = S(slot);
  if (c.numThresh >= 3) return -1;
  c.thresholds[static_cast<size_t>(c.numThresh++)] = value;
  return 0;
}
// Any of the three positions can be read, whatever numThresh is; ClearOneThresh simply drops the
// last one.
int GetThresh(int slot, int i) {
  if (!Valid(slot) || i < 0 || i > 2) return -1;
  return S(slot).thresholds[static_cast<size_t>(i)];
}
int GetNumThresh(int slot) { return Valid(slot) ? S(slot).numThresh : 0; }
void ClearThreshs(int slot) {
  if (Valid(slot)) S(slot).numThresh = 0;
}
void ClearOneThresh(int slot) {
  if (Valid(slot) && S(slot).numThresh > 0) S(slot).numThresh--;
}
int AddRegion(int slot, int region) {
  if (!Valid(slot)) return -1;
  ChannelSlot& c = S(slot);
  if (c.numRegions >= 4) return -1;
  c.regions[static_cast<size_t>(c.numRegions++)] = region;
  return 0;
}
// Unlike GetThresh, reads are bounded by the region count.
int GetRegion(int slot, int i) {
  if (!Valid(slot) || i < 0 || i >= S(slot).numRegions) return -1;
  return S(slot).regions[static_cast<size_t>(i)];
}
int GetNumRegions(int slot) { return Valid(slot) ? S(slot).numRegions : 0; }
void ClearRegions(int slot) {
  if (!Valid(slot)) return;
  S(slot).numRegions = 0;
  S(slot).regions = {0, 0, 0, 0};
}
std::string GetChildrenNames(int slot, int i) {
  // A child name is only returned for positions below the region count, so names stored for
  // positions without a region read as empty.
  if (!Valid(slot) || i < 0 || i >= S(slot).numRegions || i > 3) return std::string();
  return S(slot).childNames[static_cast<size_t>(i)];
}
// Always returns 1, even when the slot or position is rejected.
int SetChildrenNames(int slot, int i, const std::string& name) {
  if (Valid(slot) && i >= 0 && i < 4) S(slot).childNames[static_cast<size_t>(i)] = name.substr(0, 4);
  return 1;
}

// There is no index check here: a bad slot reads the scratch record's defaults, such as 1995 for
// the y range.
double GetY(int slot) { return S(slot).yRange; }
void SetY(int slot, double y) {
  if (Valid(slot)) S(slot).yRange = y;
}
double GetChanGain(int slot) { return S(slot).gain; }
void SetChanGain(int slot, double gain) {
  if (Valid(slot)) S(slot).gain = gain;
}
double GetChanOffset(int slot) { return S(slot).offset; }
void SetChanOffset(int slot, double offset) {
  if (Valid(slot)) S(slot).offset = offset;
}
int GetChanThreshLock(int slot) { return Valid(slot) ? S(slot).threshLock : 0; }
void SetChanThreshLock(int slot, int lock) {
  if (Valid(slot)) S(slot).threshLock = lock;
}

AnalysisDefaults GetAnalysisDefaults() { return T().defaults; }
void SetAnalysisDefaults(const AnalysisDefaults& defaults) { T().defaults = defaults; }

void SetChanAnalysisParam(int slot, int number, int value) {
  // Slot -1 writes the defaults array by parameter number. For a real slot, numbers outside the
  // switch are ignored, and the burst thresholds are set through SetChanBurstParams instead.
  if (slot == -1) {
    if (number >= 0 && number < kNumAnalysisParams)
      T().defaults.params[static_cast<size_t>(number)] = value;
    return;
  }
  if (!Valid(slot)) return;
  ChannelSlot& c = S(slot);
  switch (number) {
    case kMaxISI: c.maxISI = value; break;
    case kMinBD: c.minBD = value; break;
    case kMinSpikes: c.minSpikes = value; break;
    case kMinISI: c.minISI = value; break;
    case kIdealSpikeWidth: c.idealSpikeWidth = value; break;
    case kMaxSpikes: c.maxSpikes = value; break;
    case kICChecked: c.icChecked = value; break;
    case kVDChecked: c.vdChecked = value; break;
    case kAhead: c.ahead = value; break;
    case kBehind: c.behind = value; break;
    default: break;
  }
}

// Unknown numbers give -1. A bad slot reads the scratch defaults, for example 300 for kMaxISI.
int GetChanAnalysisParam(int slot, int number) {
  if (slot == -1) {
    if (number < 0 || number >= kNumAnalysisParams) return -1;
    return T().defaults.params[static_cast<size_t>(number)];
  }
  const ChannelSlot& c = S(slot);
  switch (number) {
    case kMaxISI: return c.maxISI;
    case kMinBD: return c.minBD;
    case kMinSpikes: return c.minSpikes;
    case kMinISI: return c.minISI;
    case kIdealSpikeWidth: return c.idealSpikeWidth;
    case kMaxSpikes: return c.maxSpikes;
    case kICChecked: return c.icChecked;
    case kVDChecked: return c.vdChecked;
    case kAhead: return c.ahead;
    case kBehind: return c.behind;
    default: return -1;
  }
}

void SetChanBurstParams(int slot, float doubleThresh, float missingThresh) {
  if (slot == -1) {
    T().defaults.doubleThresh = doubleThresh;
    T().defaults.missingThresh = missingThresh;
    return;
  }
  if (!Valid(slot)) return;
  S(slot).doubleThresh = doubleThresh;
  S(slot).missingThresh = missingThresh;
}

// Number 0 is the double threshold and 1 the missing threshold; any other number gives -1.
float GetChanBurstParam(int slot, int number) {
  if (slot == -1) {
    if (number == 0) return T().defaults.doubleThresh;
    if (number == 1) return T().defaults.missingThresh;
    return -1.0f;
  }
  if (number == 0) return S(slot).doubleThresh;
  if (number == 1) return S(slot).missingThresh;
  return -1.0f;
}

// Only the analysis and burst parameters are copied; thresholds, regions, names and display values
// are left as they are.
void CopyChanAnalysisParams(int from, int to) {
  if (!Valid(from) || !Valid(to)) return;
  const ChannelSlot& f = S(from);
  ChannelSlot& t = S(to);
  t.minISI = f.minISI;
  t.idealSpikeWidth = f.idealSpikeWidth;
  t.maxSpikes = f.maxSpikes;
  t.maxISI = f.maxISI;
  t.minBD = f.minBD;
  t.minSpikes = f.minSpikes;
  t.doubleThresh = f.doubleThresh;
  t.missingThresh = f.missingThresh;
  t.icChecked = f.icChecked;
  t.vdChecked = f.vdChecked;
  t.ahead = f.ahead;
  t.behind = f.behind;
}

// These are the same fields that kICChecked and kVDChecked reach through the analysis parameters.
int GetIC(int slot) { return Valid(slot) ? S(slot).icChecked : 0; }
void SetIC(int slot, int value) {
  if (Valid(slot)) S(slot).icChecked = value;
}
int GetVD(int slot) { return Valid(slot) ? S(slot).vdChecked : 0; }
void SetVD(int slot, int value) {
  if (Valid(slot)) S(slot).vdChecked = value;
}
