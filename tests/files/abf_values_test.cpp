// The data section loader on its own: every path (mapped and split between
// threads, mapped on one thread, read as a stream) gives the same samples,
// level-1 summaries and progress steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "channels/trace_summary.h"
#include "files/abf_values.h"
#include "tests/support/fixture.h"
#include "tests/support/watchdog.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

int16_t Value(int64_t k) { return static_cast<int16_t>(static_cast<int>(k * 7919 % 65536) - 32768); }
// About one value in six beyond the 16-bit range after 3000 x value.
float FloatValue(int64_t k) { return static_cast<float>(k % 2001 - 1000) / 80.0f; }

TEST(AbfValues, EveryPathGivesTheSameSamplesSummariesAndProgress) {
  struct Case {
    int channels;
    int64_t frames;
    bool isFloat;
  };
  const Case cases[] = {
      {1, 200000, false}, {7, 17143, false}, {3, 70001, true}, {16, 4100, false}, {2, 40, false},
      {8, 40003, false},  {8, 30001, true},  {8, 7, false},
  };
  struct Path {
    const char* what;
    bool map;
    int64_t minFramesToSplit;
  };
  const Path paths[] = {{"stream", false, 1 << 30},
                        {"mapped", true, 1 << 30},
                        {"stream split", false, 32},
                        {"mapped split", true, 32}};
  testing_support::TempDir dir;
  const int64_t offset = 1536;  // not a multiple of the page size
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames"
                                    << (c.isFloat ? ", float" : ""));
    const int64_t total = c.frames * c.channels;
    std::string bytes(static_cast<size_t>(offset), 'h');
    for (int64_t k = 0; k < total; ++k) {
      if (c.isFloat) {
        float v = FloatValue(k);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
      } else {
        int16_t v = Value(k);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
    }
    bytes.append(100, 't');  // other sections after the data
    const std::string path = dir.file("values.bin");
    testing_support::WriteAll(path, bytes);

    // What any path must give.
    std::vector<std::vector<int16_t>> expected(static_cast<size_t>(c.channels));
    std::vector<int64_t> clipped(static_cast<size_t>(c.channels), 0);
    for (int64_t k = 0; k < total; ++k) {
      const int32_t product = static_cast<int32_t>(FloatValue(k) * 3000.0f);
      const bool beyond = product < -32768 || product > 32767;
      const int16_t s = c.isFloat ? static_cast<int16_t>(std::clamp(product, -32768, 32767)) : Value(k);
      expected[static_cast<size_t>(k % c.channels)].push_back(s);
      if (c.isFloat && beyond) ++clipped[static_cast<size_t>(k % c.channels)];
    }
    std::vector<int64_t> steps;
    for (int64_t done = 0; done < total;) {
      done = std::min<int64_t>(total, done + abf::kChunkValues);
      steps.push_back(done / c.channels);
    }

    for (const Path& p : paths) {
      SCOPED_TRACE(p.what);
      std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
      ASSERT_TRUE(f);
      std::vector<std::vector<int16_t>> dst(static_cast<size_t>(c.channels),
                                            std::vector<int16_t>(static_cast<size_t>(c.frames), 0));
      std::vector<TraceSummary> summaries(static_cast<size_t>(c.channels));
      abf::ValuesJob job;
      job.file = f.get();
      job.path = path;
      job.offset = offset;
      job.total = total;
      job.channels = c.channels;
      job.isFloat = c.isFloat;
      job.mapFile = p.map;
      job.minFramesToSplit = p.minFramesToSplit;
      for (int ch = 0; ch < c.channels; ++ch) {
        auto& s = summaries[static_cast<size_t>(ch)];
        s.BeginLoad(dst[static_cast<size_t>(ch)].data(), c.frames);
        job.dst.push_back(dst[static_cast<size_t>(ch)].data());
        job.level1.push_back(s.Level1Storage());
      }
      std::vector<int64_t> counted(static_cast<size_t>(c.channels), 0);
      job.clipped = counted.data();
      std::vector<int64_t> seen;
      ASSERT_TRUE(abf::LoadValues(job, [&](int64_t frames) {
        seen.push_back(frames);
        for (int ch = 0; ch < c.channels; ++ch)
          summaries[static_cast<size_t>(ch)].Update(dst[static_cast<size_t>(ch)].data(), frames, c.frames);
      }));
      EXPECT_EQ(seen, steps);
      EXPECT_EQ(counted, clipped);
      for (int ch = 0; ch < c.channels; ++ch) {
        SCOPED_TRACE(testing::Message() << "channel " << ch);
        const auto& got = dst[static_cast<size_t>(ch)];
        ASSERT_EQ(got, expected[static_cast<size_t>(ch)]);
        TraceSummary whole;
        whole.Update(got.data(), c.frames);
        const TraceSummary& loaded = summaries[static_cast<size_t>(ch)];
        ASSERT_EQ(loaded.Levels(), whole.Levels());
        for (int level = 1; level <= whole.Levels(); ++level) {
          ASSERT_EQ(loaded.Level(level).size(), whole.Level(level).size()) << "level " << level;
          for (size_t i = 0; i < whole.Level(level).size(); ++i) {
            ASSERT_EQ(loaded.Level(level)[i].min, whole.Level(level)[i].min) << level << " " << i;
            ASSERT_EQ(loaded.Level(level)[i].max, whole.Level(level)[i].max) << level << " " << i;
          }
        }
      }
    }
  }
}

// A file that ends early is a read error, on one thread or two; the steps
// reported before it are the right ones.
TEST(AbfValues, FileEndingEarlyIsAReadError) {
  testing_support::TempDir dir;
  const std::string path = dir.file("short.bin");
  testing_support::WriteAll(path, std::string(2 * 70000, '\x01'));
  for (int64_t minFramesToSplit : {int64_t{1} << 30, int64_t{32}}) {
    SCOPED_TRACE(minFramesToSplit);
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(f);
    std::vector<int16_t> dst(80000);
    abf::ValuesJob job;
    job.file = f.get();
    job.path = path;
    job.total = 80000;
    job.dst = {dst.data()};
    job.level1 = {nullptr};
    job.mapFile = true;  // refused beyond the file's end: read as a stream
    job.minFramesToSplit = minFramesToSplit;
    std::vector<int64_t> seen;
    EXPECT_FALSE(abf::LoadValues(job, [&](int64_t frames) { seen.push_back(frames); }));
    // With two threads the error may come to light before the first step.
    if (minFramesToSplit == 32 && seen.empty()) continue;
    EXPECT_EQ(seen, std::vector<int64_t>{60000});
  }
}


// Thousands of split loads with every outcome: each ends, with the right
// result and its progress steps in order. A hand-off that loses a wake-up
// hangs one of them sooner or later; the watchdog then ends the program.
TEST(AbfValues, SplitLoadsEndWithEveryOutcome) {
  testing_support::Watchdog watchdog("AbfValues.SplitLoadsEndWithEveryOutcome", std::chrono::seconds(180));
  // Small loads, many of them: the calling thread reaches the hand-off at
  // about the moment the worker reports, where a lost wake-up shows.
  constexpr int64_t kTotal = 80000;  // one channel: split at 40000, steps at 60000 and 80000
  testing_support::TempDir dir;
  std::string bytes;
  for (int64_t k = 0; k < kTotal; ++k) {
    const int16_t v = Value(k);
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  const std::string full = dir.file("full.bin");
  const std::string firstHalfShort = dir.file("short1.bin");   // ends in the first half
  const std::string secondHalfShort = dir.file("short2.bin");  // ends in the second half
  testing_support::WriteAll(full, bytes);
  testing_support::WriteAll(firstHalfShort, bytes.substr(0, 2 * 30000));
  testing_support::WriteAll(secondHalfShort, bytes.substr(0, 2 * 70000));
  const std::vector<int64_t> allSteps = {60000, 80000};

  struct Outcome {
    const char* what;
    std::string file;    // read by the calling thread (the first half)
    std::string path;    // opened again by the worker (the second half)
    bool map;
    bool threadFails;
    bool ok;
  };
  const Outcome outcomes[] = {
      {"good file", full, full, false, false, true},
      {"good file, mapped", full, full, true, false, true},
      {"file ending in the first half", firstHalfShort, firstHalfShort, false, false, false},
      {"file ending in the second half", secondHalfShort, secondHalfShort, false, false, false},
      {"read error in the first half only", firstHalfShort, full, false, false, false},
      {"read error in the second half only", full, secondHalfShort, false, false, false},
      {"no worker thread", full, full, false, true, true},
  };
  std::vector<int16_t> expected;
  for (int64_t k = 0; k < kTotal; ++k) expected.push_back(Value(k));

  // Enough rounds to show a lost wake-up (the old hand-off lost one in about
  // a thousand loads under Wine), within a time a slow build keeps.
  const auto budget = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int loads = 0;
  for (int round = 0; round < 1500 && std::chrono::steady_clock::now() < budget; ++round) {
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(testing::Message() << o.what << ", round " << round);
      std::unique_ptr<std::FILE, FileCloser> f(std::fopen(o.file.c_str(), "rb"));
      ASSERT_TRUE(f);
      std::vector<int16_t> dst(kTotal);
      abf::ValuesJob job;
      job.file = f.get();
      job.path = o.path;
      job.total = kTotal;
      job.dst = {dst.data()};
      job.level1 = {nullptr};
      job.mapFile = o.map;
      job.minFramesToSplit = 32;
      if (o.threadFails)
        job.onWorkerStart = [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); };
      std::vector<int64_t> seen;
      ASSERT_EQ(abf::LoadValues(job, [&](int64_t frames) { seen.push_back(frames); }), o.ok);
      ++loads;
      // In order, and never a step past what was read.
      ASSERT_LE(seen.size(), allSteps.size());
      ASSERT_TRUE(std::equal(seen.begin(), seen.end(), allSteps.begin()));
      if (o.ok) {
        ASSERT_EQ(seen, allSteps);
        ASSERT_EQ(dst, expected);
      }
    }
  }
  EXPECT_GE(loads, 7 * 50);
  RecordProperty("loads", loads);
}

}  // namespace
