// ABF version 2 recordings: the generator's version 2 file loads as the same
// recording as its version 1 file, is held in a version 1 header block for
// those who read the header (names, export), and broken files are refused.
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "channels/loaded.h"
#include "platform/runtime.h"
#include "platform/status_line.h"
#include "session/session_state.h"
#include "channels/channels.h"
#include "export/export_abf.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

namespace {

// Reads a T at a byte offset of the held header block through memcpy, so unaligned offsets are
// read without an unaligned load. An offset whose value would run past the end gives a
// zero-initialised value instead.
template <typename T>
T HeaderAt(size_t off) {
  T v{};
  const auto& h = GetABFHeader();
  if (off + sizeof v <= h.size()) std::memcpy(&v, h.data() + off, sizeof v);
  return v;
}

// Holds everything a load sets, including every sample. The defaulted == lets two loads be
// compared in one expression.
struct Loaded {
  int channels = 0;
  int samples = 0;
  float tps = 0, vpb = 0;
  int date = 0, time = 0, msec = 0, isFloat = 0;
  std::string comment;
  std::vector<std::string> names;
  std::vector<std::vector<int16_t>> data;
  bool operator==(const Loaded&) const = default;
};

class Abf2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_ = &testing_support::InstallScriptedForTest();
    InitStatus();
    InitIniFile();
    InitFileModule();
    InitializeChannels();
    rt_->ClearTranscript();  // a second start-up warns; only the loads are checked
  }
  // The tests expect 1 from a load that succeeds and 0 from a refused one.
  int Load(const std::string& path) {
    SetFileName(path);
    return LoadABFFile(0);
  }
  // Copies the data into vectors, because the next load replaces what the pointers show.
  static Loaded Snapshot() {
    Loaded l;
    l.channels = GetNumRawChannels();
    l.samples = GetSamplesPerChan();
    l.tps = GetTimePerSample();
    l.vpb = GetVoltsPerBit();
    l.date = GetStartDate();
    l.time = GetStartTime();
    l.msec = GetStartMsec();
    l.isFloat = GetFormatIsFloat();
    l.comment = GetComment();
    for (int c = 0; c < l.channels; ++c) {
      l.names.push_back(GetChanName(c));
      const int16_t* p = GetChanRawDataPtr(c);
      l.data.emplace_back(p, p + GetChanNumPoints(c));
    }
    return l;
  }

  rt::ScriptedRuntime* rt_ = nullptr;
  testing_support::TempDir dir_;
};

TEST_F(Abf2Test, SameRecordingAsItsVersion1File) {
  struct Case {
    int channels;
    bool isFloat;
    float intervalUs;
  };
  // The cases cover 1 to 16 channels, both sample formats and intervals that are not whole
  // numbers. Each case writes one configuration as a version 1 file and a version 2 file.
  const Case cases[] = {{1, false, 100.0f}, {5, true, 20.0f}, {16, false, 6.25f},
                        {3, false, 33.3f},  {8, false, 12.5f}, {8, true, 12.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels" << (c.isFloat ? ", float" : ""));
    synth::PatternConfig cfg;
    cfg.channels = c.channels;
    cfg.is_float = c.isFloat;
    cfg.sample_interval_us = c.intervalUs;
    cfg.duration_s = 0.5;
    cfg.start_time_s = 45296;
    cfg.start_millisecs = 789;
    cfg.comment = "version two";
    ASSERT_TRUE(synth::WriteSyntheticAbf(dir_.file("v1.abf"), cfg));
    cfg.format_version = 2;
    ASSERT_TRUE(synth::WriteSyntheticAbf(dir_.file("v2.abf"), cfg));

    ASSERT_EQ(Load(dir_.file("v1.abf")), 1) << rt_->TranscriptText();
    const Loaded v1 = Snapshot();
    ASSERT_EQ(Load(dir_.file("v2.abf")), 1) << rt_->TranscriptText();
    const Loaded v2 = Snapshot();
    EXPECT_TRUE(v1 == v2);
    EXPECT_EQ(v2.channels, c.channels);
    EXPECT_EQ(v2.msec, 7);
    EXPECT_EQ(v2.comment, "version two");
    EXPECT_EQ(GetNumChannels(), c.channels);
    EXPECT_FLOAT_EQ(GetAbfFileVersion(), 2.9f);

    // The version 1 header block that the export of channels copies.
    const int n = c.channels;
    // The value at offset 40 counts 512-byte blocks, which multiplied by 512 give the header
    // block's size.
    EXPECT_EQ(HeaderAt<int32_t>(40) * 512, GetABFHeaderSize());
    EXPECT_EQ(std::string(GetABFHeader().begin(), GetABFHeader().begin() + 4), "ABF ");
    EXPECT_GE(HeaderAt<float>(4), 1.8f);  // the comment lives at 5154
    EXPECT_EQ(HeaderAt<int16_t>(8), 3);   // gap-free
    EXPECT_EQ(HeaderAt<int16_t>(120), n);
    // The value at offset 10 is the total over all channels. For example, 5 channels of 25000
    // samples each give 125000.
    EXPECT_EQ(HeaderAt<int32_t>(10), n * v2.samples);
    EXPECT_EQ(HeaderAt<int16_t>(100), c.isFloat ? 1 : 0);
    // The value at offset 122, times the channel count over 1000, gives back exactly the loaded
    // time per sample.
    EXPECT_EQ(HeaderAt<float>(122) * static_cast<float>(n) / 1000.0f, v2.tps);
    EXPECT_EQ(HeaderAt<float>(244), 10.0f);
    EXPECT_EQ(HeaderAt<int32_t>(252), 32768);
    // Sixteen entries start at offset 410: each used channel p holds p, and every entry beyond
    // holds -1.
    for (int p = 0; p < 16; ++p) EXPECT_EQ(HeaderAt<int16_t>(410 + 2 * p), p < n ? p : -1);
    // The held header keeps longer names, and the loaded channel name is their first four
    // characters.
    for (int p = 0; p < n; ++p) EXPECT_EQ(GetABFChanName(p).substr(0, 4), v2.names[static_cast<size_t>(p)]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetABFHeader().data()) + 5154), "version two");
  }
  // None of the cases leaves anything in the transcript.
  EXPECT_EQ(rt_->TranscriptText(), "");
}

// Names longer than the version 1 field keep their first four characters;
// a channel without a name string reads as "".
TEST_F(Abf2Test, NamesFromTheStringsSection) {
  synth::AbfHeader h;
  h.format_version = 2;
  h.signature = "ABF2";
  // Longer names are cut to four characters for the channels, the empty name stays empty, and the
  // header keeps the full "Potential".
  h.channel_names = {"Potential", "", "IN 10", "I_Com"};
  h.comment.clear();
  const std::vector<std::vector<int16_t>> data(4, std::vector<int16_t>(20, 3));
  ASSERT_TRUE(synth::WriteAbf1(dir_.file("names.abf"), h, data));
  ASSERT_EQ(Load(dir_.file("names.abf")), 1) << rt_->TranscriptText();
  EXPECT_EQ(GetChanName(0), "Pote");
  EXPECT_EQ(GetChanName(1), "");
  EXPECT_EQ(GetChanName(2), "IN 1");
  EXPECT_EQ(GetChanName(3), "I_Co");
  EXPECT_EQ(GetABFChanName(0), "Potential");
  EXPECT_EQ(GetComment(), "");
}

// The export of channels copies the version 1 header block: a version 2
// recording exports to version 1 files that load back as its channels.
TEST_F(Abf2Test, ExportsToVersion1FilesThatLoadBackAsItsChannels) {
  for (bool isFloat : {false, true}) {
    SCOPED_TRACE(isFloat ? "float" : "int16");
    synth::PatternConfig cfg;
    cfg.channels = 3;
    cfg.is_float = isFloat;
    cfg.duration_s = 0.3;
    cfg.format_version = 2;
    cfg.comment = "from version 2";
    const std::string path = dir_.file("exp07.abf");
    ASSERT_TRUE(synth::WriteSyntheticAbf(path, cfg));
    ASSERT_EQ(Load(path), 1) << rt_->TranscriptText();
    const Loaded source = Snapshot();
    std::string why;
    EXPECT_TRUE(HasExportableHeader(why)) << why;
    SetIniSavePath(dir_.file("save"));
    std::filesystem::create_directories(dir_.file("save"));
    std::array<int, kExportRows> rows{};
    // Rows 0 and 2 are chosen, so the exported file holds source channels 0 and 2 in that order.
    rows[0] = 1;
    rows[2] = 1;
    ReadExportChoices(rows, {});
    ASSERT_EQ(DoExport(0), 1) << rt_->TranscriptText();

    // The export is written to the save path, with "1_" put before the source file name.
    const std::string exported = dir_.file("save") + "/1_exp07.abf";
    EXPECT_EQ(testing_support::ReadAll(exported).substr(0, 4), "ABF ");
    ASSERT_EQ(Load(exported), 1) << rt_->TranscriptText();
    const Loaded back = Snapshot();
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.tps, source.tps);
    EXPECT_EQ(back.isFloat, source.isFloat);
    EXPECT_EQ(back.comment, "from version 2");
    ASSERT_EQ(back.data.size(), 2u);
    EXPECT_EQ(back.data[0], source.data[0]);
    EXPECT_EQ(back.data[1], source.data[2]);
    EXPECT_EQ(back.names, (std::vector<std::string>{source.names[0], source.names[2]}));
    // The exported file loads back as version 1.83, while the source loaded as version 2.
    EXPECT_EQ(GetAbfFileVersion(), 1.83f);
  }
  EXPECT_EQ(rt_->TranscriptText(), "");
}

// The per-channel interval of version 2 becomes the version 1 interval
// between multiplexed values that gives back the same time per sample, so the
// export of channels takes the header block as describing the recording.
TEST_F(Abf2Test, IntervalPerValueGivesBackTheTimePerSample) {
  // The intervals include values that are not whole numbers and one of a million, each tried with
  // 1, 3, 7 and 16 channels.
  const float intervals[] = {100.0f, 99.7f, 2480.0f, 33.3f, 12.5f, 1.0e6f};
  for (int n : {1, 3, 7, 16}) {
    synth::AbfHeader h;
    h.format_version = 2;
    h.signature = "ABF2";
    const std::vector<std::vector<int16_t>> data(static_cast<size_t>(n), std::vector<int16_t>(4, 1));
    ASSERT_TRUE(synth::WriteAbf1(dir_.file("t.abf"), h, data));
    std::string bytes = testing_support::ReadAll(dir_.file("t.abf"));
    for (float interval : intervals) {
      SCOPED_TRACE(testing::Message() << n << " channels, " << interval << " us");
      // The interval float sits 2 bytes into the protocol block, at 512 bytes per block. It is
      // overwritten in place and the file rewritten for each interval.
      std::memcpy(&bytes[512 * synth::kAbf2ProtocolBlock + 2], &interval, 4);
      testing_support::WriteAll(dir_.file("t.abf"), bytes);
      ASSERT_EQ(Load(dir_.file("t.abf")), 1) << rt_->TranscriptText();
      EXPECT_EQ(GetTimePerSample(), interval / 1000.0f);
      // The comparison is exact float equality, so rounding in the stored per-value interval would
      // show.
      EXPECT_EQ(HeaderAt<float>(122) * static_cast<float>(n) / 1000.0f, GetTimePerSample());
    }
  }
}

// For some channel counts and intervals no version 1 interval between values
// gives back the time per sample (7 channels at 15.5 us: 15.5f / 7 x 7 / 1000
// is 0.0154999988, one float below 0.0155f). The time per sample is then still
// the file's own interval / 1000, not the version 1 formula.
TEST_F(Abf2Test, TimePerSampleIsTheFilesOwnIntervalWhereVersion1CannotHoldIt) {
  const int n = 7;
  const float interval = 15.5f;
  synth::AbfHeader h;
  h.format_version = 2;
  h.signature = "ABF2";
  const std::vector<std::vector<int16_t>> data(static_cast<size_t>(n), std::vector<int16_t>(4, 1));
  ASSERT_TRUE(synth::WriteAbf1(dir_.file("t.abf"), h, data));
  std::string bytes = testing_support::ReadAll(dir_.file("t.abf"));
  std::memcpy(&bytes[512 * synth::kAbf2ProtocolBlock + 2], &interval, 4);
  testing_support::WriteAll(dir_.file("t.abf"), bytes);
  ASSERT_EQ(Load(dir_.file("t.abf")), 1) << rt_->TranscriptText();
  EXPECT_EQ(GetTimePerSample(), 0.0155f);
  EXPECT_EQ(GetTimePerSample(), interval / 1000.0f);
  // Here the version 1 formula does not give back 0.0155, yet the loaded time per sample still
  // equals it.
  EXPECT_NE(HeaderAt<float>(122) * static_cast<float>(n) / 1000.0f, 0.0155f);
}

// Every broken file ends with one "Error" box and 0 and leaves the recording
// loaded before whole; nothing is allocated from a count the file cannot hold.
TEST_F(Abf2Test, BrokenFilesAreRefused) {
  synth::AbfHeader h;
  h.format_version = 2;
  h.signature = "ABF2";
  h.channel_names = {"lvn", "pdn"};
  const std::vector<std::vector<int16_t>> data(2, std::vector<int16_t>(100, -7));
  const std::string good = dir_.file("good.abf");
  ASSERT_TRUE(synth::WriteAbf1(good, h, data));
  const std::string bytes = testing_support::ReadAll(good);
  // The good file is 8 blocks of 512 bytes plus 400 bytes of samples (2 channels × 100 int16
  // values × 2 bytes).
  ASSERT_EQ(bytes.size(), 8u * 512 + 400);

  using synth::Abf2SectionOffset;
  const size_t protocol = static_cast<size_t>(Abf2SectionOffset(synth::kAbf2ProtocolSection));
  const size_t adc = static_cast<size_t>(Abf2SectionOffset(synth::kAbf2AdcSection));
  const size_t strings = static_cast<size_t>(Abf2SectionOffset(synth::kAbf2StringsSection));
  const size_t dataSec = static_cast<size_t>(Abf2SectionOffset(synth::kAbf2DataSection));
  struct Case {
    const char* what;
    size_t offset;  // where value goes (its low `width` bytes)
    int width;      // 0: cut the file to `value` bytes instead
    int64_t value;
    const char* message;
  };
  // 2^40 is far beyond any count this 4496-byte file can hold.
  const int64_t huge = int64_t(1) << 40;
  // The messages carry worked numbers. A data block of 100000 gives byte 51200000 (100000 × 512).
  // 202 values announce 404 bytes from byte 4096, 4 more than the 400 present. Cutting the file to
  // 4396 bytes leaves 300 of 400, so 100 are missing.
  const Case cases[] = {
      {"shorter than the section map", 0, 0, 300, "file read error - fileHeader"},
      {"no protocol section", protocol, 4, 0, "file read error - fileHeader"},
      {"protocol section beyond the file", protocol, 4, 100000, "file read error - fileHeader"},
      {"protocol section too small", protocol + 4, 4, 100, "file read error - fileHeader"},
      {"no ADC section", adc, 4, 0, "file read error - fileHeader"},
      {"ADC section beyond the file", adc, 4, 100000, "file read error - fileHeader"},
      {"ADC entries too small", adc + 4, 4, 20, "file read error - fileHeader"},
      {"ADC entries beyond the file", adc + 4, 4, 0x7fffffff, "file read error - fileHeader"},
      {"strings section beyond the file", strings, 4, 100000, "file read error - fileHeader"},
      {"strings section too long", strings + 4, 4, 0xffffffff, "file read error - fileHeader"},
      {"17 channels", adc + 8, 8, 17, "Too Many Channels"},
      {"absurd channel count", adc + 8, 8, huge, "Too Many Channels"},
      {"0 channels", adc + 8, 8, 0, "Too Few Channels"},
      {"negative channel count", adc + 8, 8, -2, "Too Few Channels"},
      {"data section beyond the file", dataSec, 4, 100000,
       "File read error - data section\nbroken.abf is 4496 bytes: its header puts the samples at byte "
       "51200000, beyond its end."},
      {"no data section", dataSec, 4, 0, "File read error - data section"},
      {"short data section", dataSec + 8, 8, 202,
       "File read error - data section\nbroken.abf is 4496 bytes: its header announces 404 bytes of samples "
       "from byte 4096, 4 bytes more than the file holds."},
      {"data cut", 0, 0, 8 * 512 + 300,
       "File read error - data section\nbroken.abf is 4396 bytes: its header announces 400 bytes of samples "
       "from byte 4096, 100 bytes more than the file holds."},
      {"absurd data count", dataSec + 8, 8, huge, "File read error - data section"},
      {"negative data count", dataSec + 8, 8, -400, "Bad sample count - data section"},
      {"values of 4 bytes in an integer file", dataSec + 4, 4, 4, "File read error - data section"},
      {"unknown data format", 30, 2, 7, "Unknown data format - data section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good file is loaded again first, so each case starts from it and can check that it
    // survives.
    ASSERT_EQ(Load(good), 1) << rt_->TranscriptText();
    std::string broken = bytes;
    // Width 0 cuts the file. Otherwise the value is written little-endian, low byte first: 17 in 8
    // bytes is 0x11 then seven zeros, and -2 is 0xFE then seven 0xFF bytes.
    if (c.width == 0) {
      broken.resize(static_cast<size_t>(c.value));
    } else {
      for (int i = 0; i < c.width; ++i)
        broken[c.offset + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint64_t>(c.value) >> (8 * i)) & 0xff);
    }
    const std::string path = dir_.file("broken.abf");
    testing_support::WriteAll(path, broken);
    // Clearing here leaves only the broken load's own message in the transcript.
    rt_->ClearTranscript();
    EXPECT_EQ(Load(path), 0);
    EXPECT_EQ(rt_->TranscriptText(), std::string("Error: ") + c.message + "\n");
    // The earlier recording stays whole: two channels, with channel 1's last sample still -7.
    EXPECT_EQ(GetNumRawChannels(), 2);
    EXPECT_EQ(GetNumChannels(), 2);
    ASSERT_NE(GetChanRawDataPtr(1), nullptr);
    EXPECT_EQ(GetChanRawDataPtr(1)[99], -7);
    // After the refusal the runtime's sleep policy reads 3 and no wait cursor is left on.
    EXPECT_EQ(rt_->SleepPolicy(), 3);
    EXPECT_FALSE(rt_->WaitCursor());
  }
}

}  // namespace
