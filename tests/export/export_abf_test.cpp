// Channel export to ABF: the output files' headers and data byte for byte,
// loaded back by the reader, read by python-neo; choices, batches and failures.
#include "channels/loaded.h"
#include "platform/status_line.h"
#include "export/export_abf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "export/output_file.h"
#include "files/abf_demux.h"
#include "tests/export/export_fixture.h"

namespace fs = std::filesystem;
using testing_support::ReadAll;

namespace {

using Rows = std::array<int, kExportRows>;
using Comments = std::array<std::string, kExportRows>;

// U32 reads four bytes at off as a little-endian unsigned value, and I16 reads two as a
// little-endian signed value. F32 takes the bits of U32 as a float. The caller keeps off + 4
// within b.
uint32_t U32(const std::string& b, size_t off) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[off + i])) << (8 * i);
  return v;
}
int16_t I16(const std::string& b, size_t off) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[off]) | (static_cast<uint8_t>(b[off + 1]) << 8));
}
float F32(const std::string& b, size_t off) { return std::bit_cast<float>(U32(b, off)); }

// A row's index is a channel and its value the number of the output file, with 0 meaning not
// exported. Choose({1, 3, 1, 0}) sends channels 0 and 2 to 1_exp07.abf and channel 1 to
// 3_exp07.abf.
class ExportAbfTest : public export_test::ExportFixture {
 protected:
  void Choose(const Rows& rows, const Comments& comments = {}) { ReadExportChoices(rows, comments); }
};

TEST_F(ExportAbfTest, WritesEachOutputFileWithItsChannelsAndRewrittenHeader) {
  synth::AbfHeader h;
  h.sample_interval_us = 25.0f;
  h.comment = "original";
  const std::string src = Write("exp07.abf", {"lvn", "pdn1", "pyn", "mvnX"}, 1000, h);
  {
    // Sampling-sequence entries past the channels as some acquisition software
    // leaves them, not -1: the export keeps them.
    std::string bytes = ReadAll(src);
    // Sampling-sequence entries 4 to 15 sit at offset 410 + 2k and are set to -k - 10 as
    // little-endian 16-bit values, so entry 15 holds -25.
    for (size_t k = 4; k < 16; ++k) {
      const auto v = static_cast<uint16_t>(-static_cast<int>(k) - 10);
      bytes[410 + 2 * k] = static_cast<char>(v & 0xff);
      bytes[411 + 2 * k] = static_cast<char>(v >> 8);
    }
    testing_support::WriteAll(src, bytes);
  }
  const std::string srcBytes = ReadAll(src);
  ASSERT_EQ(Load(src), 1);
  ASSERT_EQ(GetNumChannels(), 4);

  Choose({1, 3, 1, 0});
  OpenStatusLine();  // as the main panel does
  ASSERT_EQ(DoExport(0), 1) << Popups();
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"1_exp07.abf", "3_exp07.abf"}));
  EXPECT_EQ(runtime_->Status().text, "2 files saved in " + saveDir_);

  const std::string one = ReadAll(Saved("1_exp07.abf"));
  // Two channels of 1000 samples at two bytes each follow the header.
  const size_t headerSize = static_cast<size_t>(GetABFHeaderSize());
  ASSERT_EQ(one.size(), headerSize + 2 * 1000 * 2);
  // Offset 120 holds the channel count and offset 10 the total of 2000 values. The float at 122 is
  // the interleaved interval. The recording's per-channel period, 4 × 25 = 100 µs, is kept, so two
  // channels give 50 and one channel gives 100.
  EXPECT_EQ(I16(one, 120), 2);
  EXPECT_EQ(static_cast<int32_t>(U32(one, 10)), 2000);
  EXPECT_EQ(F32(one, 122), 50.0f);
  EXPECT_EQ(F32(ReadAll(Saved("3_exp07.abf")), 122), 100.0f);
  // The sampling sequence keeps the file's positions; the recording's
  // positions 2 and 3, whose channels this file lacks, are unused (-1); the
  // entries past the recording's channels stay.
  for (size_t k = 0; k < 16; ++k)
    EXPECT_EQ(I16(one, 410 + 2 * k), k >= 2 && k < 4 ? -1 : I16(srcBytes, 410 + 2 * k)) << k;
  EXPECT_EQ(I16(one, 410 + 2 * 15), -25);
  // Every byte but the rewritten fields stays as in the recording.
  auto rewritten = [](size_t i) {
    // The rewritten ranges are the total count (10–13), the channel count and interval (120–125),
    // sequence entries 2 and 3 (414–417), and the sixteen 10-byte name slots (442–601).
    return (i >= 10 && i < 14) || (i >= 120 && i < 126) || (i >= 414 && i < 418) ||
           (i >= 442 && i < 442 + 160);
  };
  for (size_t i = 0; i < headerSize; ++i) {
    if (!rewritten(i)) {
      ASSERT_EQ(one[i], srcBytes[i]) << "header byte " << i;
    }
  }
  // Data is interleaved by frame: channel 0, then channel 2, four bytes per frame.
  for (int j = 0; j < 1000; ++j) {
    ASSERT_EQ(I16(one, headerSize + 4 * static_cast<size_t>(j)), Sample(0, j)) << j;
    ASSERT_EQ(I16(one, headerSize + 4 * static_cast<size_t>(j) + 2), Sample(2, j)) << j;
  }

  // Loaded back: the same samples, names, sampling and comment.
  const float tps = GetTimePerSample();
  ASSERT_EQ(Load(Saved("1_exp07.abf")), 1);
  EXPECT_EQ(GetNumChannels(), 2);
  EXPECT_EQ(GetSamplesPerChan(), 1000);
  EXPECT_EQ(GetTimePerSample(), tps);
  EXPECT_EQ(GetChanName(0), "lvn");
  EXPECT_EQ(GetChanName(1), "pyn");
  EXPECT_EQ(GetComment(), "original");
  for (int j = 0; j < 1000; ++j) {
    ASSERT_EQ(Samples(0)[static_cast<size_t>(j)], Sample(0, j));
    ASSERT_EQ(Samples(1)[static_cast<size_t>(j)], Sample(2, j));
  }
  ASSERT_EQ(Load(Saved("3_exp07.abf")), 1);
  EXPECT_EQ(GetChanName(0), "pdn1");
  EXPECT_EQ(Samples(0), std::vector<int16_t>(Samples(0)));
  EXPECT_EQ(Samples(0)[999], Sample(1, 999));
}

TEST_F(ExportAbfTest, NameSlotsTakeFourBytesWithTheZeroOfAShorterName) {
  synth::AbfHeader h;
  // The name slot is picked by the physical sampling-sequence entry, 10 bytes per slot: channel 0
  // at 442 + 50 and channel 1 at 442 + 20.
  h.sampling_sequence = {5, 2};  // names are stored in physical slots 5 and 2
  ASSERT_EQ(Load(Write("r.abf", {"abcdefgh", "ab"}, 10, h)), 1);
  SetChanName(1, "xy");
  Choose({1, 1});
  ASSERT_EQ(DoExport(0), 1);
  const std::string out = ReadAll(Saved("1_r.abf"));
  // The name read from the file keeps its space padding. The renamed channel writes "xy", a zero
  // byte, then spaces.
  EXPECT_EQ(out.substr(442 + 50, 10), std::string("abcdefgh  "));
  EXPECT_EQ(out.substr(442 + 20, 10), std::string("xy\0       ", 10));
}

TEST_F(ExportAbfTest, CommentOfTheLastRowGoesWhereTheVersionKeepsIt) {
  struct Case {
    float version;
    size_t at;
    Comments comments;
    std::string expected;
  } cases[] = {
      {1.8f, 5154, {"", "", "", "A", "", "", "", "B"}, "B"},
      {1.5f, 310, {"", "", "", "A", "", "", "", "B"}, "B"},
      {1.8f, 5154, {}, "recorded"},  // an empty comment keeps the recording's
      {1.8f, 5154, {"", "", "", "A", "", "", "", std::string(60, 'c')}, std::string(56, 'c')},
  };
  // Rows 3 and 7 both go to file 2, and the last row's comment "B" wins over "A". The comment lies
  // at 5154 for version 1.8 and at 310 for 1.5. An empty comment keeps the recording's own, and 60
  // characters are cut to 56.
  for (const Case& c : cases) {
    synth::AbfHeader h;
    h.file_version = c.version;
    h.comment = "recorded";
    ASSERT_EQ(Load(Write("exp.abf", std::vector<std::string>(8, "ch"), 4, h)), 1);
    Rows rows{};
    rows[3] = 2;
    rows[7] = 2;
    Choose(rows, c.comments);
    ASSERT_EQ(DoExport(0), 1);
    const std::string out = ReadAll(Saved("2_exp.abf"));
    // The 56 stored bytes are cut at the first zero before comparing, and loading the file back
    // must give the same text.
    std::string stored = out.substr(c.at, 56);
    stored.resize(std::strlen(stored.c_str()));
    EXPECT_EQ(stored, c.expected) << c.version;
    ASSERT_EQ(Load(Saved("2_exp.abf")), 1);
    EXPECT_EQ(GetComment(), c.expected);
  }
}

TEST_F(ExportAbfTest, FloatRecordingsWriteSampleOver3000AndLoadBackTheSamePoints) {
  synth::AbfHeader h;
  ASSERT_EQ(Load(Write("f.abf", {"lvn", "pdn"}, 3000, h, true)), 1);
  ASSERT_EQ(GetFormatIsFloat(), 1);
  GetChanRawDataPtr(0)[0] = 1500;
  GetChanRawDataPtr(0)[1] = 7;  // 7 / 3000 as a float32 comes back as 6
  std::vector<int16_t> before0 = Samples(0), before1 = Samples(1);
  Choose({1, 1});
  ASSERT_EQ(DoExport(0), 1);
  const std::string out = ReadAll(Saved("1_f.abf"));
  const size_t hs = static_cast<size_t>(GetABFHeaderSize());
  // Float data takes four bytes per value. The first value, 1500 / 3000, is exactly 0.5.
  ASSERT_EQ(out.size(), hs + 2 * 3000 * 4);
  EXPECT_EQ(F32(out, hs), 0.5f);
  ASSERT_EQ(Load(Saved("1_f.abf")), 1);
  EXPECT_EQ(Samples(0), before0);
  EXPECT_EQ(Samples(1), before1);
}

// All 65536 sample values are tried. Each exported float must convert back to its sample and be
// either the float quotient s / 3000 or its neighbour toward v.
TEST(ExportFloatValue, EverySampleComesBackWithinOneStepOfTheQuotient) {
  for (int s = -32768; s <= 32767; ++s) {
    const float v = ExportFloatValue(static_cast<int16_t>(s));
    ASSERT_EQ(abf::FloatToSample(v), s);
    const float q = static_cast<float>(s) / 3000.0f;
    ASSERT_TRUE(v == q || std::nextafter(q, v) == v) << s;
  }
  EXPECT_EQ(ExportFloatValue(1500), 0.5f);
}

TEST_F(ExportAbfTest, DataLeavesATailAfterFullBuffers) {
  // One channel of 120001 samples: two full 60000-value buffers and one value.
  // Seven channels: a frame split by the end of the buffer.
  struct Case {
    int channels, samples;
  } cases[] = {{1, 120001}, {3, 40001}, {7, 9000}, {8, 7501}, {1, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(Load(Write("t.abf", std::vector<std::string>(static_cast<size_t>(c.channels), "c"), c.samples)), 1);
    Rows rows{};
    for (int i = 0; i < c.channels; ++i) rows[static_cast<size_t>(i)] = 1;
    Choose(rows);
    ASSERT_EQ(DoExport(0), 1);
    const std::string out = ReadAll(Saved("1_t.abf"));
    const size_t hs = static_cast<size_t>(GetABFHeaderSize());
    ASSERT_EQ(out.size(), hs + 2 * static_cast<size_t>(c.channels) * static_cast<size_t>(c.samples));
    for (int j = 0; j < c.samples; ++j)
      for (int k = 0; k < c.channels; ++k)
        ASSERT_EQ(I16(out, hs + 2 * (static_cast<size_t>(j) * static_cast<size_t>(c.channels) + static_cast<size_t>(k))), Sample(k, j));
    // The file's last value must be the last channel's last sample, so the tail after the full
    // buffers is written too.
    EXPECT_EQ(I16(out, out.size() - 2), Sample(c.channels - 1, c.samples - 1));
  }
}

TEST_F(ExportAbfTest, RefusesNothingChosenSpikeChannelsAndForeignHeaders) {
  ASSERT_EQ(Load(Write("r.abf", {"lvn", "pdn"}, 100)), 1);
  Choose({});
  EXPECT_EQ(DoExport(0), -1);
  EXPECT_EQ(Popups(), "Notice: You must select at least one channel to export!\n");

  runtime_->ClearTranscript();
  // The new spike channel gets index 2, and SetNumChannels(3) makes it a channel the rows can
  // choose.
  const int spike = AllocSpkChannel(0, 0);
  ASSERT_GE(spike, 0);
  SetNumChannels(3);
  Rows rows{};
  rows[static_cast<size_t>(spike)] = 1;
  Choose(rows);
  EXPECT_EQ(DoExport(0), -1);
  EXPECT_EQ(Popups(), "Notice: Channel 2 is not a raw channel: only raw channels can be exported.\n");

  // Samples in memory that the header block does not describe (as after an
  // SCP or text load), and no header block at all.
  runtime_->ClearTranscript();
  // Raw channels allocated after FreeResources hold samples the loaded header does not describe.
  // FreeHeader then removes the header altogether, and both are refused with the same notice.
  FreeResources();
  ASSERT_EQ(AllocRawChannels(2, 50), 1);
  SetSamplesPerChan(50);
  Choose({1});
  EXPECT_EQ(DoExport(0), -1);
  FreeHeader();
  EXPECT_EQ(DoExport(0), -1);
  EXPECT_EQ(Popups(),
            "Notice: Only recordings loaded from ABF files can be exported to ABF.\n"
            "Notice: Only recordings loaded from ABF files can be exported to ABF.\n");
  EXPECT_TRUE(SavedNames().empty());
}

TEST_F(ExportAbfTest, VersionTwoRecordingsAreWrittenAsVersionOneFiles) {
  synth::AbfHeader h;
  h.format_version = 2;
  h.signature = "ABF2";
  h.sample_interval_us = 50.0f;
  h.comment = "v2 source";
  ASSERT_EQ(Load(Write("v2.abf", {"lvn", "pdn", "pyn"}, 3000, h)), 1) << Popups();
  const float tps = GetTimePerSample();
  Choose({0, 1, 1});
  ASSERT_EQ(DoExport(0), 1) << Popups();
  const std::string out = ReadAll(Saved("1_v2.abf"));
  // The signature "ABF " marks a version one file, and it loads back with the chosen channels,
  // timing and comment.
  EXPECT_EQ(out.substr(0, 4), "ABF ");
  ASSERT_EQ(Load(Saved("1_v2.abf")), 1);
  EXPECT_EQ(GetNumChannels(), 2);
  EXPECT_EQ(GetChanName(0), "pdn");
  EXPECT_EQ(GetChanName(1), "pyn");
  EXPECT_FLOAT_EQ(GetTimePerSample(), tps);
  EXPECT_EQ(GetComment(), "v2 source");
  for (int j = 0; j < 3000; ++j) ASSERT_EQ(Samples(1)[static_cast<size_t>(j)], Sample(2, j));
}

TEST_F(ExportAbfTest, ARecordingReadFromAnotherFormatIsRefused) {
  // The header block of an ABF recording loaded earlier, the samples and the
  // name of a file that is not an ABF file.
  const std::string abf = Write("exp07.abf", {"lvn", "pdn"}, 100);
  ASSERT_EQ(Load(abf), 1);
  const std::string scp = work_.file("exp07.scp");
  testing_support::WriteAll(scp, "not an ABF file");
  // Only the file name now points at a non-ABF file, while the ABF header block is still in
  // memory. That alone makes the export refuse.
  SetFileName(scp);
  Choose({1, 1});
  EXPECT_EQ(DoExport(0), -1);
  EXPECT_EQ(Popups(), "Notice: Only recordings loaded from ABF files can be exported to ABF.\n");
  EXPECT_TRUE(SavedNames().empty());
}

TEST_F(ExportAbfTest, BatchLogsEveryAutoFile) {
  const std::string a = Write("a.abf", {"lvn", "pdn"}, 100);
  const std::string b = Write("b.abf", {"lvn", "pdn", "pyn"}, 100);
  const std::string missing = work_.file("gone.abf");
  const std::string c = Write("c.abf", {"x", "y"}, 100);
  ASSERT_EQ(Load(a), 1);
  ChooseAutoFiles({a, b, missing, c});
  // Only channel 1 is exported, into file 1. b, the only file whose channel count differs from
  // a's, is logged as an error and skipped. c has other names and is exported.
  Choose({0, 1});
  OpenStatusLine();  // as the main panel does
  EXPECT_EQ(DoExport(1), 1);
  EXPECT_EQ(Popups(), "Error: file open error - loadPath\n" + missing + ": No such file or directory\n");
  EXPECT_EQ(runtime_->Status().text,
            "2 files saved in " + saveDir_ + ", log in " + Saved("Kelvoro.log"));
  EXPECT_EQ(ReadAll(Saved("Kelvoro.log")),
            "Export:\r\n" + a + " exported\r\n** " + b + " ERROR! --> skipped **\r\n** " +
                missing + " not found! --> skipped **\r\n" + c + " exported\r\n");
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"1_a.abf", "1_c.abf", "Kelvoro.log"}));
  // The index is left on the fourth and last auto file, counted from 0.
  EXPECT_EQ(GetIndexAutoFiles(), 3);
  EXPECT_EQ(GetFileName(), c);  // the last auto file stays loaded
}

TEST_F(ExportAbfTest, FailedWritesAreReportedAndLeaveNoPartialFile) {
  const std::string src = Write("exp07.abf", {"lvn", "pdn"}, 200000);
  const std::string srcBytes = ReadAll(src);
  ASSERT_EQ(Load(src), 1);
  Choose({1, 1});

  // SaveDir below a regular file: nothing can be created there.
  SetIniSavePath((fs::path(src) / "sub").string());
  EXPECT_EQ(DoExport(0), -1);
  EXPECT_EQ(Popups(), "Error: Can't write export file " + ExportFilePath(1) + "\n" +
                          ExportFilePath(1) + ": " + testing_support::ReasonNotADirectory() + "\n");

  // A disk that fills up while the data is written, or only when the last
  // buffered bytes reach it as the file is closed: an older file of the
  // output's name stays as it was, and no partial file is left.
#ifndef _WIN32
  {
    runtime_->ClearTranscript();
    SetIniSavePath(saveDir_);
    ASSERT_EQ(DoExport(0), 1);
    // A complete output's size fixes the second limit, one byte short of the whole file.
    const auto whole = static_cast<rlim_t>(ReadAll(Saved("1_exp07.abf")).size());
    for (rlim_t limit : {rlim_t{64 * 1024}, whole - 1}) {
      SCOPED_TRACE(limit);
      runtime_->ClearTranscript();
      // The older file must still hold "older" after each failure and be the only file in SaveDir.
      testing_support::WriteAll(Saved("1_exp07.abf"), "older");
      int result = 0;
      {
        export_test::FileSizeLimit full(limit);
        ASSERT_TRUE(full.Active());
        result = DoExport(0);
      }
      EXPECT_EQ(result, -1);
      EXPECT_EQ(Popups(), "Error: Can't write export file " + Saved("1_exp07.abf") + "\n" +
                              Saved("1_exp07.abf") + ": File too large\n");
      EXPECT_EQ(SavedNames(), std::vector<std::string>{"1_exp07.abf"});
      EXPECT_EQ(ReadAll(Saved("1_exp07.abf")), "older");
    }
    // The log of a batch cannot be written to a full disk either: reported.
    runtime_->ClearTranscript();
    if (export_test::HaveDevFull()) {
      // The log name links to /dev/full, so writing the log fails with "No space left on device"
      // and the batch returns -1.
      fs::create_symlink("/dev/full", Saved("Kelvoro.log"));
      ChooseAutoFiles({src});
      EXPECT_EQ(DoExport(1), -1);
      EXPECT_EQ(Popups(), "Error: Can't write log file " + Saved("Kelvoro.log") + "\n" +
                              Saved("Kelvoro.log") + ": No space left on device\n");
    }
  }
#endif
  // The source recording stays byte for byte as it was.
  EXPECT_EQ(ReadAll(src), srcBytes);
}

// Two runs exporting under one name each write a partial file of their own:
// the name ends up holding one run's whole file, never a mix of both.
TEST_F(ExportAbfTest, RunsSideBySideShareNoPartialFile) {
  const std::string target = Saved("1_exp07.abf");
  const std::string first(100000, 'a'), second = "the second run's shorter file";
  // Both are opened before either writes. After each commit the target holds that run's whole
  // content, and no other file remains.
  exportfile::ReplacingFile a, b;
  ASSERT_TRUE(a.Open(target));
  ASSERT_TRUE(b.Open(target));
  ASSERT_TRUE(a.Write(first.data(), first.size()));
  ASSERT_TRUE(b.Write(second.data(), second.size()));
  EXPECT_TRUE(a.Commit());
  EXPECT_EQ(ReadAll(target), first);
  EXPECT_TRUE(b.Commit());
  EXPECT_EQ(ReadAll(target), second);
  EXPECT_EQ(SavedNames(), std::vector<std::string>{"1_exp07.abf"});
}

// python-neo's reader of ABF files sees the same names and samples.
TEST_F(ExportAbfTest, NeoReadsTheExportedFiles) {
  // /usr/bin/python3 is preferred. The test is skipped unless a python3 can import neo.rawio.
  const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string probe = std::string(python) + " -c 'import neo.rawio' >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "python3 with neo is not available";

  for (bool isFloat : {false, true}) {
    synth::AbfHeader h;
    h.sample_interval_us = 25.0f;
    ASSERT_EQ(Load(Write("exp07.abf", {"lvn", "pdn", "pyn", "mvn"}, 5000, h, isFloat)), 1);
    Choose({1, 0, 1, 1});
    ASSERT_EQ(DoExport(0), 1);
    const std::string script = work_.file("read.py");
    {
      // The script prints the channel names with NUL bytes removed, the sampling rate, the shape
      // of the raw chunk, and rows 0, 1, 2 and 4999.
      std::ofstream py(script);
      py << "import sys\n"
            "from neo.rawio import AxonRawIO\n"
            "r = AxonRawIO(filename=sys.argv[1])\n"
            "r.parse_header()\n"
            "ch = r.header['signal_channels']\n"
            "print(' '.join(str(n).replace('\\x00', '').strip() for n in ch['name']))\n"
            "print(round(r.get_signal_sampling_rate(0), 2))\n"
            "raw = r.get_analogsignal_chunk(0, 0, 0, None, 0, None)\n"
            "print(raw.shape[0], raw.shape[1])\n"
            "for j in (0, 1, 2, 4999):\n"
            "    print(' '.join(repr(float(v)) for v in raw[j]))\n";
    }
    const std::string outFile = work_.file("neo.txt");
    const std::string cmd = std::string(python) + " " + script + " " + Saved("1_exp07.abf") +
                            " > " + outFile + " 2> " + work_.file("neo.err");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(outFile);
    // The exported channels are 0, 2 and 3. 25 µs across four channels gives 100 µs per channel,
    // or 10000 Hz, and there are 5000 frames of 3 values.
    std::string expected = "lvn pyn mvn\n10000.0\n5000 3\n";
    for (int j : {0, 1, 2, 4999}) {
      std::string row;
      for (int c : {0, 2, 3}) {
        const int16_t s = Sample(c, j);
        char buf[64];
        // %.9g prints enough digits to read a float back exactly. Integer samples are printed as
        // Python prints a whole float, such as "12.0".
        if (isFloat)
          std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(ExportFloatValue(s)));
        else
          std::snprintf(buf, sizeof buf, "%d.0", s);
        if (!row.empty()) row += ' ';
        row += buf;
      }
      expected += row + "\n";
    }
    // The first three lines are compared as text and the remaining values as parsed floats, since
    // the printed digits may differ.
    if (isFloat) {
      // Compare the floats as numbers: Python prints the shortest repr.
      std::istringstream got(ReadAll(outFile)), want(expected);
      std::string g, w;
      for (int line = 0; line < 3; ++line) {
        std::getline(got, g);
        std::getline(want, w);
        EXPECT_EQ(g, w);
      }
      while (want >> w) {
        ASSERT_TRUE(got >> g);
        EXPECT_EQ(std::stof(g), std::stof(w));
      }
    } else {
      EXPECT_EQ(ReadAll(outFile), expected);
    }
  }
}

}  // namespace
