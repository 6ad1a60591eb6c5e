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

// Called once with the reply. It may throw (std::bad_alloc): the reply is
// then lost, and the connection closes when the job is dropped.
using Responder = std::function<void(Reply reply)>;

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
  // Counts one reply from its construction until its destruction.
  class Ticket {
   public:
    explicit Ticket(ReplyCounter& counter) : counter_(counter) { counter_.started(); }
    ~Ticket() { counter_.finished(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

   private:
    ReplyCounter& counter_;
  };

  void started();
  void finished();
  // Waits until every started reply has finished, at most `limit`.
  void wait_until_idle(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t in_flight_ = 0;
};
