// Synthetic recordings: the ABF writer's bytes and the generated pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

// memcpy reads T at any byte offset without alignment; an offset past the end records a failure
// and yields a zero value.
template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T v{};
  EXPECT_LE(offset + sizeof(T), bytes.size());
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

// Shorter than len near the end of the bytes; an offset past the end throws std::out_of_range.
std::string Text(const std::string& bytes, std::size_t offset, std::size_t len) {
  return bytes.substr(offset, len);
}

// The reader's view of a multiplexed position's name.
std::string NameOf(const std::string& bytes, int position) {
  // The sequence entry at this position names a physical channel, whose name fills a 10-byte slot:
  // with sequence {5, 0, 9}, position 0 reads slot 5.
  const int q = At<int16_t>(bytes, synth::kOffSamplingSeq + 2 * position);
  return Text(bytes, synth::kOffChannelNames + 10 * static_cast<std::size_t>(q), 10);
}

TEST(AbfWriter, HeaderFieldsAndDataLandAtTheirOffsets) {
  TempDir dir;
  synth::AbfHeader h;
  h.channel_names = {"lvn", "pdn", "averylongname"};
  h.sampling_sequence = {5, 0, 9};
  h.sample_interval_us = 33.5f;
  h.adc_range_v = 5.0f;
  h.adc_resolution = 2048;
  h.file_version = 1.7f;
  h.start_date = 20230704;
  h.start_time_s = 45296;
  h.start_millisecs = 999;
  const std::string path = dir.file("a.abf");
  // Channel 0 has one sample more: the last frame is partial.
  ASSERT_TRUE(synth::WriteAbf1(path, h, {{1, 4, 7}, {2, 5}, {3, 6}}));
  const std::string b = ReadAll(path);

  EXPECT_EQ(Text(b, 0, 4), "ABF ");
  EXPECT_EQ(At<float>(b, 4), 1.7f);
  // 3 + 2 + 2 samples.
  EXPECT_EQ(At<int32_t>(b, 10), 7);  // values of all channels
  EXPECT_EQ(At<int32_t>(b, 20), 20230704);
  EXPECT_EQ(At<int32_t>(b, 24), 45296);
  EXPECT_EQ(At<int32_t>(b, 40), synth::kDefaultDataBlock);
  EXPECT_EQ(At<int16_t>(b, 100), 0);
  EXPECT_EQ(At<int16_t>(b, 120), 3);
  EXPECT_EQ(At<float>(b, 122), 33.5f);
  EXPECT_EQ(At<float>(b, 244), 5.0f);
  EXPECT_EQ(At<int32_t>(b, 252), 2048);
  EXPECT_EQ(At<int16_t>(b, 366), 999);
  // Three entries are used, so the fourth slot holds -1.
  EXPECT_EQ(At<int16_t>(b, 410 + 2 * 3), -1);  // unused sequence entry
  EXPECT_EQ(NameOf(b, 0), "lvn       ");
  EXPECT_EQ(NameOf(b, 1), "pdn       ");
  // Names are padded with spaces to 10 bytes and cut at 10.
  EXPECT_EQ(NameOf(b, 2), "averylongn");
  EXPECT_EQ(Text(b, 442 + 10 * 1, 10), std::string(10, ' '));  // physical slot 1 is unused

  const std::size_t data = 512 * static_cast<std::size_t>(synth::kDefaultDataBlock);
  ASSERT_EQ(b.size(), data + 7 * 2);
  // Frames interleave {1, 4, 7}, {2, 5}, {3, 6} as 1, 2, 3, 4, 5, 6, 7; the partial last frame
  // holds only channel 0's 7.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(At<int16_t>(b, data + 2 * static_cast<std::size_t>(k)), k + 1);
}

// Below 1.8 the comment sits at 310 in 56 bytes; from 1.8 it sits at 5154 in 128 bytes. The unused
// location must stay zeroed.
TEST(AbfWriter, CommentGoesWhereTheVersionSaysAndIsCutToItsField) {
  struct Case {
    float version;
    std::size_t at, other, width;
  };
  const std::string long_comment(140, 'c');
  for (const Case& c : {Case{1.7f, 310, 5154, 56}, Case{1.65f, 310, 5154, 56}, Case{1.8f, 5154, 310, 128},
                        Case{1.83f, 5154, 310, 128}}) {
    SCOPED_TRACE(c.version);
    TempDir dir;
    synth::AbfHeader h;
    h.channel_names = {"lvn"};
    h.file_version = c.version;
    // Field 366 follows the old comment (310 + 56), so a 140-character comment cut to 56 must
    // leave this value intact.
    h.start_millisecs = 0x0102;
    for (const std::string& comment : {std::string("a short note"), long_comment}) {
      h.comment = comment;
      ASSERT_TRUE(synth::WriteAbf1(dir.file("c.abf"), h, {{0}}));
      const std::string b = ReadAll(dir.file("c.abf"));
      const std::string stored = Text(b, c.at, c.width);
      EXPECT_EQ(stored.substr(0, std::min(comment.size(), c.width)), comment.substr(0, c.width));
      if (comment.size() < c.width) {
        // A comment shorter than its field is NUL-terminated.
        EXPECT_EQ(stored[comment.size()], '\0');
      }
      EXPECT_EQ(Text(b, c.other, 12), std::string(12, '\0'));
      EXPECT_EQ(At<int16_t>(b, 366), 0x0102);  // a full old comment leaves the next field alone
    }
  }
}

TEST(AbfWriter, FloatFilesStoreFloat32ThatTheReaderTurnsBackIntoTheSamples) {
  // All 65536 sample values must survive the reader's step of multiplying by 3000 and truncating
  // to int32.
  for (int s = -32768; s <= 32767; ++s) {
    const float v = synth::SampleToAbfFloat(static_cast<int16_t>(s));
    ASSERT_EQ(static_cast<int32_t>(3000.0f * v), s) << s;
  }
  TempDir dir;
  synth::AbfHeader h;
  h.channel_names = {"a", "b"};
  ASSERT_TRUE(synth::WriteAbf1Float(dir.file("f.abf"), h, {{0.0101f, 1.5f}, {-0.0101f, -2.25f}}));
  const std::string b = ReadAll(dir.file("f.abf"));
  // The field at 100 is 1 here and 0 for the 16-bit file above.
  EXPECT_EQ(At<int16_t>(b, 100), 1);
  // Two channels of two samples.
  EXPECT_EQ(At<int32_t>(b, 10), 4);
  const std::size_t data = 512 * static_cast<std::size_t>(synth::kDefaultDataBlock);
  ASSERT_EQ(b.size(), data + 4 * 4);
  const float expect[] = {0.0101f, -0.0101f, 1.5f, -2.25f};
  // Interleaved by frame: a, b, a, b.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(At<float>(b, data + 4 * k), expect[k]);
}

TEST(AbfWriter, OverridesForMalformedFilesAndRefusedInput) {
  TempDir dir;
  synth::AbfHeader h;
  // These overrides are written as given instead of being derived from the data.
  h.channel_count_field = 17;
  h.acq_length_field = 1000;
  h.data_block = 4;
  h.file_version = 1.8f;  // its comment field lies beyond a 4-block header and is left out
  h.comment = "dropped";
  ASSERT_TRUE(synth::WriteAbf1(dir.file("m.abf"), h, {{1, 2}}));
  std::string b = ReadAll(dir.file("m.abf"));
  EXPECT_EQ(At<int16_t>(b, 120), 17);
  EXPECT_EQ(At<int32_t>(b, 10), 1000);
  EXPECT_EQ(At<int32_t>(b, 40), 4);
  // Four 512-byte header blocks, then two 2-byte samples.
  EXPECT_EQ(b.size(), 2048u + 4);

  struct Bad {
    const char* what;
    synth::AbfHeader h;
    std::vector<std::vector<int16_t>> channels;
  };
  synth::AbfHeader dup, range, tiny;
  dup.sampling_sequence = {2, 2};
  range.sampling_sequence = {0, 16};
  tiny.data_block = 1;
  // Each case must be refused rather than written.
  const std::vector<Bad> bad = {
      {"no channel", {}, {}},
      {"17 channels", {}, std::vector<std::vector<int16_t>>(17, {0})},
      {"later channel longer", {}, {{1}, {1, 2}}},
      {"lengths two apart", {}, {{1, 2, 3}, {1}}},
      {"duplicate sequence entry", dup, {{1}, {2}}},
      {"sequence entry out of range", range, {{1}, {2}}},
      {"header too small for the names", tiny, {{1}}},
  };
  for (const Bad& c : bad) {
    EXPECT_FALSE(synth::WriteAbf1(dir.file("bad.abf"), c.h, c.channels)) << c.what;
  }
  // A path whose folders do not exist is also refused.
  EXPECT_FALSE(synth::WriteAbf1(dir.file("no/such/dir/x.abf"), synth::AbfHeader{}, {{1}}));
}

// The version 2 layout: section map, protocol, ADC entries with their name
// strings, and the data section's count patched on close.
TEST(AbfWriter, Version2SectionsHoldTheSameRecording) {
  TempDir dir;
  synth::AbfHeader h;
  h.format_version = 2;
  h.signature = "ABF2";
  h.channel_names = {"lvn", "pdn"};
  h.sampling_sequence = {3, 1};
  h.sample_interval_us = 50.0f;
  h.start_time_s = 100;
  h.start_millisecs = 250;
  h.comment = "two";
  ASSERT_TRUE(synth::WriteAbf1(dir.file("v2.abf"), h, {{1, 2, 3}, {4, 5}}));
  const std::string b = ReadAll(dir.file("v2.abf"));
  const std::size_t data = 512 * static_cast<std::size_t>(synth::kAbf2DataBlock);
  // Three plus two samples of 2 bytes after the data block.
  ASSERT_EQ(b.size(), data + 2 * 5);
  EXPECT_EQ(Text(b, 0, 4), "ABF2");
  // Start time in milliseconds: 100 s × 1000 + 250.
  EXPECT_EQ(At<uint32_t>(b, 20), 100250u);
  EXPECT_EQ(At<int16_t>(b, 30), 0);
  const auto section = [&](int s, int field) {
    return At<uint32_t>(b, static_cast<std::size_t>(synth::Abf2SectionOffset(s) + 4 * field));
  };
  EXPECT_EQ(section(synth::kAbf2DataSection, 0), static_cast<uint32_t>(synth::kAbf2DataBlock));
  // The section entry holds its block index, then 2, then at byte 8 a 64-bit count: 5 samples (3 +
  // 2) here and 2 ADC entries below.
  EXPECT_EQ(section(synth::kAbf2DataSection, 1), 2u);
  EXPECT_EQ(At<int64_t>(b, synth::Abf2SectionOffset(synth::kAbf2DataSection) + 8), 5);
  EXPECT_EQ(At<int64_t>(b, synth::Abf2SectionOffset(synth::kAbf2AdcSection) + 8), 2);
  const std::size_t protocol = 512 * synth::kAbf2ProtocolBlock;
  // 50 µs per sample across two channels gives 100.
  EXPECT_EQ(At<float>(b, protocol + 2), 100.0f);  // per channel
  const std::size_t adc = 512 * synth::kAbf2AdcBlock;
  EXPECT_EQ(At<int16_t>(b, adc), 3);  // physical input of the first entry
  EXPECT_EQ(At<int16_t>(b, adc + synth::kAbf2AdcEntryBytes), 1);
  // Strings from 1 after the 44-byte header: creator, then name and unit of each entry.
  const std::string strings = b.substr(512 * synth::kAbf2StringsBlock + 44);
  // The creator string, 15 characters plus its NUL, takes 16 bytes, so the first entry's name
  // starts at 16.
  EXPECT_EQ(std::string(strings.c_str()), "AXENGN tarv-gen");
  EXPECT_EQ(At<int32_t>(b, adc + 74), 2);
  EXPECT_EQ(std::string(strings.c_str() + 16), "lvn");
  EXPECT_EQ(At<int32_t>(b, protocol + 132), 6);
  EXPECT_EQ(At<int16_t>(b, data), 1);
  EXPECT_EQ(At<int16_t>(b, data + 2), 4);
  // Data order is 1, 4, 2, 5, 3; the fifth sample, at byte 8, is channel 0's partial last frame.
  EXPECT_EQ(At<int16_t>(b, data + 8), 3);
}

// Five channels for 12 s at 0.1 ms per sample give 120000 samples each.
synth::PatternConfig SmallConfig() {
  synth::PatternConfig cfg;
  cfg.channels = 5;
  cfg.duration_s = 12.0;
  cfg.seed = 7;
  return cfg;
}

TEST(Pattern, SameSeedSameFileAnyChunkingAndFloatFilesHoldTheSameSamples) {
  TempDir dir;
  synth::PatternConfig cfg = SmallConfig();
  synth::GeneratedTruth truth;
  const auto samples = synth::GenerateSamples(cfg, &truth);
  ASSERT_EQ(samples.size(), 5u);
  ASSERT_EQ(truth.samples_per_channel, 120000);
  EXPECT_FLOAT_EQ(truth.ms_per_sample, 0.1f);

  ASSERT_TRUE(synth::WriteSyntheticAbf(dir.file("a.abf"), cfg));
  ASSERT_TRUE(synth::WriteSyntheticAbf(dir.file("b.abf"), cfg));
  const std::string a = ReadAll(dir.file("a.abf"));
  // The same seed must give byte-identical files; seed 8 must differ.
  EXPECT_EQ(a, ReadAll(dir.file("b.abf")));
  cfg.seed = 8;
  ASSERT_TRUE(synth::WriteSyntheticAbf(dir.file("c.abf"), cfg));
  EXPECT_NE(a, ReadAll(dir.file("c.abf")));
  cfg.seed = 7;

  // The file holds the rendered samples, multiplexed; names follow the sequence.
  const std::size_t data = 512 * static_cast<std::size_t>(synth::kDefaultDataBlock);
  ASSERT_EQ(a.size(), data + 2u * 5 * 120000);
  EXPECT_EQ(At<int32_t>(a, 10), 5 * 120000);
  for (std::size_t k : {std::size_t{0}, std::size_t{3}, std::size_t{299999}, std::size_t{599999}}) {
    // File sample k belongs to channel k % 5, frame k / 5: k = 299999 is channel 4, frame 59999.
    EXPECT_EQ(At<int16_t>(a, data + 2 * k), samples[k % 5][k / 5]) << k;
  }
  // The first sequence entry is not 0.
  EXPECT_NE(At<int16_t>(a, 410), 0);  // non-identity sequence by default
  const char* names[] = {"lvn", "pdn", "pyn", "mvn", "ch4"};
  for (int p = 0; p < 5; ++p) EXPECT_EQ(NameOf(a, p).substr(0, 3), std::string(names[p]).substr(0, 3));

  // Rendering in odd pieces gives the same samples as one piece.
  synth::PatternSynth synth(cfg);
  std::vector<int16_t> pieces(120000);
  // 7777 does not divide 120000, so after 15 full pieces the last one holds 3345 samples.
  for (int64_t first = 0; first < 120000; first += 7777) {
    synth.Render(1, first, std::min<int64_t>(7777, 120000 - first), pieces.data() + first);
  }
  EXPECT_EQ(pieces, samples[1]);

  cfg.is_float = true;
  ASSERT_TRUE(synth::WriteSyntheticAbf(dir.file("f.abf"), cfg));
  const std::string f = ReadAll(dir.file("f.abf"));
  ASSERT_EQ(f.size(), data + 4u * 5 * 120000);
  EXPECT_EQ(At<int16_t>(f, 100), 1);
  // Every 997th sample goes through the reader's ×3000 truncation.
  for (std::size_t k = 0; k < 5 * 120000; k += 997) {
    ASSERT_EQ(static_cast<int32_t>(3000.0f * At<float>(f, data + 4 * k)), samples[k % 5][k / 5]) << k;
  }
}

// Largest sample within r of s, clipped to the trace; -32768 when the window holds no sample.
int16_t MaxNear(const std::vector<int16_t>& x, int32_t s, int r) {
  int16_t m = -32768;
  for (int32_t i = std::max(0, s - r); i <= std::min<int32_t>(static_cast<int32_t>(x.size()) - 1, s + r); ++i) {
    m = std::max(m, x[static_cast<std::size_t>(i)]);
  }
  return m;
}

TEST(Pattern, SpikesAreWhereTheTruthSaysAndBurstsKeepTheirPhaseOrder) {
  synth::PatternConfig cfg = SmallConfig();
  // Channel 0 carries mvn's units because the content follows the names.
  cfg.names = {"mvn", "lvn", "pdn", "pyn", "extra"};  // content follows the names
  cfg.extra_copies = false;
  synth::GeneratedTruth truth;
  const auto x = synth::GenerateSamples(cfg, &truth);
  ASSERT_EQ(x.size(), 5u);
  const auto& mvn = x[0];
  const auto& lvn = x[1];
  const auto& pdn = x[2];
  const auto& pyn = x[3];
  const synth::UnitTruth* pd = truth.FindUnit("PD");
  const synth::UnitTruth* lp = truth.FindUnit("LP");
  const synth::UnitTruth* py = truth.FindUnit("PY");
  const synth::UnitTruth* ic = truth.FindUnit("IC");
  const synth::UnitTruth* vd = truth.FindUnit("VD");
  ASSERT_TRUE(pd && lp && py && ic && vd);
  EXPECT_TRUE(truth.channels[4].units.empty());
  EXPECT_EQ(truth.channels[1].units.front().unit, 1);  // LP is lvn's largest

  // Thresholds that split each nerve's units: every truth spike crosses its
  // own and the next smaller unit never does.
  struct Split {
    const char* what;
    const std::vector<int16_t>& trace;
    const synth::UnitTruth* big;
    const synth::UnitTruth* small;
    int16_t threshold;
  };
  for (const Split& s : {Split{"lvn LP/PY", lvn, lp, py, 1200}, Split{"mvn IC/VD", mvn, ic, vd, 800},
                         Split{"pdn PD", pdn, pd, nullptr, 700}, Split{"pyn PY", pyn, py, nullptr, 500}}) {
    SCOPED_TRACE(s.what);
    ASSERT_GT(s.big->spikes.size(), 50u);
    // Every spike of the larger unit reaches the threshold exactly at its sample.
    for (int32_t t : s.big->spikes) ASSERT_GE(s.trace[static_cast<std::size_t>(t)], s.threshold) << t;
    if (s.small) {
      // The smaller unit stays below the threshold within 20 samples of each of its spikes.
      for (int32_t t : s.small->spikes) ASSERT_LT(MaxNear(s.trace, t, 20), s.threshold) << t;
    }
  }
  // Between the bursts pdn stays well below the PD spikes.
  for (std::size_t b = 0; b + 1 < pd->burst_ends.size(); ++b) {
    // The gap is trimmed by 30 samples at each end; the centre and half-width then cover it, e.g.
    // 1030 to 5030 gives centre 3030, radius 2000.
    const int32_t from = pd->burst_ends[b] + 30, to = pd->burst_starts[b + 1] - 30;
    ASSERT_LT(MaxNear(pdn, (from + to) / 2, (to - from) / 2), 400);
  }

  // Cycles near one second; within each, PD then LP then PY, IC with LP and VD with PY.
  ASSERT_GE(truth.cycle_starts.size(), 10u);
  for (std::size_t c = 0; c + 1 < truth.cycle_starts.size(); ++c) {
    const int32_t c0 = truth.cycle_starts[c], c1 = truth.cycle_starts[c + 1];
    // At 0.1 ms per sample a cycle must last 700 to 1300 ms.
    EXPECT_NEAR((c1 - c0) * 0.1, 1000.0, 300.0);
    // The first burst of the unit that starts inside [c0, c1); if there is none, the failure is
    // recorded and (0, 0) is returned.
    const auto burst_in = [&](const synth::UnitTruth* u) {
      for (std::size_t b = 0; b < u->burst_starts.size(); ++b) {
        if (u->burst_starts[b] >= c0 && u->burst_starts[b] < c1) return std::make_pair(u->burst_starts[b], u->burst_ends[b]);
      }
      ADD_FAILURE() << u->name << " has no burst in cycle " << c;
      return std::make_pair(0, 0);
    };
    const auto [pd_on, pd_off] = burst_in(pd);
    const auto [lp_on, lp_off] = burst_in(lp);
    const auto [py_on, py_off] = burst_in(py);
    const auto [ic_on, ic_off] = burst_in(ic);
    const auto [vd_on, vd_off] = burst_in(vd);
    // Each cycle begins with a PD burst.
    EXPECT_EQ(pd_on, c0);
    EXPECT_LT(pd_off, lp_on);
    EXPECT_LT(lp_off, py_on);
    EXPECT_LT(py_off, c1);
    // IC and VD may end up to 200 samples (20 ms) after the LP and PY bursts they ride on.
    EXPECT_TRUE(ic_on >= lp_on && ic_off <= lp_off + 200) << c;
    EXPECT_TRUE(vd_on >= py_on && vd_off <= py_off + 200) << c;
  }
}

}  // namespace
