/*
 * Tests the channel table, a fixed set of slots. Raw channels fill the low slots, and spike
 * channels are allocated above them as children of a raw parent. Each channel carries analysis and
 * burst parameters, thresholds, regions, names and data arrays. The ChannelTable fixture installs
 * a scripted runtime, clears the loaded state and reinitialises the table before each test. Slot
 * -1 addresses the global analysis defaults rather than a channel. Refused allocations report
 * through the runtime's transcript, which several tests compare word for word.
 */
#include <gtest/gtest.h>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "channels/channels.h"
#include "tests/support/fixture.h"

namespace {

class ChannelTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scripted runtime records the messages shown to the user; its transcript is what the
    // refusal tests compare.
    runtime = &testing_support::InstallScriptedForTest();
    ResetLoaded();
    InitializeChannels();
  }
  // Raw channels 0..n-1 of the given length, as a loader makes them.
  static void MakeRaw(int n, int samples) {
    // An ASSERT in a helper returns only from the helper, not from the test, so the caller keeps
    // running after a failed allocation.
    ASSERT_EQ(AllocRawChannels(n, samples), 1);
  }
  rt::ScriptedRuntime* runtime = nullptr;
};

TEST_F(ChannelTable, DefaultsAfterInitialize) {
  EXPECT_EQ(GetChanName(7), "Ch7");
  EXPECT_EQ(GetParent(7), -1);
  EXPECT_EQ(GetNumChildren(7), 0);
  EXPECT_EQ(GetChanAnalysisParam(7, kMaxISI), 300);
  EXPECT_EQ(GetChanAnalysisParam(7, kAhead), 30);
  EXPECT_EQ(GetChanAnalysisParam(7, kBehind), 25);
  EXPECT_EQ(GetChanAnalysisParam(7, kMinISI), 8);
  EXPECT_FLOAT_EQ(GetChanBurstParam(7, 0), 0.5f);
  EXPECT_FLOAT_EQ(GetChanBurstParam(7, 1), 2.0f);
  // Fresh raw slots read gain 2.0 and y range 1995; the fresh-display-values test below relies on
  // these.
  EXPECT_DOUBLE_EQ(GetY(7), 1995);
  EXPECT_DOUBLE_EQ(GetChanGain(7), 2.0);
  EXPECT_EQ(GetChanSpkPtr(7), nullptr);
  EXPECT_EQ(GetChanRawDataPtr(7), nullptr);
  EXPECT_EQ(FirstEmptyChan(), 0);
}

TEST_F(ChannelTable, OutOfRangeParameterNumbers) {
  EXPECT_EQ(GetChanAnalysisParam(0, 10), -1);
  EXPECT_EQ(GetChanAnalysisParam(0, -1), -1);
  EXPECT_FLOAT_EQ(GetChanBurstParam(0, 2), -1.0f);
  // A setter with a parameter number out of range leaves every existing value as it was.
  SetChanAnalysisParam(0, 10, 99);  // ignored
  EXPECT_EQ(GetChanAnalysisParam(0, kMaxISI), 300);
}

TEST_F(ChannelTable, GlobalDefaultsAreSlotMinusOne) {
  // Zero until the settings fill them.
  EXPECT_EQ(GetChanAnalysisParam(-1, kIdealSpikeWidth), 0);
  EXPECT_FLOAT_EQ(GetChanBurstParam(-1, 1), 0.0f);
  SetChanAnalysisParam(-1, kIdealSpikeWidth, 7);
  EXPECT_EQ(GetAnalysisDefaults().params[kIdealSpikeWidth], 7);
  EXPECT_EQ(GetChanAnalysisParam(-1, kIdealSpikeWidth), 7);
  SetChanBurstParams(-1, 0.25f, 3.0f);
  EXPECT_FLOAT_EQ(GetChanBurstParam(-1, 0), 0.25f);
  EXPECT_FLOAT_EQ(GetChanBurstParam(-1, 1), 3.0f);
  EXPECT_FLOAT_EQ(GetAnalysisDefaults().missingThresh, 3.0f);
  // Numbers outside 0 to 9 are ignored and read as -1, as for a slot.
  SetChanAnalysisParam(-1, 10, 99);
  EXPECT_EQ(GetChanAnalysisParam(-1, 10), -1);
  EXPECT_FLOAT_EQ(GetChanBurstParam(-1, 2), -1.0f);
  // The defaults are not a slot: no channel took them.
  EXPECT_EQ(GetChanAnalysisParam(0, kIdealSpikeWidth), 4);
  EXPECT_FLOAT_EQ(GetChanBurstParam(0, 0), 0.5f);
  // SetAnalysisDefaults replaces the whole record. Fields left untouched in d, such as
  // kIdealSpikeWidth, read back as 0, not the 7 set above. doubleThresh is burst parameter 0 and
  // missingThresh is burst parameter 1.
  AnalysisDefaults d;
  d.params[kMaxISI] = 150;
  d.doubleThresh = 0.4f;
  SetAnalysisDefaults(d);
  EXPECT_EQ(GetChanAnalysisParam(-1, kMaxISI), 150);
  EXPECT_EQ(GetChanAnalysisParam(-1, kIdealSpikeWidth), 0);
  EXPECT_FLOAT_EQ(GetChanBurstParam(-1, 0), 0.4f);
}

TEST_F(ChannelTable, ChildrenAreMadeInOrderAboveRawSlots) {
  MakeRaw(4, 100);
  EXPECT_EQ(GetNumChannels(), 4);
  // The name is stored for parent 2's region index 0 before any child exists. AddRegion then gives
  // that parent a region with no stored name.
  SetChildrenNames(2, 0, "PDxx-long");
  AddRegion(2, 1);
  // Spike channels take the next slots above the four raw ones in allocation order (4, 5, 6)
  // whatever their spike counts; a count of 0 is accepted.
  int a = AllocSpkChannel(2, 10);
  int b = AllocSpkChannel(2, 0);
  int c = AllocSpkChannel(2, 5);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 6);
  EXPECT_EQ(GetNumChildren(2), 3);
  EXPECT_EQ(GetChild(2, 0), 4);
  EXPECT_EQ(GetChild(2, 1), 5);
  EXPECT_EQ(GetChild(2, 2), 6);
  EXPECT_EQ(GetChild(2, 3), -1);
  EXPECT_EQ(GetNumSpkChannels(), 3);
  EXPECT_EQ(GetSpkChannel(0), 4);
  EXPECT_EQ(GetSpkChannel(2), 6);
  EXPECT_EQ(GetSpkChannel(3), -1);
  EXPECT_EQ(GetNumChannels(), 7);
  // The first child takes the stored child name, cut to four characters.
  EXPECT_EQ(GetChanName(4), "PDxx");
  EXPECT_EQ(GetChildName(2, 0), "PDxx");
  // No stored name for the second region: empty.
  EXPECT_EQ(GetChanName(5), "");
  EXPECT_EQ(GetChanSpkPtr(5), nullptr);
  // A spike channel gets spare room and the spike-graph scale.
  EXPECT_GE(GetChanSpkCapacity(4), 10 + kSpareEntries);
  EXPECT_DOUBLE_EQ(GetY(4), 1.5);
  EXPECT_DOUBLE_EQ(GetChanGain(4), 1.0);
  EXPECT_EQ(GetChanDataType(4), 1);
}

TEST_F(ChannelTable, ChildCopiesParentParameters) {
  MakeRaw(1, 10);
  SetChanAnalysisParam(0, kMaxISI, 123);
  SetChanBurstParams(0, 0.75f, 1.5f);
  // Parameters, burst values and IC are set on the parent before the child exists, so the child's
  // values show they are copied at allocation.
  SetIC(0, 1);
  int s = AllocSpkChannel(0, 3);
  EXPECT_EQ(GetChanAnalysisParam(s, kMaxISI), 123);
  EXPECT_FLOAT_EQ(GetChanBurstParam(s, 0), 0.75f);
  EXPECT_EQ(GetIC(s), 1);
}

TEST_F(ChannelTable, CopyChanAnalysisParamsCopiesAllTenAndBothBurstParameters) {
  MakeRaw(2, 10);
  const int values[10] = {111, 12, 3, 14, 15, 616, 1, 1, 17, 18};
  for (int p = 0; p < 10; ++p) SetChanAnalysisParam(0, p, values[p]);
  SetChanBurstParams(0, 0.75f, 1.5f);
  CopyChanAnalysisParams(0, 1);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(GetChanAnalysisParam(1, p), values[p]) << "parameter " << p;
  EXPECT_FLOAT_EQ(GetChanBurstParam(1, 0), 0.75f);
  EXPECT_FLOAT_EQ(GetChanBurstParam(1, 1), 1.5f);
}

TEST_F(ChannelTable, ClearParentLinkMovesLaterChildrenDown) {
  MakeRaw(4, 10);
  AllocSpkChannel(2, 1);
  AllocSpkChannel(2, 1);
  AllocSpkChannel(2, 1);
  // Removing child 5 shifts child 6 down to index 1, keeping the child list packed and in order.
  ClearParentLink(5);
  EXPECT_EQ(GetNumChildren(2), 2);
  EXPECT_EQ(GetChild(2, 0), 4);
  EXPECT_EQ(GetChild(2, 1), 6);
  EXPECT_EQ(GetParent(5), -1);
}

TEST_F(ChannelTable, FullTableRefusesSpikeChannel) {
  // With every slot marked used, AllocSpkChannel fails for lack of a slot, before the
  // spike-channel limit matters.
  for (int i = 0; i < kMaxSlots; ++i) SetChanUsage(i, 1);
  EXPECT_EQ(FirstEmptyChan(), -1);
  EXPECT_EQ(AllocSpkChannel(0, 5), -1);
  EXPECT_EQ(runtime->TranscriptText(), "Rats!!: No more free channels\n");
  SetChanUsage(35, 0);
  EXPECT_EQ(FirstEmptyChan(), 35);
}

TEST_F(ChannelTable, TwentyFirstSpikeChannelIsRefused) {
  MakeRaw(8, 10);
  // kMaxSpkChannels allocations spread over eight parents. The spike-channel limit is separate
  // from the slot limit, so the next allocation fails although FirstEmptyChan still finds a slot.
  for (int i = 0; i < kMaxSpkChannels; ++i) ASSERT_GE(AllocSpkChannel(i % 8, 1), 0) << i;
  EXPECT_GE(FirstEmptyChan(), 0);  // slots are still free
  EXPECT_EQ(AllocSpkChannel(0, 1), -1);
  EXPECT_EQ(GetNumSpkChannels(), kMaxSpkChannels);
  EXPECT_EQ(runtime->TranscriptText(), "Rats!!: No more free channels\n");
}

TEST_F(ChannelTable, ThresholdsAndRegionsHaveFixedRoom) {
  EXPECT_EQ(AddThresh(0, 10), 0);
  EXPECT_EQ(AddThresh(0, 20), 0);
  EXPECT_EQ(AddThresh(0, 30), 0);
  // Three thresholds fit; the fourth returns -1 and the count stays at 3.
  EXPECT_EQ(AddThresh(0, 40), -1);
  EXPECT_EQ(GetNumThresh(0), 3);
  EXPECT_EQ(GetThresh(0, 2), 30);
  EXPECT_EQ(GetThresh(0, 3), -1);
  ClearOneThresh(0);
  EXPECT_EQ(GetNumThresh(0), 2);
  EXPECT_EQ(GetThresh(0, 2), 30);  // the value stays, only the count drops
  ClearThreshs(0);
  // ClearOneThresh on a zero count leaves it at 0.
  ClearOneThresh(0);
  EXPECT_EQ(GetNumThresh(0), 0);

  // Four regions fit. GetRegion returns -1 past the count and after ClearRegions.
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(AddRegion(1, r), 0);
  EXPECT_EQ(AddRegion(1, 1), -1);
  EXPECT_EQ(GetRegion(1, 3), 4);
  EXPECT_EQ(GetRegion(1, 4), -1);
  ClearRegions(1);
  EXPECT_EQ(GetRegion(1, 0), -1);
  SetChildrenNames(1, 0, "LP");
  // A children name is only readable for an existing region index; the stored name is kept and
  // appears once a region is added.
  EXPECT_EQ(GetChildrenNames(1, 0), "");  // no region, no name
  AddRegion(1, 2);
  EXPECT_EQ(GetChildrenNames(1, 0), "LP");
}

TEST_F(ChannelTable, NamesKeepFourCharacters) {
  SetChanName(3, "abcdefg");
  EXPECT_EQ(GetChanName(3), "abcd");
}

TEST_F(ChannelTable, SpikeFileChannelsAreNumbered) {
  DataLoadSuccess(3);
  // Spike channels with parent -1 have no parent and are named S plus a number; here the third is
  // S3.
  AllocSpkChannel(-1, 2);
  AllocSpkChannel(-1, 2);
  int s = AllocSpkChannel(-1, 2);
  EXPECT_EQ(GetChanName(s), "S3");
  EXPECT_EQ(GetParent(s), -1);
}

TEST_F(ChannelTable, FreeRawChannelsEmptiesTheTable) {
  MakeRaw(3, 50);
  DataLoadSuccess(1);
  AddThresh(0, 5);
  AllocSpkChannel(0, 4);
  AllocBstArrays(3, 2);
  // FreeRawChannels resets usage, counts, thresholds, children and raw arrays on every slot, and
  // clears the loaded flag set by DataLoadSuccess.
  FreeRawChannels();
  for (int i = 0; i < kMaxSlots; ++i) EXPECT_EQ(GetChanUsage(i), 0);
  EXPECT_EQ(GetNumRawChannels(), 0);
  EXPECT_EQ(GetNumSpkChannels(), 0);
  EXPECT_EQ(GetNumChannels(), 0);
  EXPECT_EQ(DataLoaded(), 0);
  EXPECT_EQ(GetNumThresh(0), 0);
  EXPECT_EQ(GetNumChildren(0), 0);
  EXPECT_EQ(GetChanRawDataPtr(0), nullptr);
}

// A slot that held a spike channel (gain 1.0, y range 1.5) or a raw channel
// scaled by hand shows the next recording's channel with a fresh slot's
// display values, not with what it had.
TEST_F(ChannelTable, ASlotBecomingARawChannelGetsFreshDisplayValues) {
  MakeRaw(4, 50);
  DataLoadSuccess(1);
  SetChanGain(2, 3.5);
  SetY(2, 50.0);
  SetChanOffset(2, 100.0);
  SetChanThreshLock(2, 1);
  // One spike channel per raw parent fills slots 4 to 7, so the eight-channel load below reuses
  // slots that held spike channels.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(AllocSpkChannel(k, 3), 4 + k);
  SetChanOffset(5, -20.0);
  SetChanThreshLock(6, 1);
  // Loading over the old table must reset gain, y range, offset, threshold lock and parent on all
  // eight slots.
  MakeRaw(8, 60);
  for (int slot = 0; slot < 8; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(GetChanUsage(slot), 1);
    EXPECT_DOUBLE_EQ(GetChanGain(slot), 2.0);
    EXPECT_DOUBLE_EQ(GetY(slot), 1995.0);
    EXPECT_DOUBLE_EQ(GetChanOffset(slot), 0.0);
    EXPECT_EQ(GetChanThreshLock(slot), 0);
    EXPECT_EQ(GetParent(slot), -1);
  }
}

TEST_F(ChannelTable, RawDataAccessFollowsCounts) {
  MakeRaw(2, 20);
  ASSERT_NE(GetChanRawDataPtr(1), nullptr);
  // New raw arrays read zero, checked here at the last sample, 19.
  EXPECT_EQ(GetChanRawDataPtr(1)[19], 0);
  EXPECT_EQ(GetChanNumPoints(1), 20);
  EXPECT_EQ(GetChanRawDataPtr(2), nullptr);  // beyond the number of channels
  FreeChanRawData(1);
  EXPECT_EQ(GetChanRawDataPtr(1), nullptr);
}

TEST_F(ChannelTable, RawSamplesMoveOutOfTheTableAndBackUncopied) {
  MakeRaw(2, 100);
  int16_t* data = GetChanRawDataPtr(1);
  data[99] = 1234;
  // TakeChanRawData hands over the same buffer in a shared_ptr and leaves the slot with no data
  // and zero points.
  std::shared_ptr<RawSamples> held = TakeChanRawData(1);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->data(), data);
  EXPECT_EQ(held->size(), 100u);
  EXPECT_EQ(GetChanRawDataPtr(1), nullptr);
  EXPECT_EQ(GetChanNumPoints(1), 0);
  // Another recording's load frees the table; the held array is not its to free.
  MakeRaw(1, 10);
  EXPECT_EQ((*held)[99], 1234);
  // PutChanRawData installs the held buffer in another slot without copying, with its 100-point
  // count.
  PutChanRawData(0, std::move(held));
  EXPECT_EQ(GetChanRawDataPtr(0), data);
  EXPECT_EQ(GetChanNumPoints(0), 100);
  // kMaxSlots is one past the last slot, so nothing is returned.
  EXPECT_EQ(TakeChanRawData(kMaxSlots), nullptr);
}

TEST_F(ChannelTable, FreeSpkChannelRefusesRawData) {
  MakeRaw(1, 5);
  // Freeing a raw channel as a spike channel is refused with a message, and the slot stays in use.
  EXPECT_EQ(FreeSpkChannel(0, 1), -1);
  EXPECT_EQ(runtime->TranscriptText(), "Oops!: Not a Spike channel!\n");
  EXPECT_EQ(GetChanUsage(0), 1);
}

TEST_F(ChannelTable, BurstArraysAndClearChildren) {
  MakeRaw(1, 5);
  int s = AllocSpkChannel(0, 3);
  // Zero bursts allocates no array yet still reports success.
  EXPECT_EQ(AllocBstArrays(s, 0), 1);
  EXPECT_EQ(GetChanBstStartsPtr(s), nullptr);
  EXPECT_EQ(AllocBstArrays(s, 2), 1);
  ASSERT_NE(GetChanBstStartsPtr(s), nullptr);
  EXPECT_GE(GetChanBstCapacity(s), 2 + kSpareEntries);
  AllocSpkChannel(0, 1);
  // ClearChildren removes both children and their spike-channel entries, and a former child's
  // burst count drops to 0.
  ClearChildren(0);
  EXPECT_EQ(GetNumChildren(0), 0);
  EXPECT_EQ(GetNumSpkChannels(), 0);
  EXPECT_EQ(GetChanNumBursts(s), 0);
}

TEST_F(ChannelTable, CountsNeverClaimMoreThanTheArrays) {
  MakeRaw(1, 5);
  int s = AllocSpkChannel(0, 2);
  // An oversized count is clamped to the spike array's capacity; EnsureChanSpkCapacity grows the
  // array instead.
  SetChanNumSpikes(s, 1 << 30);
  EXPECT_EQ(GetChanNumSpikes(s), GetChanSpkCapacity(s));
  EXPECT_EQ(EnsureChanSpkCapacity(s, 5000), 1);
  EXPECT_GE(GetChanSpkCapacity(s), 5000);
}

TEST_F(ChannelTable, BadSlotsAreHarmless) {
  // Slots that are negative or past the table read as empty or null, and writes to them do
  // nothing.
  EXPECT_EQ(GetChanName(-1), "");
  EXPECT_EQ(GetChanName(36), "");
  SetChanName(99, "x");
  EXPECT_EQ(AddThresh(-3, 1), -1);
  EXPECT_EQ(GetNumChildren(-1), 0);
  EXPECT_EQ(GetChanSpkPtr(40), nullptr);
  EXPECT_EQ(FreeSpkChannel(40, 1), -1);
}

}  // namespace
