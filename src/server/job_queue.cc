#include "server/job_queue.h"

#include <utility>

void JobQueue::push(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

std::optional<Job> JobQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return stopped_ || !jobs_.empty(); });
  if (stopped_) return std::nullopt;
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void JobQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  ready_.notify_all();
}

void JobQueue::clear() {
  std::deque<Job> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(jobs_);
}

void ReplyCounter::started() {
  std::lock_guard lock(mutex_);
  ++in_flight_;
}

void ReplyCounter::finished() {
  {
    std::lock_guard lock(mutex_);
    --in_flight_;
  }
  idle_.notify_all();
}

void ReplyCounter::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  idle_.wait_for(lock, limit, [&] { return in_flight_ == 0; });
}
