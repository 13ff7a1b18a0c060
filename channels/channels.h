// The channel table: 36 slots holding raw channels (16-bit samples) and spike
// channels (spike times with their bursts), with every per-channel setting.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "channels/sample_allocator.h"

inline constexpr int kMaxSlots = 36;
inline constexpr int kMaxRawChannels = 16;
inline constexpr int kMaxSpkChannels = 20;
inline constexpr int kSpareEntries = 1000;  // room kept beyond a spike or burst array's count

// Analysis parameter numbers.
enum AnalysisParam {
  kMaxISI = 0,
  kMinBD = 1,
  kMinSpikes = 2,
  kMinISI = 3,
  kIdealSpikeWidth = 4,
  kMaxSpikes = 5,
  kICChecked = 6,
  kVDChecked = 7,
  kAhead = 8,
  kBehind = 9,
};
inline constexpr int kNumAnalysisParams = 10;

// The global analysis defaults, slot -1 of the parameter functions below. The
// table only holds them: the settings fill them from their file (zero until
// then) and write them back.
struct AnalysisDefaults {
  std::array<int, kNumAnalysisParams> params{};  // indexed by AnalysisParam
  float doubleThresh = 0.0f;
  float missingThresh = 0.0f;
};
AnalysisDefaults GetAnalysisDefaults();
void SetAnalysisDefaults(const AnalysisDefaults& defaults);

// Slot management
void InitializeChannels();
// Back to the state before start-up, as in a fresh process (tests).
void ResetChannelTable();
void InitChan(int slot, int mode);
int FirstEmptyChan();
int GetChanUsage(int slot);
void SetChanUsage(int slot, int usage);
int GetNumRawChannels();
int GetNumSpkChannels();
int GetRawChannel(int index);
int GetSpkChannel(int index);

// Links
int GetParent(int slot);
void SetParent(int slot, int parent);
int GetNumChildren(int slot);
void SetNumChildren(int slot, int n);
int GetChild(int slot, int i);
void SetChild(int slot, int i, int child);
// Empty when the raw slot is not below the raw count or the child does not exist.
std::string GetChildName(int rawSlot, int i);
void ClearChildLinks(int rawSlot);
void ClearParentLink(int spkSlot);
void ClearChildren(int rawSlot);

// Identity and data
std::string GetChanName(int slot);
// The name a user reads: "nerve.unit" for a spike channel ("lvn.PD", so two
// PD units of two nerves stay apart), the nerve's own name for a raw channel.
std::string UnitName(int slot);
void SetChanName(int slot, const std::string& name);
int GetChanDataType(int slot);
void SetChanDataType(int slot, int type);
int GetChanNumPoints(int slot);
void SetChanNumPoints(int slot, int n);
int GetChanNumSpikes(int slot);
void SetChanNumSpikes(int slot, int n);
int GetChanNumBursts(int slot);
void SetChanNumBursts(int slot, int n);
int16_t* GetChanRawDataPtr(int slot);
// The same samples, kept alive for the holder after the slot frees or
// replaces them (a reader on another thread); null where the pointer is.
std::shared_ptr<const int16_t> ShareChanRawData(int slot);
int32_t* GetChanSpkPtr(int slot);
int32_t* GetChanBstStartsPtr(int slot);
int32_t* GetChanBstEndsPtr(int slot);
// Entries the spike array can hold (count plus spare room); 0 without an array.
int GetChanSpkCapacity(int slot);
int GetChanBstCapacity(int slot);
// Grows the spike array to hold at least n entries (keeping its contents and
// spare room beyond); creates it when the slot has none. 1, or -1 out of memory.
int EnsureChanSpkCapacity(int slot, int n);
// What a new extraction of the parent would throw away: the hand corrections
// (added spikes, deletions; an undo takes one back) made on a spike channel
// and whether a filter removed spikes from it. Both start at 0 with the slot.
int GetChanHandEdits(int slot);
void AddChanHandEdits(int slot, int delta);  // never below 0
int GetChanFiltered(int slot);
void SetChanFiltered(int slot, int filtered);
void FreeChanRawData(int slot);
// A raw channel's samples moved out of the table and back, unchanged and
// uncopied: a caller that keeps several recordings holds each one's arrays
// while another is loaded. Take leaves the slot without samples (null when it
// had none); Put gives the slot the array and its length as the point count.
using RawSamples = channels_detail::SampleArray<int16_t>;
std::shared_ptr<RawSamples> TakeChanRawData(int slot);
void PutChanRawData(int slot, std::shared_ptr<RawSamples> samples);
void FreeChanSpk(int slot);
void FreeChanBst(int slot);

// Allocation
// Raw channels in slots 0 to numChannels - 1 (at most 16), after emptying the
// whole table. 1, or -1 out of memory.
int AllocRawChannels(int numChannels, int samplesPerChannel);
void FreeRawChannels();
int AllocSpkChannel(int parent, int spikeCount);
int AllocBstArrays(int slot, int burstCount);
int FreeSpkChannel(int slot, int unlink);
void FreeSpkChannels();
// Every raw and spike channel (FreeRawChannels, then FreeSpkChannels); the
// file module's FreeResources adds the recording file and its header.
void FreeAllChannels();

// Thresholds, regions, child names
int AddThresh(int slot, int value);
int GetThresh(int slot, int i);
int GetNumThresh(int slot);
void ClearThreshs(int slot);
void ClearOneThresh(int slot);
int AddRegion(int slot, int region);
int GetRegion(int slot, int i);
int GetNumRegions(int slot);
void ClearRegions(int slot);
// Empty when i is not below the region count.
std::string GetChildrenNames(int slot, int i);
int SetChildrenNames(int slot, int i, const std::string& name);

// Display values
double GetY(int slot);
void SetY(int slot, double y);
double GetChanGain(int slot);
void SetChanGain(int slot, double gain);
double GetChanOffset(int slot);
void SetChanOffset(int slot, double offset);
int GetChanThreshLock(int slot);
void SetChanThreshLock(int slot, int lock);

// Analysis parameters; slot -1 means the global defaults (AnalysisDefaults).
void SetChanAnalysisParam(int slot, int number, int value);
int GetChanAnalysisParam(int slot, int number);
void SetChanBurstParams(int slot, float doubleThresh, float missingThresh);
float GetChanBurstParam(int slot, int number);
void CopyChanAnalysisParams(int from, int to);
int GetIC(int slot);
void SetIC(int slot, int value);
int GetVD(int slot);
void SetVD(int slot, int value);
