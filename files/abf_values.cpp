#include "files/abf_values.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <system_error>
#include <thread>

#include "files/abf_demux.h"
#include "files/mapped_file.h"

namespace abf {
namespace {

// The channel arrays are 2 MB aligned: splitting them at a multiple of 1 Mi
// samples gives each thread whole huge pages to first touch.
constexpr std::int64_t kSplitGrain = std::int64_t(1) << 20;

// One thread's share: demultiplexes values and extends level 1 behind them.
class RangeWriter {
 public:
  RangeWriter(const ValuesJob& job, std::int64_t firstFrame, std::int64_t endFrame)
      : job_(job), block_(firstFrame / kSummaryFanout), endBlock_(endFrame / kSummaryFanout) {}

  // count values from value number first; src holds them as the file does
  // (host order).
  void Write(const void* src, std::int64_t first, std::size_t count) {
    const std::int16_t* values = static_cast<const std::int16_t*>(src);
    if (job_.isFloat) {
      if (samples_.size() < count) samples_.resize(count);
      FloatsToSamples(static_cast<const float*>(src), count, samples_.data());
      values = samples_.data();
    }
    Demultiplex(values, count, first, job_.channels, job_.dst.data());
    const std::int64_t frames = (first + static_cast<std::int64_t>(count)) / job_.channels;
    const std::int64_t blocks = std::min(endBlock_, frames / kSummaryFanout);
    if (blocks <= block_) return;
    for (int c = 0; c < job_.channels; ++c) {
      MinMax* out = job_.level1[static_cast<std::size_t>(c)];
      if (out) TraceSummary::FillLevel1(job_.dst[static_cast<std::size_t>(c)], block_, blocks, out);
    }
    block_ = blocks;
  }

 private:
  const ValuesJob& job_;
  std::int64_t block_;
  std::int64_t endBlock_;
  std::vector<std::int16_t> samples_;
};

std::int64_t ChunkEnd(std::int64_t k, std::int64_t total) {
  return std::min(total, (k + 1) * kChunkValues);
}

// The portable path: one sequential read, one chunk at a time.
bool LoadStream(const ValuesJob& job, const std::function<void(std::int64_t)>& onChunk) {
  const int bytes = job.isFloat ? 4 : 2;
  if (job.offset > static_cast<std::int64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(job.file, static_cast<long>(job.offset), SEEK_SET) != 0)
    return false;
  RangeWriter writer(job, 0, job.total / job.channels);
  std::vector<float> floats(job.isFloat ? kChunkValues : 0);
  std::vector<std::int16_t> ints(job.isFloat ? 0 : kChunkValues);
  for (std::int64_t k = 0, done = 0; done < job.total; ++k) {
    const auto count = static_cast<std::size_t>(ChunkEnd(k, job.total) - done);
    void* buffer = job.isFloat ? static_cast<void*>(floats.data()) : ints.data();
    if (std::fread(buffer, static_cast<std::size_t>(bytes), count, job.file) != count) return false;
    if (job.isFloat)
      FromLittleEndian(floats.data(), count);
    else
      FromLittleEndian(ints.data(), count);
    writer.Write(buffer, done, count);
    done += static_cast<std::int64_t>(count);
    onChunk(done / job.channels);
  }
  return true;
}

}  // namespace

bool LoadValues(const ValuesJob& job, const std::function<void(std::int64_t)>& onChunk) {
  if (job.total <= 0) return true;
  const int bytes = job.isFloat ? 4 : 2;
  MappedFile map;
  // The mapped values are used as they lie, which needs a little-endian host.
  if (std::endian::native != std::endian::little || !job.mapFile ||
      !map.Map(job.file, static_cast<std::uint64_t>(job.offset),
               static_cast<std::uint64_t>(job.total) * static_cast<std::uint64_t>(bytes)))
    return LoadStream(job, onChunk);
  const unsigned char* base = map.data();
  const auto at = [&](std::int64_t value) { return base + value * bytes; };

  const std::int64_t n = job.channels;
  const std::int64_t frames = job.total / n;
  // The second half of the frames goes to a worker thread; the calling thread
  // takes the first half and alone reports the chunks, in order.
  std::int64_t split = frames;
  if (frames >= job.minFramesToSplit && frames >= 2 * kSummaryFanout) {
    const std::int64_t grain = frames >= 4 * kSplitGrain ? kSplitGrain : kSummaryFanout;
    split = std::clamp((frames / 2 + grain / 2) / grain * grain, grain, frames);
  }
  const std::int64_t callerEnd = split * n;
  std::atomic<std::int64_t> workerDone{callerEnd};
  std::jthread worker;
  if (split < frames) {
    try {
      worker = std::jthread([&] {
        RangeWriter writer(job, split, frames);
        for (std::int64_t pos = callerEnd; pos < job.total;) {
          const std::int64_t end = std::min(job.total, (pos / kChunkValues + 1) * kChunkValues);
          writer.Write(at(pos), pos, static_cast<std::size_t>(end - pos));
          pos = end;
          workerDone.store(pos, std::memory_order_release);
          workerDone.notify_one();
        }
      });
    } catch (const std::system_error&) {
      split = frames;  // no thread to be had: the calling thread does it all
    }
  }
  const std::int64_t mine = split * n;
  RangeWriter writer(job, 0, split);
  std::int64_t k = 0;
  for (std::int64_t pos = 0; pos < mine;) {
    const std::int64_t end = std::min(mine, (pos / kChunkValues + 1) * kChunkValues);
    writer.Write(at(pos), pos, static_cast<std::size_t>(end - pos));
    pos = end;
    for (; ChunkEnd(k, job.total) <= pos && ChunkEnd(k, job.total) <= mine &&
           k * kChunkValues < job.total;
         ++k)
      onChunk(ChunkEnd(k, job.total) / n);
  }
  for (; k * kChunkValues < job.total; ++k) {
    const std::int64_t end = ChunkEnd(k, job.total);
    for (std::int64_t d = workerDone.load(std::memory_order_acquire); d < end;
         d = workerDone.load(std::memory_order_acquire))
      workerDone.wait(d, std::memory_order_acquire);
    onChunk(end / n);
  }
  return true;
}

}  // namespace abf
