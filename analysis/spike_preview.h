// The detection preview's computation: what extraction would leave in a raw
// channel's spike children for a span and a set of settings, computed from a
// job that owns everything it reads, so that it can run on another thread
// while the channel table changes; and the one worker that runs such jobs,
// where a newer job for the same key replaces an older one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/spike_setup.h"

class PreviewJob {
 public:
  // Gathers the job on the thread that owns the channel table.
  PreviewJob(int ch, const SpikeSettings& settings, int64_t start, int64_t end);
  PreviewJob(PreviewJob&&) = default;
  PreviewJob& operator=(PreviewJob&&) = default;
  // The burst windows point into this job's own copies.
  PreviewJob(const PreviewJob&) = delete;
  PreviewJob& operator=(const PreviewJob&) = delete;

  // The samples searched; 0 when the channel holds none.
  int64_t Samples() const { return search_.params.end - search_.params.start; }
  // Per region of the settings, the spikes the children would hold.
  std::vector<std::vector<int32_t>> Run() const;

 private:
  std::shared_ptr<const int16_t> samples_;
  int64_t count_ = 0;
  SpikeSearch search_;
  std::vector<int32_t> refStarts_;
  std::vector<int32_t> refEnds_;
};

class PreviewWorker {
 public:
  struct Result {
    int key = 0;
    uint64_t generation = 0;
    std::vector<std::vector<int32_t>> spikes;
  };

  // notify is called on the worker's thread after a result is ready.
  explicit PreviewWorker(std::function<void()> notify);
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  // Queues the job for key in place of any pending one; its generation.
  uint64_t Submit(int key, PreviewJob job);
  // Whatever is pending or running for key is no longer wanted; the new
  // generation, for a result computed elsewhere.
  uint64_t Supersede(int key);
  // The results still wanted, taken out.
  std::vector<Result> TakeResults();
  // Blocks until nothing is pending or running (tests, benchmarks).
  void WaitIdle();
  // Jobs replaced while pending, and results dropped because a newer
  // generation came meanwhile.
  uint64_t Replaced() const;
  uint64_t Dropped() const;

 private:
  void Loop();

  std::function<void()> notify_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::map<int, std::pair<uint64_t, PreviewJob>> pending_;
  std::deque<int> order_;  // keys of pending jobs, oldest first
  std::map<int, uint64_t> latest_;
  std::map<int, Result> results_;
  uint64_t nextGeneration_ = 1;
  uint64_t replaced_ = 0;
  uint64_t dropped_ = 0;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};
