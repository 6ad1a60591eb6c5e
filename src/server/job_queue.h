// How complete requests travel from the network threads to the serving
// thread, and how the serving thread knows that its replies have left.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "server/reply.h"

// Called once with the reply; `written` (may be empty) runs after the reply
// has been sent or the send has failed.
using Responder = std::function<void(Reply reply, std::function<void()> written)>;

struct Job {
  std::string method;
  std::string path;
  std::string body;
  Responder respond;
};

// Complete requests waiting for the serving thread, oldest first.
class JobQueue {
 public:
  void push(Job job);
  // The oldest job; waits for one. nullopt once stop() has been called,
  // even while jobs are waiting.
  std::optional<Job> pop();
  // Ends the waiting of pop(); callable from any thread.
  void stop();
  // Drops the waiting jobs (and with them their connections).
  void clear();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool stopped_ = false;
};

// Replies handed to the network threads and not yet written.
class ReplyCounter {
 public:
  void started();
  void finished();
  // Waits until every started reply has finished, at most `limit`.
  void wait_until_idle(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t in_flight_ = 0;
};
