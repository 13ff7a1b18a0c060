/*
 * Gathers a preview job on the table's thread, holding shared samples and its own copies of the
 * burst windows, then runs such jobs on one background thread. Submit stamps each job with a
 * rising generation per key and replaces any job still pending for that key. The loop runs jobs
 * oldest key first with the mutex released. A result is kept only if its generation is still the
 * latest for its key when the job ends.
 */
#include "analysis/spike_preview.h"

#include <algorithm>
#include <new>
#include <utility>

PreviewJob::PreviewJob(int ch, const SpikeSettings& settings, int64_t start, int64_t end) {
  samples_ = ShareChanRawData(ch);
  // With no samples the count is 0, so the span clamps to [0, 0) and Run returns empty lists.
  count_ = samples_ ? std::max(GetChanNumPoints(ch), 0) : 0;
  start = std::clamp<int64_t>(start, 0, count_);
  // end is clamped against the already clamped start, so start 50 with end 10 becomes [50, 50):
  // nothing is searched.
  end = std::clamp<int64_t>(end, start, count_);
  search_ = BuildSpikeSearch(ch, settings, start, end);
  SpikeParams& p = search_.params;
  // params is repointed at these copies, so once built the job reads nothing of the reference
  // channel's arrays.
  refStarts_.assign(p.refStarts.begin(), p.refStarts.end());
  refEnds_.assign(p.refEnds.begin(), p.refEnds.end());
  p.refStarts = refStarts_;
  p.refEnds = refEnds_;
  // The working signal after subtraction is extraction's business only.
  p.keepRegion = 0;
}

std::vector<std::vector<int32_t>> PreviewJob::Run() const {
  // One list per region of the settings, each empty when nothing was searched.
  std::vector<std::vector<int32_t>> spikes(search_.params.regions.size());
  if (!samples_ || Samples() <= 0) return spikes;
  try {
    spikes = DetectSpikes({samples_.get(), static_cast<size_t>(count_)}, search_.params).spikes;
    FilterRegionSpikes(spikes, search_);
  } catch (const std::bad_alloc&) {
    // No room for a preview: it shows nothing; extraction itself tells the user.
    spikes.assign(search_.params.regions.size(), {});
  }
  return spikes;
}

PreviewWorker::PreviewWorker(std::function<void()> notify)
    : notify_(std::move(notify)), thread_([this] { Loop(); }) {}

PreviewWorker::~PreviewWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    pending_.clear();
    order_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

uint64_t PreviewWorker::Submit(int key, PreviewJob job) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    generation = nextGeneration_++;
    latest_[key] = generation;
    // A result of this graph not yet taken is overtaken: never handed out,
    // counted as computed in vain whatever the timing.
    if (results_.erase(key) > 0) ++dropped_;
    auto it = pending_.find(key);
    if (it != pending_.end()) {
      // The key keeps its place in order_; only the generation and the job change.
      it->second = {generation, std::move(job)};
      ++replaced_;
    } else {
      pending_.emplace(key, std::make_pair(generation, std::move(job)));
      order_.push_back(key);
    }
  }
  wake_.notify_one();
  return generation;
}

uint64_t PreviewWorker::Supersede(int key) {
  std::lock_guard lock(mutex_);
  const uint64_t generation = nextGeneration_++;
  latest_[key] = generation;
  // A running job is not stopped; Loop drops its result because latest_ has moved on.
  if (pending_.erase(key) > 0) {
    std::erase(order_, key);
    ++replaced_;
  }
  results_.erase(key);
  idle_.notify_all();
  return generation;
}

std::vector<PreviewWorker::Result> PreviewWorker::TakeResults() {
  std::lock_guard lock(mutex_);
  std::vector<Result> out;
  for (auto& [key, result] : results_)
    if (latest_[key] == result.generation) out.push_back(std::move(result));
  results_.clear();
  return out;
}

void PreviewWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_.empty() && !running_; });
}

uint64_t PreviewWorker::Replaced() const {
  std::lock_guard lock(mutex_);
  return replaced_;
}

uint64_t PreviewWorker::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void PreviewWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !order_.empty(); });
    if (stop_) return;
    const int key = order_.front();
    order_.pop_front();
    auto node = pending_.extract(key);
    const uint64_t generation = node.mapped().first;
    PreviewJob job = std::move(node.mapped().second);
    // Keeps WaitIdle blocked while the job runs with the mutex released.
    running_ = true;
    lock.unlock();
    std::vector<std::vector<int32_t>> spikes = job.Run();
    {
      // The samples go back (and may be freed) before the result is seen.
      PreviewJob done = std::move(job);
    }
    lock.lock();
    running_ = false;
    // Checked after the run, so a Submit or Supersede made during it makes this result unwanted.
    const bool wanted = latest_[key] == generation;
    if (wanted)
      results_[key] = Result{key, generation, std::move(spikes)};
    else
      ++dropped_;
    if (order_.empty()) idle_.notify_all();
    if (wanted && notify_) {
      // Called without the lock, so the callback may call TakeResults or Submit without
      // deadlocking.
      lock.unlock();
      notify_();
      lock.lock();
    }
  }
}
