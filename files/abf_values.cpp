#include "files/abf_values.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/abf_demux.h"
#include "files/mapped_file.h"
#include "platform/system.h"

namespace abf {
namespace {

// The channel arrays are 2 MB aligned: splitting them at a multiple of 1 Mi
// samples gives each thread whole huge pages to first touch.
constexpr std::int64_t kSplitGrain = std::int64_t(1) << 20;

// Where one thread's values come from: a mapping of the data section, the
// open file, or a stream of its own, read in order.
class Source {
 public:
  Source(const ValuesJob& job, const unsigned char* mapped, std::ifstream* stream)
      : bytes_(job.isFloat ? 4 : 2), isFloat_(job.isFloat), file_(job.file), stream_(stream),
        mapped_(mapped) {}

  // count values from value number first (the next ones for a file or a
  // stream), in host order; null on a read error.
  const void* Read(std::int64_t first, std::size_t count) {
    if (mapped_) return mapped_ + first * bytes_;
    if (isFloat_) {
      if (floats_.size() < count) floats_.resize(count);
      if (!Fill(floats_.data(), count)) return nullptr;
      FromLittleEndian(floats_.data(), count);
      return floats_.data();
    }
    if (ints_.size() < count) ints_.resize(count);
    if (!Fill(ints_.data(), count)) return nullptr;
    FromLittleEndian(ints_.data(), count);
    return ints_.data();
  }

 private:
  bool Fill(void* out, std::size_t count) {
    const std::size_t size = count * static_cast<std::size_t>(bytes_);
    if (stream_)
      return static_cast<bool>(
          stream_->read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
    return std::fread(out, 1, size, file_) == size;
  }

  int bytes_;
  bool isFloat_;
  std::FILE* file_;
  std::ifstream* stream_;
  const unsigned char* mapped_;
  std::vector<std::int16_t> ints_;
  std::vector<float> floats_;
};

// One thread's share: demultiplexes values and extends level 1 behind them.
class RangeWriter {
 public:
  RangeWriter(const ValuesJob& job, std::int64_t firstFrame, std::int64_t endFrame)
      : job_(job), block_(firstFrame / kSummaryFanout), endBlock_(endFrame / kSummaryFanout) {
    clipped_.assign(static_cast<std::size_t>(job.channels), 0);
    fast_ = job.channels == 8 &&
            std::all_of(job.level1.begin(), job.level1.end(), [](MinMax* p) { return p != nullptr; });
  }

  // count values from value number first, in host order.
  void Write(const void* src, std::int64_t first, std::size_t count) {
    const std::int16_t* values = static_cast<const std::int16_t*>(src);
    if (job_.isFloat) {
      if (samples_.size() < count) samples_.resize(count);
      FloatsToSamples(static_cast<const float*>(src), count, samples_.data(), first,
                      job_.channels, clipped_.data());
      values = samples_.data();
    }
    const std::int64_t n = job_.channels;
    const std::int64_t end = first + static_cast<std::int64_t>(count);
    std::int64_t at = first;
    if (fast_) {
      // Up to the next block of 16 frames the general way, then whole blocks
      // (with their level-1 entries) in one pass, then the rest.
      const std::int64_t blockValues = kSummaryFanout * n;
      const std::int64_t head = std::min(end, (at + blockValues - 1) / blockValues * blockValues);
      Demultiplex(values, static_cast<std::size_t>(head - at), at, job_.channels, job_.dst.data());
      at = head;
      FillTo(at / n / kSummaryFanout);
      const std::int64_t blocks = std::min((end - at) / blockValues, endBlock_ - block_);
      if (blocks > 0 && block_ * blockValues == at &&
          DemultiplexBlocks8(values + (at - first), at / n, blocks, job_.dst.data(), job_.level1.data())) {
        block_ += blocks;
        at += blocks * blockValues;
      }
    }
    Demultiplex(values + (at - first), static_cast<std::size_t>(end - at), at, job_.channels,
                job_.dst.data());
    FillTo(end / n / kSummaryFanout);
  }

  // Float values of this share beyond the 16-bit range, per channel.
  const std::vector<std::int64_t>& Clipped() const { return clipped_; }

 private:
  // Level-1 entries of the blocks before `blocks` (within this share) from
  // the samples written.
  void FillTo(std::int64_t blocks) {
    blocks = std::min(endBlock_, blocks);
    if (blocks <= block_) return;
    for (int c = 0; c < job_.channels; ++c) {
      MinMax* out = job_.level1[static_cast<std::size_t>(c)];
      if (out) TraceSummary::FillLevel1(job_.dst[static_cast<std::size_t>(c)], block_, blocks, out);
    }
    block_ = blocks;
  }

  const ValuesJob& job_;
  std::int64_t block_;     // next level-1 entry to write
  std::int64_t endBlock_;  // end of this share's level-1 entries
  bool fast_ = false;      // 8 channels with summaries: whole blocks in one pass
  std::vector<std::int16_t> samples_;
  std::vector<std::int64_t> clipped_;
};

// The worker's progress, handed to the calling thread.
class Handoff {
 public:
  explicit Handoff(std::int64_t done) : done_(done) {}

  void Set(std::int64_t done) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = done;
    }
    changed_.notify_one();
  }

  // Waits until at least `end` values are done or a read error (-1) is
  // known, and returns the count.
  std::int64_t WaitFor(std::int64_t end) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_ < 0 || done_ >= end; });
    return done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t done_;
};

std::int64_t ChunkEnd(std::int64_t k, std::int64_t total) {
  return std::min(total, (k + 1) * kChunkValues);
}

// Values [from, to) through source and writer, in pieces that end on chunk
// boundaries; after each piece, done(end of piece). False on a read error.
template <typename Done>
bool Run(Source& source, RangeWriter& writer, std::int64_t from, std::int64_t to, Done done) {
  for (std::int64_t pos = from; pos < to;) {
    const std::int64_t end = std::min(to, (pos / kChunkValues + 1) * kChunkValues);
    const void* values = source.Read(pos, static_cast<std::size_t>(end - pos));
    if (!values) return false;
    writer.Write(values, pos, static_cast<std::size_t>(end - pos));
    pos = end;
    done(pos);
  }
  return true;
}

}  // namespace

bool ReadFloatChannels(const std::string& path, std::int64_t offset, int channels,
                       std::int64_t frames, std::vector<std::vector<float>>& out) {
  out.assign(static_cast<std::size_t>(std::max(channels, 0)), {});
  if (channels < 1 || frames < 0 || offset < 0) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.seekg(offset)) return false;
  for (auto& c : out) c.resize(static_cast<std::size_t>(frames));
  std::vector<float> chunk;
  const std::int64_t framesPerChunk = std::max<std::int64_t>(1, kChunkValues / channels);
  for (std::int64_t f = 0; f < frames; f += framesPerChunk) {
    const std::int64_t count = std::min(framesPerChunk, frames - f);
    chunk.resize(static_cast<std::size_t>(count * channels));
    if (!in.read(reinterpret_cast<char*>(chunk.data()),
                 static_cast<std::streamsize>(chunk.size() * sizeof(float))))
      return false;
    FromLittleEndian(chunk.data(), chunk.size());
    for (std::int64_t k = 0; k < count; ++k)
      for (int c = 0; c < channels; ++c)
        out[static_cast<std::size_t>(c)][static_cast<std::size_t>(f + k)] =
            chunk[static_cast<std::size_t>(k * channels + c)];
  }
  return true;
}

bool LoadValues(const ValuesJob& job, const std::function<void(std::int64_t)>& onChunk) {
  if (job.total <= 0) return true;
  const int bytes = job.isFloat ? 4 : 2;
  MappedFile map;
  // The mapped values are used as they lie, which needs a little-endian host.
  const bool mapped = job.mapFile && std::endian::native == std::endian::little &&
                      map.Map(job.file, static_cast<std::uint64_t>(job.offset),
                              static_cast<std::uint64_t>(job.total) * static_cast<std::uint64_t>(bytes));
  if (!mapped && (job.offset < 0 || !sys::SeekTo(job.file, static_cast<std::uint64_t>(job.offset))))
    return false;

  const std::int64_t n = job.channels;
  const std::int64_t frames = job.total / n;
  // The second half of the frames goes to a worker thread; the calling thread
  // takes the first half and alone reports the chunks, in order.
  std::int64_t split = frames;
  if (frames >= job.minFramesToSplit && frames >= 2 * kSummaryFanout) {
    const std::int64_t grain = frames >= 4 * kSplitGrain ? kSplitGrain : kSummaryFanout;
    split = std::clamp((frames / 2 + grain / 2) / grain * grain, grain, frames);
  }
  std::ifstream stream;
  if (split < frames && !mapped) {
    stream.open(job.path, std::ios::binary);
    if (!stream || !stream.seekg(job.offset + split * n * bytes)) split = frames;
  }
  std::int64_t mine = split * n;
  // Values the worker has written, from `mine` on; -1 after a read error.
  // A mutex and a condition variable waited on with its predicate: a store
  // made before the wait begins is seen, and no wake-up can be lost.
  Handoff workerDone(mine);
  // The worker's share of the clipped counts (declared before the worker,
  // which is joined first on the way out).
  std::vector<std::int64_t> workerClipped(static_cast<std::size_t>(n), 0);
  std::jthread worker;
  if (split < frames) {
    try {
      if (job.onWorkerStart) job.onWorkerStart();
      worker = std::jthread([&] {
        bool ok = false;
        try {
          Source source(job, mapped ? map.data() : nullptr, &stream);
          RangeWriter writer(job, split, frames);
          ok = Run(source, writer, mine, job.total, [&](std::int64_t pos) {
            // Handed over before the last values are announced done.
            if (pos == job.total) workerClipped = writer.Clipped();
            workerDone.Set(pos);
          });
        } catch (...) {
          // Out of memory for a buffer: reported as a read error, never a
          // caller left waiting.
        }
        if (!ok) workerDone.Set(-1);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the calling thread reads everything.
      split = frames;
      mine = job.total;
    }
  }
  Source source(job, mapped ? map.data() : nullptr, nullptr);
  RangeWriter writer(job, 0, split);
  std::int64_t k = 0;
  const bool ok = Run(source, writer, 0, mine, [&](std::int64_t pos) {
    for (; k * kChunkValues < job.total && ChunkEnd(k, job.total) <= pos; ++k)
      onChunk(ChunkEnd(k, job.total) / n);
  });
  if (!ok) return false;  // the worker is joined on the way out
  for (; k * kChunkValues < job.total; ++k) {
    const std::int64_t end = ChunkEnd(k, job.total);
    if (workerDone.WaitFor(end) < 0) return false;
    onChunk(end / n);
  }
  if (job.clipped) {
    for (std::size_t c = 0; c < static_cast<std::size_t>(n); ++c)
      job.clipped[c] += writer.Clipped()[c] + (split < frames ? workerClipped[c] : 0);
  }
  return true;
}

}  // namespace abf
